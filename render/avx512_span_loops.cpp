#include "render/avx512_span_loops.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/processors.h"
#include "render/bilinear_kernels.h"
#include "render/span_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZEVO_WIDE_LANES 1
// Code for the 512-bit unit, in functions of its own: the rest of the program is built
// for the base instruction set.
#define ZEVO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// GCC 12's 512-bit intrinsics pass an unset vector through their unmasked forms and
// then warn of it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace zevo::avx512 {

#ifdef ZEVO_WIDE_LANES

namespace {

// A window's rows are read 64 bytes at a time: the pixels of Bytes bytes such a read
// touches (32 of 16 bits, 22 of 24, 16 of 32), and the last column in it a left tap may
// take with its right neighbour's bytes still inside (30, 19 and 14).
constexpr uint32_t kWindowBytes = 64;
template <int Bytes>
constexpr uint32_t kWindowPixels = (kWindowBytes + Bytes - 1) / Bytes;
template <int Bytes>
constexpr uint32_t kLastLeftTapColumn = (kWindowBytes - 2 * Bytes) / Bytes;

ZEVO_AVX512 inline __m512i splat(uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }

ZEVO_AVX512 inline __m512i laneMultiples(uint32_t d) {
  return _mm512_mullo_epi32(splat(d), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The lane walk of one rectangle, as the AVX2 loops walk eight lanes: lane k of a row
// starts at start + k * pixelStep, the next row's lane k adds rowStep + k *
// pixelStepDelta, sixteen pixels' step adds 16 * pixelStepDelta a row; all of it wraps
// as 32-bit values, so the lanes equal what each row of the plain loops computes.
struct LaneWalk {
  __m512i us, vs;
  __m512i uStep, vStep;
  __m512i nextRowU, nextRowV;
  __m512i uStepDelta, vStepDelta;
};

ZEVO_AVX512 inline LaneWalk walkOf(const InterpolationSet& set) {
  const auto su = static_cast<uint32_t>(set.start.u), sv = static_cast<uint32_t>(set.start.v);
  const auto du = static_cast<uint32_t>(set.pixelStep.u), dv = static_cast<uint32_t>(set.pixelStep.v);
  const auto ru = static_cast<uint32_t>(set.rowStep.u), rv = static_cast<uint32_t>(set.rowStep.v);
  const auto eu = static_cast<uint32_t>(set.pixelStepDelta.u), ev = static_cast<uint32_t>(set.pixelStepDelta.v);
  LaneWalk w;
  w.us = _mm512_add_epi32(splat(su), laneMultiples(du));
  w.vs = _mm512_add_epi32(splat(sv), laneMultiples(dv));
  w.uStep = splat(16u * du);
  w.vStep = splat(16u * dv);
  w.nextRowU = _mm512_add_epi32(splat(ru), laneMultiples(eu));
  w.nextRowV = _mm512_add_epi32(splat(rv), laneMultiples(ev));
  w.uStepDelta = splat(16u * eu);
  w.vStepDelta = splat(16u * ev);
  return w;
}

ZEVO_AVX512 inline void nextRow(LaneWalk& w) {
  w.us = _mm512_add_epi32(w.us, w.nextRowU);
  w.vs = _mm512_add_epi32(w.vs, w.nextRowV);
  w.uStep = _mm512_add_epi32(w.uStep, w.uStepDelta);
  w.vStep = _mm512_add_epi32(w.vStep, w.vStepDelta);
}

// What a group needs of the frame, in lanes.
struct Frame16 {
  __m512i uMask, vMask;
  __m128i vIndexShift, fractionShift;
  __m512i reachLimit;  // the largest top-left byte offset whose taps below stay in the block
  // For windows (readWindows): whether they may be read (a block at least 64 wide), the
  // block's width, the shift from a row's index (row * width) to a window's row (32
  // words, or 64 bytes of 24-bit pixels), and the largest first row and first column of
  // a window inside the block.
  bool windows;
  uint32_t width;
  __m128i rowToWords;
  uint32_t lastWindowRow, lastWindowColumn;
  // From a window's corner to the rows the rectangle's next rows will read (below it, or
  // above where the rectangle walks up the picture), asked of the memory ahead.
  ptrdiff_t ahead;
};

// Asks for the two cache lines `ahead` bytes from a window's corner (a hint, which
// never faults, so it may point anywhere).
ZEVO_AVX512 inline void prefetchAhead(const uint8_t* corner, ptrdiff_t ahead) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(corner) + static_cast<uintptr_t>(ahead);
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(at + 63), _MM_HINT_T0);
}

// The weights of sixteen 5-5-5 pixels, as the AVX2 loop makes them: 256 - wx in the low
// half of each lane and wx in the high one, wy * 128 in both halves.
struct Weights {
  __m512i x, y;
};
ZEVO_AVX512 inline Weights weightsOf(__m512i us, __m512i vs, const Frame16& f) {
  const __m512i byte = splat(0xFFu);
  const __m512i wx = _mm512_and_si512(_mm512_srli_epi32(us, 4), byte);
  const __m512i wy = _mm512_and_si512(_mm512_srl_epi32(vs, f.fractionShift), byte);
  return {_mm512_add_epi32(_mm512_mullo_epi32(wx, splat(0xFFFFu)), splat(256u)),
          _mm512_mullo_epi32(wy, splat(0x00800080u))};
}

// One field (at bit Shift) of sixteen pixels blended in place (bilinear::blendField):
// down the rows with a rounding multiply of the difference in the 16-bit halves, across
// with a multiply-add of each lane's pair; the rounded field, at bit Shift + 8, is put
// into `into` (whose bits there are clear), the rest of the sum dropped.
template <int Shift>
ZEVO_AVX512 inline __m512i blendField(__m512i top, __m512i bottom, const Weights& w, __m512i into) {
  const __m512i field = _mm512_set1_epi16(static_cast<short>(31 << Shift));
  const __m512i t = _mm512_and_si512(top, field), b = _mm512_and_si512(bottom, field);
  const __m512i down = _mm512_add_epi16(t, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, t), w.y));
  const __m512i across = _mm512_add_epi32(_mm512_madd_epi16(down, w.x), splat(128u << Shift));
  // (across & mask) | into, in one instruction.
  return _mm512_ternarylogic_epi32(across, splat(31u << (Shift + 8)), into, 0xEA);
}

