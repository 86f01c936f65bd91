// The plain span loops of the WarpRenderer, one per pixel depth and sampling.
#include "render/bilinear_kernels.h"
#include "render/span_kernels.h"
#include "render/warp_renderer.h"

namespace zevo {

// The kernels advance the walk inside the record they receive, so one draw uses the record up.
// Picture spans go out in groups of four: a span 10 pixels wide also writes the two pixels after
// it, and something drawn later must cover those.
void WarpRenderer::drawSpan8(SpanRecord& span, bool primary) { kernels::drawSpanPlain<1>(frame_, span, primary); }
void WarpRenderer::drawSpan16(SpanRecord& span, bool primary) { kernels::drawSpanPlain<2>(frame_, span, primary); }
void WarpRenderer::drawSpan24(SpanRecord& span, bool primary) { kernels::drawSpanPlain<3>(frame_, span, primary); }
// Strips are written pixel by pixel, so unlike the spans they stay within x1 and y1.
void WarpRenderer::drawStrip8(StripRecord& strip, bool primary) { kernels::drawStrip<1>(frame_, strip, primary); }
void WarpRenderer::drawStrip16(StripRecord& strip, bool primary) { kernels::drawStrip<2>(frame_, strip, primary); }
void WarpRenderer::drawStrip24(StripRecord& strip, bool primary) { kernels::drawStrip<3>(frame_, strip, primary); }

// The bilinear loops keep the signature of the nearest ones, so drawTiles can pick either from one
// table.
void WarpRenderer::drawBilinearSpan16(SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<2>(frame_, span, primary);
}
void WarpRenderer::drawBilinearSpan24(SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<3>(frame_, span, primary);
}
void WarpRenderer::drawBilinearStrip16(StripRecord& strip, bool primary) {
  kernels::drawStripBilinear<2>(frame_, strip, primary);
}
void WarpRenderer::drawBilinearStrip24(StripRecord& strip, bool primary) {
  kernels::drawStripBilinear<3>(frame_, strip, primary);
}

}  // namespace zevo
