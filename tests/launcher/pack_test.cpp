// zvo pack run as a program: what it writes starts the stub viewer on the picture, and
// what it refuses leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// This only adds the quotes and escapes nothing, so the path must not contain a quote itself.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// zvo runs in the scratch environment as well, so its temporary directory is the scratch folder's
// own.
DWORD runZvo(const LauncherScratch& scratch, const std::string& arguments) {
  return runProgram(ZEVO_ZVO, quoted(ZEVO_ZVO) + " pack " + arguments, environmentFor(scratch));
}

// Packs the picture with the stub viewer and the options, runs the result, and returns
// the stub's command line (empty when it did not run).
struct Packed {
  // The two exit codes tell how far packAndRun got: when packing fails, runExit stays kNotStarted
  // and size stays 0.
  DWORD packExit = kNotStarted;
  DWORD runExit = kNotStarted;
  std::string commandLine;
  uintmax_t size = 0;
};

// The picture is always written as picture.zvo and the result as packed, and callers use these
// names afterwards. The options go in front of -o, where an empty string leaves just a space.
Packed packAndRun(const LauncherScratch& scratch, const std::string& options) {
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  Packed result;
  result.packExit = runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                        quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " " +
                                        options + " -o " + quoted(scratch.path("packed")));
  // There may be no packed file now, and file_size would throw for one that is missing.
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
  // The order matters, as the sizes of the first and the third case are compared at the end. These
  // two differ only in --store, so a difference in size comes from compressing the viewer.
  const Case cases[] = {{"--auto-turn", "\" -s \""}, {"", "\" \""}, {"--store --auto-turn", "\" -s \""}};
  // Each case packs and waits for its launcher: they run side by side.
  uintmax_t sizes[std::size(cases)] = {};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each thread writes only its own element of `sizes`, and the elements are read after the
    // joins, so no lock is needed. Every case has its own scratch folder, as packAndRun uses fixed
    // file names.
    threads.emplace_back([&sizes, &cases, i] {
      const Case& c = cases[i];
      LauncherScratch scratch;
      const Packed packed = packAndRun(scratch, c.options);
      ASSERT_EQ(packed.packExit, 0u) << c.options;
      EXPECT_EQ(packed.runExit, 0u) << c.options;
      EXPECT_NE(packed.commandLine.find(c.between), std::string::npos) << c.options << ": " << packed.commandLine;
      // smallPicture builds the same bytes on every call, so it can be called again here instead
      // of handing the packed picture around.
      EXPECT_EQ(fileBytes(scratch.out() / "image"), smallPicture()) << c.options;
      EXPECT_EQ(fileBytes(scratch.out() / "viewer"), fileBytes(ZEVO_STUB_VIEWER)) << c.options;
      EXPECT_TRUE(scratch.leftInTmp().empty()) << c.options;
      const fs::perms mode = fs::status(scratch.path("packed")).permissions();
      // Nothing in this test sets the permission, so it must come from zvo pack itself.
      EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none) << c.options;
      sizes[i] = packed.size;
    });
  }
  for (std::thread& t : threads) t.join();
  const uintmax_t compressed = sizes[0], stored = sizes[2];
  // The viewer travels compressed unless --store says otherwise.
  EXPECT_LT(compressed, stored);
  // The packed file holds the picture too and is still smaller than the two plain programs
  // together, so compression saves more than the picture and the archive add.
  EXPECT_LT(compressed, fs::file_size(ZEVO_LAUNCHER) + fs::file_size(ZEVO_STUB_VIEWER));
}

