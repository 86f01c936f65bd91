#include "render/avx2_span_loops.h"

#include "render/bilinear_kernels.h"
#include "render/span_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZEVO_GATHERS 1
// Code for the 256-bit unit, in functions of its own: the rest of the program is built
// for the base instruction set.
#define ZEVO_AVX2 __attribute__((target("avx2")))
#endif

namespace zevo::avx2 {

#ifdef ZEVO_GATHERS

namespace {

// The lane walk of one rectangle: lane k of a row starts at start + k * pixelStep; the
// next row's lane k adds rowStep + k * pixelStepDelta, and eight pixels' step adds
// 8 * pixelStepDelta. All of it wraps as 32-bit values, so the lanes stay equal to what
// each row of the plain loops computes afresh.
struct LaneWalk {
  __m256i us, vs;          // the row's first eight positions
  __m256i uStep, vStep;    // eight pixels' step of the row
  __m256i nextRowU, nextRowV;
  __m256i uStepDelta, vStepDelta;
};

ZEVO_AVX2 inline __m256i splat(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }

ZEVO_AVX2 inline __m256i laneMultiples(uint32_t d) {
  return _mm256_mullo_epi32(splat(d), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

ZEVO_AVX2 inline LaneWalk walkOf(const InterpolationSet& set) {
  const auto su = static_cast<uint32_t>(set.start.u), sv = static_cast<uint32_t>(set.start.v);
  const auto du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
  const auto ru = static_cast<uint32_t>(set.rowStep.u), rv = static_cast<uint32_t>(set.rowStep.v);
  const auto eu = static_cast<uint32_t>(set.pixelStepDelta.u), ev = static_cast<uint32_t>(set.pixelStepDelta.v);
  LaneWalk w;
  w.us = _mm256_add_epi32(splat(su), laneMultiples(du));
  w.vs = _mm256_add_epi32(splat(sv), laneMultiples(dv));
  w.uStep = splat(8u * du);
  w.vStep = splat(8u * dv);
  w.nextRowU = _mm256_add_epi32(splat(ru), laneMultiples(eu));
  w.nextRowV = _mm256_add_epi32(splat(rv), laneMultiples(ev));
  w.uStepDelta = splat(8u * eu);
  w.vStepDelta = splat(8u * ev);
  return w;
}

ZEVO_AVX2 inline void nextRow(LaneWalk& w) {
  w.us = _mm256_add_epi32(w.us, w.nextRowU);
  w.vs = _mm256_add_epi32(w.vs, w.nextRowV);
  w.uStep = _mm256_add_epi32(w.uStep, w.uStepDelta);
  w.vStep = _mm256_add_epi32(w.vStep, w.vStepDelta);
}

// What the lanes need of the frame.
struct Addressing {
  __m256i uMask, vMask;
  __m128i vIndexShift;
  __m256i safeLimit;  // the largest byte offset from which four bytes stay inside the block
};

template <int Bytes>
ZEVO_AVX2 inline Addressing addressingOf(const RenderFrame& frame) {
  const int64_t end = static_cast<int64_t>(frame.lastIndex) * Bytes + Bytes;  // bytes of the block
  return {splat(frame.uMask), splat(frame.vMask), _mm_cvtsi32_si128(static_cast<int>(frame.vIndexShift)),
          _mm256_set1_epi32(static_cast<int>(end - 4))};
}

template <int Bytes>
ZEVO_AVX2 inline __m256i byteOffsets(__m256i us, __m256i vs, const Addressing& a) {
  const __m256i index = _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(us, a.uMask), 12),
                                        _mm256_srl_epi32(_mm256_and_si256(vs, a.vMask), a.vIndexShift));
  if constexpr (Bytes == 1) return index;
  if constexpr (Bytes == 2) return _mm256_add_epi32(index, index);
  return _mm256_add_epi32(index, _mm256_add_epi32(index, index));
}

// Whether a four-byte read at any lane's offset would pass the end of the block.
ZEVO_AVX2 inline bool pastEnd(__m256i offsets, const Addressing& a) {
  return _mm256_movemask_epi8(_mm256_cmpgt_epi32(offsets, a.safeLimit)) != 0;
}

ZEVO_AVX2 inline __m256i gather(const uint8_t* picture, __m256i offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(picture), offsets, 1);
}

// Eight pixels, one in the low Bytes bytes of each lane (2 or 3), stored as 8 * Bytes
// bytes.
template <int Bytes>
ZEVO_AVX2 inline void storeEight(uint8_t* out, __m256i pixels) {
  if constexpr (Bytes == 2) {
    const __m256i packed = _mm256_shuffle_epi8(
        pixels, _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9, 12, 13,
                                 -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i together = _mm256_permute4x64_epi64(packed, 0x08);  // qwords 0 and 2
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(together));
  } else {
    const __m256i packed = _mm256_shuffle_epi8(
        pixels, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10,
                                 12, 13, 14, -1, -1, -1, -1));
    const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
    // 12 bytes from each half, never past the group's own 24.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    const auto lowTail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(low, 8)));
    std::memcpy(out + 8, &lowTail, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const auto highTail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(high, 8)));
    std::memcpy(out + 20, &highTail, 4);
  }
}

