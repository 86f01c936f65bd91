// Files a hostile or unlucky environment meets: temporary files are made exclusively and
// private to their owner, a launcher whose temporary directory is missing or full ends
// with -1 and leaves nothing, and zvo never replaces an output without --force nor leaves
// a partial one behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lz/szdd.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/resource/appended_archive.h"
#include "platform/win32.h"
#include "tests/hostile/hostile_files.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/verb_run.h"
#include "tools/zvo/cli.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using test::LauncherScratch;

using testing::runVerb;
using testing::VerbRun;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TemporaryFiles, AreNewAndReadableOnlyByTheirOwner) {
  LauncherScratch scratch;
  const std::string dir = scratch.tmp().string() + "/";
  char first[MAX_PATH], second[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(dir.c_str(), "zvo", 0, first), 0u);
  ASSERT_NE(GetTempFileNameA(dir.c_str(), "zvo", 0, second), 0u);
  EXPECT_STRNE(first, second);
  for (const char* name : {first, second}) {
    const fs::perms perms = fs::status(name).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << name;
    EXPECT_EQ(fs::file_size(name), 0u) << name;
  }
  // Exclusive creation: an existing file is never opened as a new one.
  const HANDLE again = CreateFileA(first, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // A file created as temporary is private too.
  const std::string third = dir + "made.tmp";
  const HANDLE made = CreateFileA(third.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_EQ(fs::status(third).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The launcher packed with the stub viewer and a picture.
std::vector<uint8_t> packedLauncher() {
  const std::vector<uint8_t> stub = test::fileBytes(ZEVO_STUB_VIEWER);
  const std::vector<resources::ResourceEntry> entries = {
      {resources::ResourceId::of("EXE"), resources::ResourceId::of(uint16_t{101}), 1033,
       lz::compressSzdd(stub.data(), stub.size())},
      {resources::ResourceId::of("ZEVO"), resources::ResourceId::of(uint16_t{102}), 1033, test::smallPicture()},
  };
  return resources::appendArchive(test::fileBytes(ZEVO_LAUNCHER), entries);
}

// Every name GetTempFileNameA can choose is taken: the directory is full for it.
TEST(LauncherTemporaryDirectory, FullOrMissingGivesMinusOneAndLeavesNothing) {
  LauncherScratch scratch;
  const fs::path packed = scratch.path("packed");
  test::writeBytes(packed, packedLauncher());
  fs::permissions(packed, fs::perms::owner_all);
  const fs::path full = scratch.path("full");
  fs::create_directories(full);
  for (unsigned n = 1; n <= 0xFFFF; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "zvo%04X.tmp", n);
    std::ofstream(full / name).put('x');
  }
  const std::vector<std::string> before = namesIn(full);
  struct Case {
    const char* what;
    fs::path tmp;
  };
  const Case cases[] = {{"full", full}, {"missing", scratch.path("missing")}};
  for (const Case& c : cases) {
    fs::remove_all(scratch.out());
    fs::create_directories(scratch.out());
    const DWORD code = test::runProgram(packed.string(), "\"" + packed.string() + "\"",
                                        test::environmentFor(scratch, {"TMPDIR=" + c.tmp.string()}));
    EXPECT_TRUE(test::isMinusOne(code)) << c.what << ": exit " << code;
    EXPECT_FALSE(fs::exists(scratch.out() / "command_line")) << c.what << ": a viewer ran";
  }
  EXPECT_EQ(namesIn(full), before) << "a file was added to or removed from the full directory";
  EXPECT_FALSE(fs::exists(scratch.path("missing")));
  EXPECT_TRUE(namesIn(scratch.tmp()).empty());
}

class ZvoOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path("zvo");
    fs::create_directories(dir_);
    picture_ = (dir_ / "picture.zvo").string();
    test::writeBytes(picture_, testing::hostileFile());
  }
  LauncherScratch scratch_;
  fs::path dir_;
  std::string picture_;
};

// decode -o and render -o: an existing output stays without --force and is replaced
// with it; a failure leaves neither the output nor a temporary file.
TEST_F(ZvoOutput, NeverReplacedWithoutForceAndNeverPartial) {
  struct Case {
    const char* verb;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"decode", {"--depth", "24"}},
      {"render", {"--size", "64x48"}},
  };
  for (const Case& c : cases) {
    const std::string out = (dir_ / (std::string(c.verb) + ".png")).string();
    std::vector<std::string> args = {picture_, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::writeBytes(out, {'o', 'l', 'd'});
    VerbRun r = runVerb(c.verb, args);
    EXPECT_EQ(r.status, zvo::kExitFailure) << c.verb;
    EXPECT_EQ(r.err, out + ": already exists (--force replaces it)\n") << c.verb;
    EXPECT_EQ(test::fileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.verb;
    args.push_back("--force");
    r = runVerb(c.verb, args);
    EXPECT_EQ(r.status, zvo::kExitOk) << c.verb << ": " << r.err;
    const std::vector<uint8_t> png = test::fileBytes(out);
    ASSERT_GT(png.size(), 8u) << c.verb;
    EXPECT_EQ(png[1], 'P') << c.verb;
    // A folder that does not exist: one line, nothing made.
    const std::string nowhere = (dir_ / "no-such-folder" / "x.png").string();
    args[2] = nowhere;
    r = runVerb(c.verb, args);
    EXPECT_EQ(r.status, zvo::kExitFailure) << c.verb;
    EXPECT_EQ(r.err, nowhere + ": cannot write the file\n") << c.verb;
  }
  // A file that fails to decode writes nothing.
  const std::string bad = (dir_ / "bad.zvo").string();
  test::writeBytes(bad, testing::patched(testing::field::kVersion, 5, 1));
  for (const char* verb : {"decode", "render"}) {
    const std::string out = (dir_ / "from-bad.png").string();
    EXPECT_EQ(runVerb(verb, {bad, "-o", out}).status, zvo::kExitFailure) << verb;
    EXPECT_FALSE(fs::exists(out)) << verb;
  }
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"bad.zvo", "decode.png", "picture.zvo", "render.png"}));
}

