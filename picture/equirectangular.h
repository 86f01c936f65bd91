// Equirectangular panoramas (360 x 180 degrees, longitude across, latitude down) into
// two-hemisphere fisheye pictures.
#pragma once

#include <cstdint>
#include <functional>

#include "picture/fisheye_image.h"
#include "picture/picture_sampling.h"

namespace zevo {

// The panorama coordinates (pixel centres on integers) of a unit direction: the
// centre column at the horizon is +z (north), columns grow eastwards (+x), row 0 is
// the zenith.
void equirectPosition(const Direction& d, int32_t width, int32_t height, double& x, double& y);

// The direction of panorama point (x, y); the inverse of equirectPosition.
Direction equirectDirection(double x, double y, int32_t width, int32_t height);

// Reprojects a whole panorama into a two-hemisphere picture of `width` (256, 512 or
// 1024): front hemisphere centred on the panorama's centre, default view looking at it.
FisheyeImage equirectToHemispheres(const RgbImage& panorama, int32_t width);

// Where a panorama raster lies within the full 360 x 180 degree panorama, in raster
// pixels: a cropped panorama (a band, a half turn) is a part of it.
struct PanoramaPlacement {
  double fullWidth = 0.0;   // the full panorama's size
  double fullHeight = 0.0;
  double left = 0.0;        // the raster's first column and row within it
  double top = 0.0;
};

// The raster is the whole panorama.
PanoramaPlacement wholePanorama(const RgbImage& panorama);

// As above for a raster placed within the full panorama: directions it does not cover
// show `background`. The full panorama's centre is in front. When `keepGoing` answers
// false the picture is left unfinished (shared_rows.h). The picture is made into the
// rows `into` gives, if it gives any (makeFisheyeImage).
FisheyeImage equirectToHemispheres(const RgbImage& panorama, int32_t width, const PanoramaPlacement& placement,
                                    Colour background, const std::function<bool()>& keepGoing = {},
                                    const PixelRowsFor& into = {});

}  // namespace zevo
