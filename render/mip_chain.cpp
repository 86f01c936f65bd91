/*
 * Halves a picture again and again into a chain of smaller copies. buildMipChain checks the source
 * and holds its lock throughout, then has halve make each level from the one before, so only the
 * first level reads the source's own pixels. A refused picture or a failed allocation gives null,
 * while an accepted picture narrower than 8 gives a chain with no levels.
 */
#include "render/mip_chain.h"

#include <new>

namespace zevo {

namespace {

// Level `to` from the level above it: each pixel the rounded mean of a 2 x 2 block,
// component by component (of a 4-byte pixel the colour, its fourth byte 0).
template <int Bytes>
void halve(const uint8_t* from, int32_t fromStride, MipLevel& to) {
  for (int32_t y = 0; y < to.height; ++y) {
    const uint8_t* a = from + static_cast<size_t>(fromStride) * (2 * y);
    const uint8_t* b = a + fromStride;
    uint8_t* out = to.pixels.data() + static_cast<size_t>(to.stride) * y;
    for (int32_t x = 0; x < to.width; ++x, a += 2 * Bytes, b += 2 * Bytes, out += Bytes) {
      if constexpr (Bytes == 2) {
        const auto word = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); };
        const uint32_t p0 = word(a), p1 = word(a + 2), p2 = word(b), p3 = word(b + 2);
        uint32_t result = 0;
        // Each 5-bit field is averaged apart: 1, 2, 2, 2 sum to 7, and (7 + 2) >> 2 gives 2. Four
        // fields of 31 give 126 >> 2 = 31, so no result spills into its neighbour. Bit 15 stays 0.
        for (int shift = 0; shift <= 10; shift += 5) {
          const uint32_t sum = ((p0 >> shift) & 31u) + ((p1 >> shift) & 31u) + ((p2 >> shift) & 31u) + ((p3 >> shift) & 31u);
          result |= ((sum + 2u) >> 2) << shift;
        }
        out[0] = static_cast<uint8_t>(result);
        out[1] = static_cast<uint8_t>(result >> 8);
      } else {
        for (int k = 0; k < 3; ++k)
          out[k] = static_cast<uint8_t>((a[k] + a[Bytes + k] + b[k] + b[Bytes + k] + 2u) >> 2);
        if constexpr (Bytes == 4) out[3] = 0;
      }
    }
  }
}

}  // namespace

std::shared_ptr<const MipChain> buildMipChain(Bitmap* source) {
  if (source == nullptr) return nullptr;
  LockGuard guard(source->lock());
  const uint8_t* pixels = source->pixels();
  const int32_t bits = source->bitsPerPixel();
  int32_t width = 0, height = 0;
  source->size(&width, &height);
  // The power-of-two width keeps every level's width even until the last, so no column is dropped.
  if (pixels == nullptr || (bits != 16 && bits != 24 && bits != 32) || width < 2 || (width & (width - 1)) != 0 || height < 2)
    return nullptr;
  try {
    std::vector<MipLevel> levels;
    const uint8_t* above = pixels;
    int32_t aboveStride = source->stride();
    for (int32_t w = width / 2, h = height / 2; w >= kSmallestLevelWidth && h >= 1; w /= 2, h /= 2) {
      MipLevel level;
      level.width = w;
      level.height = h;
      level.stride = strideFor(w, bits);
      level.pixels.assign(static_cast<size_t>(level.stride) * static_cast<size_t>(h) + 4, 0);
      if (bits == 16)
        halve<2>(above, aboveStride, level);
      else if (bits == 24)
        halve<3>(above, aboveStride, level);
      else
        halve<4>(above, aboveStride, level);
      levels.push_back(std::move(level));
      // Taken after the move, from the stored level. Later growth of the vector moves the levels
      // but not their pixel blocks, so this pointer stays good for the next pass.
      above = levels.back().pixels.data();
      aboveStride = levels.back().stride;
      // A level of odd height ends the chain: its 2 x 2 blocks would not pair its rows.
      if (h % 2 != 0) break;
    }
    return std::make_shared<const MipChain>(width, height, bits, std::move(levels));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace zevo