// The lanes' positions as scalars, for the pixels a gather may not read.
struct Lanes {
  alignas(32) uint32_t u[8];
  alignas(32) uint32_t v[8];
};
ZEVO_AVX2 inline Lanes lanesOf(__m256i us, __m256i vs) {
  Lanes lanes;
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.u), us);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.v), vs);
  return lanes;
}

// Rows of a rectangle: whole groups of eight through `group`, the rest of each row (and
// any group whose reads would pass the block's end) pixel by pixel through `single`.
template <int Bytes, class Group, class Single>
ZEVO_AVX2 inline void walkRows(const RenderFrame& frame, SpanRecord& span, Group group, Single single) {
  InterpolationSet& set = span.set;
  const int32_t rows = span.y1 - span.y0;
  const int32_t width = span.x1 - span.x0;
  if (rows <= 0 || width <= 0) return;
  LaneWalk w = walkOf(set);
  uint8_t* row = kernels::targetAt(frame, span.x0, span.y0, Bytes);
  const int32_t groups = width / 8, rest = width % 8;
  for (int32_t y = 0; y < rows; ++y, row += frame.targetStride) {
    __m256i us = w.us, vs = w.vs;
    uint8_t* out = row;
    for (int32_t g = 0; g < groups; ++g, out += 8 * Bytes) {
      if (!group(out, us, vs)) {
        const Lanes lanes = lanesOf(us, vs);
        for (int k = 0; k < 8; ++k) single(out + k * Bytes, lanes.u[k], lanes.v[k]);
      }
      us = _mm256_add_epi32(us, w.uStep);
      vs = _mm256_add_epi32(vs, w.vStep);
    }
    if (rest > 0) {
      const Lanes lanes = lanesOf(us, vs);
      for (int k = 0; k < rest; ++k) single(out + k * Bytes, lanes.u[k], lanes.v[k]);
    }
    nextRow(w);
  }
  // The record ends as row-by-row advancing leaves it.
  set.start += set.rowStep * rows;
  set.pixelStep += set.pixelStepDelta * rows;
}

// 5-5-5 pixels spread to one component a byte (blue, green, red) and back.
ZEVO_AVX2 inline __m256i spread555(__m256i p) {
  const __m256i c0 = _mm256_and_si256(p, splat(31u));
  const __m256i c1 = _mm256_slli_epi32(_mm256_and_si256(p, splat(31u << 5)), 3);
  const __m256i c2 = _mm256_slli_epi32(_mm256_and_si256(p, splat(31u << 10)), 6);
  return _mm256_or_si256(c0, _mm256_or_si256(c1, c2));
}
ZEVO_AVX2 inline __m256i gather555(__m256i p) {
  const __m256i c0 = _mm256_and_si256(p, splat(31u));
  const __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(p, 3), splat(31u << 5));
  const __m256i c2 = _mm256_and_si256(_mm256_srli_epi32(p, 6), splat(31u << 10));
  return _mm256_or_si256(c0, _mm256_or_si256(c1, c2));
}

