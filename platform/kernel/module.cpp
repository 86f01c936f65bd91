// The program's module handle, file name and command line.
//
// The arguments are recorded before any constructor of the program runs, through an entry
// in .init_array (the C library passes argc, argv and envp to those). A process started by
// our CreateProcessA also finds its parent's exact command line in the environment
// variable kCommandLineVariable; it is used only when it splits into the same arguments
// the process actually received, so a stale value inherited from further up is ignored.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/command_line.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_environment.h"

namespace {

int recordedArgc = 0;
char** recordedArgv = nullptr;
std::string inheritedLine;
bool haveInheritedLine = false;

void recordArguments(int argc, char** argv, char** /*envp*/) {
  recordedArgc = argc;
  recordedArgv = argv;
  if (const char* line = ::getenv(platform::kCommandLineVariable)) {
    inheritedLine = line;
    haveInheritedLine = true;
    // Not passed on to this process's own children.
    ::unsetenv(platform::kCommandLineVariable);
  }
}

__attribute__((section(".init_array"), used)) void (*recordArgumentsEntry)(int, char**, char**) =
    recordArguments;

std::vector<std::string> currentArguments() {
  std::vector<std::string> words;
  if (recordedArgv != nullptr) {
    for (int i = 0; i < recordedArgc && recordedArgv[i] != nullptr; ++i) words.emplace_back(recordedArgv[i]);
    return words;
  }
  // A C library that does not pass the arguments to .init_array entries.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    words.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

// The program's module handle points here.
char programModule;

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(&programModule);
}

namespace platform {

bool isProgramModule(HMODULE module) {
  return module == nullptr || module == reinterpret_cast<HMODULE>(&programModule);
}

const std::string& programFileName() {
  static const std::string name = [] {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
  }();
  return name;
}

}  // namespace platform

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (!platform::isProgramModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::string& name = platform::programFileName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= size) {
    std::memcpy(fileName, name.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, name.c_str(), name.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}

LPSTR WINAPI GetCommandLineA() {
  static std::string line = [] {
    if (recordedArgv == nullptr) {
      // Called before the arguments were recorded (from another start-up routine).
      if (const char* inherited = ::getenv(platform::kCommandLineVariable)) {
        inheritedLine = inherited;
        haveInheritedLine = true;
      }
    }
    const std::vector<std::string> arguments = currentArguments();
    if (haveInheritedLine && platform::splitCommandLine(inheritedLine) == arguments) return inheritedLine;
    return platform::joinCommandLine(arguments);
  }();
  return line.data();
}
