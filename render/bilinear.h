// The bilinear blend of four neighbouring source pixels, the one definition that the
// span loops (plain and accelerated) and the exact projection share, so their frames
// can be compared byte for byte.
//
// The weights are the top 8 bits of the position's fraction (0 .. 255), fixed point:
// each component is blended down the two rows first (a tap pair of the picture's rows,
// read together), rounded, then across and rounded again:
//   left = (p00 * (256 - wy) + p01 * wy + 128) >> 8, right likewise from p10 and p11,
//   out = (left * (256 - wx) + right * wx + 128) >> 8.
// a * (256 - w) + b * w + 128 >> 8 is a + ((b - a) * w + 128 >> 8) (floor), which the
// vector loops compute with one rounding multiply of the difference. Four equal pixels
// give that pixel exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace zevo::bilinear {

inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) { return (a * (256u - w) + b * w + 128u) >> 8; }

inline uint32_t blendComponent(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t wx, uint32_t wy) {
  return lerp(lerp(p00, p01, wy), lerp(p10, p11, wy), wx);
}

// One output pixel of Bytes bytes (2: 5-5-5, 3: blue, green, red, 4: those three and
// a fourth byte written as 0) from four pixels.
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
    static_assert(Bytes == 3 || Bytes == 4, "bilinear blends 16-, 24- and 32-bit pixels");
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(blendComponent(p00[k], p10[k], p01[k], p11[k], wx, wy));
    if constexpr (Bytes == 4) out[3] = 0;
  }
}

}  // namespace zevo::bilinear