TEST(LauncherPack, PackingAPackedLauncherReplacesItsResources) {
  LauncherScratch scratch;
  ASSERT_EQ(packAndRun(scratch, "--auto-turn").packExit, 0u);
  // The packed program now becomes the --launcher input of a second run, which leaves out
  // --auto-turn.
  fs::rename(scratch.path("packed"), scratch.path("first"));
  const DWORD code = runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                         quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(scratch.path("first")) +
                                         " -o " + quoted(scratch.path("second")));
  ASSERT_EQ(code, 0u);
  // A second archive put behind the first would make the file larger. Equal sizes show that the
  // old resources were replaced, even though the two runs differ in --auto-turn.
  EXPECT_EQ(fs::file_size(scratch.path("second")), fs::file_size(scratch.path("first")));
  EXPECT_EQ(runProgram(scratch.path("second").string(), quoted(scratch.path("second")), environmentFor(scratch)), 0u);
  // The first run left a command line with -s in the same place. The plain separator does not
  // occur in that line, so finding it shows that the second launcher ran and carries the new
  // setting.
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
  // One flipped bit in the header leaves the rest of the file as the writer made it, so the
  // checksum is the only reason to refuse it.
  badChecksum[20] ^= 0x01;
  const std::string rest = " --launcher " + quoted(ZEVO_LAUNCHER) + " -o OUT";
  // Exit code 1 stands for an input that is missing or cannot be used, and 2 for a command line
  // that lacks a required option. IMAGE, MISSING and OUT are replaced by quoted paths below, once
  // the scratch folder of the case exists.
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
    // The work folder holds the picture and would receive the output, so listing it at the end
    // shows any leftover, whatever its name. The missing path lies outside it and is never
    // created.
    fs::create_directories(scratch.path("work"));
    if (c.picture.empty()) {
      writeBytes(scratch.path("work/picture.zvo"), smallPicture());
    } else {
      writeBytes(scratch.path("work/picture.zvo"), std::vector<uint8_t>(c.picture.begin(), c.picture.end()));
    }
    std::string arguments = c.arguments;
    // The first element spells out the pair type, from which the type of the list is deduced; the
    // other two may then be plain braces.
    for (const auto& [word, path] : {std::pair<std::string, fs::path>{"IMAGE", scratch.path("work/picture.zvo")},
                                     {"MISSING", scratch.path("missing")},
                                     {"OUT", scratch.path("work/packed")}}) {
      // The words are in capitals, so the lower-case option --image is not touched. The search
      // goes on one character into the path just inserted, so a path must not itself contain the
      // word it replaces, or it would be replaced again.
      for (size_t at = arguments.find(word); at != std::string::npos; at = arguments.find(word, at + 1)) {
        arguments.replace(at, word.size(), quoted(path));
      }
    }
    EXPECT_EQ(runZvo(scratch, arguments), c.exit) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path("work"))) names.push_back(entry.path().filename());
    // The exact list rules out a partly written output and also a temporary file left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"picture.zvo"}) << c.what;
  }
}

TEST(LauncherPack, ReplacesAnExistingFileOnlyWhenForced) {
  LauncherScratch scratch;
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  // The existing file is three bytes long and not executable, so that both a change of its
  // contents and the later start of the program can be told apart from it.
  writeBytes(scratch.path("packed"), {'o', 'l', 'd'});
  const std::string arguments = "--image " + quoted(scratch.path("picture.zvo")) + " --viewer " +
                                quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " +
                                quoted(scratch.path("packed"));
  EXPECT_EQ(runZvo(scratch, arguments), 1u);
  EXPECT_EQ(fileText(scratch.path("packed")), "old");
  EXPECT_EQ(runZvo(scratch, arguments + " --force"), 0u);
  // A result larger than the launcher alone must carry resources as well.
  EXPECT_GT(fs::file_size(scratch.path("packed")), fs::file_size(ZEVO_LAUNCHER));
  // The file that was replaced had no execute permission, so a successful start shows that --force
  // yields a complete program and not just new bytes under the old mode.
  EXPECT_EQ(runProgram(scratch.path("packed").string(), quoted(scratch.path("packed")), environmentFor(scratch)), 0u);
}

// A zvo whose build tree lacks the launcher (the tree built without it) says which
// program it looked for, in which places, and how to build it; it writes nothing.
TEST(LauncherPack, AMissingLauncherIsNamedWithWhereItWasLookedForAndHowToBuildIt) {
  LauncherScratch scratch;
  // An empty CMakeCache.txt and a copy of zvo make up the whole tree. The places and the cmake
  // command expected below lie in this folder, so zvo has to work them out from where it runs and
  // not from the tree it was built in.
  const fs::path tree = scratch.path("tree");
  fs::create_directories(tree / "tools" / "zvo");
  writeBytes(tree / "CMakeCache.txt", {});
  fs::copy_file(ZEVO_ZVO, tree / "tools" / "zvo" / "zvo");
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  const fs::path zvo = tree / "tools" / "zvo" / "zvo";
  // The viewer is given and --launcher is left out, so the launcher is the only thing that zvo
  // cannot find.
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
  // One newline means that the whole explanation, with both places and the command, is a single
  // line.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_FALSE(fs::exists(scratch.path("packed")));
}

