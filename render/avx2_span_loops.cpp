#include "render/avx2_span_loops.h"

#include "foundation/processors.h"
#include "render/bilinear_kernels.h"
#include "render/span_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZEVO_LANES 1
// Code for the 256-bit unit, in functions of its own: the rest of the program is built
// for the base instruction set.
#define ZEVO_AVX2 __attribute__((target("avx2")))
#endif

namespace zevo::avx2 {

#ifdef ZEVO_LANES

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
};

template <int Bytes>
ZEVO_AVX2 inline Addressing addressingOf(const RenderFrame& frame) {
  return {splat(frame.uMask), splat(frame.vMask), _mm_cvtsi32_si128(static_cast<int>(frame.vIndexShift))};
}

template <int Bytes>
ZEVO_AVX2 inline __m256i byteOffsets(__m256i us, __m256i vs, const Addressing& a) {
  const __m256i index = _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(us, a.uMask), 12),
                                        _mm256_srl_epi32(_mm256_and_si256(vs, a.vMask), a.vIndexShift));
  if constexpr (Bytes == 1) return index;
  if constexpr (Bytes == 2) return _mm256_add_epi32(index, index);
  if constexpr (Bytes == 4) return _mm256_slli_epi32(index, 2);
  return _mm256_add_epi32(index, _mm256_add_epi32(index, index));
}

// The lanes' positions as scalars, for the pixels a group may not read.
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

// A rounding blend of two vectors of 16-bit components: a + ((b - a) * w + 128 >> 8)
// for weights w (0 .. 255) given as w * 128, the lerp of bilinear.h.
ZEVO_AVX2 inline __m256i lerpWords(__m256i a, __m256i b, __m256i weights) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), weights));
}

// The weights of eight lanes' positions as w * 128 in both 16-bit halves of each lane
// (24- and 32-bit pixels; weights16 gives those of 5-5-5 ones).
struct Weights {
  __m256i x, y;
};
ZEVO_AVX2 inline Weights weightsOf(__m256i us, __m256i vs, __m128i fractionShift) {
  const __m256i byte = splat(0xFFu);
  const __m256i wx = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(us, 4), byte), 7);
  const __m256i wy = _mm256_slli_epi32(_mm256_and_si256(_mm256_srl_epi32(vs, fractionShift), byte), 7);
  return {_mm256_or_si256(wx, _mm256_slli_epi32(wx, 16)), _mm256_or_si256(wy, _mm256_slli_epi32(wy, 16))};
}

// The byte offsets of a group's top-left taps, as scalars for the loads (the taps one
// row below are a row further on); false when a read from the row below would pass the
// end of the block (which also holds for every tap of the last row, whose row below
// wraps to row 0) or a right neighbour wraps to column 0 from the last column.
struct TapOffsets {
  alignas(32) uint32_t top[8];
};
template <int Bytes>
ZEVO_AVX2 inline bool tapOffsetsOf(__m256i us, __m256i vs, const Addressing& a, __m256i reachLimit, TapOffsets& taps) {
  const __m256i top = byteOffsets<Bytes>(us, vs, a);
  const __m256i past = _mm256_cmpgt_epi32(top, reachLimit);
  const __m256i lastColumn = _mm256_cmpeq_epi32(_mm256_and_si256(us, a.uMask), a.uMask);
  const __m256i refused = _mm256_or_si256(past, lastColumn);
  if (!_mm256_testz_si256(refused, refused)) return false;
  _mm256_store_si256(reinterpret_cast<__m256i*>(taps.top), top);
  return true;
}

