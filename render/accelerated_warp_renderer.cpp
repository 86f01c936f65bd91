/*
 * Chooses, at construction, the table of span loops that the base WarpRenderer is built with. A
 * wanted set is first lowered to one the processor can run, then mapped to a constant table of
 * function pointers, and the resulting set is kept for callers to query. Only the default
 * constructor consults the environment, so an explicitly wanted set ignores it.
 */
#include "render/accelerated_warp_renderer.h"

#include <cstdlib>
#include <cstring>

#include "render/avx2_nearest_loops.h"
#include "render/avx2_span_loops.h"
#include "render/avx512_span_loops.h"
#include "render/bilinear_kernels.h"
#include "render/processor.h"
#include "render/span_kernels.h"
#include "render/sse2_span_loops.h"

namespace zevo {

namespace {

// Only the exact text 1 counts; 0 or true leaves the accelerated loops on.
bool plainLoopsForced() {
  const char* value = std::getenv("ZEVO_PLAIN_LOOPS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The tests go from the highest set down so that one call can fall several steps: with SSE2 alone,
// Avx512 becomes Avx2 and then Sse2. Avx512 also requires AVX2 because its table borrows the AVX2
// nearest loops.
LoopSet runnableSet(LoopSet wanted) {
  if (wanted == LoopSet::Avx512 && !(avx512::available() && avx2::available())) wanted = LoopSet::Avx2;
  if (wanted == LoopSet::Avx2 && !avx2::available()) wanted = LoopSet::Sse2;
  if (wanted == LoopSet::Sse2 && !hasPackedIntegerUnit()) wanted = LoopSet::Plain;
  return wanted;
}

// Strips, a small share of a frame, take the plain loops in every set.
const SpanLoopTable& tableOf(LoopSet set) {
  static constexpr SpanLoopTable kSse2{
      {&sse2::drawSpan8, &kernels::drawStrip<1>},
      {&sse2::drawSpan16, &kernels::drawStrip<2>},
      {&sse2::drawSpan24, &kernels::drawStrip<3>},
      {&sse2::drawSpan32, &kernels::drawStrip<4>},
      {&kernels::drawSpanBilinear<2>, &kernels::drawStripBilinear<2>},
      {&kernels::drawSpanBilinear<3>, &kernels::drawStripBilinear<3>},
      {&kernels::drawSpanBilinear<4>, &kernels::drawStripBilinear<4>},
  };
  static constexpr SpanLoopTable kAvx2{
      {&avx2::drawNearestSpan8, &kernels::drawStrip<1>},
      {&avx2::drawNearestSpan16, &kernels::drawStrip<2>},
      {&avx2::drawNearestSpan24, &kernels::drawStrip<3>},
      {&avx2::drawNearestSpan32, &kernels::drawStrip<4>},
      {&avx2::drawBilinearSpan16, &kernels::drawStripBilinear<2>},
      {&avx2::drawBilinearSpan24, &kernels::drawStripBilinear<3>},
      {&avx2::drawBilinearSpan32, &kernels::drawStripBilinear<4>},
  };
  // The AVX2 set with the bilinear rectangles sixteen pixels a step.
  static constexpr SpanLoopTable kAvx512{
      kAvx2.nearest8,
      kAvx2.nearest16,
      kAvx2.nearest24,
      kAvx2.nearest32,
      {&avx512::drawBilinearSpan16, &kernels::drawStripBilinear<2>},
      {&avx512::drawBilinearSpan24, &kernels::drawStripBilinear<3>},
      {&avx512::drawBilinearSpan32, &kernels::drawStripBilinear<4>},
  };
  switch (set) {
    case LoopSet::Avx512: return kAvx512;
    case LoopSet::Avx2: return kAvx2;
    case LoopSet::Sse2: return kSse2;
    default: return plainSpanLoops();
  }
}

}  // namespace

AcceleratedWarpRenderer::AcceleratedWarpRenderer()
    : AcceleratedWarpRenderer(plainLoopsForced() ? LoopSet::Plain : LoopSet::Avx512) {}

// The base is initialised before `loops_`, so the set is worked out twice instead of being read
// from the member.
AcceleratedWarpRenderer::AcceleratedWarpRenderer(LoopSet wanted)
    : WarpRenderer(tableOf(runnableSet(wanted))), loops_(runnableSet(wanted)) {}

}  // namespace zevo