// A photograph is carried as the .zvo file zvo make makes of it with the same photo
// options, and the viewer is started on that file.
TEST(LauncherPack, CarriesAPhotoAsZvoMakeMakesItWithTheSameOptions) {
  LauncherScratch scratch;
  std::vector<uint8_t> pixels(400 * 300 * 3);
  // The values run from 0 to 250 and jump from pixel to pixel, for example i = 36 gives 252 % 251
  // = 1. The photo is thus not a flat area that would look the same under different options.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  writeBytes(scratch.path("photo.jpg"), zevo::encodeJpeg(pixels.data(), 400, 300, 400 * 3, 3, 90, false));
  // A failing zvo make gives an empty vector, so the ASSERT_FALSE below checks its exit code as
  // well.
  const auto made = [&](const std::string& options, const char* name) {
    const DWORD code = runProgram(ZEVO_ZVO, quoted(ZEVO_ZVO) + " make " + quoted(scratch.path("photo.jpg")) + " " + options +
                                                " -o " + quoted(scratch.path(name)),
                                  environmentFor(scratch));
    return code == 0 ? fileBytes(scratch.path(name)) : std::vector<uint8_t>{};
  };
  const std::string options = "--kind fisheye --fov 240 --background white";
  const std::vector<uint8_t> expected = made(options, "made.zvo");
  ASSERT_FALSE(expected.empty());
  // Other photo options must give other bytes. Without that, the equality at the end would not
  // show that pack applies the options it is given.
  ASSERT_NE(made("--kind fisheye --fov 180", "other.zvo"), expected);
  ASSERT_EQ(runZvo(scratch, "--image " + quoted(scratch.path("photo.jpg")) + " " + options + " --viewer " +
                                quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " +
                                quoted(scratch.path("packed"))),
            0u);
  EXPECT_EQ(runProgram(scratch.path("packed").string(), quoted(scratch.path("packed")), environmentFor(scratch)), 0u);
  // The stub's copy of its picture is compared with the file zvo make wrote, so converting inside
  // pack must give the same bytes.
  EXPECT_EQ(fileBytes(scratch.out() / "image"), expected);
  EXPECT_TRUE(scratch.leftInTmp().empty());
}

// A tour of three scenes, two of them on one picture: a .zvo in a folder below the tour
// and a JPEG photo beside it.
struct TourFixture {
  std::vector<uint8_t> picture = smallPicture();
  std::vector<uint8_t> photo;
  explicit TourFixture(const LauncherScratch& scratch) {
    // A plain grey photo is enough here: it only has to differ from the picture, so that mixed-up
    // scenes are noticed.
    std::vector<uint8_t> pixels(32 * 16 * 3, 200);
    photo = zevo::encodeJpeg(pixels.data(), 32, 16, 32 * 3, 3, 90, false);
    // Writing a file does not create its folder, so both levels must exist before the writes.
    fs::create_directories(scratch.path("tour/pics"));
    writeBytes(scratch.path("tour/pics/hall.zvo"), picture);
    writeBytes(scratch.path("tour/yard.jpg"), photo);
    // The scenes hall and again name the same file, which makes three scenes with two pictures.
    // The title holds escaped quotes, so that a tour written out again without its escapes would
    // be noticed.
    const std::string json = R"({"default": {"firstScene": "hall"}, "scenes": {
      "hall": {"title": "Hall \"1\"", "panorama": "pics/hall.zvo",
               "hotSpots": [{"type": "scene", "yaw": 90, "pitch": 0, "sceneId": "yard"}]},
      "yard": {"panorama": "yard.jpg", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hall"}]},
      "again": {"panorama": "pics/hall.zvo"}}})";
    writeBytes(scratch.path("tour/tour.json"), std::vector<uint8_t>(json.begin(), json.end()));
  }
};

// Only packs, and returns the exit code of zvo; the callers start the result themselves because
// they have to look at it while it runs. A TourFixture must have written the tour first.
DWORD packTour(const LauncherScratch& scratch, const std::string& viewer) {
  return runZvo(scratch, "--image " + quoted(scratch.path("tour/tour.json")) + " --viewer " + quoted(fs::path(viewer)) +
                             " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " + quoted(scratch.path("packed")));
}

// The panoramas of a tour file's text, in order.
std::vector<std::string> panoramasOf(const std::string& tour) {
  std::vector<std::string> found;
  // The search relies on exactly one space after the colon, the spelling in which the tour reaches
  // the viewer. The key ends with the opening quote of the value and is 13 characters long, so a
  // key found at 40 has its value from 53 up to the next quote.
  const std::string key = "\"panorama\": \"";
  for (size_t at = tour.find(key); at != std::string::npos; at = tour.find(key, at + 1)) {
    const size_t start = at + key.size();
    found.push_back(tour.substr(start, tour.find('"', start) - start));
  }
  return found;
}

