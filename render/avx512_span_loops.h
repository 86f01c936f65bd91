// The 16-bit bilinear span loop of processors with the 512-bit integer unit and its
// word instructions (AVX-512 F and BW): sixteen pixels a step, their positions and
// weights in vector lanes, the 5-5-5 fields blended in place as the AVX2 loop blends
// them. Where the sixteen pixels' taps lie within two rows and 31 columns (about a
// source pixel a screen pixel) three rows of 32 pixels are read whole and each pixel's
// taps picked out by a word permute; elsewhere each row's taps are read by a gather. Compiled for that unit function by function, so the program still runs where it
// is absent: callers ask available() first. Frames equal the plain loops' byte for byte.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::avx512 {

// Whether the processor and the system (which must save the 512-bit registers and the
// mask registers) have the unit; false on processors that are not x86.
bool available();

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::avx512
