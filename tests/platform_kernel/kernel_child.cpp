// A program the process tests start. Its command line after the program name says what
// to do: "exit N" returns N, "sleep MS" waits MS milliseconds first. When the environment
// names a report file (ZEVO_CHILD_REPORT), the program writes there, one per line: its
// command line, the part WinMain received, its current directory and its temporary
// directory. With ZEVO_CHILD_PRINT set it prints the WinMain part to standard output.
// ZEVO_CHILD_ARGUMENTS names a file for the arguments the program actually received, each
// followed by a zero byte. "ctrl handle|pass|removed" adds a console control handler that
// writes the event's number to ZEVO_CHILD_EVENT and reports it handled or not ("removed":
// adds it and takes it away again), writes ZEVO_CHILD_READY, and waits up to 20 s for an
// event; a handled event ends the program with 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"

namespace {

LONG volatile eventSeen = 0;
BOOL handled = FALSE;

BOOL WINAPI recordEvent(DWORD event) {
  std::ofstream(std::getenv("ZEVO_CHILD_EVENT")) << event;
  InterlockedExchange(&eventSeen, 1);
  return handled;
}

int waitForControlEvent(const char* how) {
  handled = std::strcmp(how, "handle") == 0;
  if (!SetConsoleCtrlHandler(recordEvent, TRUE)) return 101;
  if (std::strcmp(how, "removed") == 0 && !SetConsoleCtrlHandler(recordEvent, FALSE)) return 102;
  std::ofstream(std::getenv("ZEVO_CHILD_READY")) << "ready";
  for (int i = 0; i < 2000 && InterlockedCompareExchange(&eventSeen, 0, 0) == 0; ++i) Sleep(10);
  return InterlockedCompareExchange(&eventSeen, 0, 0) != 0 ? 0 : 103;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  if (instance == nullptr || previous != nullptr || show != SW_SHOWDEFAULT) return 100;
  if (const char* report = std::getenv("ZEVO_CHILD_REPORT")) {
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    std::ofstream out(report, std::ios::binary);
    out << GetCommandLineA() << '\n'
        << commandLine << '\n'
        << std::filesystem::current_path().string() << '\n'
        << temp << '\n';
  }
  if (const char* arguments = std::getenv("ZEVO_CHILD_ARGUMENTS")) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::ofstream(arguments, std::ios::binary) << in.rdbuf();
  }
  if (std::getenv("ZEVO_CHILD_PRINT") != nullptr) {
    std::fputs(commandLine, stdout);
    std::fflush(stdout);
  }
  if (std::strncmp(commandLine, "ctrl ", 5) == 0) return waitForControlEvent(commandLine + 5);
  int code = 0;
  if (std::strncmp(commandLine, "exit ", 5) == 0) code = std::atoi(commandLine + 5);
  if (std::strncmp(commandLine, "sleep ", 6) == 0) Sleep(static_cast<DWORD>(std::atoi(commandLine + 6)));
  return code;
}
