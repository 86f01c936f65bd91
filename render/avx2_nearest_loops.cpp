#include "render/avx2_nearest_loops.h"

#include <cstring>

#include "render/span_kernels.h"
#include "render/sse2_span_loops.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZEVO_NEAREST_LANES 1
// Code for the 256-bit unit, in functions of its own: the rest of the program is built
// for the base instruction set.
#define ZEVO_AVX2 __attribute__((target("avx2")))
#endif

namespace zevo::avx2 {

namespace {

template <int Bytes>
void drawWithPairs(const RenderFrame& frame, SpanRecord& span, bool primary) {
  if constexpr (Bytes == 1) {
    sse2::drawSpan8(frame, span, primary);
  } else if constexpr (Bytes == 2) {
    sse2::drawSpan16(frame, span, primary);
  } else if constexpr (Bytes == 3) {
    sse2::drawSpan24(frame, span, primary);
  } else {
    sse2::drawSpan32(frame, span, primary);
  }
}

#ifdef ZEVO_NEAREST_LANES

template <class T>
inline T loadAt(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

ZEVO_AVX2 inline __m256i splat(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }

ZEVO_AVX2 inline __m256i laneMultiples(uint32_t d) {
  return _mm256_mullo_epi32(splat(d), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Byte offsets of the pixels whose fixed-point positions the lanes hold.
template <int Bytes>
ZEVO_AVX2 inline __m256i byteOffsets(__m256i us, __m256i vs, __m256i uMask, __m256i vMask, __m128i vIndexShift) {
  const __m256i index = _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(us, uMask), 12),
                                        _mm256_srl_epi32(_mm256_and_si256(vs, vMask), vIndexShift));
  if constexpr (Bytes == 1) return index;
  if constexpr (Bytes == 2) return _mm256_add_epi32(index, index);
  if constexpr (Bytes == 4) return _mm256_slli_epi32(index, 2);
  return _mm256_add_epi32(index, _mm256_add_epi32(index, index));
}

// The four bytes at each of four offsets, in lane order, inserted one by one (measured
// faster than shifts and ors, and than a vector of scalar stores).
ZEVO_AVX2 inline __m128i wordsAt(const uint8_t* picture, const uint32_t* o) {
  __m128i words = _mm_cvtsi32_si128(loadAt<int>(picture + o[0]));
  words = _mm_insert_epi32(words, loadAt<int>(picture + o[1]), 1);
  words = _mm_insert_epi32(words, loadAt<int>(picture + o[2]), 2);
  return _mm_insert_epi32(words, loadAt<int>(picture + o[3]), 3);
}

// Eight pixels from their byte offsets, written as one group. 3-byte pixels are read
// as four bytes each, so none of them may be the last pixel of its block.
template <int Bytes>
ZEVO_AVX2 inline void storeEight(uint8_t* out, const uint8_t* picture, const uint32_t* o) {
  if constexpr (Bytes == 1) {
    const auto four = [picture](const uint32_t* q) {
      return static_cast<uint32_t>(picture[q[0]]) | (static_cast<uint32_t>(picture[q[1]]) << 8) |
             (static_cast<uint32_t>(picture[q[2]]) << 16) | (static_cast<uint32_t>(picture[q[3]]) << 24);
    };
    const uint32_t group[2] = {four(o), four(o + 4)};
    std::memcpy(out, group, 8);
  } else if constexpr (Bytes == 2) {
    // Inserted one by one, as wordsAt.
    __m128i g = _mm_cvtsi32_si128(loadAt<uint16_t>(picture + o[0]));
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[1]), 1);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[2]), 2);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[3]), 3);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[4]), 4);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[5]), 5);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[6]), 6);
    g = _mm_insert_epi16(g, loadAt<uint16_t>(picture + o[7]), 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), g);
  } else if constexpr (Bytes == 4) {
    const __m128i colour = _mm_set1_epi32(static_cast<int>(kernels::kColourBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(wordsAt(picture, o), colour));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_and_si128(wordsAt(picture, o + 4), colour));
  } else {
    // Each word's fourth byte dropped within its half (twelve bytes left at the bottom
    // of each), then the two halves' twelve joined: 24 bytes, written as 16 + 8.
    const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                             8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i words = _mm256_inserti128_si256(_mm256_castsi128_si256(wordsAt(picture, o)), wordsAt(picture, o + 4), 1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, compact), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  }
}

