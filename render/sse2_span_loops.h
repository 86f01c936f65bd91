// The nearest span loops of processors with SSE2: four positions a step in vector
// lanes, the pixels read by scalar loads from the lanes' offsets and written in groups
// (a pair where a row ends). Frames equal the plain loops' byte for byte; the background
// of a one-hemisphere, not mirrored picture is the picture's first pixel, as there.
// Without SSE2 at compile time the pairs are walked in plain code.
#pragma once

#include "render/tile_mesh.h"

namespace zevo::sse2 {

void drawSpan8(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawSpan16(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawSpan24(const RenderFrame& frame, SpanRecord& span, bool primary);
void drawSpan32(const RenderFrame& frame, SpanRecord& span, bool primary);

}  // namespace zevo::sse2