// The blend of bilinear.h on the four bytes of every lane: each byte widened to 16
// bits, where a * (256 - w) + b * w + 128 stays below 65536.
struct Wide {
  __m256i low, high;  // lanes 0-1 and 2-3 of each 128-bit half, a component per 16 bits
};
ZEVO_AVX2 inline Wide widen(__m256i bytes) {
  const __m256i zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(bytes, zero), _mm256_unpackhi_epi8(bytes, zero)};
}
ZEVO_AVX2 inline Wide weightsOf(__m256i w) {
  const __m256i pairs = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  return {_mm256_unpacklo_epi32(pairs, pairs), _mm256_unpackhi_epi32(pairs, pairs)};
}
ZEVO_AVX2 inline __m256i lerp16(__m256i a, __m256i b, __m256i w) {
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}
ZEVO_AVX2 inline __m256i blend(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256i wx, __m256i wy) {
  const Wide a = widen(p00), b = widen(p10), c = widen(p01), d = widen(p11);
  const Wide x = weightsOf(wx), y = weightsOf(wy);
  const __m256i low = lerp16(lerp16(a.low, b.low, x.low), lerp16(c.low, d.low, x.low), y.low);
  const __m256i high = lerp16(lerp16(a.high, b.high, x.high), lerp16(c.high, d.high, x.high), y.high);
  return _mm256_packus_epi16(low, high);
}

template <int Bytes>
ZEVO_AVX2 void bilinearSpan(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const uint8_t* picture = kernels::pictureFor(frame, primary);
  if (picture == nullptr) {
    kernels::fillRectangle<Bytes>(frame, span, frame.firstHalf);
    return;
  }
  const Addressing a = addressingOf<Bytes>(frame);
  const __m256i right = splat(4096u), below = splat(frame.vOne), byte = splat(0xFFu);
  const __m128i fractionShift = _mm_cvtsi32_si128(static_cast<int>(frame.vFractionShift));
  walkRows<Bytes>(
      frame, span,
      [&](uint8_t* out, __m256i us, __m256i vs) ZEVO_AVX2 {
        const __m256i ur = _mm256_add_epi32(us, right), vb = _mm256_add_epi32(vs, below);
        const __m256i o00 = byteOffsets<Bytes>(us, vs, a), o10 = byteOffsets<Bytes>(ur, vs, a);
        const __m256i o01 = byteOffsets<Bytes>(us, vb, a), o11 = byteOffsets<Bytes>(ur, vb, a);
        const __m256i largest = _mm256_max_epi32(_mm256_max_epi32(o00, o10), _mm256_max_epi32(o01, o11));
        if (pastEnd(largest, a)) return false;
        __m256i p00, p10, p01, p11;
        if constexpr (Bytes == 2) {
          // Two neighbours in one four-byte read, unless the right one wraps to column 0.
          const __m256i wraps = _mm256_cmpeq_epi32(_mm256_and_si256(us, a.uMask), a.uMask);
          if (_mm256_testz_si256(wraps, wraps)) {
            const __m256i top = gather(picture, o00), bottom = gather(picture, o01);
            p00 = spread555(top), p10 = spread555(_mm256_srli_epi32(top, 16));
            p01 = spread555(bottom), p11 = spread555(_mm256_srli_epi32(bottom, 16));
          } else {
            p00 = spread555(gather(picture, o00)), p10 = spread555(gather(picture, o10));
            p01 = spread555(gather(picture, o01)), p11 = spread555(gather(picture, o11));
          }
        } else {
          p00 = gather(picture, o00), p10 = gather(picture, o10);
          p01 = gather(picture, o01), p11 = gather(picture, o11);
        }
        const __m256i wx = _mm256_and_si256(_mm256_srli_epi32(us, 4), byte);
        const __m256i wy = _mm256_and_si256(_mm256_srl_epi32(vs, fractionShift), byte);
        __m256i result = blend(p00, p10, p01, p11, wx, wy);
        if constexpr (Bytes == 2) result = gather555(result);
        storeEight<Bytes>(out, result);
        return true;
      },
      [&](uint8_t* out, uint32_t u, uint32_t v) { kernels::takeBilinear<Bytes>(frame, out, picture, u, v, ~0u); });
}

}  // namespace

bool available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<2>(frame, span, primary);
}
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<3>(frame, span, primary);
}

#else

bool available() { return false; }

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<2>(frame, span, primary);
}
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<3>(frame, span, primary);
}

#endif

}  // namespace zevo::avx2
