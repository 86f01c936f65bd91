// What a file made by `zvo make` stores beside its picture, the same options for every
// way it is made (from a fisheye picture or by a conversion): --lens, --view,
// --zoom-limits, --logo-delay, --quality, --progressive|--baseline and --palette. Every
// number is checked: a value that is not finite, out of its range, or zoom limits the
// wrong way round are wrong usage, reported naming the option.
#pragma once

#include <optional>
#include <string>

#include "foundation/geometry.h"
#include "picture/fisheye_image.h"
#include "tools/zvo/cli.h"

namespace zvo {

struct FileOptions {
  std::optional<zevo::ViewAngles> lens;  // radians, zoom 1
  std::optional<zevo::ViewAngles> view;  // radians and a zoom factor
  zevo::SphereFileSettings file;
};

// Declares the options on a verb's arguments.
void declareFileOptions(Arguments& arguments);

// Reads the options given; false after a usage error, with `status` set. A palette of
// no colours is allowed, with a warning: 8-bit displays then show the picture black.
bool readFileOptions(const Arguments& arguments, FileOptions& out, int& status);

// "PAN,TILT,ROLL,ZOOM" in degrees: pan and roll within +-360, tilt within +-90, a zoom
// above 0 and at most 100. Into radians; false when malformed or out of range.
bool parseView(const std::string& text, zevo::ViewAngles& out);
inline constexpr const char* kViewRule =
    "--view needs PAN,TILT,ROLL,ZOOM: pan and roll within +-360 degrees, tilt within +-90, a zoom above 0 and at most 100";

}  // namespace zvo
