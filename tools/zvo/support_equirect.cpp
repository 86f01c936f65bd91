#include "tools/zvo/support_equirect.h"

#include <algorithm>
#include <cmath>

namespace zevo {

namespace {
constexpr double kPiD = 3.14159265358979323846;
}  // namespace

void equirectPosition(const Direction& d, int32_t width, int32_t height, double& x, double& y) {
  const double longitude = std::atan2(d.x, d.z);
  const double latitude = std::asin(std::clamp(d.y, -1.0, 1.0));
  x = (longitude / (2.0 * kPiD) + 0.5) * width - 0.5;
  y = (0.5 - latitude / kPiD) * height - 0.5;
}

Direction equirectDirection(double x, double y, int32_t width, int32_t height) {
  const double longitude = ((x + 0.5) / width - 0.5) * 2.0 * kPiD;
  const double latitude = (0.5 - (y + 0.5) / height) * kPiD;
  return {std::cos(latitude) * std::sin(longitude), std::sin(latitude), std::cos(latitude) * std::cos(longitude)};
}

SpherePicture equirectToHemispheres(const RgbRaster& panorama, int32_t width) {
  SpherePicture picture = makeSpherePicture(LensKind::TwoHemispheres, width, fullCircleScale(width));
  // Output pixels per full turn along the horizon: four quarter turns of lensScale.
  const double density = panorama.width() / (4.0 * picture.lensScale);
  const ResampleChoice choice = chooseResampling(density);
  const RgbRaster reduced = choice.reduction > 1 ? panorama.reduced(choice.reduction) : RgbRaster();
  const RgbRaster& source = choice.reduction > 1 ? reduced : panorama;
  const double k = choice.reduction;
  fillFromDirections(picture, choice.samples, [&](const Direction& d) {
    double x, y;
    equirectPosition(d, panorama.width(), panorama.height(), x, y);
    // The centre of a k x k block of the reduction lies at its middle pixel.
    return source.sample((x + 0.5) / k - 0.5, (y + 0.5) / k - 0.5, true);
  });
  return picture;
}

}  // namespace zevo
