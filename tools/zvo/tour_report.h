// What zvo says about a tour file: `zvo info` lists its scenes, pictures and links;
// `zvo tour check` looks for what would go wrong when it is shown.
#pragma once

#include <string>

namespace zvo {

// True when `path` starts like a tour file (a JSON object) rather than a picture.
bool isTourFile(const std::string& path);

// Reads the tour (one line and kExitFailure when it is refused) and lists it on
// standard output; warnings go to standard error.
int printTourInfo(const std::string& path);

// Reports, one line each on standard output: pictures that are missing or cannot be
// read, links to scenes that do not exist, scenes that no link reaches from the first,
// hot spots where the picture has no pixels. kExitFailure when any is found.
int checkTour(const std::string& path);

}  // namespace zvo
