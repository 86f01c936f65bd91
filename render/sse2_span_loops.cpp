#include "render/sse2_span_loops.h"

#include <cstring>

#include "render/span_kernels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ZEVO_PAIRS_SSE2 1
#endif

namespace zevo::sse2 {

namespace {

// Stores two pixels at once: two bytes as one word, two words as one double word,
// two 3-byte pixels as six bytes, two 4-byte ones (their fourth bytes 0) as eight.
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
  } else if constexpr (Bytes == 4) {
    uint32_t a, b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    const uint64_t pair = static_cast<uint64_t>(a & kernels::kColourBits) |
                          (static_cast<uint64_t>(b & kernels::kColourBits) << 32);
    std::memcpy(out, &pair, 8);
  } else {
    uint8_t six[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
    std::memcpy(out, six, 6);
  }
}

#ifdef ZEVO_PAIRS_SSE2
// The offsets 0, d, 2d and 3d of four consecutive pixels, wrapping as 32-bit values.
inline __m128i laneOffsets(uint32_t d) {
  return _mm_set_epi32(static_cast<int>(3u * d), static_cast<int>(2u * d), static_cast<int>(d), 0);
}

inline __m128i splat(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }

// The four byte offsets of a vector, as scalars.
struct Offsets {
  uint32_t o0, o1, o2, o3;
};
inline Offsets offsetsOf(__m128i offsets) {
#if defined(__x86_64__) || defined(_M_X64)
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
  const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets)));
  return {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
          static_cast<uint32_t>(high >> 32)};
#else
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), offsets);
  return {lanes[0], lanes[1], lanes[2], lanes[3]};
#endif
}

// Four pixels from their byte offsets in the picture, written as one group. The
// twelve bytes of four 3-byte pixels go out as 8 + 4; four 4-byte ones as 16, their
// fourth bytes cleared (scalar loads: building a vector of them measured no faster).
template <int Bytes>
inline void storeGroupAt(uint8_t* out, const uint8_t* picture, const Offsets& o) {
  if constexpr (Bytes == 1) {
    const uint32_t group = static_cast<uint32_t>(picture[o.o0]) | (static_cast<uint32_t>(picture[o.o1]) << 8) |
                           (static_cast<uint32_t>(picture[o.o2]) << 16) | (static_cast<uint32_t>(picture[o.o3]) << 24);
    std::memcpy(out, &group, 4);
  } else if constexpr (Bytes == 2) {
    uint16_t p0, p1, p2, p3;
    std::memcpy(&p0, picture + o.o0, 2);
    std::memcpy(&p1, picture + o.o1, 2);
    std::memcpy(&p2, picture + o.o2, 2);
    std::memcpy(&p3, picture + o.o3, 2);
    const uint64_t group = static_cast<uint64_t>(p0) | (static_cast<uint64_t>(p1) << 16) |
                           (static_cast<uint64_t>(p2) << 32) | (static_cast<uint64_t>(p3) << 48);
    std::memcpy(out, &group, 8);
  } else if constexpr (Bytes == 4) {
    const auto colour = [picture](uint32_t offset) {
      uint32_t pixel;
      std::memcpy(&pixel, picture + offset, 4);
      return pixel & kernels::kColourBits;
    };
    const uint32_t group[4] = {colour(o.o0), colour(o.o1), colour(o.o2), colour(o.o3)};
    std::memcpy(out, group, 16);
  } else {
    // Two bytes and one per pixel, never past a pixel's own last byte.
    const auto read3 = [](const uint8_t* p) {
      uint16_t low;
      std::memcpy(&low, p, 2);
      return static_cast<uint32_t>(low) | (static_cast<uint32_t>(p[2]) << 16);
    };
    const uint32_t a = read3(picture + o.o0), b = read3(picture + o.o1);
    const uint32_t c = read3(picture + o.o2), d = read3(picture + o.o3);
    const uint64_t first = static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 24) | (static_cast<uint64_t>(c) << 48);
    const uint32_t second = (c >> 16) | (d << 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &second, 4);
  }
}

// The same for four 3-byte pixels none of which is the last of its W x W block: each is
// read as four bytes (the fourth, the next pixel's first, still inside the block or the
// next half) and the surplus byte masked or shifted out.
inline void storeGroup24Wide(uint8_t* out, const uint8_t* picture, const Offsets& o) {
  uint32_t a, b, c, d;
  std::memcpy(&a, picture + o.o0, 4);
  std::memcpy(&b, picture + o.o1, 4);
  std::memcpy(&c, picture + o.o2, 4);
  std::memcpy(&d, picture + o.o3, 4);
  const uint64_t first = static_cast<uint64_t>(a & 0xFFFFFFu) | (static_cast<uint64_t>(b & 0xFFFFFFu) << 24) |
                         (static_cast<uint64_t>(c) << 48);
  const uint32_t second = ((c >> 16) & 0xFFu) | (d << 8);
  std::memcpy(out, &first, 8);
  std::memcpy(out + 8, &second, 4);
}

