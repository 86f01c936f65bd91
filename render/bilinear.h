// The bilinear blend of four neighbouring source pixels, the one definition that the
// span loops (plain and accelerated) and the exact projection share, so their frames
// can be compared byte for byte.
//
// The weights are the top 8 bits of the position's fraction (0 .. 255): each component
// is blended along x first, rounded, then along y and rounded again:
//   top = (p00 * (256 - wx) + p10 * wx + 128) >> 8, bottom likewise from p01 and p11,
//   out = (top * (256 - wy) + bottom * wy + 128) >> 8.
// Four equal pixels give that pixel exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace zevo::bilinear {

inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) { return (a * (256u - w) + b * w + 128u) >> 8; }

inline uint32_t blendComponent(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t wx, uint32_t wy) {
  return lerp(lerp(p00, p10, wx), lerp(p01, p11, wx), wy);
}

// One output pixel of Bytes bytes (2: 5-5-5, 3: blue, green, red) from four pixels.
template <int Bytes>
inline void blendPixel(uint8_t* out, const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                       uint32_t wx, uint32_t wy) {
  if constexpr (Bytes == 2) {
    uint16_t a, b, c, d;
    std::memcpy(&a, p00, 2);
    std::memcpy(&b, p10, 2);
    std::memcpy(&c, p01, 2);
    std::memcpy(&d, p11, 2);
    uint32_t result = 0;
    for (int shift = 0; shift <= 10; shift += 5) {
      const auto part = [shift](uint16_t p) { return (static_cast<uint32_t>(p) >> shift) & 31u; };
      result |= blendComponent(part(a), part(b), part(c), part(d), wx, wy) << shift;
    }
    const auto pixel = static_cast<uint16_t>(result);
    std::memcpy(out, &pixel, 2);
  } else {
    static_assert(Bytes == 3, "bilinear blends 16- and 24-bit pixels");
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(blendComponent(p00[k], p10[k], p01[k], p11[k], wx, wy));
  }
}

}  // namespace zevo::bilinear
