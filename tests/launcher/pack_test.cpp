// zvo pack run as a program: what it writes starts the stub viewer on the picture, and
// what it refuses leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/resource/appended_archive.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

using namespace zevo::test;
namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

DWORD runZvo(const LauncherScratch& scratch, const std::string& arguments) {
  return runProgram(ZEVO_ZVO, quoted(ZEVO_ZVO) + " pack " + arguments, environmentFor(scratch));
}

// Packs the picture with the stub viewer and the options, runs the result, and returns
// the stub's command line (empty when it did not run).
struct Packed {
  DWORD packExit = kNotStarted;
  DWORD runExit = kNotStarted;
  std::string commandLine;
  uintmax_t size = 0;
};

Packed packAndRun(const LauncherScratch& scratch, const std::string& options) {
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  Packed result;
  result.packExit = runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                        quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " " +
                                        options + " -o " + quoted(scratch.path("packed")));
  if (result.packExit != 0) return result;
  result.size = fs::file_size(scratch.path("packed"));
  result.runExit = runProgram(scratch.path("packed").string(), quoted(scratch.path("packed")), environmentFor(scratch));
  result.commandLine = fileText(scratch.out() / "command_line");
  return result;
}

TEST(LauncherPack, MakesALauncherThatStartsTheViewerOnThePicture) {
  struct Case {
    const char* options;
    const char* between;  // what the viewer sees between its two quoted paths
  };
  const Case cases[] = {{"--auto-turn", "\" -s \""}, {"", "\" \""}, {"--store --auto-turn", "\" -s \""}};
  // Each case packs and waits for its launcher: they run side by side.
  uintmax_t sizes[std::size(cases)] = {};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&sizes, &cases, i] {
      const Case& c = cases[i];
      LauncherScratch scratch;
      const Packed packed = packAndRun(scratch, c.options);
      ASSERT_EQ(packed.packExit, 0u) << c.options;
      EXPECT_EQ(packed.runExit, 0u) << c.options;
      EXPECT_NE(packed.commandLine.find(c.between), std::string::npos) << c.options << ": " << packed.commandLine;
      EXPECT_EQ(fileBytes(scratch.out() / "image"), smallPicture()) << c.options;
      EXPECT_EQ(fileBytes(scratch.out() / "viewer"), fileBytes(ZEVO_STUB_VIEWER)) << c.options;
      EXPECT_TRUE(scratch.leftInTmp().empty()) << c.options;
      const fs::perms mode = fs::status(scratch.path("packed")).permissions();
      EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none) << c.options;
      sizes[i] = packed.size;
    });
  }
  for (std::thread& t : threads) t.join();
  const uintmax_t compressed = sizes[0], stored = sizes[2];
  // The viewer travels compressed unless --store says otherwise.
  EXPECT_LT(compressed, stored);
  EXPECT_LT(compressed, fs::file_size(ZEVO_LAUNCHER) + fs::file_size(ZEVO_STUB_VIEWER));
}

TEST(LauncherPack, PackingAPackedLauncherReplacesItsResources) {
  LauncherScratch scratch;
  ASSERT_EQ(packAndRun(scratch, "--auto-turn").packExit, 0u);
  fs::rename(scratch.path("packed"), scratch.path("first"));
  const DWORD code = runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                         quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(scratch.path("first")) +
                                         " -o " + quoted(scratch.path("second")));
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(fs::file_size(scratch.path("second")), fs::file_size(scratch.path("first")));
  EXPECT_EQ(runProgram(scratch.path("second").string(), quoted(scratch.path("second")), environmentFor(scratch)), 0u);
  EXPECT_NE(fileText(scratch.out() / "command_line").find("\" \""), std::string::npos);
}