template <int Bytes>
ZEVO_AVX2 void nearestSpan(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const uint8_t* picture = kernels::pictureFor(frame, primary);
  // The SSE2 loops' pixels: the width rounded up to whole pairs.
  const int32_t count = (span.x1 - span.x0 + 1) / 2 * 2;
  if (picture == nullptr || count < 8 || span.y0 >= span.y1) {
    drawWithPairs<Bytes>(frame, span, primary);
    return;
  }
  InterpolationSet& set = span.set;
  const __m256i uMask = splat(frame.uMask), vMask = splat(frame.vMask);
  const __m128i vIndexShift = _mm_cvtsi32_si128(static_cast<int>(frame.vIndexShift));
  // Lane k of a row starts at start + k * pixelStep; the next row's lane k adds
  // rowStep + k * pixelStepDelta, and eight pixels' step adds 8 * pixelStepDelta. All
  // of it wraps as 32-bit values, so the lanes stay equal to what each row of the plain
  // loops computes afresh.
  const auto du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
  const auto eu = static_cast<uint32_t>(set.pixelStepDelta.u), ev = static_cast<uint32_t>(set.pixelStepDelta.v);
  __m256i rowUs = _mm256_add_epi32(splat(static_cast<uint32_t>(set.start.u)), laneMultiples(du));
  __m256i rowVs = _mm256_add_epi32(splat(static_cast<uint32_t>(set.start.v)), laneMultiples(dv));
  const __m256i nextRowU = _mm256_add_epi32(splat(static_cast<uint32_t>(set.rowStep.u)), laneMultiples(eu));
  const __m256i nextRowV = _mm256_add_epi32(splat(static_cast<uint32_t>(set.rowStep.v)), laneMultiples(ev));
  __m256i uStep = splat(8u * du), vStep = splat(8u * dv);
  const __m256i uStepDelta = splat(8u * eu), vStepDelta = splat(8u * ev);
  // The byte offset of the last pixel of a W x W block, the one pixel whose fourth byte
  // may lie past the end of the picture.
  const __m256i lastPixel = splat(frame.lastIndex * static_cast<uint32_t>(Bytes));
  const int32_t groups = count / 8, rest = count % 8;
  const int32_t rows = span.y1 - span.y0;
  uint8_t* row = kernels::targetAt(frame, span.x0, span.y0, Bytes);
  alignas(32) uint32_t offsets[8];
  for (int32_t y = 0; y < rows; ++y, row += frame.targetStride) {
    __m256i us = rowUs, vs = rowVs;
    uint8_t* out = row;
    for (int32_t g = 0; g < groups; ++g, out += 8 * Bytes) {
      const __m256i o = byteOffsets<Bytes>(us, vs, uMask, vMask, vIndexShift);
      _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), o);
      // Wider pixels are put together in vector registers: their offsets are read back
      // from memory by the load units (the empty statement keeps the compiler from
      // taking them out lane by lane instead, which measured slower), while 1-byte
      // pixels, put together in scalar registers, leave the vector unit free for that.
      if constexpr (Bytes > 1) __asm__("" : "+m"(offsets));
      if constexpr (Bytes == 3) {
        const __m256i last = _mm256_cmpeq_epi32(o, lastPixel);
        if (_mm256_testz_si256(last, last)) {
          storeEight<Bytes>(out, picture, offsets);
        } else {
          for (int k = 0; k < 8; ++k) kernels::copyPixel<Bytes>(out + Bytes * k, picture + offsets[k]);
        }
      } else {
        storeEight<Bytes>(out, picture, offsets);
      }
      us = _mm256_add_epi32(us, uStep);
      vs = _mm256_add_epi32(vs, vStep);
    }
    if (rest > 0) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), byteOffsets<Bytes>(us, vs, uMask, vMask, vIndexShift));
      for (int k = 0; k < rest; ++k) kernels::copyPixel<Bytes>(out + Bytes * k, picture + offsets[k]);
    }
    rowUs = _mm256_add_epi32(rowUs, nextRowU);
    rowVs = _mm256_add_epi32(rowVs, nextRowV);
    uStep = _mm256_add_epi32(uStep, uStepDelta);
    vStep = _mm256_add_epi32(vStep, vStepDelta);
  }
  // The record ends as row-by-row advancing leaves it.
  set.start += set.rowStep * rows;
  set.pixelStep += set.pixelStepDelta * rows;
}

#else

template <int Bytes>
void nearestSpan(const RenderFrame& frame, SpanRecord& span, bool primary) {
  drawWithPairs<Bytes>(frame, span, primary);
}

#endif

}  // namespace

void drawNearestSpan8(const RenderFrame& frame, SpanRecord& span, bool primary) { nearestSpan<1>(frame, span, primary); }
void drawNearestSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  nearestSpan<2>(frame, span, primary);
}
void drawNearestSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  nearestSpan<3>(frame, span, primary);
}
void drawNearestSpan32(const RenderFrame& frame, SpanRecord& span, bool primary) {
  nearestSpan<4>(frame, span, primary);
}

}  // namespace zevo::avx2
