// Starting programs, their exit codes and command lines, and the handles that stand for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/command_line.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"
#include "tests/platform_kernel/viewer_command_line.h"

namespace {

using zevo::test::ScratchDir;

// Starts a real child program through CreateProcessA and checks what it received and how it ended.
// A test gives the child its action on the command line and its report files in the environment,
// calls start(), waits with pollExitCode() or WaitForSingleObject, and gives both handles back
// with closeBoth(). Report files are read after the child has ended, when they are complete.
// Several tests finish by looking through /proc for children left behind, so they also depend on
// earlier tests having collected theirs.
const std::string kChild = ZEVO_KERNEL_CHILD;

// Outcome of one start() call. The handles in info are to be used and closed only when ok is true;
// error is meant for the failed case.
struct Started {
  BOOL ok = FALSE;
  DWORD error = 0;
  PROCESS_INFORMATION info{};
};

// Takes the line by value because CreateProcessA wants a writable buffer. The environment is a
// list of NAME=value entries with a zero byte between them; when empty, a null pointer is passed
// and the child inherits this process's environment. An empty application leaves the program to be
// found from the line.
Started start(const std::string& application, std::string line, const std::string& environment = {},
              const char* directory = nullptr, STARTUPINFOA* startup = nullptr) {
  STARTUPINFOA own;
  GetStartupInfoA(&own);
  SECURITY_ATTRIBUTES inherit{12, nullptr, TRUE};
  Started s;
  std::string block = environment;
  // An environment block ends with two zero bytes: this one closes the last entry, and the
  // string's own terminator is the second.
  if (!environment.empty()) block.push_back('\0');
  s.ok = CreateProcessA(application.empty() ? nullptr : application.c_str(), line.data(), &inherit, &inherit, TRUE,
                        NORMAL_PRIORITY_CLASS, environment.empty() ? nullptr : block.data(), directory,
                        startup != nullptr ? startup : &own, &s.info);
  // Read straight after the call, before another call can replace the error.
  s.error = GetLastError();
  return s;
}

// Waits as the launcher does: polls the exit code until it is no longer STILL_ACTIVE.
DWORD pollExitCode(HANDLE process) {
  // If the query fails, the loop stops and this starting value is returned, which no caller
  // expects, so the test fails rather than hangs.
  DWORD code = STILL_ACTIVE;
  while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) Sleep(5);
  return code;
}

// The process and its main thread have separate handles, and each must be closed once.
void closeBoth(PROCESS_INFORMATION& info) {
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
}

// Processes whose parent is this process, found through /proc.
std::vector<int> childrenOfThisProcess() {
  // The link's target is this process's id as text, ready to compare with the parent field below.
  const std::string self = std::filesystem::read_symlink("/proc/self").string();
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only entries named entirely in digits are processes; /proc holds other files too.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its file then fails to read (ESRCH), which
    // the stream reports by throwing.
    std::string all;
    try {
      std::ifstream stat(entry.path() / "stat");
      all.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;
    }
    // The program name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one: "12 (a) b) S 7" gives state S and parent 7.
    const size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(all.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    // The state is not looked at, so a child that has ended but was never collected counts as
    // well.
    if (parent == self) children.push_back(std::stoi(name));
  }
  return children;
}

TEST(Process, ReportsTheExitCodeOfTheProgram) {
  // 255 is the largest exit status that Linux hands to a parent, which keeps only the low eight
  // bits.
  for (const int code : {0, 3, 255}) {
    Started s = start(kChild, "\"" + kChild + "\" exit " + std::to_string(code));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(pollExitCode(s.info.hProcess), static_cast<DWORD>(code));
    // Once collected, the code stays readable, through the thread handle too.
    DWORD again = 0;
    EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &again));
    EXPECT_EQ(again, static_cast<DWORD>(code));
    EXPECT_EQ(WaitForSingleObject(s.info.hThread, 0), WAIT_OBJECT_0);
    closeBoth(s.info);
  }
  EXPECT_TRUE(childrenOfThisProcess().empty());
}

TEST(Process, WaitsForARunningProgramAndCanEndIt) {
  // The sleep far outlasts the checks that follow, so STILL_ACTIVE and the 20 ms timeout don't
  // depend on timing. The line's first word can be any name because the program is given
  // separately.
  Started s = start(kChild, "child sleep 5000");
  ASSERT_TRUE(s.ok) << s.error;
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(s.info.hProcess, 7));
  // Termination need not be complete when TerminateProcess returns, so the test waits before it
  // reads the code. The 7 comes from that call, not from the child.
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  closeBoth(s.info);
}

