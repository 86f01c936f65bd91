// The nearest span loops of processors with the 256-bit integer unit (AVX2): eight
// positions a step in vector lanes, their byte offsets computed there and taken out as
// scalars for the pixel loads (gathers measured slower than scalar loads), the pixels
// packed and written as one group. They cover the same pixels as the SSE2 loops (the
// width rounded up to two) and draw the same bytes; rectangles narrower than a group,
// and the background of a one-hemisphere, not mirrored picture, go to the SSE2 loops.
// Compiled for that unit function by function: callers ask avx2::available() first.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::avx2 {

void drawNearestSpan8(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawNearestSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawNearestSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawNearestSpan32(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::avx2
