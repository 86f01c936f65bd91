// What the viewer says about its command line: the synopsis, the line for a missing
// image, and the whole --help text.
#pragma once

#include <string>

namespace zevo {

// The command line's synopsis, ending the lines that refuse an option.
inline constexpr const char* kUsageSynopsis =
    "usage: zevo [-s] [-f] [--smooth | --no-smooth] [--first-scan] [--kind KIND] [--fov DEGREES] FILE";
inline constexpr const char* kUsageLine = "no image given: usage: zevo [-s] FILE";

// The --help text: the synopsis, the options, the mouse and the keys.
std::string helpText();

}  // namespace zevo
