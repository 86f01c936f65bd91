// The options that say how a photograph (a JPEG or PNG picture, not a .zvo file) is
// opened, as zvo make and zvo pack take them: --kind equirect|dual-fisheye|fisheye and
// --fov, as the viewer takes them, and --width, --background, --centre and --radius.
#pragma once

#include <string>

#include "picture/photo_opening.h"
#include "tools/zvo/cli.h"

namespace zvo {

// The options' names.
inline constexpr const char* kPhotoOptionNames[] = {"--kind", "--fov", "--width", "--background", "--centre", "--radius"};

// Declares the options on a verb's arguments.
void declarePhotoOptions(Arguments& arguments);

// True when any of them is given.
bool hasPhotoOptions(const Arguments& arguments);

// The options given, into `options` (largestWidth: the photo's own resolution); false
// after a usage error naming the option: a kind that is no photo's, a circle or an
// angle of view for a kind that has none.
bool readPhotoArguments(const Arguments& arguments, zevo::PhotoOptions& options, int& status);

// The usage error of the options given for a picture that is no photograph.
inline constexpr const char* kPhotoOptionsNeedAPhoto =
    "--kind, --fov, --width, --background, --centre and --radius apply to a photograph (JPEG or PNG)";

// The usage error of --fov for the photo at `path`, opened as an equirectangular
// panorama (its kind guessed or read from its metadata).
std::string fovOfPanoramaLine(const std::string& path);

// The usage lines of the options, for a verb's usage text.
std::string photoOptionsUsage();

}  // namespace zvo
