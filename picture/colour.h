// The one colour type of the picture library: red, green, blue channels on the 0..255
// scale of 8-bit pixels, kept as floats so that filtered samples lose nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zevo {

struct Colour {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

// A channel rounded to the nearest 8-bit value, out-of-range values clamped.
inline uint8_t channelByte(float channel) {
  return static_cast<uint8_t>(std::clamp(std::lround(channel), 0L, 255L));
}

}  // namespace zevo