template <class T>
inline T loadAt(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// The constants of the 5-5-5 loop. Read through a pointer the compiler cannot see
// into, they stay loads from memory (and the multipliers multiplies); known to it, they
// were rebuilt in registers from general ones on every step, which measured slower.
struct alignas(32) Constants16 {
  uint32_t v[8];
};
constexpr Constants16 same(uint32_t value) { return {{value, value, value, value, value, value, value, value}}; }
struct Table16 {
  Constants16 byte, allOnesLow, twoFiftySix, oneTwentyEightTwice;
  // Per field at bit s: its mask in both halves, the rounding of its blend across, its
  // mask once blended (at bit s + 8).
  Constants16 field[3], round[3], blended[3];
  // Bytes 1 and 2 of each lane (the pixel, once blended) to the low eight bytes of each half.
  Constants16 pixelBytes;
};
constexpr Table16 kTable16{same(0xFFu),
                           same(0xFFFFu),
                           same(256u),
                           same(0x00800080u),
                           {same(0x001F001Fu), same(0x03E003E0u), same(0x7C007C00u)},
                           {same(128u), same(128u << 5), same(128u << 10)},
                           {same(31u << 8), same(31u << 13), same(31u << 18)},
                           {{0x06050201u, 0x0E0D0A09u, 0x80808080u, 0x80808080u, 0x06050201u, 0x0E0D0A09u, 0x80808080u,
                             0x80808080u}}};

inline const Table16* opaqueTable16() {
  const Table16* table = &kTable16;
  __asm__("" : "+r"(table));
  return table;
}

ZEVO_AVX2 inline __m256i constant(const Constants16& c) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(c.v)); }

// The weights of eight 5-5-5 pixels: 256 - wx in the low half of each lane and wx in the
// high one (for one multiply-add across), wy * 128 in both halves (the rounding
// multiply down the rows); spread over the halves by multiplies rather than shifts.
ZEVO_AVX2 inline Weights weights16(__m256i us, __m256i vs, __m128i fractionShift, const Table16& t) {
  const __m256i wx = _mm256_and_si256(_mm256_srli_epi32(us, 4), constant(t.byte));
  const __m256i wy = _mm256_and_si256(_mm256_srl_epi32(vs, fractionShift), constant(t.byte));
  // 256 + wx * 0xFFFF is (wx << 16) + 256 - wx.
  return {_mm256_add_epi32(_mm256_mullo_epi32(wx, constant(t.allOnesLow)), constant(t.twoFiftySix)),
          _mm256_mullo_epi32(wy, constant(t.oneTwentyEightTwice))};
}

// One 5-bit field (the Field-th, at bit 5 * Field) of eight 5-5-5 pixels, blended where
// it lies in the word (bilinear::blendField): down the rows in the 16-bit halves, then
// across in each lane; the rounded field left at bit 5 * Field + 8 of its lane, the
// rest cleared.
template <int Field>
ZEVO_AVX2 inline __m256i blendField16(__m256i top, __m256i bottom, const Weights& w, const Table16& t) {
  const __m256i field = constant(t.field[Field]);
  const __m256i down = lerpWords(_mm256_and_si256(top, field), _mm256_and_si256(bottom, field), w.y);
  const __m256i across = _mm256_add_epi32(_mm256_madd_epi16(down, w.x), constant(t.round[Field]));
  return _mm256_and_si256(across, constant(t.blended[Field]));
}

// The row taps of eight pixels, a pair of 5-5-5 pixels (left in the low half) a lane:
// each read as four bytes broadcast from memory and blended into its lane (measured
// faster than inserting them, and than a gather).
ZEVO_AVX2 inline __m256i rowTaps16(const uint8_t* picture, const uint32_t* offsets) {
  const auto at = [&](int k) ZEVO_AVX2 { return _mm256_set1_epi32(loadAt<int>(picture + offsets[k])); };
  const __m256i p01 = _mm256_blend_epi32(at(0), at(1), 0x02);
  const __m256i p23 = _mm256_blend_epi32(at(2), at(3), 0x08);
  const __m256i p45 = _mm256_blend_epi32(at(4), at(5), 0x20);
  const __m256i p67 = _mm256_blend_epi32(at(6), at(7), 0x80);
  return _mm256_blend_epi32(_mm256_blend_epi32(p01, p23, 0x0C), _mm256_blend_epi32(p45, p67, 0xC0), 0xF0);
}

