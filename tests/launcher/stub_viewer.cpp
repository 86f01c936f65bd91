// A stand-in for the viewer that the launcher tests pack. It writes into the folder named
// by ZEVO_STUB_OUT: "command_line" (the exact line it was started with), "pid" (its
// process id), "viewer" (a copy of its own program file), "image" (a copy of the file the
// last word of the line names, read by the Windows convention as the viewer reads it) and,
// just before it ends, "finished". ZEVO_STUB_SLEEP_MS makes it stay that long first;
// ZEVO_STUB_EXIT is its exit code.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/command_line.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* out = std::getenv("ZEVO_STUB_OUT");
  if (out == nullptr) return 90;
  const std::filesystem::path folder(out);
  const std::string line = GetCommandLineA();
  std::ofstream(folder / "command_line", std::ios::binary) << line;
  std::ofstream(folder / "pid") << GetCurrentProcessId();
  const std::vector<std::string> words = platform::splitCommandLine(line);
  char self[MAX_PATH] = "";
  std::error_code error;
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) > 0) std::filesystem::copy_file(self, folder / "viewer", error);
  if (words.size() >= 2) std::filesystem::copy_file(words.back(), folder / "image", error);
  if (const char* sleep = std::getenv("ZEVO_STUB_SLEEP_MS")) Sleep(static_cast<DWORD>(std::atoi(sleep)));
  std::ofstream(folder / "finished") << "done";
  const char* code = std::getenv("ZEVO_STUB_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
