/*
 * Turns equidistant fisheye photographs into pictures of the viewer's layout, working backwards:
 * for each sampled output direction it looks up the photograph point that shows it. Both
 * conversions make an empty picture, choose a reduction and a sample count from the ratio of input
 * to output circle radius, and hand fillFromDirections a lambda that ends in sampleFisheye.
 * Circles stay in full photograph pixels; only sampleFisheye converts to the reduced raster. The
 * conversions do not call checkCircle themselves, so they need a circle whose angle and radius are
 * already valid.
 */
#include "picture/fisheye.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/geometry.h"

namespace zevo {

namespace {


std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Input pixels per output pixel when a circle of `radius` photograph pixels becomes one
// of `outputRadius` picture pixels.
ResampleChoice resamplingFor(double radius, double outputRadius) { return chooseResampling(radius / outputRadius); }

}  // namespace

FisheyeCircle centredCircle(int32_t frameWidth, int32_t frameHeight, double fov) {
  FisheyeCircle circle;
  // With pixel centres on integers the frame spans -0.5 to width - 0.5, so its middle is half a
  // pixel below width / 2: a 1000 x 800 frame gives centre 499.5, 399.5 and radius 400.
  circle.centreX = frameWidth * 0.5 - 0.5;
  circle.centreY = frameHeight * 0.5 - 0.5;
  circle.radius = std::min(frameWidth, frameHeight) * 0.5;
  circle.fov = fov;
  return circle;
}

void dualCircles(int32_t frameWidth, int32_t frameHeight, double fov, FisheyeCircle& front, FisheyeCircle& back) {
  const double halfWidth = frameWidth * 0.5;
  // A 2000 x 1000 frame gives centres at columns 499.5 and 1499.5, both circles with radius 500.
  front.centreX = halfWidth * 0.5 - 0.5;
  back.centreX = halfWidth * 1.5 - 0.5;
  front.centreY = back.centreY = frameHeight * 0.5 - 0.5;
  front.radius = back.radius = std::min(halfWidth, static_cast<double>(frameHeight)) * 0.5;
  front.fov = back.fov = fov;
}

std::string checkCircle(const FisheyeCircle& circle, int32_t frameWidth, int32_t frameHeight) {
  const std::string frame = std::to_string(frameWidth) + " x " + std::to_string(frameHeight) + " frame";
  // The tests are negated acceptances, so that NaN, which fails these comparisons, is refused too.
  if (!(circle.fov > 0.0 && circle.fov <= 360.0)) return "fisheye angle of view must be above 0 and at most 360 degrees";
  if (!(circle.radius >= 8.0)) return "fisheye radius " + formatNumber(circle.radius) + " is too small";
  if (!(circle.centreX >= 0.0 && circle.centreX <= frameWidth - 1.0 && circle.centreY >= 0.0 &&
        circle.centreY <= frameHeight - 1.0))
    return "fisheye centre " + formatNumber(circle.centreX) + "," + formatNumber(circle.centreY) + " lies outside the " + frame;
  // Distances to the farther side edge and the farther top or bottom edge; their hypotenuse
  // reaches the farthest corner. Centre 499.5, 399.5 in a 1000 x 800 frame gives 500 and 400, so a
  // radius up to about 640 passes.
  const double dx = std::max(circle.centreX + 0.5, frameWidth - 0.5 - circle.centreX);
  const double dy = std::max(circle.centreY + 0.5, frameHeight - 0.5 - circle.centreY);
  if (circle.radius > std::sqrt(dx * dx + dy * dy))
    return "fisheye radius " + formatNumber(circle.radius) + " reaches beyond the " + frame;
  return {};
}

Colour sampleFisheye(const RgbImage& raster, int32_t reduction, const FisheyeCircle& circle, const Direction& d,
                     Colour background) {
  const double rhoXY = std::sqrt(d.x * d.x + d.y * d.y);
  // atan2 covers 0 to 180 degrees, so directions with negative z work too, as a lens wider than
  // 180 degrees needs.
  const double theta = std::atan2(rhoXY, d.z);
  const double halfFov = circle.fov * 0.5 * kPiD / 180.0;
  if (theta > halfFov) return background;
  const double r = theta / halfFov * circle.radius;
  double x = circle.centreX, y = circle.centreY;
  // On the axis there is no sideways direction to divide by, and the point stays at the circle's
  // centre.
  if (rhoXY > 1e-12) {
    x += r * d.x / rhoXY;
    y -= r * d.y / rhoXY;
  }
  const double k = reduction;
  // Outside the photograph's frame: the circle was cut there.
  const double fullWidth = raster.width * k, fullHeight = raster.height * k;
  if (x < -0.5 || y < -0.5 || x > fullWidth - 0.5 || y > fullHeight - 0.5) return background;
  // Pixel edges scale by k, not pixel centres: with k = 2, x = 0.5 (midway between photograph
  // pixels 0 and 1) becomes reduced pixel 0.
  return samplePicture(raster, (x + 0.5) / k - 0.5, (y + 0.5) / k - 0.5, false);
}

FisheyeImage fisheyeToHemisphere(const RgbImage& photo, const FisheyeCircle& circle, int32_t width, LensKind kind,
                                  Colour background, const std::function<bool()>& keepGoing,
                                  const PixelRowsFor& into) {
  const bool seesBehind = circle.fov > 180.0 && kind == LensKind::Hemisphere;
  FisheyeImage picture =
      makeFisheyeImage(seesBehind ? LensKind::TwoHemispheres : kind, width, fullCircleScale(width), into);
  picture.lensAngle = static_cast<int32_t>(std::lround(circle.fov));
  // The photograph circle's radius in the output: width 1024 has lens scale 511, so 180 degrees
  // gives 511 and 120 degrees about 340.7.
  const double outputRadius = picture.lensScale * (circle.fov * 0.5) / 90.0;
  const ResampleChoice choice = resamplingFor(circle.radius, outputRadius);
  const RgbImage reduced = choice.reduction > 1 ? reducedPicture(photo, choice.reduction) : RgbImage();
  // A reference, so an unreduced photograph is not copied; the lambda captures it, so `reduced`
  // must live until the filling ends.
  const RgbImage& source = choice.reduction > 1 ? reduced : photo;
  fillFromDirections(picture, choice.samples, [&](const Direction& d) {
    return sampleFisheye(source, choice.reduction, circle, d, background);
  }, keepGoing);
  // Behind the lens a one-hemisphere picture shows its first pixel in memory, a
  // corner: everything outside the photograph's circle is background.
  if (!seesBehind) clearOutsideCircle(picture, outputRadius, background);
  return picture;
}

FisheyeImage dualFisheyeToHemispheres(const RgbImage& photo, const FisheyeCircle& front, const FisheyeCircle& back,
                                       int32_t width, Colour background, const std::function<bool()>& keepGoing,
                                       const PixelRowsFor& into) {
  FisheyeImage picture = makeFisheyeImage(LensKind::TwoHemispheres, width, fullCircleScale(width), into);
  picture.lensAngle = static_cast<int32_t>(std::lround(std::max(front.fov, back.fov)));
  const double outputRadius = picture.lensScale * (front.fov * 0.5) / 90.0;
  const ResampleChoice choice = resamplingFor(std::max(front.radius, back.radius), outputRadius);
  const RgbImage reduced = choice.reduction > 1 ? reducedPicture(photo, choice.reduction) : RgbImage();
  const RgbImage& source = choice.reduction > 1 ? reduced : photo;
  fillFromDirections(picture, choice.samples, [&](const Direction& d) {
    // A hard seam without blending: what either lens saw beyond 90 degrees from its axis goes
    // unused, and lenses narrower than 180 degrees leave a ring of background there.
    if (d.z >= 0.0) return sampleFisheye(source, choice.reduction, front, d, background);
    // The back lens is the front one turned half a turn about the vertical.
    return sampleFisheye(source, choice.reduction, back, {-d.x, d.y, -d.z}, background);
  }, keepGoing);
  return picture;
}

}  // namespace zevo
