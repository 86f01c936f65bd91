#include "picture/photo_kind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zevo {

namespace {

// Points sampled across each axis of the rectangle: enough to see a circle's rim on
// any photo, cheap next to decoding it.
constexpr int kSamplesPerAxis = 96;
// A channel at most this bright counts as black (JPEG noise on a black surround).
constexpr int kDarkest = 40;
// Outside 1.04 r must be black almost everywhere; inside 0.85 r mostly not.
constexpr double kOuterRadius = 1.04, kInnerRadius = 0.85;
constexpr double kBlackOutside = 0.95, kMostBlackInside = 0.5;
// At least this share of the samples must lie outside for the surround to count.
constexpr double kLeastOutside = 0.05;
// The caps of the circle's inside beyond this far above and below its centre: a
// circle holds a picture there, a panorama padded with black above and below a band of
// latitudes does not, in both.
constexpr double kCapDistance = 0.7;

bool isDark(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) <= kDarkest; }

}  // namespace

bool isTwoToOne(int32_t width, int32_t height) { return std::abs(width - 2 * height) <= width / 1000 + 1; }

bool holdsFisheyeCircle(const RgbView& picture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 8 || height < 8) return false;
  const double cx = x + width * 0.5, cy = y + height * 0.5, radius = std::min(width, height) * 0.5;
  int outside = 0, outsideDark = 0, inside = 0, insideDark = 0;
  int caps[2] = {0, 0}, capsDark[2] = {0, 0};  // above, below
  for (int j = 0; j < kSamplesPerAxis; ++j) {
    const double py = y + (j + 0.5) * height / kSamplesPerAxis;
    for (int i = 0; i < kSamplesPerAxis; ++i) {
      const double px = x + (i + 0.5) * width / kSamplesPerAxis;
      const double distance = std::hypot(px - cx, py - cy) / radius;
      const uint8_t* pixel = picture.pixels + static_cast<size_t>(py) * picture.rowBytes + static_cast<size_t>(px) * 3;
      if (distance > kOuterRadius) {
        ++outside;
        outsideDark += isDark(pixel);
      } else if (distance < kInnerRadius) {
        ++inside;
        insideDark += isDark(pixel);
        const double up = (cy - py) / radius;
        if (std::fabs(up) > kCapDistance) {
          ++caps[up < 0];
          capsDark[up < 0] += isDark(pixel);
        }
      }
    }
  }
  const int total = kSamplesPerAxis * kSamplesPerAxis;
  const bool band = capsDark[0] >= kBlackOutside * caps[0] && capsDark[1] >= kBlackOutside * caps[1];
  return outside >= kLeastOutside * total && outsideDark >= kBlackOutside * outside && inside > 0 &&
         insideDark <= kMostBlackInside * inside && !band;
}

std::optional<PhotoKind> guessPhotoKind(const PanoramaMetadata& metadata, const RgbView& picture) {
  if (metadata.isEquirectangular()) return PhotoKind::Equirect;
  const int32_t w = picture.width, h = picture.height;
  if (isTwoToOne(w, h)) {
    const int32_t half = w / 2;
    if (holdsFisheyeCircle(picture, 0, 0, half, h) && holdsFisheyeCircle(picture, half, 0, w - half, h))
      return PhotoKind::DualFisheye;
    return PhotoKind::Equirect;
  }
  if (holdsFisheyeCircle(picture, 0, 0, w, h)) return PhotoKind::Fisheye;
  return std::nullopt;
}

}  // namespace zevo