// Eight 5-5-5 pixels from their row taps, read as one four-byte load from each row.
// Each field is blended in place; the three, at bits 8 .. 22 of each lane, are gathered
// into the pixels' words by one byte shuffle.
ZEVO_AVX2 void blendEight16(uint8_t* out, const uint8_t* picture, uint32_t rowBytes, const TapOffsets& taps,
                            const Weights& w, const Table16& t) {
  const __m256i top = rowTaps16(picture, taps.top), bottom = rowTaps16(picture + rowBytes, taps.top);
  const __m256i fields = _mm256_or_si256(
      _mm256_or_si256(blendField16<0>(top, bottom, w, t), blendField16<1>(top, bottom, w, t)),
      blendField16<2>(top, bottom, w, t));
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(fields, constant(t.pixelBytes)), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// Pixel K and pixel K + 4, a 128-bit half each, from their row taps widened to 16
// bits (the right tap Bytes words after the left one): their weights are lane K of
// each half of the weight vectors (K 0 .. 3), spread over the half.
template <int Bytes, int K>
ZEVO_AVX2 inline __m256i blendPair(__m256i top, __m256i bottom, const Weights& w) {
  const __m256i down = lerpWords(top, bottom, _mm256_shuffle_epi32(w.y, K * 0x55));
  return lerpWords(down, _mm256_bsrli_epi128(down, 2 * Bytes), _mm256_shuffle_epi32(w.x, K * 0x55));
}

// The row taps of pixels First, First + 1, First + 4 and First + 5, eight bytes each.
template <int First>
ZEVO_AVX2 inline __m256i quads(const uint8_t* picture, const uint32_t* offsets) {
  return _mm256_setr_epi64x(loadAt<long long>(picture + offsets[First]), loadAt<long long>(picture + offsets[First + 1]),
                            loadAt<long long>(picture + offsets[First + 4]),
                            loadAt<long long>(picture + offsets[First + 5]));
}

// Eight 24- or 32-bit pixels: each pixel's two row taps are read as eight bytes from
// each row (left pixel, right pixel, and at 24 bits two spare), a pixel to each 128-bit
// half, its bytes widened to 16 bits; blended down the rows, then across. Halves hold
// pixels k and k + 4, so a pixel's weights are one lane permutation away. Blue, green
// and red are kept; a 32-bit pixel's fourth byte is written as 0.
template <int Bytes>
ZEVO_AVX2 void blendEight(uint8_t* out, const uint8_t* picture, uint32_t rowBytes, const TapOffsets& taps,
                          const Weights& w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top01 = quads<0>(picture, taps.top), bottom01 = quads<0>(picture + rowBytes, taps.top);
  const __m256i top23 = quads<2>(picture, taps.top), bottom23 = quads<2>(picture + rowBytes, taps.top);
  // Pixels (0, 4), (1, 5), (2, 6), (3, 7).
  const __m256i blended0 =
      blendPair<Bytes, 0>(_mm256_unpacklo_epi8(top01, zero), _mm256_unpacklo_epi8(bottom01, zero), w);
  const __m256i blended1 =
      blendPair<Bytes, 1>(_mm256_unpackhi_epi8(top01, zero), _mm256_unpackhi_epi8(bottom01, zero), w);
  const __m256i blended2 =
      blendPair<Bytes, 2>(_mm256_unpacklo_epi8(top23, zero), _mm256_unpacklo_epi8(bottom23, zero), w);
  const __m256i blended3 =
      blendPair<Bytes, 3>(_mm256_unpackhi_epi8(top23, zero), _mm256_unpackhi_epi8(bottom23, zero), w);
  // Bytes: pixels (0, 1 | 4, 5) and (2, 3 | 6, 7), three of each pixel's eight kept.
  const __m256i first = _mm256_packus_epi16(blended0, blended1);
  const __m256i second = _mm256_packus_epi16(blended2, blended3);
  if constexpr (Bytes == 4) {
    // Pixels 0 .. 3 in the low half, 4 .. 7 in the high one: sixteen bytes each.
    const __m256i keepFirst = _mm256_setr_epi8(0, 1, 2, -1, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, -1,
                                               8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i keepSecond = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, -1, 8, 9, 10, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, 0, 1, 2, -1, 8, 9, 10, -1);
    const __m256i pixels =
        _mm256_or_si256(_mm256_shuffle_epi8(first, keepFirst), _mm256_shuffle_epi8(second, keepSecond));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(pixels, 1));
  } else {
    const __m256i keepFirst = _mm256_setr_epi8(0, 1, 2, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 8, 9,
                                               10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i keepSecond = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 1, 2, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, 0, 1, 2, 8, 9, 10, -1, -1, -1, -1);
    const __m256i pixels =
        _mm256_or_si256(_mm256_shuffle_epi8(first, keepFirst), _mm256_shuffle_epi8(second, keepSecond));
    // Twelve bytes from each half, never past the group's own 24.
    const __m128i low = _mm256_castsi256_si128(pixels), high = _mm256_extracti128_si256(pixels, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    const auto lowTail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(low, 8)));
    std::memcpy(out + 8, &lowTail, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const auto highTail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(high, 8)));
    std::memcpy(out + 20, &highTail, 4);
  }
}

