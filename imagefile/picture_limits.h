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

// The most pixels a picture read by the programs may have (zvo make's pictures and
// photos, the viewer's photos): larger ones are refused from their header.
inline constexpr uint64_t kMostPicturePixels = 400ull * 1000 * 1000;

// The most scans a JPEG may have, in an image file or a photo; a progressive picture has
// about ten, and each scan costs a pass over the whole picture.
inline constexpr int kMostScans = 1000;

// libjpeg's own memory for a picture of width x height: the whole-image coefficients a
// progressive decode keeps (2 bytes a coefficient, three full-resolution components at
// most, rounded up to whole blocks) and room for the tables and row buffers. Every JPEG
// decode is bounded by it for the largest picture its program uses, whatever the
// file's header says.
inline constexpr int64_t jpegMemoryLimit(int64_t width, int64_t height) {
  return (width + 15) / 8 * ((height + 15) / 8) * 64 * 2 * 3 + (int64_t{16} << 20);
}

}  // namespace zevo
