#include "picture/picture_sampling.h"

#include <algorithm>
#include <cmath>

namespace zevo {

Picture opaquePicture(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, size_t rowBytes,
                      Colour background) {
  Picture raster(width, height);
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

Picture reducedPicture(const Picture& picture, int32_t factor) {
  if (factor <= 1) return picture;
  const int32_t width_ = picture.width, height_ = picture.height;
  const int32_t w = (width_ + factor - 1) / factor;
  const int32_t h = (height_ + factor - 1) / factor;
  Picture out(w, h);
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
      const uint32_t count = static_cast<uint32_t>(columns * (y1 - y0));
      const uint32_t* s = &sums[static_cast<size_t>(ox) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((s[c] + count / 2) / count);
    }
  }
  return out;
}

ResampleChoice chooseResampling(double density) {
  ResampleChoice choice;
  if (!(density > 1.0)) return choice;
  choice.reduction = std::max(1, static_cast<int32_t>(std::floor(density / 1.4)));
  const double rest = density / choice.reduction;
  choice.samples = std::clamp(static_cast<int>(std::ceil(rest)), 1, 3);
  return choice;
}

}  // namespace zevo
