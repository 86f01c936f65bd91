// The bilinear span loops of processors with the 256-bit integer unit (AVX2), at 16, 24
// and 32 bits: eight pixels a step, their positions and weights in vector lanes; each
// pixel's two taps of a row are read together by one scalar load from each row (gathers
// measured slower than scalar loads), and blended in 16-bit lanes with rounding
// multiplies (the 5-5-5 fields where they lie in the word, without shifts). (The nearest
// loops of the unit are in avx2_nearest_loops.h.)
// Compiled for that unit function by function, so the program still runs where it is
// absent: callers ask available() first. Frames equal the plain loops' byte for byte.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::avx2 {

// Whether the processor and the system (which must save the 256-bit registers) have
// the unit; false on processors that are not x86.
bool available();

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan32(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::avx2