template <int Bytes>
ZEVO_AVX2 void bilinearSpan(const RenderFrame& frame, SpanRecord& span, bool primary) {
  const uint8_t* picture = kernels::pictureFor(frame, primary);
  if (picture == nullptr) {
    kernels::fillRectangle<Bytes>(frame, span, frame.firstHalf);
    return;
  }
  const Addressing a = addressingOf<Bytes>(frame);
  const uint32_t rowBytes = ((frame.uMask >> 12) + 1u) * Bytes;
  // Each tap pair is read as 2 * Bytes bytes rounded up to 4 or 8.
  constexpr int64_t kReach = Bytes == 2 ? 4 : 8;
  static_assert(2 * Bytes <= kReach);
  const int64_t end = static_cast<int64_t>(frame.lastIndex) * Bytes + Bytes;
  const __m256i reachLimit = _mm256_set1_epi32(static_cast<int>(end - kReach - rowBytes));
  const __m128i fractionShift = _mm_cvtsi32_si128(static_cast<int>(frame.vFractionShift));
  walkRows<Bytes>(
      frame, span,
      [&](uint8_t* out, __m256i us, __m256i vs) ZEVO_AVX2 {
        TapOffsets taps;
        if (!tapOffsetsOf<Bytes>(us, vs, a, reachLimit, taps)) return false;
        if constexpr (Bytes == 2) {
          const Table16& t = *opaqueTable16();
          blendEight16(out, picture, rowBytes, taps, weights16(us, vs, fractionShift, t), t);
        } else {
          blendEight<Bytes>(out, picture, rowBytes, taps, weightsOf(us, vs, fractionShift));
        }
        return true;
      },
      [&](uint8_t* out, uint32_t u, uint32_t v) { kernels::takeBilinear<Bytes>(frame, out, picture, u, v, ~0u); });
}

}  // namespace

bool available() { return instructionSets().avx2; }

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<2>(frame, span, primary);
}
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<3>(frame, span, primary);
}
void drawBilinearSpan32(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<4>(frame, span, primary);
}

#else

bool available() { return false; }

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<2>(frame, span, primary);
}
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<3>(frame, span, primary);
}
void drawBilinearSpan32(const RenderFrame& frame, SpanRecord& span, bool primary) {
  kernels::drawSpanBilinear<4>(frame, span, primary);
}

#endif

}  // namespace zevo::avx2
