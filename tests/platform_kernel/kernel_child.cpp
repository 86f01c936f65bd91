// A program the process tests start. Its command line after the program name says what
// to do: "exit N" returns N, "sleep MS" waits MS milliseconds first. When the environment
// names a report file (ZEVO_CHILD_REPORT), the program writes there, one per line: its
// command line, the part WinMain received, its current directory and its temporary
// directory. With ZEVO_CHILD_PRINT set it prints the WinMain part to standard output.
// ZEVO_CHILD_ARGUMENTS names a file for the arguments the program actually received, each
// followed by a zero byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"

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
  int code = 0;
  if (std::strncmp(commandLine, "exit ", 5) == 0) code = std::atoi(commandLine + 5);
  if (std::strncmp(commandLine, "sleep ", 6) == 0) Sleep(static_cast<DWORD>(std::atoi(commandLine + 6)));
  return code;
}
