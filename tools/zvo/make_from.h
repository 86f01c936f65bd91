// zvo make --from equirect|fisheye|dual-fisheye: the make verb declares these options
// with declareMakeFromOptions and hands over to runMakeFrom when --from is given. The
// flags map onto the options of the one photo conversion (picture/photo_opening.h).
#pragma once

#include <string>

#include "picture/photo_opening.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/file_options.h"

namespace zevo {

// Adds --from, --width, --force, --background, --fov, --centre, --radius, --kind,
// --any-aspect and the stored file's options (file_options.h) to a verb's options.
void declareMakeFromOptions(zvo::Arguments& arguments);

// --width, --background, --fov, --centre and --radius, as a conversion takes them, into
// `options`; false after a usage error naming the option, with `status` set.
bool readConversionOptions(const zvo::Arguments& arguments, PhotoOptions& options, int& status);

// Runs the conversion that parsed `arguments` ask for (--from given), writes the file
// named by `output` without ever leaving part of it (replacing an existing one only
// when `overwrite`), and returns the exit status. --any-aspect lets a picture that is
// not 2:1 be converted; --scale is wrong usage (the conversion sets the lens scale).
int runMakeFrom(const zvo::Arguments& arguments, const std::string& output, bool overwrite);

// The usage text of these options.
extern const char kMakeFromUsage[];

}  // namespace zevo
