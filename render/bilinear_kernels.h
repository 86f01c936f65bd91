// The plain bilinear loops, one instance per pixel size (2, 3 or 4 bytes): each output
// pixel blends the four source pixels around its mesh position. The neighbours to the
// right and below wrap through the masks like the position itself, so every read stays
// inside the W x W picture (or its half).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/bilinear.h"
#include "render/span_kernels.h"

namespace zevo::kernels {

// The pixel at fixed-point position (u, v) of `picture`, blended with its neighbours;
// `mask` as in drawStripWith.
template <int Bytes>
inline void takeBilinear(const RenderFrame& frame, uint8_t* out, const uint8_t* picture, uint32_t u, uint32_t v,
                         uint32_t mask) {
  const uint32_t uMask = frame.uMask, vMask = frame.vMask, shift = frame.vIndexShift;
  const uint32_t right = u + 4096u, below = v + frame.vOne;
  const size_t i00 = pixelIndex(u, v, uMask, vMask, shift) & mask;
  const size_t i10 = pixelIndex(right, v, uMask, vMask, shift) & mask;
  const size_t i01 = pixelIndex(u, below, uMask, vMask, shift) & mask;
  const size_t i11 = pixelIndex(right, below, uMask, vMask, shift) & mask;
  const uint32_t wx = (u >> 4) & 0xFFu, wy = (v >> frame.vFractionShift) & 0xFFu;
  bilinear::blendPixel<Bytes>(out, picture + i00 * Bytes, picture + i10 * Bytes, picture + i01 * Bytes,
                              picture + i11 * Bytes, wx, wy);
}

// Exactly the rectangle's pixels, one by one.
template <int Bytes>
void drawSpanBilinear(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const uint8_t* picture = pictureFor(frame, primary);
  if (picture == nullptr) {
    fillRectangle<Bytes>(frame, span, frame.firstHalf);
    return;
  }
  InterpolationSet& set = span.set;
  uint8_t* row = targetAt(frame, span.x0, span.y0, Bytes);
  for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
    uint32_t u = static_cast<uint32_t>(set.start.u), v = static_cast<uint32_t>(set.start.v);
    const uint32_t du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
    uint8_t* out = row;
    for (int32_t x = span.x0; x < span.x1; ++x, out += Bytes, u += du, v += dv)
      takeBilinear<Bytes>(frame, out, picture, u, v, ~0u);
    advance(set);
  }
}

template <int Bytes>
void drawStripBilinear(const RenderFrame& frame, StripRecord& strip, bool primary) {
  drawStripWith<Bytes>(frame, strip, primary,
                       [&frame](uint8_t* out, const uint8_t* picture, uint32_t u, uint32_t v, uint32_t mask) {
                         takeBilinear<Bytes>(frame, out, picture, u, v, mask);
                       });
}

}  // namespace zevo::kernels
