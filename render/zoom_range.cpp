#include "render/zoom_range.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zevo {

namespace {

// 1/640: the smallest zoom shows a window of 640 pixels across two lens scales.
constexpr float kMinimumZoomPerPixel = 0.0015625f;
constexpr float kMaximumZoomPerScale = 2.8f;
// A picture's own default view may be wider than that (a small picture of a wide
// fisheye), down to this share of the smallest zoom (about 150 degrees across).
constexpr float kWidestDefaultShare = 1.0f / 3.0f;

float clampTo(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// The picture's own limits, applied after the window's: the minimum first, then the
// maximum, each where it is set.
float ownLimited(float zoom, const ZoomFacts& facts) {
  if (facts.ownMinimum != 0.0f && facts.ownMinimum >= zoom) zoom = facts.ownMinimum;
  if (facts.ownMaximum != 0.0f && facts.ownMaximum <= zoom) zoom = facts.ownMaximum;
  return zoom;
}

}  // namespace

float ZoomRange::applied(float zoom) const { return clampTo(zoom, smallest, largest); }

ZoomRange zoomRange(const ZoomFacts& facts) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  float low = -kInfinity, high = kInfinity;
  const float g = facts.scale;
  if (g > 0.0f) {
    const float maxZoom = kMaximumZoomPerScale * std::max(facts.reach, g);
    const float windowMinimum = facts.longerSide * kMinimumZoomPerPixel / (2.0f * g);
    // The picture's default view is always within the limits, and they are never empty:
    // a picture too small to be magnified keeps its widest view.
    const float defaultZoom = facts.defaultZoom;
    low = windowMinimum;
    if (std::isfinite(defaultZoom) && defaultZoom > 0.0f)
      low = std::max(std::min(windowMinimum, defaultZoom), windowMinimum * kWidestDefaultShare);
    high = std::max(maxZoom, low);
  }
  // Each step holds the zoom between two bounds, so all of them together do too: the
  // range's ends are where the smallest and the largest zooms end up.
  return ZoomRange{ownLimited(low, facts), ownLimited(high, facts)};
}

}  // namespace zevo
