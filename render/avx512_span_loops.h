// The 16-, 24- and 32-bit bilinear span loops of processors with the 512-bit integer unit
// and its word and byte-permute instructions (AVX-512 F, BW and VBMI): sixteen pixels
// a step, their positions and weights in vector lanes, each component blended as
// bilinear.h blends it (the 5-5-5 fields in place, as the AVX2 loop does). Where the
// sixteen pixels' taps lie within two rows and 31 columns (21 at 24 bits, 16 at 32;
// about a source pixel a screen pixel) three rows of 64 bytes are read whole and each pixel's
// taps picked out by a permute, and the rows the rectangle's next rows will read are
// asked for ahead; elsewhere each row's taps are read by a gather.
// Compiled for that unit function by function, so the program still runs where it is
// absent: callers ask available() first. Frames equal the plain loops' byte for byte.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::avx512 {

// Whether the processor and the system (which must save the 512-bit registers and the
// mask registers) have the unit and those instructions; false on processors that are not x86.
bool available();

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan32(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::avx512
