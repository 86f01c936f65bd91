/*
 * Resamples 8-bit pictures on the CPU in two independent ways. For scaling to a given size, the
 * weights of each axis are worked out once and applied in two passes, and fitting into a frame
 * builds on that by centring the scaled result on a filled canvas. The other functions work on RGB
 * rasters: one flattens raw rows of one to four channels into such a raster, one averages whole
 * blocks of it, and one picks the block size and sample count from a density.
 */
#include "picture/picture_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/clamped_int.h"

namespace zevo {

namespace {

// The source samples and weights of one output position along an axis.
struct Tap {
  int first = 0;
  std::vector<float> weights;  // for sources first, first + 1, ...
};

// Weights of one output position add up to 1 apart from float rounding, so flat areas keep their
// level. `from` must be at least 1, or the clamp below has an upper bound under its lower one.
// Shrinking 5 to 2 gives ratio 2.5: output 0 takes sources 0, 1, 2 with weights 0.4, 0.4, 0.2, and
// output 1 takes sources 2, 3, 4 with 0.2, 0.4, 0.4.
std::vector<Tap> axisTaps(int from, int to) {
  std::vector<Tap> taps(static_cast<size_t>(to));
  const double ratio = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Tap& tap = taps[static_cast<size_t>(i)];
    if (ratio >= 1.0) {
      // Area averaging: the output pixel covers [i * ratio, (i + 1) * ratio).
      const double begin = i * ratio, end = (i + 1) * ratio;
      tap.first = static_cast<int>(std::floor(begin));
      // The test against `from` matters when rounding puts `end` of the last output slightly past
      // the source.
      for (int s = tap.first; s < from && s < end; ++s) {
        const double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
        tap.weights.push_back(static_cast<float>(overlap / ratio));
      }
    } else {
      // Bilinear, pixel centres aligned.
      const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, from - 1.0);
      // Growing 2 to 4, output 1 has its centre at 1.5 * 0.5 - 0.5 = 0.25 and mixes sources 0 and
      // 1 as 0.75 and 0.25.
      tap.first = static_cast<int>(std::floor(centre));
      const double t = centre - tap.first;
      tap.weights.push_back(static_cast<float>(1.0 - t));
      // On the last source the clamp has made t zero, so leaving out the second weight loses
      // nothing.
      if (tap.first + 1 < from) tap.weights.push_back(static_cast<float>(t));
    }
  }
  return taps;
}

}  // namespace

// The intermediate stays in floats so that levels are rounded once, after both passes. It has the
// new width but the old height, which is why the second pass steps through it by `width`.
RgbImage resizePicture(const RgbImage& picture, int width, int height) {
  const int channels = picture.channels;
  const std::vector<Tap> across = axisTaps(picture.width, width);
  const std::vector<Tap> down = axisTaps(picture.height, height);
  // Rows first, into floats, then columns.
  std::vector<float> wide(static_cast<size_t>(width) * picture.height * channels);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[static_cast<size_t>(x)];
      for (int c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < tap.weights.size(); ++k) sum += tap.weights[k] * picture.at(tap.first + static_cast<int>(k), y)[c];
        wide[(static_cast<size_t>(y) * width + x) * channels + c] = sum;
      }
    }
  }
  RgbImage out;
  out.width = width;
  out.height = height;
  out.channels = channels;
  out.pixels.resize(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < tap.weights.size(); ++k) {
          sum += tap.weights[k] * wide[((tap.first + k) * static_cast<size_t>(width) + x) * channels + c];
        }
        out.at(x, y)[c] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

RgbImage fitPicture(const RgbImage& picture, int width, int height, Colour background, double* factor) {
  const double scale = std::min(static_cast<double>(width) / picture.width, static_cast<double>(height) / picture.height);
  if (factor != nullptr) *factor = scale;
  // A very flat picture would otherwise round to nothing: 1000 x 1 into 100 x 100 has scale 0.1
  // and a height of 0, raised here to 1.
  const int w = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
  const int h = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
  const RgbImage scaled = resizePicture(picture, w, h);
  RgbImage out;
  out.width = width;
  out.height = height;
  out.channels = picture.channels;
  out.pixels.resize(static_cast<size_t>(width) * height * out.channels);
  // The fourth entry makes the border opaque for RGBA pictures.
  const uint8_t fill[4] = {channelByte(background.r), channelByte(background.g), channelByte(background.b), 255};
  for (size_t k = 0; k < out.pixels.size(); ++k) out.pixels[k] = fill[k % static_cast<size_t>(out.channels)];
  // An odd remainder leaves the extra column on the right and the extra row at the bottom.
  const int left = (width - w) / 2, top = (height - h) / 2;
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.at(left, top + y), scaled.at(0, y), static_cast<size_t>(w) * out.channels);
  }
  return out;
}


