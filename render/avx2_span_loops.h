// The span loops of processors with the 256-bit integer unit (AVX2): eight pixels a
// step with their positions and source offsets in vector lanes; nearest at every depth
// (pixels read one by one, which measured faster than gathers), bilinear at 16 and 24
// bits (the four neighbours fetched by gathers and blended in 16-bit lanes). Compiled
// for that unit function by function, so the program still runs where it is absent:
// callers ask available() first. Frames equal the plain loops' byte for byte.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::avx2 {

// Whether the processor and the system (which must save the 256-bit registers) have
// the unit; false on processors that are not x86.
bool available();

void drawSpan8(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::avx2
