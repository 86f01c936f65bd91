// Resampling of pictures, two ways that each keep the bytes their users have always
// made: scaling to a size by separable area/bilinear taps (pictures stored as they
// are), and, for the conversions that read RGB pictures, box reduction by a whole
// factor followed by bilinear point samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/colour.h"
#include "picture/rgb_image.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ZEVO_SAMPLE_SSE2 1
#endif

namespace zevo {

// Scaled to width x height, each axis on its own: area averaging where it shrinks,
// bilinear interpolation where it grows.
RgbImage resizePicture(const RgbImage& picture, int width, int height);

// Scaled by one factor so that it fits width x height, centred on `background`.
// `factor` (if not null) receives the scale factor used.
RgbImage fitPicture(const RgbImage& picture, int width, int height, Colour background = {}, double* factor = nullptr);

// From `channels` interleaved 8-bit channels (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA),
// top-down rows `rowBytes` apart: an RGB picture, alpha composited over `background`.
RgbImage opaquePicture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, size_t rowBytes,
                      Colour background);

// Mean of each factor x factor block of an RGB picture (partial blocks at the edges
// averaged over what they hold); factor 1 returns a copy.
RgbImage reducedPicture(const RgbImage& picture, int32_t factor);

#if defined(ZEVO_SAMPLE_SSE2)
// The three channels of an RGB pixel as the first three of four float lanes.
inline __m128 pixelLanes(const uint8_t* pixel) {
  const int bytes = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
}
#endif

// The two columns a bilinear sample at x reads (pixel centres on integers) and the
// weight of the second; `wrapX` makes the columns continue around (a full turn),
// otherwise edges are clamped.
struct ColumnTap {
  int32_t first = 0, second = 0;
  float t = 0.0f;
};
inline ColumnTap columnTap(int32_t width, double x, bool wrapX) {
  const double fx = std::floor(x);
  ColumnTap tap;
  tap.t = static_cast<float>(x - fx);
  tap.first = static_cast<int32_t>(fx);
  if (wrapX) {
    if (tap.first < 0 || tap.first >= width) {
      tap.first %= width;
      if (tap.first < 0) tap.first += width;
    }
    tap.second = tap.first + 1 == width ? 0 : tap.first + 1;
  } else {
    tap.second = std::clamp(tap.first + 1, 0, width - 1);
    tap.first = std::clamp(tap.first, 0, width - 1);
  }
  return tap;
}

// The two rows a bilinear sample at y reads, clamped to the picture, and the weight of
// the second.
struct RowTap {
  const uint8_t* first = nullptr;
  const uint8_t* second = nullptr;
  float t = 0.0f;
};
inline RowTap rowTap(const RgbImage& picture, double y) {
  const double fy = std::floor(y);
  const auto y0 = static_cast<int32_t>(fy);
  const int32_t last = picture.height - 1;
  RowTap tap;
  tap.t = static_cast<float>(y - fy);
  tap.first = picture.row(std::clamp(y0, 0, last));
  tap.second = picture.row(std::clamp(y0 + 1, 0, last));
  return tap;
}

// The bilinear sample that a column tap and a row tap of the same picture make.
inline Colour sampleTaps(const ColumnTap& column, const RowTap& row) {
  const float tx = column.t, ty = row.t;
  const uint8_t* a = row.first + column.first * 3;
  const uint8_t* b = row.first + column.second * 3;
  const uint8_t* c = row.second + column.first * 3;
  const uint8_t* d = row.second + column.second * 3;
  const float w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
#if defined(ZEVO_SAMPLE_SSE2)
  // The three channels side by side, the same products and sums in the same order as
  // below, so the same bytes.
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pixelLanes(a), _mm_set1_ps(w00)),
                                                      _mm_mul_ps(pixelLanes(b), _mm_set1_ps(w10))),
                                           _mm_mul_ps(pixelLanes(c), _mm_set1_ps(w01))),
                                _mm_mul_ps(pixelLanes(d), _mm_set1_ps(w11)));
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  return {lanes[0], lanes[1], lanes[2]};
#else
  return {a[0] * w00 + b[0] * w10 + c[0] * w01 + d[0] * w11, a[1] * w00 + b[1] * w10 + c[1] * w01 + d[1] * w11,
          a[2] * w00 + b[2] * w10 + c[2] * w01 + d[2] * w11};
#endif
}

// Bilinear sample of an RGB picture at (x, y), pixel centres on integer coordinates.
// `wrapX` makes the columns continue around (a full turn); otherwise edges are clamped.
inline Colour samplePicture(const RgbImage& picture, double x, double y, bool wrapX) {
  return sampleTaps(columnTap(picture.width, x, wrapX), rowTap(picture, y));
}

// The reduction factor and samples per axis for reading a picture at `density` input
// pixels per output pixel: reduce by whole factors while that leaves at least 1.5
// input pixels per output pixel, then supersample enough to cover the rest.
struct ResampleChoice {
  int32_t reduction = 1;
  int samples = 1;
};
inline constexpr int32_t kLargestReduction = 1 << 16;
ResampleChoice chooseResampling(double density);

}  // namespace zevo