TEST(LauncherPack, RefusesAndWritesNothing) {
  struct Case {
    const char* what;
    std::string picture;  // bytes of the --image file; empty: the writer's picture
    std::string arguments;
    DWORD exit;
  };
  const std::string notAPicture = "hello, not a picture at all\n";
  std::vector<uint8_t> badChecksum = smallPicture();
  badChecksum[20] ^= 0x01;
  const std::string rest = " --launcher " + quoted(ZEVO_LAUNCHER) + " -o OUT";
  const Case cases[] = {
      {"not a picture", notAPicture, "--image IMAGE --viewer " + quoted(ZEVO_STUB_VIEWER) + rest, 1},
      {"header checksum wrong", std::string(badChecksum.begin(), badChecksum.end()),
       "--image IMAGE --viewer " + quoted(ZEVO_STUB_VIEWER) + rest, 1},
      {"no such picture", "", "--image MISSING --viewer " + quoted(ZEVO_STUB_VIEWER) + rest, 1},
      {"no such viewer", "", "--image IMAGE --viewer MISSING" + rest, 1},
      {"no such launcher", "", "--image IMAGE --viewer " + quoted(ZEVO_STUB_VIEWER) + " --launcher MISSING -o OUT", 1},
      {"no image", "", "--viewer " + quoted(ZEVO_STUB_VIEWER) + rest, 2},
      {"no output", "", "--image IMAGE --viewer " + quoted(ZEVO_STUB_VIEWER), 2},
  };
  for (const Case& c : cases) {
    LauncherScratch scratch;
    fs::create_directories(scratch.path("work"));
    if (c.picture.empty()) {
      writeBytes(scratch.path("work/picture.zvo"), smallPicture());
    } else {
      writeBytes(scratch.path("work/picture.zvo"), std::vector<uint8_t>(c.picture.begin(), c.picture.end()));
    }
    std::string arguments = c.arguments;
    for (const auto& [word, path] : {std::pair<std::string, fs::path>{"IMAGE", scratch.path("work/picture.zvo")},
                                     {"MISSING", scratch.path("missing")},
                                     {"OUT", scratch.path("work/packed")}}) {
      for (size_t at = arguments.find(word); at != std::string::npos; at = arguments.find(word, at + 1)) {
        arguments.replace(at, word.size(), quoted(path));
      }
    }
    EXPECT_EQ(runZvo(scratch, arguments), c.exit) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path("work"))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"picture.zvo"}) << c.what;
  }
}

TEST(LauncherPack, ReplacesAnExistingFileOnlyWhenForced) {
  LauncherScratch scratch;
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  writeBytes(scratch.path("packed"), {'o', 'l', 'd'});
  const std::string arguments = "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " +
                                quoted(scratch.path("packed"));
  EXPECT_EQ(runZvo(scratch, arguments), 1u);
  EXPECT_EQ(fileText(scratch.path("packed")), "old");
  EXPECT_EQ(runZvo(scratch, arguments + " --force"), 0u);
  EXPECT_GT(fs::file_size(scratch.path("packed")), fs::file_size(ZEVO_LAUNCHER));
  EXPECT_EQ(runProgram(scratch.path("packed").string(), quoted(scratch.path("packed")), environmentFor(scratch)), 0u);
}

// A zvo whose build tree lacks the launcher (the tree built without it) says which
// program it looked for, in which places, and how to build it; it writes nothing.
TEST(LauncherPack, AMissingLauncherIsNamedWithWhereItWasLookedForAndHowToBuildIt) {
  LauncherScratch scratch;
  const fs::path tree = scratch.path("tree");
  fs::create_directories(tree / "tools" / "zvo");
  writeBytes(tree / "CMakeCache.txt", {});
  fs::copy_file(ZEVO_ZVO, tree / "tools" / "zvo" / "zvo");
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  const fs::path zvo = tree / "tools" / "zvo" / "zvo";
  const DWORD code = runProgramWithErrors(zvo.string(),
                                          quoted(zvo) + " pack --image " + quoted(scratch.path("picture.zvo")) +
                                              " --viewer " + quoted(ZEVO_STUB_VIEWER) + " -o " +
                                              quoted(scratch.path("packed")),
                                          environmentFor(scratch), scratch.path("errors"));
  EXPECT_EQ(code, 1u);
  const std::string errors = fileText(scratch.path("errors"));
  for (const std::string& part :
       {std::string("zevomail: the launcher to carry was not found"), (tree / "tools" / "zvo" / "zevomail").string(),
        (tree / "launcher" / "zevomail").string(), "cmake --build " + tree.string() + " --target zevomail",
        std::string("--launcher PATH")}) {
    EXPECT_NE(errors.find(part), std::string::npos) << part << " in: " << errors;
  }
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_FALSE(fs::exists(scratch.path("packed")));
}

#ifdef ZEVO_VIEWER
// Without --viewer and --launcher, zvo takes the programs of its own installation (here
// the build tree): the output starts with the launcher and carries the viewer.
TEST(LauncherPack, FindsTheLauncherAndTheViewerBesideZvo) {
  LauncherScratch scratch;
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  ASSERT_EQ(runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --store -o " +
                                quoted(scratch.path("packed"))),
            0u);
  const std::vector<uint8_t> packed = fileBytes(scratch.path("packed"));
  const std::vector<uint8_t> launcher = fileBytes(ZEVO_LAUNCHER);
  const std::vector<uint8_t> viewer = fileBytes(ZEVO_VIEWER);
  ASSERT_GT(packed.size(), launcher.size() + viewer.size());
  EXPECT_TRUE(std::equal(launcher.begin(), launcher.end(), packed.begin()));
  EXPECT_NE(std::search(packed.begin() + static_cast<long>(launcher.size()), packed.end(), viewer.begin(), viewer.end()),
            packed.end());
}
#endif

}  // namespace
