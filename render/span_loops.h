// The table of span functions a renderer draws with: for each depth and sampling, the
// loop of rectangles and the loop of strips. A renderer takes its table once, when it
// is made; a render then picks the entry of its target's depth and sampling, and the
// tiles call that entry's functions directly.
#pragma once

#include <cstdint>

#include "render/sampling.h"
#include "render/tile_mesh.h"

namespace zevo {

using SpanFunction = void (*)(const RenderFrame& frame, SpanRecord& span, bool primary);
using StripFunction = void (*)(const RenderFrame& frame, StripRecord& strip, bool primary);

struct SpanLoops {
  SpanFunction span = nullptr;
  StripFunction strip = nullptr;
};

struct SpanLoopTable {
  SpanLoops nearest8, nearest16, nearest24, nearest32;
  SpanLoops bilinear16, bilinear24, bilinear32;

  // The loops of a target of `bits` (8, 16, 24 or 32) sampled by `sampling`; 8-bit
  // palette indices cannot be blended, so those frames take the nearest loops either way.
  const SpanLoops& of(int32_t bits, Sampling sampling) const {
    if (bits == 8) return nearest8;
    if (sampling == Sampling::Bilinear) return bits == 16 ? bilinear16 : bits == 24 ? bilinear24 : bilinear32;
    return bits == 16 ? nearest16 : bits == 24 ? nearest24 : nearest32;
  }
};

// The plain loops, written for any processor.
const SpanLoopTable& plainSpanLoops();

}  // namespace zevo
