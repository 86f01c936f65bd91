// Pictures read from JPEG and PNG files into 8-bit rows and given a palette (their
// resampling is in picture_sampling.h).
// Plain functions on a plain record, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "picture/colour.h"

namespace zevo {

// `height` rows of `width` pixels, top row first, packed: `channels` bytes per pixel,
// 3 = red, green, blue or 4 = red, green, blue, alpha.
struct RgbImage {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> pixels;

  RgbImage() = default;
  // width x height pixels of `channels` bytes, all 0.
  RgbImage(int w, int h, int c = 3)
      : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c)) {}

  uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * channels; }
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * channels; }

  uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
  const uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
};

// A JPEG (greyscale or colour) or PNG (any kind, 16-bit reduced to 8) as RGB, or RGBA
// when the PNG has transparency. E_FILE_FAILURE when the file cannot be read, E_FAIL
// when it is not such a picture or is damaged (with the reader's one line in `reason`,
// when given).
HResult readPicture(const std::string& path, RgbImage& out);
HResult decodePicture(const std::vector<uint8_t>& bytes, RgbImage& out, std::string* reason = nullptr);

// Alpha composited over `background`; a picture without alpha is returned as it is.
RgbImage withoutAlpha(const RgbImage& picture, Colour background = {});

// Up to `colours` (0..256) colours chosen for the picture by median cut: fewer when
// the picture has fewer distinct colours (at 5 bits a channel). Every channel is a
// whole number 0..255.
std::vector<Colour> choosePalette(const RgbImage& picture, int colours);

// Three bytes per pixel in the order blue, green, red (the image file's component
// order), alpha dropped.
std::vector<uint8_t> toBgr(const RgbImage& picture);

}  // namespace zevo
