/*
 * Launches a separate opener program with the given file or address as its argument, without
 * waiting for it to finish, and reports the outcome as a small integer cast to HINSTANCE, never a
 * real handle.
 */
#include "platform/shell/shell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/command_line.h"
#include "platform/kernel/kernel.h"

namespace {

HINSTANCE result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND /*window*/, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT /*showCommand*/) {
  if (file == nullptr || *file == '\0' || (parameters != nullptr && *parameters != '\0')) return result(SE_ERR_NOASSOC);
  if (operation != nullptr && std::strcmp(operation, "open") != 0) return result(SE_ERR_NOASSOC);
  const char* chosen = std::getenv("ZEVO_BROWSER");
  const std::string opener = chosen != nullptr && *chosen != '\0' ? chosen : "xdg-open";
  // CreateProcessA takes a writable command line, so the joined text is kept in a non-const
  // string.
  std::string line = platform::joinCommandLine({opener, std::string(file)});
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup, &process)) {
    return result(SE_ERR_FNF);
  }
  // The opener runs on its own; the layer collects it once it ends.
  CloseHandle(process.hThread);
  // Closing the handles does not end the opener.
  CloseHandle(process.hProcess);
  return result(33);
}
