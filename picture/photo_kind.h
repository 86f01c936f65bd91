// What kind of photograph a picture is, decided in one place for the viewer and for
// `zvo make`: first its XMP (GPano:ProjectionType "equirectangular"), then the picture
// itself, already turned upright by its EXIF orientation:
//   2:1 -> a dual-fisheye pair when each half holds a fisheye circle on black,
//          else an equirectangular panorama (padded with black above and below too);
//   any other shape holding a centred circle on black -> a one-lens fisheye;
//   anything else -> no guess (the caller asks the user for --kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "picture/panorama_xmp.h"

namespace zevo {

enum class PhotoKind { Equirect, Fisheye, DualFisheye };

// The lens angles assumed when the user gives none.
inline constexpr double kDefaultFisheyeFov = 180.0;
inline constexpr double kDefaultDualFisheyeFov = 190.0;

// Top-down RGB rows, three bytes a pixel, `rowBytes` apart; any reduction of the photo.
struct RgbView {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
};

// True when width is twice height, within a thousandth (and a pixel) either way.
bool isTwoToOne(int32_t width, int32_t height);

// True when the rectangle (x, y, width, height) of `picture` holds a circle centred in
// it, touching its nearer edges, with black (or nearly black) all around outside it
// and a picture, not black, inside, up to its top or its bottom (a panorama padded with
// black above and below a band of latitudes is no circle).
bool holdsFisheyeCircle(const RgbView& picture, int32_t x, int32_t y, int32_t width, int32_t height);

// The kind by the order above; empty when neither the metadata nor the picture tells.
std::optional<PhotoKind> guessPhotoKind(const PanoramaMetadata& metadata, const RgbView& picture);

}  // namespace zevo
