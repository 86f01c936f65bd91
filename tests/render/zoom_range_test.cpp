// The zoom range of a view: the window's from its widest view (640 pixels across two
// lens scales, widened towards the picture's default view down to a third of that) to
// 2.8 lens scales, then the picture's own limits, which win.
#include "render/zoom_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zevo {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ZoomRangeTest, WindowRangeWidenedToTheDefaultViewThenThePicturesOwnLimits) {
  struct Case {
    const char* name;
    ZoomFacts facts;  // scale, reach, longer side, default zoom, own minimum, own maximum
    float smallest, largest;
  };
  const Case cases[] = {
      {"scale 512 in a 640-pixel window", {1.0f, 1.0f, 640.0f, 1.0f, 0.0f, 0.0f}, 0.5f, 2.8f},
      {"a window twice as large", {1.0f, 1.0f, 1280.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 2.8f},
      {"half the scale", {0.5f, 0.5f, 640.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 1.4f},
      {"a refined photo reaches further in", {1.0f, 2.0f, 640.0f, 1.0f, 0.0f, 0.0f}, 0.5f, 5.6f},
      {"a default view wider than the window's", {1.0f, 1.0f, 640.0f, 0.2f, 0.0f, 0.0f}, 0.2f, 2.8f},
      {"a default view far wider: a third", {1.0f, 1.0f, 640.0f, 0.05f, 0.0f, 0.0f}, 0.5f / 3.0f, 2.8f},
      {"a default zoom that is no number", {1.0f, 1.0f, 640.0f, kNaN, 0.0f, 0.0f}, 0.5f, 2.8f},
      {"a default zoom that is infinite", {1.0f, 1.0f, 640.0f, kInf, 0.0f, 0.0f}, 0.5f, 2.8f},
      {"a default zoom of 0", {1.0f, 1.0f, 640.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 2.8f},
      // Window range [2, 0.7]: empty; it reaches down to the default view instead.
      {"too small to magnify keeps its default view", {0.25f, 0.25f, 640.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 1.0f},
      {"too small, its default view narrower", {0.25f, 0.25f, 640.0f, 4.0f, 0.0f, 0.0f}, 2.0f, 2.0f},
      {"own limits within", {1.0f, 1.0f, 640.0f, 1.0f, 0.8f, 1.2f}, 0.8f, 1.2f},
      {"own minimum above the window's maximum", {1.0f, 1.0f, 640.0f, 1.0f, 3.0f, 0.0f}, 3.0f, 3.0f},
      {"own maximum below the window's minimum", {1.0f, 1.0f, 640.0f, 1.0f, 0.0f, 0.3f}, 0.3f, 0.3f},
      {"own limits crossing: the maximum wins", {1.0f, 1.0f, 640.0f, 1.0f, 2.0f, 1.0f}, 1.0f, 1.0f},
      {"own limits that are no number are none", {1.0f, 1.0f, 640.0f, 1.0f, kNaN, kNaN}, 0.5f, 2.8f},
      {"no scale yet: no window range", {0.0f, 0.0f, 640.0f, 1.0f, 0.0f, 0.0f}, -kInf, kInf},
      {"no scale yet, own limits", {0.0f, 0.0f, 640.0f, 1.0f, 0.8f, 1.2f}, 0.8f, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZoomRange range = zoomRange(c.facts);
    EXPECT_FLOAT_EQ(range.smallest, c.smallest);
    EXPECT_FLOAT_EQ(range.largest, c.largest);
  }
}

TEST(ZoomRangeTest, HoldsAZoomBetweenItsEnds) {
  const ZoomRange range = zoomRange({1.0f, 1.0f, 640.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(range.applied(0.01f), 0.5f);
  EXPECT_FLOAT_EQ(range.applied(1.5f), 1.5f);
  EXPECT_FLOAT_EQ(range.applied(100.0f), 2.8f);
  EXPECT_TRUE(std::isnan(range.applied(kNaN)));
  const ZoomRange unlimited = zoomRange({0.0f, 0.0f, 640.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(unlimited.applied(1e-6f), 1e-6f);
  EXPECT_FLOAT_EQ(unlimited.applied(1e6f), 1e6f);
}

}  // namespace
}  // namespace zevo
