// The temporary directory and unique temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/file_mode.h"
#include "platform/kernel/process_environment.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"

namespace {

using zevo::test::ScratchDir;
namespace fs = std::filesystem;

// dir/zvoXXXX.tmp with four upper-case hex digits.
bool hasTheTemporaryForm(const std::string& name, const std::string& dir) {
  // The name must be the head plus eight characters, four digits and ".tmp". Checking the size
  // first keeps the positions used below inside the string.
  const std::string head = dir + "/zvo";
  if (name.size() != head.size() + 8 || name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(head.size() + 4, 4, ".tmp") != 0) return false;
  for (size_t i = head.size(); i < head.size() + 4; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) return false;
  return true;
}

TEST(TempPath, IsAnAbsoluteDirectoryEndingInASlash) {
  char path[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::strlen(path), n);
  EXPECT_EQ(path[n - 1], '/');
  EXPECT_EQ(path[0], '/');
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both mean /tmp.
  std::string expected = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  if (expected.back() != '/') expected.push_back('/');
  // A relative TMPDIR is made absolute by the call, so only the general checks above apply to it.
  if (expected[0] == '/') {
    EXPECT_EQ(std::string(path), expected);
  }

  // Too small: the size needed, terminator included, and the buffer untouched.
  char small[2] = {'x', 'x'};
  // On success the returned length leaves out the terminator; when the buffer is too small, the
  // needed size includes it. For "/tmp/" that is 5 against 6, which is why a buffer of exactly n
  // characters is refused as well.
  EXPECT_EQ(GetTempPathA(2, small), n + 1);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(GetTempPathA(n, path), n + 1);
  EXPECT_EQ(GetTempPathA(0, nullptr), n + 1);
}

TEST(TempFileName, CreatesNewEmptyPrivateFiles) {
  ScratchDir dir;
  char name[MAX_PATH];
  // Only the first three characters of the prefix go into the name: "zvolong" becomes "zvo".
  const UINT number = GetTempFileNameA(dir.str().c_str(), "zvolong", 0, name);
  ASSERT_NE(number, 0u);
  ASSERT_LE(number, 0xFFFFu);
  char digits[8];
  // The returned number is the one in the name, padded to four upper-case digits, so the name can
  // be rebuilt from it.
  std::snprintf(digits, sizeof(digits), "%04X", number);
  EXPECT_EQ(std::string(name), dir.file(std::string("zvo") + digits + ".tmp"));
  ASSERT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A trailing slash on the directory makes no difference.
  char second[MAX_PATH];
  ASSERT_NE(GetTempFileNameA((dir.str() + "/").c_str(), "zvo", 0, second), 0u);
  EXPECT_EQ(fs::path(second).parent_path(), dir.path());
  EXPECT_STRNE(name, second);
}

TEST(TempFileName, ManyThreadsGetDistinctNewFiles) {
  ScratchDir dir;
  constexpr int kThreads = 8, kEach = 150;
  // Sized before the threads start; each thread then appends only to its own list, so no lock is
  // needed.
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        char name[MAX_PATH];
        // A failed call adds no name and shows up later as a list shorter than kEach.
        if (GetTempFileNameA(dir.str().c_str(), "zvo", 0, name) != 0) names[t].push_back(name);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;

  for (const auto& list : names) {
    EXPECT_EQ(list.size(), static_cast<size_t>(kEach));
    for (const std::string& name : list) {
      EXPECT_TRUE(hasTheTemporaryForm(name, dir.str())) << name;
      all.insert(name);
    }
  }
  // The set drops duplicates, so 8 x 150 = 1200 entries prove that no name was given out twice.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  // The directory must hold exactly those files, with no leftovers from attempts that met a taken
  // name.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
            all.size());
}

TEST(TempFileName, SkipsExistingNamesAndNumberZero) {
  ScratchDir dir;
  // Occupy the names from FFFD on and, after the wrap (which skips 0000), 0001 and 0002.
  char name[MAX_PATH];
  for (UINT n : {0xFFFDu, 0xFFFEu, 0xFFFFu, 1u, 2u}) {
    // A number other than 0 only forms the name, so the file itself is created by the write that
    // follows.
    ASSERT_EQ(GetTempFileNameA(dir.str().c_str(), "zvo", n, name), n);
    zevo::test::writeWholeFile(name, "keep");
  }
  platform::setNextTempFileNumber(0xFFFD);
  // The search starts at FFFD, finds FFFD, FFFE and FFFF taken, wraps past 0000 to 0001 and 0002,
  // also taken, and settles on 3.
  ASSERT_EQ(GetTempFileNameA(dir.str().c_str(), "zvo", 0, name), 3u);
  EXPECT_EQ(std::string(name), dir.file("zvo0003.tmp"));
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_FALSE(fs::exists(dir.file("zvo0000.tmp")));
  // The skipped files must keep their content: creating a temporary file may not empty one that
  // exists.
  for (const char* kept : {"zvoFFFD.tmp", "zvoFFFF.tmp", "zvo0001.tmp", "zvo0002.tmp"})
    EXPECT_EQ(zevo::test::readWholeFile(dir.file(kept)), "keep") << kept;
}

