// A Bitmap that owns a block of memory: the target of renders that are not shown on
// a screen (the zvo tool, tests, benchmarks). Its origin is the centre, as for the
// display surface: (width * 0.5 - 0.5, height * 0.5 - 0.5).
#pragma once

#include <cstdint>
#include <vector>

#include "imagefile/bitmap.h"

namespace zevo {

class MemoryBitmap : public Bitmap {
 public:
  // An empty bitmap (no pixels) until create().
  MemoryBitmap() = default;
  MemoryBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) { create(width, height, bitsPerPixel); }

  // Replaces the block with a zeroed one of the given size and depth; a size of 0 or
  // less leaves the bitmap empty.
  void create(int32_t width, int32_t height, int32_t bitsPerPixel);
  void release();
  // The whole block, stride() * height bytes.
  std::vector<uint8_t>& memory() { return memory_; }

 protected:
  ~MemoryBitmap() override = default;

 private:
  std::vector<uint8_t> memory_;
};

}  // namespace zevo
