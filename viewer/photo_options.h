// The photo options of the viewer's command line: --kind KIND and --fov DEGREES, for a
// JPEG or PNG photograph converted as it opens.
#pragma once

#include <string>

#include "picture/photo_opening.h"

namespace zevo {

// The options as the command line `line` gives them; a value checkPhotoOptions refuses
// is left at its default.
PhotoOptions photoOptions(const char* line);
// The line that says what is wrong with --kind or --fov, or empty.
std::string checkPhotoOptions(const char* line);

}  // namespace zevo