// The row taps of sixteen pixels whose top-left taps lie in a window of two rows by 31
// columns: three rows of 32 pixels read whole from the window's corner, each lane's
// pair picked from the two rows it needs by a word permute; false when the taps do not
// fit such a window inside the block (where a gather reads them instead). At about a
// source pixel a screen pixel the taps of sixteen neighbouring pixels fit.
ZEVO_AVX512 inline bool readWindows(const uint8_t* picture, uint32_t rowBytes, __m512i columns, __m512i rows,
                                    const Frame16& f, __m512i& top, __m512i& bottom) {
  if (!f.windows) return false;
  // The lanes walk in a straight line, so the window's corner is at lane 0 or lane 15.
  const auto least = [](__m512i x) ZEVO_AVX512 {
    return static_cast<uint32_t>(_mm512_cvtsi512_si32(_mm512_min_epu32(x, _mm512_alignr_epi32(x, x, 15))));
  };
  const uint32_t firstRow = least(rows), firstColumn = least(columns);
  if (firstRow > f.lastWindowRow || firstColumn > f.lastWindowColumn) return false;
  const __m512i rowInWindow = _mm512_sub_epi32(rows, _mm512_set1_epi32(static_cast<int>(firstRow)));
  const __m512i columnInWindow = _mm512_sub_epi32(columns, _mm512_set1_epi32(static_cast<int>(firstColumn)));
  if ((_mm512_cmpgt_epu32_mask(rowInWindow, _mm512_set1_epi32(static_cast<int>(f.width))) |
       _mm512_cmpgt_epu32_mask(columnInWindow, splat(kLastLeftTapColumn<2>))) != 0)
    return false;
  // Word 2k of the permute picks lane k's left tap (32 words a row), word 2k + 1 its right one.
  const __m512i left = _mm512_or_si512(_mm512_srl_epi32(rowInWindow, f.rowToWords), columnInWindow);
  const __m512i pairs = _mm512_add_epi32(_mm512_mullo_epi32(left, splat(0x10001u)), splat(0x10000u));
  const uint8_t* corner = picture + static_cast<size_t>(firstRow + firstColumn) * 2;
  const __m512i row0 = _mm512_loadu_si512(corner), row1 = _mm512_loadu_si512(corner + rowBytes);
  const __m512i row2 = _mm512_loadu_si512(corner + 2 * static_cast<size_t>(rowBytes));
  prefetchAhead(corner, f.ahead);
  top = _mm512_permutex2var_epi16(row0, pairs, row1);
  bottom = _mm512_permutex2var_epi16(row1, pairs, row2);
  return true;
}

