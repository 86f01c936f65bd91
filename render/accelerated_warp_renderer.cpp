#include "render/accelerated_warp_renderer.h"

#include <cstdlib>
#include <cstring>

#include "render/processor.h"
#include "render/span_kernels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ZEVO_PAIRS_SSE2 1
#endif

namespace zevo {

namespace {

bool plainLoopsForced() {
  const char* value = std::getenv("ZEVO_PLAIN_LOOPS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Stores two pixels at once: two bytes as one word, two words as one double word,
// two 3-byte pixels as six bytes.
template <int Bytes>
inline void storePair(uint8_t* out, const uint8_t* first, const uint8_t* second) {
  if constexpr (Bytes == 1) {
    const uint16_t pair = static_cast<uint16_t>(first[0] | (second[0] << 8));
    std::memcpy(out, &pair, 2);
  } else if constexpr (Bytes == 2) {
    uint16_t a, b;
    std::memcpy(&a, first, 2);
    std::memcpy(&b, second, 2);
    const uint32_t pair = static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 16);
    std::memcpy(out, &pair, 4);
  } else {
    uint8_t six[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
    std::memcpy(out, six, 6);
  }
}

#ifdef ZEVO_PAIRS_SSE2
// The offsets 0, d, 2d and 3d of four consecutive pixels, wrapping as 32-bit values.
inline __m128i laneOffsets(int d) {
  const uint32_t step = static_cast<uint32_t>(d);
  return _mm_set_epi32(static_cast<int>(3u * step), static_cast<int>(2u * step), static_cast<int>(step), 0);
}
#endif

// Two pixels per step from x0 on; the pair count is rounded up, so one pixel may land
// past x1 (in a column that a later region redraws). The background is the picture's
// first pixel, as with the plain loops: the strips of the same frame show that value
// too, so a fill of 0 here would leave a band of another colour along the boundary.
template <int Bytes>
void drawSpanPairs(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const int32_t pairs = (span.x1 - span.x0 + 1) / 2;
  const uint8_t* picture = kernels::pictureFor(frame, primary);
  uint8_t* row = kernels::targetAt(frame, span.x0, span.y0, Bytes);
  if (picture == nullptr) {
    if (pairs <= 0) return;
    for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
      uint8_t* out = row;
      for (int32_t p = 0; p < pairs; ++p, out += 2 * Bytes) storePair<Bytes>(out, frame.firstHalf, frame.firstHalf);
    }
    return;
  }
  InterpolationSet& set = span.set;
#ifdef ZEVO_PAIRS_SSE2
  const __m128i uMasks = _mm_set1_epi32(static_cast<int>(frame.uMask));
  const __m128i vMasks = _mm_set1_epi32(static_cast<int>(frame.vMask));
  constexpr int kShift = 12;
#endif
  for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
    const uint32_t u = static_cast<uint32_t>(set.start.u), v = static_cast<uint32_t>(set.start.v);
    const uint32_t du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
    uint8_t* out = row;
#ifdef ZEVO_PAIRS_SSE2
    // Two pairs per step: the lanes hold the u (or v) of four consecutive pixels.
    __m128i us = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(u)),
                               laneOffsets(static_cast<int>(du)));
    __m128i vs = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(v)), laneOffsets(static_cast<int>(dv)));
    const __m128i uStep = _mm_set1_epi32(static_cast<int>(4 * du));
    const __m128i vStep = _mm_set1_epi32(static_cast<int>(4 * dv));
    int32_t p = 0;
    for (; p + 2 <= pairs; p += 2, out += 4 * Bytes) {
      const __m128i index =
          _mm_srli_epi32(_mm_or_si128(_mm_and_si128(us, uMasks), _mm_and_si128(vs, vMasks)), kShift);
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
      kernels::storeGroup<Bytes>(out, picture, lanes[0], lanes[1], lanes[2], lanes[3]);
      us = _mm_add_epi32(us, uStep);
      vs = _mm_add_epi32(vs, vStep);
    }
    if (p < pairs) {
      const __m128i index =
          _mm_srli_epi32(_mm_or_si128(_mm_and_si128(us, uMasks), _mm_and_si128(vs, vMasks)), kShift);
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
      storePair<Bytes>(out, picture + static_cast<size_t>(lanes[0]) * Bytes, picture + static_cast<size_t>(lanes[1]) * Bytes);
    }
#else
    uint32_t u0 = u, v0 = v, u1 = u + du, v1 = v + dv;
    for (int32_t p = 0; p < pairs; ++p, out += 2 * Bytes) {
      const uint32_t first = kernels::pixelIndex(u0, v0, frame.uMask, frame.vMask);
      const uint32_t second = kernels::pixelIndex(u1, v1, frame.uMask, frame.vMask);
      storePair<Bytes>(out, picture + static_cast<size_t>(first) * Bytes, picture + static_cast<size_t>(second) * Bytes);
      u0 += 2 * du, v0 += 2 * dv, u1 += 2 * du, v1 += 2 * dv;
    }
#endif
    kernels::advance(set);
  }
}

}  // namespace

AcceleratedWarpRenderer::AcceleratedWarpRenderer() {
  useAccelerated_ = (!plainLoopsForced() && hasPackedIntegerUnit()) ? 1 : 0;
}

// Part 2 keeps starting on a multiple of 4 with the two-pixel loops too. Starting it
// on an even column instead would hand up to two columns of a cut tile from part 2's
// walk to the strip's, whose positions differ by rounding, and the pictures of the
// two loop sets would no longer be identical.
void AcceleratedWarpRenderer::alignSpans() { WarpRenderer::alignSpans(); }

void AcceleratedWarpRenderer::drawSpan8(SpanRecord& span, bool primary) {
  if (!useAccelerated_) return WarpRenderer::drawSpan8(span, primary);
  drawSpanPairs<1>(frame(), span, primary);
}

void AcceleratedWarpRenderer::drawSpan16(SpanRecord& span, bool primary) {
  if (!useAccelerated_) return WarpRenderer::drawSpan16(span, primary);
  drawSpanPairs<2>(frame(), span, primary);
}

void AcceleratedWarpRenderer::drawSpan24(SpanRecord& span, bool primary) {
  if (!useAccelerated_) return WarpRenderer::drawSpan24(span, primary);
  drawSpanPairs<3>(frame(), span, primary);
}

}  // namespace zevo