// While the viewer runs, the tour it was given names each scene's unpacked picture (one
// file for the two scenes of one picture), all in the temporary folder beside the tour; after a normal end
// and after SIGTERM nothing is left there.
TEST(LauncherPack, ATourIsUnpackedForTheViewerAndRemovedAfterANormalEndAndASignal) {
  for (const bool signal : {false, true}) {
    LauncherScratch scratch;
    const TourFixture fixture(scratch);
    ASSERT_EQ(packTour(scratch, ZEVO_STUB_VIEWER), 0u);
    std::string line = "packed";
    // The unpacked files are examined while the viewer runs. For the normal end its sleep of 1500
    // ms must therefore outlast the pause and the checks below; for the signal the 60 seconds
    // exceed the 30 second wait, so that only the signal can end it in time.
    std::vector<char> environment = environmentFor(scratch, {"ZEVO_STUB_SLEEP_MS=" + std::string(signal ? "60000" : "1500")});
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION launcher{};
    ASSERT_TRUE(CreateProcessA(scratch.path("packed").string().c_str(), line.data(), nullptr, nullptr, FALSE,
                               NORMAL_PRIORITY_CLASS, environment.data(), nullptr, &startup, &launcher));
    // The loop gives the stub up to 1000 x 10 ms, that is 10 seconds, to show that it has started.
    for (int i = 0; i < 1000 && !fs::exists(scratch.out() / "pid"); ++i) Sleep(10);
    Sleep(100);  // the stub has copied the tour
    const std::string tour = fileText(scratch.out() / "image");
    const std::vector<std::string> panoramas = panoramasOf(tour);
    // This is an ASSERT because the lines below index the vector. The order is that of the scenes
    // in the tour: 0 is hall, 1 is yard and 2 is again.
    ASSERT_EQ(panoramas.size(), 3u) << tour;
    EXPECT_EQ(panoramas[0], panoramas[2]);
    // The title must still have its backslashes, or the rewritten tour would no longer be valid
    // JSON.
    EXPECT_NE(tour.find(R"("Hall \"1\"")"), std::string::npos) << tour;
    // Each panorama is a file's own name, beside the tour in the temporary folder.
    for (const std::string& panorama : panoramas) EXPECT_EQ(fs::path(panorama).filename(), panorama) << panorama;
    // The name is resolved against the temporary folder, where the tour lies too, and must lead to
    // the bytes that were packed.
    EXPECT_EQ(fileBytes(scratch.tmp() / panoramas[0]), fixture.picture);
    EXPECT_EQ(fileBytes(scratch.tmp() / panoramas[1]), fixture.photo);
    EXPECT_EQ(scratch.leftInTmp().size(), 4u);  // the viewer, two pictures, the tour
    for (const auto& entry : fs::directory_iterator(scratch.tmp())) {
      const fs::perms group = fs::perms::group_all | fs::perms::others_all;
      // symlink_status looks at the entry itself and would not follow a link. No bit for the group
      // or for others may be set, so the unpacked files are open to their owner alone.
      EXPECT_EQ(fs::symlink_status(entry.path()).permissions() & group, fs::perms::none) << entry.path();
    }
    if (signal) {
      const std::string kill = "/bin/sh -c \"kill -s TERM " + std::to_string(launcher.dwProcessId) + "\"";
      ASSERT_EQ(runProgram("/bin/sh", kill, environmentFor(scratch)), 0u);
    }
    EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(launcher.hProcess, &code));
    // SIGTERM has the number 15, so the launcher that ends by it shows 128 + 15 = 143.
    EXPECT_EQ(code, signal ? 128u + 15 : 0u);
    const std::vector<std::string> left = scratch.leftInTmp();
    EXPECT_TRUE(left.empty()) << (signal ? "after SIGTERM: " : "after the end: ") << left.front();
    CloseHandle(launcher.hThread);
    CloseHandle(launcher.hProcess);
  }
}