// Sixteen pixels from lane positions (us, vs); false, with nothing written, when a tap
// would wrap (a right neighbour from the last column) or a read from the row below
// would pass the end of the block: those go pixel by pixel through the plain blend.
ZEVO_AVX512 inline bool blendSixteen(uint8_t* out, const uint8_t* picture, uint32_t rowBytes, __m512i us, __m512i vs,
                                     const Frame16& f) {
  const __m512i column = _mm512_and_si512(us, f.uMask);
  const __m512i columns = _mm512_srli_epi32(column, 12);
  const __m512i rows = _mm512_srl_epi32(_mm512_and_si512(vs, f.vMask), f.vIndexShift);  // row * width
  // Each lane's pair of row taps, left in the low half.
  __m512i top, bottom;
  if (!readWindows(picture, rowBytes, columns, rows, f, top, bottom)) {
    const __m512i index = _mm512_or_si512(columns, rows);
    const __m512i offsets = _mm512_add_epi32(index, index);
    if ((_mm512_cmpgt_epi32_mask(offsets, f.reachLimit) | _mm512_cmpeq_epi32_mask(column, f.uMask)) != 0) return false;
    // One four-byte read a row.
    top = _mm512_i32gather_epi32(offsets, picture, 1);
    bottom = _mm512_i32gather_epi32(offsets, picture + rowBytes, 1);
  }
  const Weights w = weightsOf(us, vs, f);
  const __m512i fields = blendField<10>(
      top, bottom, w, blendField<5>(top, bottom, w, blendField<0>(top, bottom, w, _mm512_setzero_si512())));
  const __m256i pixels = _mm512_cvtepi32_epi16(_mm512_srli_epi32(fields, 8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
  return true;
}

// The lanes' positions as scalars, for the pixels a group may not read.
struct Lanes {
  alignas(64) uint32_t u[16];
  alignas(64) uint32_t v[16];
};

// Sixteen 24- or 32-bit pixels' row taps, as three vectors a row (one a colour
// component): lane k of vector c holds component c of pixel k's left tap in its low half
// and of its right tap in its high half, as 16-bit words.
struct Taps24 {
  __m512i top[3], bottom[3];
};

// The taps from a window of two rows by 21 pixels of 24 bits (16 of 32 bits), as for
// 16-bit pixels (readWindows): three rows of 64 bytes from the window's corner, each word
// picked by a byte permute of two of them (its high byte cleared); false where the taps
// do not fit.
template <int Bytes>
ZEVO_AVX512 inline bool readWindows24(const uint8_t* picture, uint32_t rowBytes, __m512i columns, __m512i rows,
                                      const Frame16& f, Taps24& taps) {
  if (!f.windows) return false;
  const auto least = [](__m512i x) ZEVO_AVX512 {
    return static_cast<uint32_t>(_mm512_cvtsi512_si32(_mm512_min_epu32(x, _mm512_alignr_epi32(x, x, 15))));
  };
  const uint32_t firstRow = least(rows), firstColumn = least(columns);
  if (firstRow > f.lastWindowRow || firstColumn > f.lastWindowColumn) return false;
  const __m512i rowInWindow = _mm512_sub_epi32(rows, _mm512_set1_epi32(static_cast<int>(firstRow)));
  const __m512i columnInWindow = _mm512_sub_epi32(columns, _mm512_set1_epi32(static_cast<int>(firstColumn)));
  if ((_mm512_cmpgt_epu32_mask(rowInWindow, _mm512_set1_epi32(static_cast<int>(f.width))) |
       _mm512_cmpgt_epu32_mask(columnInWindow, splat(kLastLeftTapColumn<Bytes>))) != 0)
    return false;
  // The byte of the left tap's first component (64 bytes a row), in both halves; the
  // right tap's one pixel on.
  const __m512i first = _mm512_add_epi32(_mm512_srl_epi32(rowInWindow, f.rowToWords),
                                         _mm512_mullo_epi32(columnInWindow, splat(Bytes)));
  const __m512i pairs =
      _mm512_add_epi32(_mm512_mullo_epi32(first, splat(0x10001u)), splat(static_cast<uint32_t>(Bytes) << 16));
  const uint8_t* corner = picture + static_cast<size_t>(firstRow + firstColumn) * Bytes;
  const __m512i row0 = _mm512_loadu_si512(corner), row1 = _mm512_loadu_si512(corner + rowBytes);
  const __m512i row2 = _mm512_loadu_si512(corner + 2 * static_cast<size_t>(rowBytes));
  prefetchAhead(corner, f.ahead);
  constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
  for (int c = 0; c < 3; ++c) {
    const __m512i index = _mm512_add_epi32(pairs, splat(0x10001u * static_cast<uint32_t>(c)));
    taps.top[c] = _mm512_maskz_permutex2var_epi8(kLowBytes, row0, index, row1);
    taps.bottom[c] = _mm512_maskz_permutex2var_epi8(kLowBytes, row1, index, row2);
  }
  return true;
}

// The taps by a gather of eight bytes a pixel from each row (its two pixels, and two
// spare bytes of 24-bit ones), spread into the component vectors by byte permutes; false
// where a read would pass the end of the block or a right neighbour wraps to column 0.
template <int Bytes>
ZEVO_AVX512 inline bool gatherTaps24(const uint8_t* picture, uint32_t rowBytes, __m512i index, __m512i column,
                                     const Frame16& f, Taps24& taps) {
  const __m512i offsets =
      Bytes == 3 ? _mm512_add_epi32(index, _mm512_add_epi32(index, index)) : _mm512_slli_epi32(index, 2);
  if ((_mm512_cmpgt_epi32_mask(offsets, f.reachLimit) | _mm512_cmpeq_epi32_mask(column, f.uMask)) != 0) return false;
  const __m256i low = _mm512_castsi512_si256(offsets), high = _mm512_extracti64x4_epi64(offsets, 1);
  constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
  const uint8_t* rowsOf[2] = {picture, picture + rowBytes};
  for (int r = 0; r < 2; ++r) {
    const __m512i first = _mm512_i32gather_epi64(low, rowsOf[r], 1), second = _mm512_i32gather_epi64(high, rowsOf[r], 1);
    for (int c = 0; c < 3; ++c) {
      // Lane k: bytes c and c + Bytes of pixel k's eight (the second vector's from 64 on).
      const __m512i index8 = _mm512_add_epi32(
          _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), splat(0x80008u)),
          splat((static_cast<uint32_t>(Bytes) << 16) + 0x10001u * static_cast<uint32_t>(c)));
      (r == 0 ? taps.top : taps.bottom)[c] = _mm512_maskz_permutex2var_epi8(kLowBytes, first, index8, second);
    }
  }
  return true;
}