TEST(TempFileName, AGivenNumberOnlyFormsTheName) {
  ScratchDir dir;
  char name[MAX_PATH];
  // The name uses the low 16 bits, so 0x11A2B gives 1A2B, while the return value is the full
  // number. A two-letter prefix is not padded.
  EXPECT_EQ(GetTempFileNameA(dir.str().c_str(), "ab", 0x11A2B, name), 0x11A2Bu);
  EXPECT_EQ(std::string(name), dir.file("ab1A2B.tmp"));
  EXPECT_FALSE(fs::exists(name));
  // A null prefix counts as empty, leaving just the digits and the extension.
  EXPECT_EQ(GetTempFileNameA(dir.str().c_str(), nullptr, 7, name), 7u);
  EXPECT_EQ(std::string(name), dir.file("0007.tmp"));
}

TEST(TempFileName, Errors) {
  ScratchDir dir;
  char name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(dir.file("missing").c_str(), "zvo", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // With the leading slash this is MAX_PATH - 13 characters, one more than the longest directory
  // that leaves room for a file name.
  const std::string tooLong = "/" + std::string(MAX_PATH - 14, 'a');
  EXPECT_EQ(GetTempFileNameA(tooLong.c_str(), "zvo", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(GetTempFileNameA(nullptr, "zvo", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

namespace {

// A temporary file whose name is swapped between GetTempFileNameA and the reopening: the
// reopening refuses it and leaves the file the name now points at alone; the name still
// holding its file opens, is written and made executable as usual.
TEST(TempFileName, AReopenedNameMustStillBeTheFileItCreated) {
  // The two swaps differ in kind: a link leads the old name to another file, while OtherFile puts
  // a different regular file directly under that name.
  enum class Swap { None, LinkToVictim, OtherFile };
  struct Case {
    const char* what;
    Swap swap;
    DWORD disposition;
  };
  const Case cases[] = {
      {"kept, OPEN_ALWAYS", Swap::None, OPEN_ALWAYS},
      {"kept, CREATE_ALWAYS", Swap::None, CREATE_ALWAYS},
      {"link to a victim, OPEN_ALWAYS", Swap::LinkToVictim, OPEN_ALWAYS},
      {"link to a victim, CREATE_ALWAYS", Swap::LinkToVictim, CREATE_ALWAYS},
      {"another file, CREATE_ALWAYS", Swap::OtherFile, CREATE_ALWAYS},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string victim = dir.file("victim");
    { std::ofstream(victim) << "precious"; }
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA((dir.str() + "/").c_str(), "zvo", 0, name), 0u) << c.what;
    if (c.swap == Swap::LinkToVictim) {
      fs::remove(name);
      fs::create_symlink(victim, name);
    } else if (c.swap == Swap::OtherFile) {
      const std::string other = dir.file("other");
      { std::ofstream(other) << "planted"; }
      // The rename replaces the temporary file in one step, so the name exists throughout but now
      // stands for another file.
      fs::rename(other, name);
    }
    const HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, c.disposition, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    // Called even when the open was refused, since it has to make the same check itself. The last
    // error is read after both calls, so this one must not replace the expected code with a
    // different one.
    const bool executable = platform::makeExecutableByOwner(name);
    if (c.swap == Swap::None) {
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(file, "viewer", 6, &written, nullptr));
      CloseHandle(file);
      EXPECT_EQ(fs::file_size(name), 6u) << c.what;
      EXPECT_TRUE(executable) << c.what;
      // Making the file executable adds the owner's permission only; group and others still get
      // nothing.
      EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
    } else {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      EXPECT_FALSE(executable) << c.what;
      std::ifstream in(victim);
      std::string content;
      in >> content;
      // The open must be refused before it truncates: CREATE_ALWAYS through the link would
      // otherwise have emptied the victim.
      EXPECT_EQ(content, "precious") << c.what;
      EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << c.what;
    }
    // Deleted, the name is an ordinary name again.
    EXPECT_TRUE(DeleteFileA(name)) << c.what;
    // CREATE_NEW succeeds only if nothing has the name. It also shows that the identity remembered
    // for the temporary file no longer binds the name after the delete.
    const HANDLE again = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << c.what;
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  }
}

}  // namespace