// What stands at the output's name: a FIFO (or a device) is written into and stays what
// it is; a symbolic link, even a dangling one, is refused without --force and replaced
// as a link with it, its target untouched.
TEST_F(ZvoOutput, SpecialOutputsAreWrittenInPlaceAndLinksReplacedOnlyWithForce) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(0, std::system(("mkfifo '" + fifo.string() + "'").c_str()));
  for (const bool force : {false, true}) {
    std::vector<uint8_t> received;
    std::thread reader([&] { received = test::fileBytes(fifo.string()); });
    std::vector<std::string> args = {picture_, "-o", fifo.string(), "--depth", "24"};
    if (force) args.push_back("--force");
    VerbRun r = runVerb("decode", args);
    EXPECT_EQ(r.status, zvo::kExitOk) << r.err;
    reader.join();
    ASSERT_GT(received.size(), 8u) << force;
    EXPECT_EQ(received[1], 'P') << force;
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo) << "the FIFO is never replaced";
  }
  fs::remove(fifo);

  const fs::path victim = dir_ / "victim";
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    if (!dangling) test::writeBytes(victim.string(), {'v'});
    const fs::path link = dir_ / "out.png";
    fs::create_symlink(victim, link);
    VerbRun r = runVerb("render", {picture_, "-o", link.string(), "--size", "64x48"});
    EXPECT_EQ(r.status, zvo::kExitFailure);
    EXPECT_EQ(r.err, link.string() + ": already exists (--force replaces it)\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    r = runVerb("render", {picture_, "-o", link.string(), "--size", "64x48", "--force"});
    EXPECT_EQ(r.status, zvo::kExitOk) << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << "the link itself is replaced";
    if (dangling) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "nothing is made where the link pointed";
    } else {
      EXPECT_EQ(test::fileBytes(victim.string()), (std::vector<uint8_t>{'v'})) << "the target is untouched";
    }
    fs::remove(link);
    fs::remove(victim);
  }
  EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"picture.zvo"}));
}

// zvo lz writes through the one atomic writer: a link planted at any name it might
// have used for its partial file is never written through.
TEST_F(ZvoOutput, LzNeverWritesThroughAPlantedName) {
  const fs::path input = dir_ / "input.bin";
  test::writeBytes(input.string(), std::vector<uint8_t>(5000, 'a'));
  const fs::path victim = dir_ / "victim";
  for (const char* mode : {"compress", "expand"}) {
    SCOPED_TRACE(mode);
    const fs::path out = dir_ / (std::string(mode) + ".out");
    test::writeBytes(victim.string(), {'v'});
    fs::create_symlink(victim, out.string() + ".part" + std::to_string(GetCurrentProcessId()));
    VerbRun r = runVerb("lz", {mode, input.string(), "-o", out.string()});
    EXPECT_EQ(r.status, zvo::kExitOk) << r.err;
    EXPECT_EQ(test::fileBytes(victim.string()), (std::vector<uint8_t>{'v'})) << "written through the planted link";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
    const std::vector<uint8_t> written = test::fileBytes(out.string());
    if (std::string(mode) == "expand") {
      EXPECT_EQ(written, std::vector<uint8_t>(5000, 'a'));
    } else {
      std::vector<uint8_t> expanded;
      EXPECT_TRUE(lz::expandFile(written, expanded));
      EXPECT_EQ(expanded, std::vector<uint8_t>(5000, 'a'));
    }
    r = runVerb("lz", {mode, input.string(), "-o", out.string()});
    EXPECT_EQ(r.status, zvo::kExitFailure);
    EXPECT_EQ(r.err, out.string() + ": already exists (--force replaces it)\n");
  }
}

// zvo lz reads its input with the tools' bound: an endless device is refused with one
// line once the bound is passed, instead of filling the memory.
TEST_F(ZvoOutput, LzRefusesAnInputBeyondTheBound) {
  for (const char* mode : {"compress", "expand"}) {
    SCOPED_TRACE(mode);
    const fs::path out = dir_ / (std::string(mode) + ".out");
    VerbRun r = runVerb("lz", {mode, "/dev/zero", "-o", out.string()});
    EXPECT_EQ(r.status, zvo::kExitFailure);
    EXPECT_EQ(r.err, "/dev/zero: is larger than 256 MB, the most an input file may hold\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace zevo