// Byte offsets of the pixels whose fixed-point positions the lanes hold.
template <int Bytes>
inline __m128i byteOffsets(__m128i us, __m128i vs, __m128i uMasks, __m128i vMasks, __m128i vIndexShift) {
  const __m128i index =
      _mm_or_si128(_mm_srli_epi32(_mm_and_si128(us, uMasks), 12), _mm_srl_epi32(_mm_and_si128(vs, vMasks), vIndexShift));
  if constexpr (Bytes == 1) return index;
  if constexpr (Bytes == 2) return _mm_add_epi32(index, index);
  if constexpr (Bytes == 4) return _mm_slli_epi32(index, 2);
  return _mm_add_epi32(index, _mm_add_epi32(index, index));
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
  if (span.y0 >= span.y1) return;
  const __m128i uMasks = splat(frame.uMask), vMasks = splat(frame.vMask);
  const __m128i vIndexShift = _mm_cvtsi32_si128(static_cast<int>(frame.vIndexShift));
  // The walk of every row in lanes, carried from row to row: lane k of a row starts at
  // start + k * pixelStep, so the next row's lane k adds rowStep + k * pixelStepDelta,
  // and four pixels' step adds 4 * pixelStepDelta. All of it wraps as 32-bit values,
  // so the lanes stay equal to what each row would compute afresh.
  const auto su = static_cast<uint32_t>(set.start.u), sv = static_cast<uint32_t>(set.start.v);
  const auto du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
  const auto ru = static_cast<uint32_t>(set.rowStep.u), rv = static_cast<uint32_t>(set.rowStep.v);
  const auto eu = static_cast<uint32_t>(set.pixelStepDelta.u), ev = static_cast<uint32_t>(set.pixelStepDelta.v);
  __m128i rowUs = _mm_add_epi32(splat(su), laneOffsets(du));
  __m128i rowVs = _mm_add_epi32(splat(sv), laneOffsets(dv));
  const __m128i nextRowU = _mm_add_epi32(splat(ru), laneOffsets(eu));
  const __m128i nextRowV = _mm_add_epi32(splat(rv), laneOffsets(ev));
  __m128i uStep = splat(4u * du), vStep = splat(4u * dv);
  const __m128i uStepDelta = splat(4u * eu), vStepDelta = splat(4u * ev);
  // The byte offset of the last pixel of a W x W block, the one pixel whose fourth byte
  // may lie past the end of the picture.
  const __m128i lastPixel = splat(frame.lastIndex * 3u);
  const int32_t groups = pairs / 2;
  const bool lastPair = (pairs & 1) != 0;
  const int32_t rows = span.y1 - span.y0;
  for (int32_t y = 0; y < rows; ++y, row += frame.targetStride) {
    __m128i us = rowUs, vs = rowVs;
    uint8_t* out = row;
    for (int32_t g = 0; g < groups; ++g, out += 4 * Bytes) {
      const __m128i offsets = byteOffsets<Bytes>(us, vs, uMasks, vMasks, vIndexShift);
      if constexpr (Bytes == 3) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(offsets, lastPixel)) == 0) {
          storeGroup24Wide(out, picture, offsetsOf(offsets));
        } else {
          storeGroupAt<3>(out, picture, offsetsOf(offsets));
        }
      } else {
        storeGroupAt<Bytes>(out, picture, offsetsOf(offsets));
      }
      us = _mm_add_epi32(us, uStep);
      vs = _mm_add_epi32(vs, vStep);
    }
    if (lastPair) {
      const Offsets o = offsetsOf(byteOffsets<Bytes>(us, vs, uMasks, vMasks, vIndexShift));
      storePair<Bytes>(out, picture + o.o0, picture + o.o1);
    }
    rowUs = _mm_add_epi32(rowUs, nextRowU);
    rowVs = _mm_add_epi32(rowVs, nextRowV);
    uStep = _mm_add_epi32(uStep, uStepDelta);
    vStep = _mm_add_epi32(vStep, vStepDelta);
  }
  // The record ends as row-by-row advancing leaves it.
  set.start += set.rowStep * rows;
  set.pixelStep += set.pixelStepDelta * rows;
#else
  for (int32_t y = span.y0; y < span.y1; ++y, row += frame.targetStride) {
    const uint32_t u = static_cast<uint32_t>(set.start.u), v = static_cast<uint32_t>(set.start.v);
    const uint32_t du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
    uint8_t* out = row;
    uint32_t u0 = u, v0 = v, u1 = u + du, v1 = v + dv;
    for (int32_t p = 0; p < pairs; ++p, out += 2 * Bytes) {
      const uint32_t first = kernels::pixelIndex(u0, v0, frame.uMask, frame.vMask, frame.vIndexShift);
      const uint32_t second = kernels::pixelIndex(u1, v1, frame.uMask, frame.vMask, frame.vIndexShift);
      storePair<Bytes>(out, picture + static_cast<size_t>(first) * Bytes, picture + static_cast<size_t>(second) * Bytes);
      u0 += 2 * du, v0 += 2 * dv, u1 += 2 * du, v1 += 2 * dv;
    }
    kernels::advance(set);
  }
#endif
}

}  // namespace

void drawSpan8(const RenderFrame& frame, SpanRecord& span, bool primary) { drawSpanPairs<1>(frame, span, primary); }
void drawSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) { drawSpanPairs<2>(frame, span, primary); }
void drawSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) { drawSpanPairs<3>(frame, span, primary); }
void drawSpan32(const RenderFrame& frame, SpanRecord& span, bool primary) { drawSpanPairs<4>(frame, span, primary); }

}  // namespace zevo::sse2