// Sixteen 24- or 32-bit pixels from lane positions, each component blended as
// bilinear.h blends it (a 32-bit pixel's fourth byte 0); false, with nothing written,
// where neither read applies.
template <int Bytes>
ZEVO_AVX512 inline bool blendSixteenColour(uint8_t* out, const uint8_t* picture, uint32_t rowBytes, __m512i us, __m512i vs,
                                       const Frame16& f) {
  const __m512i column = _mm512_and_si512(us, f.uMask);
  const __m512i columns = _mm512_srli_epi32(column, 12);
  const __m512i rows = _mm512_srl_epi32(_mm512_and_si512(vs, f.vMask), f.vIndexShift);
  Taps24 taps;
  if (!readWindows24<Bytes>(picture, rowBytes, columns, rows, f, taps) &&
      !gatherTaps24<Bytes>(picture, rowBytes, _mm512_or_si512(columns, rows), column, f, taps))
    return false;
  const Weights w = weightsOf(us, vs, f);
  __m512i component[3];
  for (int c = 0; c < 3; ++c) {
    const __m512i t = taps.top[c];
    const __m512i down = _mm512_add_epi16(t, _mm512_mulhrs_epi16(_mm512_sub_epi16(taps.bottom[c], t), w.y));
    component[c] = _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(down, w.x), splat(128u)), 8);
  }
  const __m512i pixels = _mm512_ternarylogic_epi32(component[0], _mm512_slli_epi32(component[1], 8),
                                                   _mm512_slli_epi32(component[2], 16), 0xFE);
  if constexpr (Bytes == 4) {
    _mm512_storeu_si512(out, pixels);
    return true;
  }
  // Bytes 0, 1 and 2 of each lane, one after another: 48 bytes.
  const __m512i bytes = _mm512_permutexvar_epi8(
      _mm512_set_epi8(63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 62, 61, 60, 58, 57, 56, 54, 53, 52,
                      50, 49, 48, 46, 45, 44, 42, 41, 40, 38, 37, 36, 34, 33, 32, 30, 29, 28, 26, 25, 24, 22, 21, 20, 18,
                      17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0),
      pixels);
  _mm512_mask_storeu_epi8(out, (__mmask64{1} << 48) - 1, bytes);
  return true;
}

