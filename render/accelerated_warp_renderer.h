// The renderer the viewer uses: a WarpRenderer whose rectangle loops walk four pixels
// per step in SSE2 lanes (a last odd pair two at a time) when the processor has SSE2
// (tested once, at construction). Pictures equal the plain loops' pixel for pixel; the
// background of a one-hemisphere, not mirrored picture is the picture's first pixel,
// as there.
//
// ZEVO_PLAIN_LOOPS=1 in the environment (read at construction) forces the plain loops,
// so that everything can be checked both ways.
#pragma once

#include <cstdint>

#include "render/warp_renderer.h"

namespace zevo {

class AcceleratedWarpRenderer : public WarpRenderer {
 public:
  AcceleratedWarpRenderer();

  bool usesAcceleratedLoops() const { return useAccelerated_ != 0; }

 protected:
  ~AcceleratedWarpRenderer() override = default;

  void drawSpan8(SpanRecord& span, bool primary) override;
  void drawSpan16(SpanRecord& span, bool primary) override;
  void drawSpan24(SpanRecord& span, bool primary) override;

 private:
  uint8_t useAccelerated_ = 0;
};

}  // namespace zevo
