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

// Bilinear sample of an RGB picture at (x, y), pixel centres on integer coordinates.
// `wrapX` makes the columns continue around (a full turn); otherwise edges are clamped.
inline Colour samplePicture(const RgbImage& picture, double x, double y, bool wrapX) {
  const int32_t width = picture.width, height = picture.height;
  const double fx = std::floor(x), fy = std::floor(y);
  const float tx = static_cast<float>(x - fx), ty = static_cast<float>(y - fy);
  int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  int32_t x1 = x0 + 1, y1 = y0 + 1;
  if (wrapX) {
    if (x0 < 0 || x0 >= width) {
      x0 %= width;
      if (x0 < 0) x0 += width;
    }
    x1 = x0 + 1 == width ? 0 : x0 + 1;
  } else {
    x0 = std::clamp(x0, 0, width - 1);
    x1 = std::clamp(x1, 0, width - 1);
  }
  y0 = std::clamp(y0, 0, height - 1);
  y1 = std::clamp(y1, 0, height - 1);
  const uint8_t* top = picture.pixels.data() + static_cast<size_t>(y0) * static_cast<size_t>(width) * 3;
  const uint8_t* bottom = picture.pixels.data() + static_cast<size_t>(y1) * static_cast<size_t>(width) * 3;
  const uint8_t* a = top + x0 * 3;
  const uint8_t* b = top + x1 * 3;
  const uint8_t* c = bottom + x0 * 3;
  const uint8_t* d = bottom + x1 * 3;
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
