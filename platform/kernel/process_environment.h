// Private to platform/: what CreateProcessA hands to the processes it starts, and what
// the other kernel files know about the program's own module.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace platform {

// The environment variable through which a child receives its exact command line.
inline constexpr char kCommandLineVariable[] = "ZEVO_COMMAND_LINE";

// True for null and for the handle GetModuleHandleA(nullptr) returns.
bool isProgramModule(HMODULE module);
// The absolute path of the running program, or empty when it cannot be found.
const std::string& programFileName();

// For tests: the number GetTempFileNameA tries next (its low 16 bits count).
void setNextTempFileNumber(uint32_t number);

}  // namespace platform
