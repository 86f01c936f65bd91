// The largest pictures the programs show: the width of one hemisphere's square, a power
// of two. Readers refuse larger pictures before they allocate anything, converters never
// make wider ones, and the renderer draws every width up to it.
#pragma once

#include <cstdint>

namespace zevo {

inline constexpr int32_t kSmallestHemisphereWidth = 1;
inline constexpr int32_t kLargestHemisphereWidth = 4096;

// Two hemispheres are stacked: a picture is at most one square wide and two high.
inline constexpr int32_t kLargestPictureWidth = kLargestHemisphereWidth;
inline constexpr int32_t kLargestPictureHeight = 2 * kLargestHemisphereWidth;

}  // namespace zevo
