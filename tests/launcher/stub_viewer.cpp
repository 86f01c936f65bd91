// A stand-in for the viewer that the launcher tests pack. It writes into the folder named
// by ZEVO_STUB_OUT: "command_line" (the exact line it was started with), "viewer" and
// "image" (copies of the first and the last quoted path of that line: its own file and the
// picture it was given), and, just before it ends, "finished". ZEVO_STUB_SLEEP_MS makes
// it stay that long first; ZEVO_STUB_EXIT is its exit code.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

std::vector<std::string> quotedWords(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at)) {
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    words.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* out = std::getenv("ZEVO_STUB_OUT");
  if (out == nullptr) return 90;
  const std::filesystem::path folder(out);
  const std::string line = GetCommandLineA();
  std::ofstream(folder / "command_line", std::ios::binary) << line;
  const std::vector<std::string> words = quotedWords(line);
  std::error_code error;
  if (!words.empty()) std::filesystem::copy_file(words.front(), folder / "viewer", error);
  if (words.size() >= 2) std::filesystem::copy_file(words.back(), folder / "image", error);
  if (const char* sleep = std::getenv("ZEVO_STUB_SLEEP_MS")) Sleep(static_cast<DWORD>(std::atoi(sleep)));
  std::ofstream(folder / "finished") << "done";
  const char* code = std::getenv("ZEVO_STUB_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
