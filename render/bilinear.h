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
//
// A 5-5-5 pixel's fields are blended where they lie in the word (blendField): a field
// at bit s is a value of 2^s units, so its blend down the rows is rounded to 2^-s of a
// level (green 1/32, red 1/1024; blue as above), and only the blend across to a level.
// The vector loops then need no shift to take a field out or put it back.
#pragma once

#include <cstdint>
#include <cstring>

namespace zevo::bilinear {

inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) { return (a * (256u - w) + b * w + 128u) >> 8; }

inline uint32_t blendComponent(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t wx, uint32_t wy) {
  return lerp(lerp(p00, p01, wy), lerp(p10, p11, wy), wx);
}

// The field `mask` (31 at bit s) of four 5-5-5 pixels blended in place: down the rows
// at the field's own scale, a + ((b - a) * wy + 128 >> 8) with a and b the masked words,
// then across, rounded to the field's unit: (left * (256 - wx) + right * wx + 128 * 2^s)
// >> 8, masked. The result is the field at bit s.
inline uint32_t blendField(uint16_t p00, uint16_t p10, uint16_t p01, uint16_t p11, uint32_t mask, uint32_t wx,
                           uint32_t wy) {
  const auto down = [mask, wy](uint16_t top, uint16_t bottom) {
    const int32_t a = static_cast<int32_t>(top & mask), b = static_cast<int32_t>(bottom & mask);
    return static_cast<uint32_t>(a + (((b - a) * static_cast<int32_t>(wy) + 128) >> 8));
  };
  const uint32_t left = down(p00, p01), right = down(p10, p11);
  const uint32_t unit = mask & ~(mask << 1);  // 2^s, the field's lowest bit
  return ((left * (256u - wx) + right * wx + 128u * unit) >> 8) & mask;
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
    const auto pixel = static_cast<uint16_t>(blendField(a, b, c, d, 31u, wx, wy) | blendField(a, b, c, d, 31u << 5, wx, wy) |
                                             blendField(a, b, c, d, 31u << 10, wx, wy));
    std::memcpy(out, &pixel, 2);
  } else {
    static_assert(Bytes == 3 || Bytes == 4, "bilinear blends 16-, 24- and 32-bit pixels");
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(blendComponent(p00[k], p10[k], p01[k], p11[k], wx, wy));
    if constexpr (Bytes == 4) out[3] = 0;
  }
}

}  // namespace zevo::bilinear
