// The demonstration scene: a sky with a gradient and a sun, a ground with a grid,
// four coloured pillars and the letters N, E, S and W on the horizon at the compass
// points, computed per direction and rendered straight into fisheye pictures. Every
// direction's colour is known, so tests use it as a fixture too.
//
// Directions are in the lens frame of the pictures made here (default lens
// orientation): +z north (the default view), +x east, +y up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/fisheye_image.h"

namespace zevo {

// The compass letters in the order of their azimuths 0, 90, 180 and 270 degrees.
inline constexpr char kDemoLetters[4] = {'N', 'E', 'S', 'W'};
// Elevation of the letters' centres above the horizon, degrees.
inline constexpr double kDemoLetterElevation = 12.0;
// Height of a letter's box, degrees (its width is 0.7 of that).
inline constexpr double kDemoLetterHeight = 18.0;

// The colour seen in a direction (need not be of unit length; not all zero).
Colour demoDirectionColour(const Direction& direction);

// The fill colour of a letter ('N', 'E', 'S' or 'W').
Colour demoLetterColour(char letter);

// The direction of the point (u, v) of a letter's box, both from -0.5 (left, bottom)
// to 0.5 (right, top) as the letter is read from the viewpoint.
Direction demoLetterDirection(char letter, double u, double v);

// Whether (u, v) of a letter's box lies on one of the letter's strokes (inside its
// outline).
bool demoLetterStroke(char letter, double u, double v);

// The demo as a picture of `kind`, `width` pixels wide (256, 512 or 1024).
FisheyeImage makeDemoPicture(LensKind kind, int32_t width);

// The demo as a complete image file.
std::vector<uint8_t> makeDemoFile(LensKind kind, int32_t width);

// "two", "one" or "mirrored".
std::optional<LensKind> demoKindFromName(const std::string& name);

}  // namespace zevo
