// Box-filtered half-size copies of a picture, for bilinear frames of zoomed-out views:
// level 1 is half the picture's width and height, each pixel the mean of a 2 x 2
// block, level 2 half of level 1, down to a width of 4 (from there on a row of 16-, 24- or
// 32-bit pixels is exactly its stride, as the span loops' addressing needs). Level 0 is the picture itself,
// which the chain does not copy. The halves of a two-hemisphere picture stay apart: its
// height is even at every level, so no 2 x 2 block straddles the two squares.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagefile/bitmap.h"

namespace zevo {

inline constexpr int32_t kSmallestLevelWidth = 4;

struct MipLevel {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;           // the bitmap stride rule
  std::vector<uint8_t> pixels;  // bottom-up rows, as in a Bitmap, plus 4 bytes of slack
};

class MipChain {
 public:
  MipChain(int32_t width, int32_t height, int32_t bitsPerPixel, std::vector<MipLevel> levels)
      : width_(width), height_(height), bitsPerPixel_(bitsPerPixel), levels_(std::move(levels)) {}

  // The picture the chain was built from.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t bitsPerPixel() const { return bitsPerPixel_; }
  // The number of half-size levels; level(1) .. level(deepestLevel()) exist.
  int32_t deepestLevel() const { return static_cast<int32_t>(levels_.size()); }
  const MipLevel& level(int32_t index) const { return levels_[static_cast<size_t>(index - 1)]; }

 private:
  int32_t width_, height_, bitsPerPixel_;
  std::vector<MipLevel> levels_;
};

// Builds the chain of a 16-, 24- or 32-bit picture whose width is a power of two, holding
// the picture's lock while it reads. Null for 8 bits (palette indices cannot be
// averaged), an empty picture, or when memory runs out.
std::shared_ptr<const MipChain> buildMipChain(Bitmap* source);

}  // namespace zevo
