// How the span loops take a source pixel for each output pixel.
#pragma once

namespace zevo {

// Nearest: the pixel containing the mesh position (its floor), as every frame is drawn
// by default. Bilinear: the four pixels around the position weighted by its fraction,
// pixel centres on the integer points; only at 16 and 24 bits (8-bit palette targets
// always take the nearest pixel).
enum class Sampling { Nearest, Bilinear };

}  // namespace zevo