// A tour the viewer would refuse is refused by zvo pack with the reader's one line, and
// no program is written.
TEST(LauncherPack, RefusesABadTourWithTheReadersLineAndWritesNothing) {
  struct Case {
    const char* what;
    const char* json;
    const char* line;  // part of the one line
  };
  const Case cases[] = {
      {"missing picture", R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "none.zvo"}}})",
       "scene 'a': the picture"},
      {"wrong type", R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "pics/hall.zvo", "hfov": "wide"}}})",
       "'hfov'"},
      {"no such scene", R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "pics/hall.zvo",
        "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "nowhere"}]}}})",
       "nowhere"},
      {"network address", R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "https://example.org/a.jpg"}}})",
       "network address"},
      {"a text spelling the placeholder", R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "pics/hall.zvo",
        "title": "\u0001zevomail scene 1\u0001"}}})",
       "the launcher's name for a scene"},
  };
  for (const Case& c : cases) {
    LauncherScratch scratch;
    const TourFixture fixture(scratch);
    // Only the tour's text is replaced; the pictures written by the fixture stay in place, so
    // paths to them still resolve.
    writeBytes(scratch.path("tour/tour.json"), std::vector<uint8_t>(c.json, c.json + std::strlen(c.json)));
    const DWORD code = runProgramWithErrors(
        ZEVO_ZVO, quoted(ZEVO_ZVO) + " pack --image " + quoted(scratch.path("tour/tour.json")) + " --viewer " +
                      quoted(ZEVO_STUB_VIEWER) + " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " +
                      quoted(scratch.path("packed")),
        environmentFor(scratch), scratch.path("errors"));
    EXPECT_EQ(code, 1u) << c.what;
    const std::string errors = fileText(scratch.path("errors"));
    EXPECT_NE(errors.find(c.line), std::string::npos) << c.what << ": " << errors;
    // The line must name the tour file as well as the fault, and the newline count below allows no
    // second line.
    EXPECT_NE(errors.find("tour.json"), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ": " << errors;
    EXPECT_FALSE(fs::exists(scratch.path("packed"))) << c.what;
  }
}

#ifdef ZEVO_VIEWER
// The real viewer, headless, started by a packed tour: it shows the first scene (frames
// are drawn from the unpacked picture) and, ended by SIGTERM, leaves nothing behind.
TEST(LauncherPack, APackedTourOpensItsFirstSceneInTheViewer) {
  LauncherScratch scratch;
  const TourFixture fixture(scratch);
  ASSERT_EQ(packTour(scratch, ZEVO_VIEWER), 0u);
  // The folder has to exist before the loop below, because is_empty throws for a path that is
  // missing.
  fs::create_directories(scratch.path("frames"));
  std::string line = "packed";
  std::vector<char> environment = environmentFor(
      scratch, {"ZEVO_BACKEND=headless", "ZEVO_DUMP_FRAMES=" + scratch.path("frames").string()});
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION launcher{};
  ASSERT_TRUE(CreateProcessA(scratch.path("packed").string().c_str(), line.data(), nullptr, nullptr, FALSE,
                             NORMAL_PRIORITY_CLASS, environment.data(), nullptr, &startup, &launcher));
  // The real viewer gets up to 30 seconds to draw, and the loop ends as soon as the first file
  // appears in the folder.
  for (int i = 0; i < 3000 && fs::is_empty(scratch.path("frames")); ++i) Sleep(10);
  EXPECT_FALSE(fs::is_empty(scratch.path("frames"))) << "the viewer drew no frame";
  // A wait of 0 returns at once, and WAIT_TIMEOUT means that the launcher is still running. The
  // frame thus came from a viewer that stays open, not from one that drew and quit.
  EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the viewer ended";
  const std::string kill = "/bin/sh -c \"kill -s TERM " + std::to_string(launcher.dwProcessId) + "\"";
  ASSERT_EQ(runProgram("/bin/sh", kill, environmentFor(scratch)), 0u);
  EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 30000), WAIT_OBJECT_0);
  const std::vector<std::string> left = scratch.leftInTmp();
  EXPECT_TRUE(left.empty()) << left.front();
  CloseHandle(launcher.hThread);
  CloseHandle(launcher.hProcess);
}

// Without --viewer and --launcher, zvo takes the programs of its own installation (here
// the build tree): the output starts with the launcher and carries the viewer.
TEST(LauncherPack, FindsTheLauncherAndTheViewerBesideZvo) {
  LauncherScratch scratch;
  writeBytes(scratch.path("picture.zvo"), smallPicture());
  // With --store the viewer is carried uncompressed, so its bytes can be searched for as they are.
  ASSERT_EQ(runZvo(scratch, "--image " + quoted(scratch.path("picture.zvo")) + " --store -o " +
                                quoted(scratch.path("packed"))),
            0u);
  const std::vector<uint8_t> packed = fileBytes(scratch.path("packed"));
  const std::vector<uint8_t> launcher = fileBytes(ZEVO_LAUNCHER);
  const std::vector<uint8_t> viewer = fileBytes(ZEVO_VIEWER);
  // This also guards the comparison below, which reads as many bytes of `packed` as the launcher
  // is long.
  ASSERT_GT(packed.size(), launcher.size() + viewer.size());
  EXPECT_TRUE(std::equal(launcher.begin(), launcher.end(), packed.begin()));
  // The search starts behind the launcher, so the viewer has to be found in the appended part.
  EXPECT_NE(std::search(packed.begin() + static_cast<long>(launcher.size()), packed.end(), viewer.begin(), viewer.end()),
            packed.end());
}
#endif

}  // namespace
