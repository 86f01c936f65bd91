// The launcher run for real: packed with a stub viewer that reports what it was given,
// started with its own temporary directory, and checked for what it leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher.h"
#include "platform/kernel/file_mode.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/resource/appended_archive.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

using namespace zevo::test;
using zevo::resources::ResourceEntry;
using zevo::resources::ResourceId;

// Writes each case's packed launcher with `prepare` (all of them first: a program file
// still open for writing in one thread cannot be started from another), then runs
// `check` for every case on a thread of its own and waits for all.
template <typename Case, size_t N, typename Prepare, typename Check>
void forEachAtOnce(const Case (&cases)[N], Prepare prepare, Check check) {
  // A LauncherScratch can be neither copied nor moved, so the vector holds pointers. It is
  // declared before the threads and outlives the joins below, so no folder is removed while its
  // check still runs.
  std::vector<std::unique_ptr<LauncherScratch>> scratches;
  for (const Case& c : cases) {
    scratches.push_back(std::make_unique<LauncherScratch>());
    writeBytes(scratches.back()->path("packed"), prepare(c));
    // A packed program is made executable, as zvo pack does.
    std::filesystem::permissions(scratches.back()->path("packed"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  std::vector<std::thread> threads;
  // The vector of folders no longer grows from here on, so the threads may index it without a
  // lock. The index is captured by value because the loop changes it while earlier threads are
  // already running.
  for (size_t i = 0; i < N; ++i) {
    threads.emplace_back([&check, &cases, &scratches, i] { check(cases[i], *scratches[i]); });
  }
  for (std::thread& t : threads) t.join();
}

// The form in which the EXE resource is packed. CutShort keeps the first half of the compressed
// stub, while NotAProgram is a complete compressed stream of plain text, so that it can be
// unpacked but not started. Missing leaves the entry out.
enum class Viewer { Compressed, Stored, CutShort, NotAProgram, Missing };

// The text is laid over `size` zero bytes and cut if it is longer. Taking a std::string keeps
// embedded zeros: the three bytes x, zero, S stay three bytes, followed by 33 zeros at the default
// size.
std::vector<uint8_t> flagsText(const std::string& text, size_t size = 36) {
  std::vector<uint8_t> flags(size, 0);
  std::memcpy(flags.data(), text.data(), std::min(text.size(), size));
  return flags;
}

// The launcher program with an archive of the given resources appended.
std::vector<uint8_t> packedLauncher(Viewer viewer, bool withImage, const std::optional<std::vector<uint8_t>>& flags,
                                    const std::vector<uint8_t>& picture) {
  // The stub is read and compressed once per test process, and later calls copy the kept bytes.
  static const std::vector<uint8_t> stub = fileBytes(ZEVO_STUB_VIEWER);
  static const std::vector<uint8_t> compressedStub = zevo::lz::compressSzdd(stub.data(), stub.size());
  std::vector<ResourceEntry> entries;
  std::vector<uint8_t> exe;
  switch (viewer) {
    case Viewer::Compressed: exe = compressedStub; break;
    case Viewer::Stored: exe = stub; break;
    case Viewer::CutShort:
      exe = compressedStub;
      exe.resize(exe.size() / 2);
      break;
    case Viewer::NotAProgram: {
      const std::string text = "this is not a program\n";
      exe = zevo::lz::compressSzdd(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      break;
    }
    case Viewer::Missing: break;
  }
  // A missing viewer adds no entry at all, which differs from an entry without bytes. The types
  // and numbers used here (EXE 101, ZEVO 102, FLAGS 103) must stay those the launcher looks up.
  if (viewer != Viewer::Missing) entries.push_back({ResourceId::of("EXE"), ResourceId::of(uint16_t{101}), 1033, exe});
  if (withImage) entries.push_back({ResourceId::of("ZEVO"), ResourceId::of(uint16_t{102}), 1033, picture});
  if (flags) entries.push_back({ResourceId::of("FLAGS"), ResourceId::of(uint16_t{103}), 1033, *flags});
  const std::vector<uint8_t> launcher = fileBytes(ZEVO_LAUNCHER);
  // With no entries the launcher's bytes are returned as they are, without an empty archive behind
  // them.
  return entries.empty() ? launcher : zevo::resources::appendArchive(launcher, entries);
}

// DIR/zvoXXXX.tmp with four upper-case hexadecimal digits.
bool isTemporaryName(const std::string& path, const std::string& dir) {
  // The 11 is 3 for zvo, 4 for the digits and 4 for .tmp. `dir` must end with its slash, as the
  // lengths leave no room for one. Checking the size first also keeps the fixed offsets 3 and 7
  // within the name.
  if (path.size() != dir.size() + 11 || path.compare(0, dir.size(), dir) != 0) return false;
  const std::string name = path.substr(dir.size());
  if (name.compare(0, 3, "zvo") != 0 || name.compare(7, 4, ".tmp") != 0) return false;
  for (size_t i = 3; i < 7; ++i) {
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) return false;
  }
  return true;
}

// What a finished run of the stub viewer shows: the switch it saw between the two
// quoted temporary paths, and the two files, compared with what was packed.
void expectViewerRan(const LauncherScratch& scratch, bool automatic, const std::vector<uint8_t>& picture,
                     const std::string& what) {
  // A stub that never ran leaves no such file. The text is then empty and the length test below
  // fails it before any character is looked at.
  const std::string line = fileText(scratch.out() / "command_line");
  const std::string tmp = scratch.tmp().string() + "/";
  // The separator includes the closing quote of the first path and the opening quote of the
  // second. Neither form occurs within the other, so a switch that is present when it should not
  // be, or absent when it should be there, is noticed.
  const std::string between = automatic ? "\" -s \"" : "\" \"";
  const size_t middle = line.find(between);
  // For a line "A" -s "B" the separator is 6 characters long and starts at 1 + the length of A.
  // The first substr then gives A, and the second starts 6 further on and stops before the last
  // quote, giving B. The test against npos must come before both, since they compute with
  // `middle`.
  const bool shaped = line.size() >= 2 && line.front() == '"' && line.back() == '"' && middle != std::string::npos &&
                      isTemporaryName(line.substr(1, middle - 1), tmp) &&
                      isTemporaryName(line.substr(middle + between.size(), line.size() - 1 - middle - between.size()), tmp);
  EXPECT_TRUE(shaped) << what << ": " << line;
  EXPECT_EQ(fileBytes(scratch.out() / "image"), picture) << what;
  EXPECT_EQ(fileBytes(scratch.out() / "viewer"), fileBytes(ZEVO_STUB_VIEWER)) << what;
  // This is looked at after the launcher has exited, so the file also shows that the launcher
  // waited for its viewer.
  EXPECT_TRUE(std::filesystem::exists(scratch.out() / "finished")) << what << ": the launcher ended first";
}

TEST(Launcher, RunsThePackedViewerAndCleansUp) {
  const std::vector<uint8_t> picture = smallPicture();
  struct Case {
    const char* what;
    Viewer viewer;
    bool image;
    std::optional<std::vector<uint8_t>> flags;
    std::vector<std::string> environment;
    bool runs;
    bool automatic;
    const char* errors = "";  // the launcher's standard error
  };
  // With 37 letters before it the S has index 37. The case stores 40 bytes so that the S really is
  // in the resource and only the limit of 36 hides it.
  std::string x37(37, 'x');
  const Case cases[] = {
      {"flags S", Viewer::Compressed, true, flagsText("S"), {}, true, true},
      {"S among other flags", Viewer::Compressed, true, flagsText("xyS"), {}, true, true},
      {"no flags", Viewer::Compressed, true, std::nullopt, {}, true, false},
      {"flags all zeros", Viewer::Compressed, true, flagsText(""), {}, true, false},
      {"S after the first zero", Viewer::Compressed, true, flagsText(std::string("x\0S", 3)), {}, true, false},
      {"S past 36 bytes", Viewer::Compressed, true, flagsText(x37 + "S", 40), {}, true, false},
      {"viewer stored uncompressed", Viewer::Stored, true, flagsText("S"), {}, true, true},
      {"viewer exits with 7", Viewer::Compressed, true, std::nullopt, {"ZEVO_STUB_EXIT=7"}, true, false,
       "zevomail: the viewer ended with exit code 7; the launcher exits with 0 all the same, as it does whenever "
       "the viewer has run\n"},
      // The viewer's exit on a display it cannot open.
      {"viewer exits with 1", Viewer::Compressed, true, std::nullopt, {"ZEVO_STUB_EXIT=1"}, true, false,
       "zevomail: the viewer ended with exit code 1; the launcher exits with 0 all the same, as it does whenever "
       "the viewer has run\n"},
      {"viewer runs a while", Viewer::Compressed, true, std::nullopt, {"ZEVO_STUB_SLEEP_MS=700"}, true, false},
  };
  // Each run waits at least one poll interval for its viewer: the cases run side by side.
  forEachAtOnce(
      cases, [&](const Case& c) { return packedLauncher(c.viewer, c.image, c.flags, picture); },
      [&](const Case& c, const LauncherScratch& scratch) {
    // The extra word on the launcher's command line must not reach the viewer: expectViewerRan
    // accepts two paths and the switch, nothing more.
    const DWORD code =
        runProgramWithErrors(scratch.path("packed").string(), "\"" + scratch.path("packed").string() + "\" ignored",
                             environmentFor(scratch, c.environment), scratch.path("errors"));
    EXPECT_EQ(code, 0u) << c.what;
    // The whole text is compared, so a case without `errors` also requires that the launcher
    // prints nothing.
    EXPECT_EQ(fileText(scratch.path("errors")), c.errors) << c.what;
    expectViewerRan(scratch, c.automatic, picture, c.what);
    const std::vector<std::string> left = scratch.leftInTmp();
    // The message is built only when the expectation fails, that is when `left` has an element, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(left.empty()) << c.what << ": " << left.front();
  });
}

TEST(Launcher, FailsWithMinusOneAndLeavesNothing) {
  const std::vector<uint8_t> picture = smallPicture();
  struct Case {
    const char* what;
    Viewer viewer;
    bool image;
    bool packed;
    std::vector<std::string> environment;
  };
  // Each case takes away one thing the launcher needs, from the archive as a whole to the folder
  // it unpacks into. The first uses the plain launcher file.
  const Case cases[] = {
      {"nothing appended", Viewer::Missing, false, false, {}},
      {"no EXE", Viewer::Missing, true, true, {}},
      {"EXE cut short", Viewer::CutShort, true, true, {}},
      {"no ZEVO", Viewer::Compressed, false, true, {}},
      {"viewer cannot start", Viewer::NotAProgram, true, true, {}},
      {"no temporary directory", Viewer::Compressed, true, true, {"TMPDIR=/nonexistent/zevo-launcher-test"}},
  };
  forEachAtOnce(
      cases,
      [&](const Case& c) {
        // packedLauncher would still append the flags for a case with neither viewer nor picture.
        // The case with nothing appended therefore has to take the launcher's own bytes.
        return c.packed ? packedLauncher(c.viewer, c.image, flagsText("S"), picture) : fileBytes(ZEVO_LAUNCHER);
      },
      [&](const Case& c, const LauncherScratch& scratch) {
    const DWORD code = runProgram(scratch.path("packed").string(), "\"" + scratch.path("packed").string() + "\"",
                                  environmentFor(scratch, c.environment));
    EXPECT_TRUE(isMinusOne(code)) << c.what << ": exit " << code;
    // The stub writes this file when it runs, so its absence shows that the launcher gave up
    // before any viewer started.
    EXPECT_FALSE(std::filesystem::exists(scratch.out() / "command_line")) << c.what << ": a viewer ran";
    const std::vector<std::string> left = scratch.leftInTmp();
    EXPECT_TRUE(left.empty()) << c.what << ": " << left.front();
  });
}

TEST(Launcher, FlagsReadUpToTheFirstZeroWithin36Bytes) {
  struct Case {
    std::string text;
    DWORD size;
    bool automatic;
  };
  // The second and third cases sit on either side of the limit. After 35 letters the S has index
  // 35, the last that counts; after 36 it has index 36 and is ignored, although the given size of
  // 37 covers it. The case with size 0 has an S in the buffer that must not be read as a flag.
  const Case cases[] = {
      {"S", 36, true},
      {std::string(35, 'x') + "S", 36, true},
      {std::string(36, 'x') + "S", 37, false},
      {std::string("\0S", 2), 36, false},
      {"S", 0, false},
      {"s", 36, false},
  };
  for (const Case& c : cases) {
    // The buffer is larger than the longest text (37 bytes) and zero behind it, so a wrong answer
    // comes from the limits and not from stray bytes.
    std::vector<char> text(64, 0);
    std::memcpy(text.data(), c.text.data(), c.text.size());
    EXPECT_EQ(zevo::launcher::flagsAskAutomatic(text.data(), c.size), c.automatic) << c.text << " / " << c.size;
  }
  EXPECT_FALSE(zevo::launcher::flagsAskAutomatic(nullptr, 36));
}

TEST(Launcher, ExtractingNoResourceFailsWithAnEmptyPath) {
  // The path starts out filled, so the check below can tell a path that was cleared from one that
  // was left alone.
  std::string path = "left over";
  EXPECT_FALSE(zevo::launcher::extractResource(nullptr, path));
  EXPECT_TRUE(path.empty());
}

TEST(Launcher, TheExtractedViewerIsMadeExecutableByItsOwnerOnly) {
  LauncherScratch scratch;
  namespace fs = std::filesystem;
  writeBytes(scratch.path("program"), {1, 2, 3});
  // The file starts with mode 0640. The result must be exactly 0700, so the call has to take away
  // the group's read permission as well as add the owner's execute permission.
  fs::permissions(scratch.path("program"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(platform::makeExecutableByOwner(scratch.path("program").string().c_str()));
  EXPECT_EQ(fs::status(scratch.path("program")).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(platform::makeExecutableByOwner(scratch.path("missing").string().c_str()));
  EXPECT_FALSE(platform::makeExecutableByOwner(nullptr));
}

// The wait looks at the exit code again and again rather than blocking once, and a
// failing look ends it.
TEST(Launcher, WaitsByPollingUntilTheViewerEnds) {
  LauncherScratch scratch;
  std::vector<char> environment = environmentFor(scratch, {"ZEVO_STUB_SLEEP_MS=400"});
  std::string line = std::string("\"") + ZEVO_STUB_VIEWER + "\"";
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(ZEVO_STUB_VIEWER, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                             environment.data(), nullptr, &startup, &info));
  // The result is the number of looks taken. A viewer that sleeps for 400 ms outlasts several
  // looks at an interval of 20, and asking for only 3 of them tolerates a slow machine.
  const unsigned looks = zevo::launcher::waitByPolling(info.hProcess, 20);
  EXPECT_GE(looks, 3u);
  // Starting from STILL_ACTIVE means that a call which stored nothing could not pass for an exit
  // code of 0.
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(std::filesystem::exists(scratch.out() / "finished"));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  // A null handle makes the very first look fail. That look is counted, hence 1, and the loop does
  // not go on.
  EXPECT_EQ(zevo::launcher::waitByPolling(nullptr, 20), 1u);
}

// A temporary folder that cannot be written is named, with the system's reason.
TEST(Launcher, NamesTheTemporaryFolderItCannotWriteToAndWhy) {
  const std::vector<uint8_t> picture = smallPicture();
  LauncherScratch scratch;
  writeBytes(scratch.path("packed"), packedLauncher(Viewer::Compressed, true, std::nullopt, picture));
  std::filesystem::permissions(scratch.path("packed"), std::filesystem::perms::owner_all);
  // A plain file used as the folder makes the system give a different reason than a path that does
  // not exist.
  writeBytes(scratch.path("a file"), {1});
  struct Case {
    std::string tmp;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent/zevo-launcher-test", "No such file or directory"},
      {scratch.path("a file").string(), "Not a directory"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path errors = scratch.path("errors");
    // One packed launcher serves both cases in turn. The error file is created anew by each run,
    // so the exact comparison below sees the text of this run alone.
    const DWORD code = runProgramWithErrors(scratch.path("packed").string(), "packed",
                                            environmentFor(scratch, {"TMPDIR=" + c.tmp}), errors);
    EXPECT_TRUE(isMinusOne(code)) << c.tmp << ": exit " << code;
    EXPECT_EQ(fileText(errors), "zevomail: cannot write to " + c.tmp + ": " + c.reason + "\n");
  }
}

// Paths the Windows convention must escape reach the viewer whole: a folder named qu"ote
// beside a planted file named "qu" must not open the planted one.
TEST(Launcher, ATemporaryFolderWithQuotesAndBackslashesReachesTheViewerWhole) {
  const std::vector<uint8_t> picture = smallPicture();
  // After C++ unescaping the names hold a quote, a backslash before a quote, a backslash at the
  // end, a tab, and a two-byte UTF-8 letter together with quotes and a space.
  const char* const folders[] = {"qu\"ote", "back\\\"slash", "ends in\\", "tab\there", "\xc3\xbcml \"a\"ut"};
  for (const char* folder : folders) {
    LauncherScratch scratch;
    writeBytes(scratch.path("packed"), packedLauncher(Viewer::Compressed, true, flagsText("S"), picture));
    std::filesystem::permissions(scratch.path("packed"), std::filesystem::perms::owner_all);
    const std::filesystem::path tmp = scratch.path(folder);
    std::filesystem::create_directories(tmp);
    // A path cut at the quote in qu"ote would name this file, which lies in the same parent
    // folder. Its bytes differ from the picture, so the comparison of the image would show it.
    writeBytes(scratch.path("qu"), {'d', 'e', 'c', 'o', 'y'});
    const DWORD code = runProgram(scratch.path("packed").string(), "packed",
                                  environmentFor(scratch, {"TMPDIR=" + tmp.string()}));
    EXPECT_EQ(code, 0u) << folder;
    EXPECT_EQ(fileBytes(scratch.out() / "image"), picture) << folder << ": " << fileText(scratch.out() / "command_line");
    EXPECT_EQ(fileBytes(scratch.out() / "viewer"), fileBytes(ZEVO_STUB_VIEWER)) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << folder;
  }
}

// A signal that would end the launcher, sent while the viewer runs (from a shell, as a
// person or a service manager sends it): the viewer gets it too, the launcher waits for
// it, deletes both files and ends by the same signal: Ctrl+C, a closed terminal, a request
// to end, SIGQUIT and the signals that programs rarely name alike.
TEST(Launcher, ASignalEndsTheViewerThenTheLauncherAndLeavesNothing) {
  const std::vector<uint8_t> picture = smallPicture();
  struct Case {
    const char* signal;
    DWORD exitCode;  // 128 + the signal's number
  };
  const Case cases[] = {
      {"INT", 128 + 2}, {"HUP", 128 + 1},  {"TERM", 128 + 15}, {"QUIT", 128 + 3},
      {"USR1", 128 + 10}, {"USR2", 128 + 12}, {"ALRM", 128 + 14}, {"PIPE", 128 + 13},
  };
  forEachAtOnce(
      cases, [&](const Case&) { return packedLauncher(Viewer::Compressed, true, std::nullopt, picture); },
      [&](const Case& c, const LauncherScratch& scratch) {
    std::string line = "packed";
    // The viewer would sleep for 60 seconds, twice as long as the wait of 30 seconds below. The
    // launcher can therefore end in time only if the signal ends the viewer.
    std::vector<char> environment = environmentFor(scratch, {"ZEVO_STUB_SLEEP_MS=60000"});
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION launcher{};
    // A failed ASSERT returns from this lambda only, so the other signals are still tested on
    // their own threads.
    ASSERT_TRUE(CreateProcessA(scratch.path("packed").string().c_str(), line.data(), nullptr, nullptr, FALSE,
                               NORMAL_PRIORITY_CLASS, environment.data(), nullptr, &startup, &launcher));
    // The viewer has started once it has copied the picture.
    for (int i = 0; i < 1000 && !std::filesystem::exists(scratch.out() / "image"); ++i) Sleep(10);
    ASSERT_TRUE(std::filesystem::exists(scratch.out() / "image")) << c.signal;
    // The pid is read while the viewer still runs. An ended process keeps its entry in /proc until
    // it has been waited for, so the later check asks for more than a viewer that has merely
    // stopped.
    const std::string viewerProcess = "/proc/" + fileText(scratch.out() / "pid");
    // The signal goes to the launcher's process id alone, not to a process group, so the viewer
    // can learn of it only through the launcher.
    const std::string kill = "/bin/sh -c \"kill -s " + std::string(c.signal) + " " +
                             std::to_string(launcher.dwProcessId) + "\"";
    ASSERT_EQ(runProgram("/bin/sh", kill, environmentFor(scratch)), 0u) << c.signal;
    EXPECT_EQ(WaitForSingleObject(launcher.hProcess, 30000), WAIT_OBJECT_0) << c.signal;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(launcher.hProcess, &code));
    EXPECT_EQ(code, c.exitCode) << c.signal;
    EXPECT_FALSE(std::filesystem::exists(viewerProcess)) << c.signal << ": the viewer still runs";
    // The stub had not slept to its end: it was interrupted, and the launcher did not just wait
    // for it.
    EXPECT_FALSE(std::filesystem::exists(scratch.out() / "finished")) << c.signal;
    const std::vector<std::string> left = scratch.leftInTmp();
    EXPECT_TRUE(left.empty()) << c.signal << ": " << left.front();
    CloseHandle(launcher.hThread);
    CloseHandle(launcher.hProcess);
  });
}

}  // namespace
