// The pixel loops shared by the plain and accelerated renderers, one instance per
// pixel size (1, 2, 3 or 4 bytes). Positions wrap through the masks, so every source
// read stays inside the W x W picture (or its half) without a bounds test.
//
// A 4-byte pixel is blue, green, red and a byte the display ignores; the decoder
// leaves that byte as the memory held it, so the loops write it as 0, and a frame's
// bytes depend on the picture's colours alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/tile_mesh.h"

namespace zevo::kernels {

// The colour of a 4-byte pixel read as a little-endian word: the fourth byte cleared.
inline constexpr uint32_t kColourBits = 0x00FFFFFFu;

inline uint32_t pixelIndex(uint32_t u, uint32_t v, uint32_t uMask, uint32_t vMask, uint32_t vIndexShift) {
  return ((u & uMask) >> 12) | ((v & vMask) >> vIndexShift);
}

template <int Bytes>
inline void copyPixel(uint8_t* to, const uint8_t* from) {
  if constexpr (Bytes == 1) {
    *to = *from;
  } else if constexpr (Bytes == 2) {
    std::memcpy(to, from, 2);
  } else if constexpr (Bytes == 4) {
    uint32_t pixel;
    std::memcpy(&pixel, from, 4);
    pixel &= kColourBits;
    std::memcpy(to, &pixel, 4);
  } else {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

// Writes four source pixels as one group, with as few stores as the size allows.
template <int Bytes>
inline void storeGroup(uint8_t* out, const uint8_t* picture, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) {
  if constexpr (Bytes == 1) {
    const uint32_t group = static_cast<uint32_t>(picture[i0]) | (static_cast<uint32_t>(picture[i1]) << 8) |
                           (static_cast<uint32_t>(picture[i2]) << 16) | (static_cast<uint32_t>(picture[i3]) << 24);
    std::memcpy(out, &group, 4);  // little-endian: the first pixel at the lowest address
  } else if constexpr (Bytes == 2) {
    uint16_t p0, p1, p2, p3;
    std::memcpy(&p0, picture + static_cast<size_t>(i0) * 2, 2);
    std::memcpy(&p1, picture + static_cast<size_t>(i1) * 2, 2);
    std::memcpy(&p2, picture + static_cast<size_t>(i2) * 2, 2);
    std::memcpy(&p3, picture + static_cast<size_t>(i3) * 2, 2);
    const uint64_t group = static_cast<uint64_t>(p0) | (static_cast<uint64_t>(p1) << 16) |
                           (static_cast<uint64_t>(p2) << 32) | (static_cast<uint64_t>(p3) << 48);
    std::memcpy(out, &group, 8);
  } else if constexpr (Bytes == 4) {
    uint32_t p[4];
    std::memcpy(&p[0], picture + static_cast<size_t>(i0) * 4, 4);
    std::memcpy(&p[1], picture + static_cast<size_t>(i1) * 4, 4);
    std::memcpy(&p[2], picture + static_cast<size_t>(i2) * 4, 4);
    std::memcpy(&p[3], picture + static_cast<size_t>(i3) * 4, 4);
    for (uint32_t& pixel : p) pixel &= kColourBits;
    std::memcpy(out, p, 16);
  } else {
    const uint8_t* a = picture + static_cast<size_t>(i0) * 3;
    const uint8_t* b = picture + static_cast<size_t>(i1) * 3;
    const uint8_t* c = picture + static_cast<size_t>(i2) * 3;
    const uint8_t* d = picture + static_cast<size_t>(i3) * 3;
    const uint32_t w0 = a[0] | (a[1] << 8) | (a[2] << 16) | (static_cast<uint32_t>(b[0]) << 24);
    const uint32_t w1 = b[1] | (b[2] << 8) | (c[0] << 16) | (static_cast<uint32_t>(c[1]) << 24);
    const uint32_t w2 = c[2] | (d[0] << 8) | (d[1] << 16) | (static_cast<uint32_t>(d[2]) << 24);
    std::memcpy(out, &w0, 4);
    std::memcpy(out + 4, &w1, 4);
    std::memcpy(out + 8, &w2, 4);
  }
}

// The picture a rectangle reads, or null for the background of a one-hemisphere,
// not mirrored picture.
inline const uint8_t* pictureFor(const RenderFrame& frame, bool primary) {
  if (primary) return frame.firstHalf;
  if (frame.twoHemispheres) return frame.secondHalf;
  if (!frame.mirrored) return nullptr;
  return frame.firstHalf;
}

inline uint8_t* targetAt(const RenderFrame& frame, int32_t x, int32_t y, int bytes) {
  return frame.target + static_cast<ptrdiff_t>(frame.targetStride) * y + static_cast<ptrdiff_t>(x) * bytes;
}

inline void advance(InterpolationSet& set) {
  set.start += set.rowStep;
  set.pixelStep += set.pixelStepDelta;
}

// Fills the rectangle pixel by pixel with `value` (one pixel of Bytes bytes).
template <int Bytes>
void fillRectangle(const RenderFrame& frame, const SpanRecord& span, const uint8_t* value) {
  uint8_t* row = targetAt(frame, span.x0, span.y0, Bytes);
  for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
    uint8_t* out = row;
    for (int32_t x = span.x0; x < span.x1; ++x, out += Bytes) copyPixel<Bytes>(out, value);
  }
}

// Groups of four pixels from x0 on; a group is written whole, so up to three pixels
// land past x1 (the caller arranges that a later region redraws them).
template <int Bytes>
void drawSpanPlain(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const uint8_t* picture = pictureFor(frame, primary);
  if (picture == nullptr) {
    fillRectangle<Bytes>(frame, span, frame.firstHalf);
    return;
  }
  const uint32_t uMask = frame.uMask, vMask = frame.vMask, vIndexShift = frame.vIndexShift;
  InterpolationSet& set = span.set;
  uint8_t* row = targetAt(frame, span.x0, span.y0, Bytes);
  for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
    uint32_t u = static_cast<uint32_t>(set.start.u), v = static_cast<uint32_t>(set.start.v);
    const uint32_t du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
    uint8_t* out = row;
    for (int32_t x = span.x0; x < span.x1; x += 4, out += 4 * Bytes) {
      const uint32_t i0 = pixelIndex(u, v, uMask, vMask, vIndexShift);
      const uint32_t i1 = pixelIndex(u + du, v + dv, uMask, vMask, vIndexShift);
      const uint32_t i2 = pixelIndex(u + 2 * du, v + 2 * dv, uMask, vMask, vIndexShift);
      const uint32_t i3 = pixelIndex(u + 3 * du, v + 3 * dv, uMask, vMask, vIndexShift);
      storeGroup<Bytes>(out, picture, i0, i1, i2, i3);
      u += 4 * du;
      v += 4 * dv;
    }
    advance(set);
  }
}

// Every line (a row when the boundary is steep, else a column) is divided at its
// crossing: the positions before it are drawn forwards from `first` with the side
// `primary`, the rest backwards from the line's end with `second` and the other side.
// `take(out, picture, u, v, mask)` writes the pixel at position (u, v) of `picture`; a
// mask of 0 sends every index to the picture's first pixel (the background).
template <int Bytes, class Take>
void drawStripWith(const RenderFrame& frame, StripRecord& strip, bool primary, Take take) {
  uint32_t firstMask = ~0u, secondMask = ~0u;
  if (!frame.twoHemispheres && !frame.mirrored) {
    firstMask = primary ? ~0u : 0u;
    secondMask = primary ? 0u : ~0u;
  }
  const uint8_t* firstPicture = primary ? frame.firstHalf : frame.secondHalf;
  const uint8_t* secondPicture = primary ? frame.secondHalf : frame.firstHalf;

  int32_t lineBegin, lineEnd, b, e;
  ptrdiff_t pixelStep, lineStep;
  const int32_t* crossings;
  uint8_t* firstOut = targetAt(frame, strip.x0, strip.y0, Bytes);
  uint8_t* secondOut;
  if (frame.steep) {
    lineBegin = strip.y0, lineEnd = strip.y1, b = strip.x0, e = strip.x1;
    pixelStep = Bytes, lineStep = frame.targetStride;
    crossings = frame.rowCrossings;
    secondOut = targetAt(frame, strip.x1 - 1, strip.y0, Bytes);
  } else {
    lineBegin = strip.x0, lineEnd = strip.x1, b = strip.y0, e = strip.y1;
    pixelStep = frame.targetStride, lineStep = Bytes;
    crossings = frame.columnCrossings;
    secondOut = targetAt(frame, strip.x0, strip.y1 - 1, Bytes);
  }
  InterpolationSet& f = strip.first;
  InterpolationSet& g = strip.second;
  for (int32_t line = lineBegin; line < lineEnd; ++line, firstOut += lineStep, secondOut += lineStep) {
    const int32_t m = std::clamp(crossings[line], b, e);
    uint32_t u = static_cast<uint32_t>(f.start.u), v = static_cast<uint32_t>(f.start.v);
    uint32_t du = static_cast<uint32_t>(f.pixelStep.u), dv = static_cast<uint32_t>(f.pixelStep.v);
    uint8_t* out = firstOut;
    for (int32_t k = b; k < m; ++k, out += pixelStep, u += du, v += dv) take(out, firstPicture, u, v, firstMask);
    u = static_cast<uint32_t>(g.start.u), v = static_cast<uint32_t>(g.start.v);
    du = static_cast<uint32_t>(g.pixelStep.u), dv = static_cast<uint32_t>(g.pixelStep.v);
    out = secondOut;
    for (int32_t k = e - 1; k >= m; --k, out -= pixelStep, u -= du, v -= dv) take(out, secondPicture, u, v, secondMask);
    advance(f);
    advance(g);
  }
}

template <int Bytes>
void drawStrip(const RenderFrame& frame, StripRecord& strip, bool primary) {
  const uint32_t uMask = frame.uMask, vMask = frame.vMask, vIndexShift = frame.vIndexShift;
  drawStripWith<Bytes>(frame, strip, primary,
                       [=](uint8_t* out, const uint8_t* picture, uint32_t u, uint32_t v, uint32_t mask) {
                         const uint32_t index = pixelIndex(u, v, uMask, vMask, vIndexShift) & mask;
                         copyPixel<Bytes>(out, picture + static_cast<size_t>(index) * Bytes);
                       });
}

}  // namespace zevo::kernels
