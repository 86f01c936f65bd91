// The renderer the viewer uses: a WarpRenderer whose table of rectangle loops is the
// fastest set the processor runs (tested once, at construction): eight pixels a step in
// AVX2 lanes where the processor has that unit (nearest frames at every depth, bilinear
// ones at 16, 24 and 32 bits), and 16- and 24-bit bilinear ones sixteen a step in
// AVX-512 lanes where it has that one; else nearest frames walk four offsets a step in
// SSE2 lanes; otherwise the plain loops.
// Every set draws the plain loops' frames byte for byte; the background of a
// one-hemisphere, not mirrored picture is the picture's first pixel, as there. Strips,
// a small share of a frame, always take the plain loops.
//
// ZEVO_PLAIN_LOOPS=1 in the environment (read at construction) forces the plain loops,
// so that everything can be checked both ways.
#pragma once

#include <cstdint>

#include "render/warp_renderer.h"

namespace zevo {

enum class LoopSet { Plain, Sse2, Avx2, Avx512 };

class AcceleratedWarpRenderer : public WarpRenderer {
 public:
  // The fastest set the processor runs, or the plain loops when forced.
  AcceleratedWarpRenderer();
  // At most `wanted`: a set the processor lacks falls back to the next one below (the
  // tests and benchmarks compare the sets this way).
  explicit AcceleratedWarpRenderer(LoopSet wanted);

  bool usesAcceleratedLoops() const { return loops_ != LoopSet::Plain; }
  LoopSet loopSet() const { return loops_; }

 protected:
  ~AcceleratedWarpRenderer() override = default;

 private:
  LoopSet loops_ = LoopSet::Plain;
};

}  // namespace zevo
