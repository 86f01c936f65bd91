// The one writer of output files: whole or nothing, never through a planted name, and
// never replacing what is not a file.
#include "foundation/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/scratch_file.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;

// Reads to end of stream. A name that can't be opened gives an empty vector rather than an error.
// On a FIFO it blocks until a writer opens the other end, and returns once that writer has closed
// it.
std::vector<uint8_t> contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets up a file without going through the code under test. The stream closes on return, so the
// bytes are there before the next step looks at them.
void put(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The folder's entries, links and special files included.
size_t entriesIn(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

// Gives each test a folder of its own, so that counting its entries reveals a leftover temporary
// file.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(folder_); }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path at(const std::string& name) const { return folder_ / name; }

  testing::ScratchFile name_{"zevo-atomic"};
  // Must stay below name_: members are initialised in declaration order, and this one takes its
  // path from it.
  fs::path folder_ = name_.path();
};

TEST_F(AtomicFileTest, WritesRefusesToOverwriteAndLeavesNoTemporary) {
  const std::string target = at("out.zvo").string();
  EXPECT_EQ(S_OK, writeFileAtomically(target, {1, 2, 3}));
  EXPECT_EQ(kFileExists, writeFileAtomically(target, {9, 9}));
  // Three bytes are replaced by two, so the content check below also catches an old third byte
  // left behind.
  EXPECT_EQ(S_OK, writeFileAtomically(target, {4, 5}, true));
  EXPECT_EQ((std::vector<uint8_t>{4, 5}), contentOf(target));
  EXPECT_EQ(1u, entriesIn(folder_));

  // A missing parent folder is an error and is not created; the final count of one entry confirms
  // it.
  EXPECT_EQ(E_FILE_FAILURE, writeFileAtomically(at("missing/x.zvo").string(), {1}));
  EXPECT_EQ(kNotAFileOutput, writeFileAtomically(folder_.string(), {1}, true)) << "a folder is not replaced";
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(1u, entriesIn(folder_));
}

// The inner scope ends without a commit, so the destructor of AtomicFile has to discard what was
// written.
TEST_F(AtomicFileTest, UncommittedWriteLeavesTheOutputAsItWas) {
  const fs::path target = at("out.bin");
  put(target, {7});
  {
    AtomicFile file;
    // Overwrite is the first option and is on here because the output already exists.
    ASSERT_EQ(S_OK, file.begin(target.string(), {true, false}));
    // The length of 3 leaves out the literal's terminating zero.
    EXPECT_TRUE(file.write(reinterpret_cast<const uint8_t*>("new"), 3));
    EXPECT_EQ(2u, entriesIn(folder_)) << "the temporary file is beside the output";
  }
  EXPECT_EQ((std::vector<uint8_t>{7}), contentOf(target));
  EXPECT_EQ(1u, entriesIn(folder_));
}

#if !defined(_WIN32)
// Symbolic links and FIFOs: what the output's name holds decides, the name never
// followed. (Windows gives symbolic links only to administrators and has no FIFOs.)
TEST_F(AtomicFileTest, ALinkIsReplacedOnlyWithOverwriteAndItsTargetIsUntouched) {
  struct Case {
    const char* what;
    bool targetExists;
    bool targetIsFolder;
    bool overwrite;
    HResult expected;
  };
  // Without overwrite any link counts as an existing output, even a dangling one. With overwrite
  // the link gives way to a regular file, whatever it pointed to.
  const Case cases[] = {
      {"link to a file", true, false, false, kFileExists},
      {"link to a file, overwrite", true, false, true, S_OK},
      {"dangling link", false, false, false, kFileExists},
      {"dangling link, overwrite", false, false, true, S_OK},
      {"link to a folder, overwrite", true, true, true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path victim = at("victim");
    const fs::path link = at("out.png");
    if (c.targetIsFolder) {
      fs::create_directory(victim);
    } else if (c.targetExists) {
      put(victim, {'v'});
    }
    // Creating a link does not need its target, so the dangling cases simply have no victim at
    // this point.
    fs::create_symlink(victim, link);

    EXPECT_EQ(c.expected, writeFileAtomically(link.string(), {'n', 'e', 'w'}, {c.overwrite, false}));
    if (c.expected == S_OK) {
      // symlink_status looks at the name itself. Plain status would follow a surviving link to the
      // victim and report a regular file for it.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << "the link itself is replaced";
      EXPECT_EQ((std::vector<uint8_t>{'n', 'e', 'w'}), contentOf(link));
    } else {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link stays";
    }
    if (c.targetIsFolder) {
      EXPECT_TRUE(fs::is_directory(victim));
    } else if (c.targetExists) {
      EXPECT_EQ((std::vector<uint8_t>{'v'}), contentOf(victim)) << "the link's target is untouched";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "nothing is made where the link points";
    }
    // Both names are reused by the next case. remove_all copes with a file, a folder or nothing at
    // all, and remove takes away the link or the file that replaced it without following it.
    fs::remove_all(victim);
    fs::remove(link);
    EXPECT_EQ(0u, entriesIn(folder_)) << "no temporary file is left";
  }
}

TEST_F(AtomicFileTest, AFifoIsWrittenInPlaceAndStaysAFifo) {
  const fs::path fifo = at("pipe");
  ASSERT_EQ(0, std::system(("mkfifo '" + fifo.string() + "'").c_str()));
  std::vector<uint8_t> received;
  // The reader has to exist before the write, because opening a FIFO for writing normally waits
  // for a reader.
  std::thread reader([&] { received = contentOf(fifo); });
  // More than the usual 64 KiB pipe buffer on Linux, so the write can finish there only while the
  // reader is draining it.
  const std::vector<uint8_t> bytes(100000, 'p');
  for (const bool overwrite : {false, true}) {
    // The first round uses the reader started above the loop. That thread is joined by now, so its
    // object can take a new one.
    if (overwrite) reader = std::thread([&] { received = contentOf(fifo); });
    received.clear();
    EXPECT_EQ(S_OK, writeFileAtomically(fifo.string(), bytes, {overwrite, false})) << overwrite;
    // The join must come before received is compared, as the reader thread fills it.
    reader.join();
    EXPECT_EQ(bytes, received) << overwrite;
    EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(fifo).type()) << "never replaced";
    EXPECT_EQ(1u, entriesIn(folder_)) << "no temporary file";
  }
}

// Read permission depends on the process's umask, so the test ties execute to read instead of
// expecting a fixed mode. For example, 0644 should become 0755, and 0600 should become 0700.
TEST_F(AtomicFileTest, ExecutableOptionGivesExecuteWhereverThereIsRead) {
  const fs::path program = at("program");
  ASSERT_EQ(S_OK, writeFileAtomically(program.string(), {'#', '!'}, {false, true}));
  const fs::perms mode = fs::status(program).permissions();
  EXPECT_NE(fs::perms::none, mode & fs::perms::owner_exec);
  EXPECT_EQ((mode & fs::perms::group_read) != fs::perms::none, (mode & fs::perms::group_exec) != fs::perms::none);
  EXPECT_EQ((mode & fs::perms::others_read) != fs::perms::none, (mode & fs::perms::others_exec) != fs::perms::none);
  ASSERT_EQ(S_OK, writeFileAtomically(at("data").string(), {1}, {false, false}));
  EXPECT_EQ(fs::perms::none, fs::status(at("data")).permissions() & fs::perms::owner_exec);
}
#endif

}  // namespace
}  // namespace zevo
