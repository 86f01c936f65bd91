// Fisheye photographs (one lens, or the two side-by-side lenses of a 360-degree
// camera) into fisheye pictures of the viewer's layout. The photographs are taken to
// be equidistant: a direction theta from the axis lies theta / (fov / 2) * radius
// from the circle's centre.
#pragma once

#include <cstdint>
#include <string>

#include "picture/fisheye_image.h"
#include "picture/picture_sampling.h"

namespace zevo {

// The image circle of one lens, in photograph pixels (centres on integers, y down).
struct FisheyeCircle {
  double centreX = 0.0;
  double centreY = 0.0;
  double radius = 0.0;
  double fov = 180.0;  // degrees across the circle
};

// The circle centred in the frame, touching its nearer edges.
FisheyeCircle centredCircle(int32_t frameWidth, int32_t frameHeight, double fov);

// The two circles of a side-by-side frame: each centred in its half, touching the
// nearer edges of that half.
void dualCircles(int32_t frameWidth, int32_t frameHeight, double fov, FisheyeCircle& front, FisheyeCircle& back);

// Empty when the circle can be used with a frame of that size; otherwise the reason
// ("fisheye radius 900 reaches beyond the 1000 x 800 frame"). A circle may be cut by
// the frame (the missing parts become background) but its centre must lie inside the
// frame and its radius must not exceed the distance to the farthest frame corner.
std::string checkCircle(const FisheyeCircle& circle, int32_t frameWidth, int32_t frameHeight);

// The colour a lens photographs in direction `d` given in its own frame (+z its axis,
// +x the right of the photograph, +y its top), or `background` outside its circle or
// its frame. `raster` may be a reduction of the photograph by `reduction`.
Colour sampleFisheye(const RgbImage& raster, int32_t reduction, const FisheyeCircle& circle, const Direction& d,
                     Colour background);

// One lens -> a one-hemisphere picture (`kind` Hemisphere or MirroredHemisphere) whose
// 90-degree circle fills the square (lens scale W/2 - 1, the front at the photo's full
// resolution). A lens wider than 180 degrees sees behind itself: of kind Hemisphere it
// becomes a two-hemisphere picture, the part beyond 90 degrees from its axis in the
// back hemisphere and the background where it saw nothing (a mirrored one keeps only
// its front). Both conversions leave the picture unfinished when `keepGoing` answers
// false, and make it into the rows `into` gives, if it gives any (makeFisheyeImage).
FisheyeImage fisheyeToHemisphere(const RgbImage& photo, const FisheyeCircle& circle, int32_t width, LensKind kind,
                                  Colour background, const std::function<bool()>& keepGoing = {},
                                  const PixelRowsFor& into = {});

// A 2:1 frame holding the front lens's circle in its left half and the back lens's in
// its right half -> a two-hemisphere picture. The back lens looks along -z with its
// photograph's right towards -x.
FisheyeImage dualFisheyeToHemispheres(const RgbImage& photo, const FisheyeCircle& front, const FisheyeCircle& back,
                                       int32_t width, Colour background, const std::function<bool()>& keepGoing = {},
                                       const PixelRowsFor& into = {});

}  // namespace zevo
