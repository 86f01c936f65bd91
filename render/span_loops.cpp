/*
 * Hands out one constant table of the plain loops, with a template instance per pixel size.
 */
#include "render/span_loops.h"

#include "render/bilinear_kernels.h"
#include "render/span_kernels.h"

namespace zevo {

const SpanLoopTable& plainSpanLoops() {
  // Entries bind by position, so their order must match SpanLoopTable's fields: nearest 8 to 32
  // bits, then bilinear 16 to 32.
  static constexpr SpanLoopTable kPlain{
      {&kernels::drawSpanPlain<1>, &kernels::drawStrip<1>},
      {&kernels::drawSpanPlain<2>, &kernels::drawStrip<2>},
      {&kernels::drawSpanPlain<3>, &kernels::drawStrip<3>},
      {&kernels::drawSpanPlain<4>, &kernels::drawStrip<4>},
      {&kernels::drawSpanBilinear<2>, &kernels::drawStripBilinear<2>},
      {&kernels::drawSpanBilinear<3>, &kernels::drawStripBilinear<3>},
      {&kernels::drawSpanBilinear<4>, &kernels::drawStripBilinear<4>},
  };
  return kPlain;
}

}  // namespace zevo