// Rows of a rectangle: whole groups of sixteen through `group` (blendSixteen or
// blendSixteenColour), the rest of each row, and any group that `group` refuses, pixel by
// pixel through the plain blend.
template <int Bytes, class Group>
ZEVO_AVX512 void bilinearSpan(const RenderFrame& frame, SpanRecord& span, bool primary, Group group) {
  const uint8_t* picture = kernels::pictureFor(frame, primary);
  if (picture == nullptr) {
    kernels::fillRectangle<Bytes>(frame, span, frame.firstHalf);
    return;
  }
  InterpolationSet& set = span.set;
  const int32_t rows = span.y1 - span.y0, width = span.x1 - span.x0;
  if (rows <= 0 || width <= 0) return;
  // Each tap pair is read as four bytes (16 bits) or eight (24 and 32 bits).
  constexpr uint32_t kReach = Bytes == 2 ? 4 : 8;
  const int64_t end = static_cast<int64_t>(frame.lastIndex) * Bytes + Bytes;
  const uint32_t blockWidth = (frame.uMask >> 12) + 1u, rowBytes = blockWidth * Bytes;
  int log2 = 0;
  while ((1u << log2) < blockWidth) ++log2;
  // From a row's index (row * width) to 32 words or 64 bytes a row.
  const int rowToWindow = log2 - (Bytes == 2 ? 5 : 6);
  const bool windows = blockWidth >= 64;
  const Frame16 f{splat(frame.uMask),
                  splat(frame.vMask),
                  _mm_cvtsi32_si128(static_cast<int>(frame.vIndexShift)),
                  _mm_cvtsi32_si128(static_cast<int>(frame.vFractionShift)),
                  _mm512_set1_epi32(static_cast<int>(end - kReach - rowBytes)),
                  windows,
                  blockWidth,
                  _mm_cvtsi32_si128(windows ? rowToWindow : 0),
                  windows ? (blockWidth - 3u) * blockWidth : 0u,
                  windows ? blockWidth - kWindowPixels<Bytes> : 0u,
                  (set.rowStep.v >= 0 ? 4 : -2) * static_cast<ptrdiff_t>(rowBytes)};
  const auto single = [&](uint8_t* out, uint32_t u, uint32_t v) {
    kernels::takeBilinear<Bytes>(frame, out, picture, u, v, ~0u);
  };
  const auto lanesOf = [](__m512i us, __m512i vs) ZEVO_AVX512 {
    Lanes lanes;
    _mm512_store_si512(lanes.u, us);
    _mm512_store_si512(lanes.v, vs);
    return lanes;
  };
  LaneWalk w = walkOf(set);
  uint8_t* row = kernels::targetAt(frame, span.x0, span.y0, Bytes);
  const int32_t groups = width / 16, rest = width % 16;
  for (int32_t y = 0; y < rows; ++y, row += frame.targetStride) {
    __m512i us = w.us, vs = w.vs;
    uint8_t* out = row;
    for (int32_t g = 0; g < groups; ++g, out += 16 * Bytes) {
      if (!group(out, picture, rowBytes, us, vs, f)) {
        const Lanes lanes = lanesOf(us, vs);
        for (int k = 0; k < 16; ++k) single(out + Bytes * k, lanes.u[k], lanes.v[k]);
      }
      us = _mm512_add_epi32(us, w.uStep);
      vs = _mm512_add_epi32(vs, w.vStep);
    }
    if (rest > 0) {
      const Lanes lanes = lanesOf(us, vs);
      for (int k = 0; k < rest; ++k) single(out + Bytes * k, lanes.u[k], lanes.v[k]);
    }
    nextRow(w);
  }
  // The record ends as row-by-row advancing leaves it.
  set.start += set.rowStep * rows;
  set.pixelStep += set.pixelStepDelta * rows;
}

}  // namespace

bool available() { return instructionSets().avx512ByteWords && instructionSets().avx512ByteShuffles; }

void drawBilinearSpan16(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<2>(frame, span, primary, blendSixteen);
}
void drawBilinearSpan24(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<3>(frame, span, primary, blendSixteenColour<3>);
}
void drawBilinearSpan32(const RenderFrame& frame, SpanRecord& span, bool primary) {
  bilinearSpan<4>(frame, span, primary, blendSixteenColour<4>);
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

}  // namespace zevo::avx512
