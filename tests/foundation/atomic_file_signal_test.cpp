// The atomic writer interrupted: a signal that ends the program while an output is still
// being written removes its temporary file, and the program still ends by that signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/foundation/scratch_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Starts `line` (its program first) and returns its exit code, or 0xFFFF0000 when it
// did not start or did not end within 30 s.
DWORD run(const std::string& program, std::string line, PROCESS_INFORMATION* started = nullptr) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &info))
    return 0xFFFF0000u;
  if (started != nullptr) {
    *started = info;
    return 0;
  }
  DWORD code = 0xFFFF0000u;
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

TEST(AtomicFileSignals, ASignalThatEndsTheProgramRemovesTheTemporaryFile) {
  struct Case {
    const char* signal;
    DWORD exitCode;  // 128 + its number
  };
  const Case cases[] = {{"INT", 128 + 2}, {"TERM", 128 + 15}, {"HUP", 128 + 1}, {"USR1", 128 + 10}};
  for (const Case& c : cases) {
    zevo::testing::ScratchFile scratch("zevo-atomic-signal");
    const fs::path folder = scratch.path();
    fs::create_directory(folder);
    const fs::path output = folder / "dec.png", ready = folder / "ready";
    PROCESS_INFORMATION child{};
    ASSERT_EQ(run(ZEVO_ATOMIC_FILE_CHILD,
                  "\"" + std::string(ZEVO_ATOMIC_FILE_CHILD) + "\" \"" + output.string() + "\" \"" + ready.string() +
                      "\"",
                  &child),
              0u);
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i) Sleep(10);
    ASSERT_TRUE(fs::exists(ready)) << c.signal;
    ASSERT_EQ(namesIn(folder).size(), 2u) << c.signal << ": the output's temporary file is being written";
    ASSERT_EQ(run("/bin/sh", "/bin/sh -c \"kill -s " + std::string(c.signal) + " " +
                                 std::to_string(child.dwProcessId) + "\""),
              0u);
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0) << c.signal;
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(code, c.exitCode) << c.signal;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"ready"}) << c.signal;
    fs::remove_all(folder);
  }
}

}  // namespace
