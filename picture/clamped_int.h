// The checked conversion of a computed size or factor to a whole number: converting a
// double outside the range of int32_t is undefined, and sizes computed from metadata or
// options (a crop of a panorama a billion pixels wide, an angle of 1e-300 degrees) can
// be anything, infinities and NaN included.
#pragma once

#include <cstdint>

namespace zevo {

// `value` within [low, high]; NaN gives `low`. The fraction is cut off, as a cast does.
inline int32_t clampedInt(double value, int32_t low, int32_t high) {
  if (!(value >= low)) return low;
  if (!(value <= high)) return high;
  return static_cast<int32_t>(value);
}

}  // namespace zevo