TEST(Process, WaitForSingleObjectSeesTheEnd) {
  // Here the blocking wait alone must notice the end, with no earlier exit code query to help it.
  Started s = start(kChild, "child sleep 30");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  closeBoth(s.info);
}

TEST(Process, ProgramsThatCannotStartFailWithoutLeavingAChild) {
  ScratchDir dir;
  // A script without an interpreter line would run if a shell were involved.
  const std::string script = dir.file("script");
  zevo::test::writeWholeFile(script, "exit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string plain = dir.file("plain");
  zevo::test::writeWholeFile(plain, "not a program");
  struct Case {
    std::string program;
    DWORD error;
  };
  // Each row fails for a different reason: no such file, no such parent directory, no execute
  // permission, an executable file in no known format, and a directory in place of a program.
  const Case cases[] = {
      {dir.file("missing"), ERROR_FILE_NOT_FOUND},
      {dir.file("no/such/dir"), ERROR_PATH_NOT_FOUND},
      {plain, ERROR_ACCESS_DENIED},
      {script, ERROR_BAD_EXE_FORMAT},
      {dir.str(), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    Started s = start(c.program, "\"" + c.program + "\" x");
    EXPECT_FALSE(s.ok) << c.program;
    EXPECT_EQ(s.error, c.error) << c.program;
  }
  // A start that fails late, after a process has been created for it, must still collect that
  // process.
  EXPECT_TRUE(childrenOfThisProcess().empty());
}

TEST(Process, AProgramFileWithoutExecutePermissionDoesNotStart) {
  // A program written to a fresh temporary file (mode 0600) is refused until it is made
  // executable, as the launcher does before it starts the viewer.
  ScratchDir dir;
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(dir.str().c_str(), "zvo", 0, name), 0u);
  // GetTempFileNameA has already created the file, because its unique number argument is 0, so the
  // copy has to overwrite it.
  std::filesystem::copy_file(kChild, name, std::filesystem::copy_options::overwrite_existing);
  // The copy can take over the execute bits of the original, so the mode is set back to 0600
  // explicitly.
  std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Started refused = start(name, "\"" + std::string(name) + "\" exit 4");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refused start must leave the mode alone: making the file executable is the caller's job.
  EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(childrenOfThisProcess().empty());
  std::filesystem::permissions(name, std::filesystem::perms::owner_all);
  Started s = start(name, "\"" + std::string(name) + "\" exit 4");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(pollExitCode(s.info.hProcess), 4u);
  closeBoth(s.info);
}

TEST(Process, RejectsBadArguments) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  EXPECT_EQ(startup.cb, sizeof(STARTUPINFOA));
  EXPECT_EQ(startup.dwFlags, 0u);
  PROCESS_INFORMATION info{};
  char line[] = "child";
  // With neither a program nor a command line there is nothing to start.
  EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Two priority classes contradict each other, so this is a bad parameter; the suspended start
  // below is a valid request that the layer reports as unsupported.
  EXPECT_FALSE(CreateProcessA(kChild.c_str(), line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS,
                              nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CreateProcessA(kChild.c_str(), line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  DWORD code;
  EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
}

std::vector<std::string> reportLines(const std::string& path) {
  std::istringstream in(zevo::test::readWholeFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Process, TheChildSeesTheExactLineItWasGiven) {
  ScratchDir dir;
  const std::string report = dir.file("report");
  const std::string image = dir.file("my picture.zvo");
  // The launcher's line: quoted program, the switch between spaces, quoted image path.
  const std::string lines[] = {
      "\"" + kChild + "\" -s \"" + image + "\"",
      "\"" + kChild + "\" \"" + image + "\"",
      "\"" + kChild + "\"   \"a\\\\\"b\" \t x",
  };
  for (const std::string& line : lines) {
    // The stale ZEVO_COMMAND_LINE entry must not displace the line actually given to this child.
    Started s = start(kChild, line, "ZEVO_CHILD_REPORT=" + report + std::string(1, '\0') + "ZEVO_COMMAND_LINE=stale");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(pollExitCode(s.info.hProcess), 0u);
    closeBoth(s.info);
    const std::vector<std::string> seen = reportLines(report);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], line);
    // Skips the program path with its two quotes and then the blanks, however many: in the third
    // line the expected part starts at the quote before the a, and everything after it stays
    // untouched, tab included.
    EXPECT_EQ(seen[1], line.substr(line.find_first_not_of(" \t", kChild.size() + 2)));
  }
  // The viewer's own rule has to pass over "-s" and find the image path although it contains a
  // space.
  EXPECT_EQ(zevo::test::viewerImagePath(lines[0]), image);
}

// Arguments joined by the Windows convention reach a real child as its own arguments, and
// its command line splits back into them.
TEST(Process, ArgumentsRoundTripThroughAChild) {
  ScratchDir dir;
  const std::string report = dir.file("report");
  const std::string arguments = dir.file("arguments");
  using Words = std::vector<std::string>;
  // Covers what quoting can get wrong: quotes, backslashes before a quote or at the end of a word,
  // tabs and outer spaces, leading dashes, UTF-8 bytes, and words that are empty or made of
  // quotes.
  const Words cases[] = {
      {"/tmp/qu\"ote/zvo1A2B.tmp"},
      {"-s", "/tmp/a\\\"b", "c\\\\\"d"},
      {"trailing\\", "in side\\", "\\\\server\\share\\"},
      {"tab\there", "two\t\ttabs", " lead and trail "},
      {"-leading-dash.zvo", "--", "-"},
      {"\xc3\xbcml\xc3\xa4ut \xe2\x80\x9cquoted\xe2\x80\x9d.zvo", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"", "\"\"", "\"", "a\"\"b"},
  };
  for (const Words& words : cases) {
    Words all = {kChild};
    all.insert(all.end(), words.begin(), words.end());
    const std::string line = platform::joinCommandLine(all);
    Started s = start(kChild, line,
                      "ZEVO_CHILD_REPORT=" + report + std::string(1, '\0') + "ZEVO_CHILD_ARGUMENTS=" + arguments);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(pollExitCode(s.info.hProcess), 0u) << line;
    closeBoth(s.info);
    std::ifstream in(arguments, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Words argv;
    // Each argument ends in a zero byte, and the search moves to just after it. For "ab", zero,
    // zero, it starts at 0 and 3, giving "ab" and an empty argument, then stops at 4, the size.
    // The last zero is required: without it npos + 1 would wrap to 0 and start over.
    for (size_t at = 0; at < received.size(); at = received.find('\0', at) + 1) argv.push_back(received.c_str() + at);
    EXPECT_EQ(argv, all) << line;
    const std::vector<std::string> seen = reportLines(report);
    ASSERT_FALSE(seen.empty());
    // The other direction: the line as the child reports it must split into the same words,
    // program included.
    EXPECT_EQ(platform::splitCommandLine(seen[0]), all) << seen[0];
  }
}

// Console control events: a handler runs for the event it was sent and, returning TRUE,
// keeps the process; returning FALSE, or with no handler, the process ends by the signal
// (128 + its number).
TEST(Process, ConsoleControlEventsReachTheHandlersOrEndTheProcess) {
  struct Case {
    const char* how;
    DWORD event;
    DWORD exitCode;
    const char* seen;  // what the handler recorded, "" for nothing
  };
  constexpr DWORD kUser1 = CTRL_SIGNAL_EVENT_BASE + 10, kAlarm = CTRL_SIGNAL_EVENT_BASE + 14;  // SIGUSR1, SIGALRM
  // The recorded text is the event's number, so the base plus 10 reads "266". A handler that
  // passes leaves both a record and a signal exit, for example 128 + 2 = 130 for CTRL_C_EVENT,
  // while a removed one leaves no record.
  const Case cases[] = {
      {"handle", CTRL_C_EVENT, 0, "0"},
      {"handle", CTRL_BREAK_EVENT, 0, "1"},
      {"handle", CTRL_CLOSE_EVENT, 0, "2"},
      {"handle", CTRL_SHUTDOWN_EVENT, 0, "6"},
      {"handle", kUser1, 0, "266"},
      {"handle", kAlarm, 0, "270"},
      {"pass", CTRL_C_EVENT, 128 + 2, "0"},
      {"pass", CTRL_BREAK_EVENT, 128 + 3, "1"},
      {"pass", CTRL_SHUTDOWN_EVENT, 128 + 15, "6"},
      {"pass", kUser1, 128 + 10, "266"},
      {"pass", kAlarm, 128 + 14, "270"},
      {"removed", CTRL_CLOSE_EVENT, 128 + 1, ""},
      {"removed", kUser1, 128 + 10, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string ready = dir.file("ready"), seen = dir.file("event");
    Started s = start(kChild, "\"" + kChild + "\" ctrl " + c.how,
                      "ZEVO_CHILD_READY=" + ready + std::string(1, '\0') + "ZEVO_CHILD_EVENT=" + seen);
    ASSERT_TRUE(s.ok) << s.error;
    // Waits up to 10 s for the child to say that its handler is in place. An event sent sooner
    // could end it by the default action and give the wrong exit code.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) Sleep(10);
    ASSERT_TRUE(std::filesystem::exists(ready)) << c.how;
    EXPECT_TRUE(GenerateConsoleCtrlEvent(c.event, s.info.dwProcessId));
    EXPECT_EQ(pollExitCode(s.info.hProcess), c.exitCode) << c.how << " " << c.event;
    closeBoth(s.info);
    EXPECT_EQ(zevo::test::readWholeFile(seen), c.seen) << c.how << " " << c.event;
  }
  // Events that stand for no signal the layer catches are refused, never sent (to this
  // process: a fault's signal, SIGSEGV, would end it).
  for (const DWORD refused : {DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SIGNAL_EVENT_BASE + 11}, DWORD{7}}) {
    EXPECT_FALSE(GenerateConsoleCtrlEvent(refused, GetCurrentProcessId())) << refused;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << refused;
  }
  EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
}

TEST(Process, UsesTheGivenDirectoryAndEnvironment) {
  ScratchDir dir;
  const std::string report = dir.file("report");
  struct Case {
    std::string environment;
    std::string directory;  // empty: keep this process's
    std::string cwd, temp;
  };
  const std::string relative = "relative-tmp";
  // A given environment replaces the whole of this process's, so without TMPDIR the child falls
  // back to /tmp/. A relative TMPDIR is resolved against the child's directory, and the result
  // ends in a slash.
  const Case cases[] = {
      {"ZEVO_CHILD_REPORT=" + report, "", std::filesystem::current_path().string(), "/tmp/"},
      {"ZEVO_CHILD_REPORT=" + report + std::string(1, '\0') + "TMPDIR=" + dir.str(), dir.str(), dir.str(),
       dir.str() + "/"},
      {"ZEVO_CHILD_REPORT=" + report + std::string(1, '\0') + "TMPDIR=" + relative, dir.str(), dir.str(),
       dir.file(relative) + "/"},
  };
  for (const Case& c : cases) {
    // A relative program name is found from this process's directory, not the child's.
    Started s = start(std::filesystem::relative(kChild).string(), "child", c.environment,
                      c.directory.empty() ? nullptr : c.directory.c_str());
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(pollExitCode(s.info.hProcess), 0u);
    closeBoth(s.info);
    const std::vector<std::string> seen = reportLines(report);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "child");
    EXPECT_EQ(seen[2], c.cwd);
    EXPECT_EQ(seen[3], c.temp);
  }
}

TEST(Process, SearchesThePathWhenOnlyACommandLineIsGiven) {
  // "true" is found along $PATH; nothing in this layer involves a shell.
  Started s = start("", "true ignored");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(pollExitCode(s.info.hProcess), 0u);
  closeBoth(s.info);
}

TEST(Process, PassesFileHandlesAsStandardOutput) {
  ScratchDir dir;
  const std::string out = dir.file("out");
  HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  // The handle in hStdOutput counts only when this flag is set.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  Started s = start(kChild, "child written \"to\" file", "ZEVO_CHILD_PRINT=1", nullptr, &startup);
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(pollExitCode(s.info.hProcess), 0u);
  closeBoth(s.info);
  CloseHandle(file);
  // The child prints the part after its program name without adding a newline, so the file must
  // match exactly, quotes included.
  EXPECT_EQ(zevo::test::readWholeFile(out), "written \"to\" file");
}

TEST(Process, ClosingTheHandlesOfARunningChildLeavesNoDefunctProcess) {
  Started s = start(kChild, "child sleep 20");
  ASSERT_TRUE(s.ok) << s.error;
  closeBoth(s.info);
  // The child sleeps only 20 ms, so after this pause it has normally ended with no handle left to
  // collect it through.
  Sleep(100);
  // The next process call collects the abandoned child.
  Started t = start(kChild, "child exit 1");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(WaitForSingleObject(t.info.hProcess, INFINITE), WAIT_OBJECT_0);
  closeBoth(t.info);
  // The wait above has already dealt with the second child, so anything found here would be the
  // abandoned one.
  EXPECT_TRUE(childrenOfThisProcess().empty());
}

}  // namespace