// Each row starts from its own multiple of `rowBytes`, so padding after the pixels is skipped. The
// background levels must lie within 0 to 255, as results are converted to bytes without clamping.
RgbImage opaquePicture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, size_t rowBytes,
                      Colour background) {
  RgbImage raster(width, height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * rowBytes;
    uint8_t* out = raster.row(y);
    for (int32_t x = 0; x < width; ++x, in += channels, out += 3) {
      float r, g, b, a = 255.0f;
      if (channels >= 3) {
        r = in[0];
        g = in[1];
        b = in[2];
        if (channels == 4) a = in[3];
      } else {
        r = g = b = in[0];
        if (channels == 2) a = in[1];
      }
      // Level 100 with alpha 51 over background 200 gives 100 * 0.2 + 200 * 0.8 = 180; opaque
      // pixels skip the mixing and keep their exact level.
      if (a < 255.0f) {
        const float k = a / 255.0f;
        r = r * k + background.r * (1.0f - k);
        g = g * k + background.g * (1.0f - k);
        b = b * k + background.b * (1.0f - k);
      }
      out[0] = static_cast<uint8_t>(r + 0.5f);  // NOLINT(bugprone-incorrect-roundings): levels are never negative
      out[1] = static_cast<uint8_t>(g + 0.5f);  // NOLINT(bugprone-incorrect-roundings): levels are never negative
      out[2] = static_cast<uint8_t>(b + 0.5f);  // NOLINT(bugprone-incorrect-roundings): levels are never negative
    }
  }
  return raster;
}

// Expects three channels whenever the factor is above 1, since pixels are stepped through three
// bytes at a time.
RgbImage reducedPicture(const RgbImage& picture, int32_t factor) {
  if (factor <= 1) return picture;
  const int32_t width_ = picture.width, height_ = picture.height;
  // Rounded up so that edge pixels are kept: width 10 by factor 4 gives 3 columns, the last
  // averaging only 2 source columns.
  const int32_t w = (width_ + factor - 1) / factor;
  const int32_t h = (height_ + factor - 1) / factor;
  RgbImage out(w, h);
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 3);
  for (int32_t oy = 0; oy < h; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int32_t y0 = oy * factor, y1 = std::min(height_, y0 + factor);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* in = picture.row(y);
      for (int32_t x = 0; x < width_; ++x, in += 3) {
        uint32_t* s = &sums[static_cast<size_t>(x / factor) * 3];
        s[0] += in[0];
        s[1] += in[1];
        s[2] += in[2];
      }
    }
    uint8_t* o = out.row(oy);
    for (int32_t ox = 0; ox < w; ++ox, o += 3) {
      const int32_t columns = std::min(width_, (ox + 1) * factor) - ox * factor;
      // The divisor is the number of pixels really summed, smaller at the right and bottom edges;
      // half of it is added below to round to nearest.
      const uint32_t count = static_cast<uint32_t>(columns * (y1 - y0));
      const uint32_t* s = &sums[static_cast<size_t>(ox) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((s[c] + count / 2) / count);
    }
  }
  return out;
}

ResampleChoice chooseResampling(double density) {
  ResampleChoice choice;
  // Written as a negation so that a NaN density also returns the defaults.
  if (!(density > 1.0)) return choice;
  // No picture is wider than the largest factor: it leaves one pixel of any of them.
  choice.reduction = clampedInt(std::floor(density / 1.4), 1, kLargestReduction);
  const double rest = density / choice.reduction;
  // Density 5 gives floor(3.57) = 3 as the reduction, leaving 1.67 and so 2 samples. Density 2.5
  // is not reduced and takes 3.
  choice.samples = clampedInt(std::ceil(rest), 1, 3);
  return choice;
}

}  // namespace zevo
