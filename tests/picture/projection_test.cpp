// Made pictures seen through the viewer's own lens model: every sampled output pixel
// must show what the scene holds in the direction that pixel looks at.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "tests/picture/picture_probe.h"
#include "picture/demo_scene.h"
#include "picture/equirectangular.h"
#include "picture/fisheye.h"

namespace zevo {
namespace {

using testing::colourDistance;
using testing::directionColour;
using testing::PictureProbe;

constexpr float kPiF = kPi;

struct View {
  const char* name;
  float pan, tilt, roll, zoom;
};

// Front, back, left, right, up, down, across the hemisphere boundary, turned and wide.
const View kViews[] = {
    {"front", 0.0f, 0.0f, 0.0f, 1.0f},
    {"back", kPiF, 0.0f, 0.0f, 1.0f},
    {"left", -kPiF / 2, 0.0f, 0.0f, 1.0f},
    {"right", kPiF / 2, 0.0f, 0.0f, 1.0f},
    {"up", 0.0f, -kPiF / 2 + 0.01f, 0.0f, 1.0f},
    {"down", 0.0f, kPiF / 2 - 0.01f, 0.0f, 1.0f},
    {"boundary-tilted", 1.4f, -0.4f, 0.3f, 1.0f},
    {"back-left-wide", -2.3f, 0.5f, -0.2f, 0.45f},
};

// A panorama whose every pixel shows its own direction.
RgbImage directionPanorama(int32_t width, int32_t height) {
  RgbImage raster(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = raster.row(y);
    for (int32_t x = 0; x < width; ++x) {
      const Colour c = directionColour(equirectDirection(x, y, width, height));
      row[3 * x] = static_cast<uint8_t>(c.r);
      row[3 * x + 1] = static_cast<uint8_t>(c.g);
      row[3 * x + 2] = static_cast<uint8_t>(c.b);
    }
  }
  return raster;
}

// Samples a 9 x 7 grid over a 480 x 360 output and counts pixels whose colour is off.
// `expected` returns false where nothing definite is expected.
template <typename Expected>
void expectViewsMatch(PictureProbe& probe, const View& view, float tolerance, Expected expected) {
  probe.look(view.pan, view.tilt, view.roll, view.zoom);
  int checked = 0;
  for (int j = -3; j <= 3; ++j) {
    for (int i = -4; i <= 4; ++i) {
      const float x = i * 60.0f, y = j * 60.0f;
      const Direction d = probe.directionAt(x, y);
      Colour want;
      bool wantNothing = false;
      if (!expected(d, want, wantNothing)) continue;
      const std::optional<Colour> got = probe.colourAt(x, y);
      ++checked;
      if (wantNothing) {
        EXPECT_FALSE(got.has_value()) << view.name << " at " << x << "," << y;
        continue;
      }
      ASSERT_TRUE(got.has_value()) << view.name << " at " << x << "," << y;
      EXPECT_LE(colourDistance(*got, want), tolerance)
          << view.name << " at " << x << "," << y << ": got " << got->r << "," << got->g << "," << got->b << " want "
          << want.r << "," << want.g << "," << want.b;
    }
  }
  EXPECT_GT(checked, 20) << view.name;
}

TEST(EquirectToHemispheres, EveryViewShowsTheDirectionItLooksAt) {
  const FisheyeImage picture = equirectToHemispheres(directionPanorama(1600, 800), 512);
  ASSERT_EQ(picture.width, 512);
  ASSERT_EQ(picture.height, 1024);
  EXPECT_EQ(picture.kind, LensKind::TwoHemispheres);
  EXPECT_EQ(picture.lensScale, 255);
  PictureProbe probe(picture);
  for (const View& view : kViews) {
    expectViewsMatch(probe, view, 4.0f, [](const Direction& d, Colour& want, bool&) {
      want = directionColour(d);
      return true;
    });
  }
}

TEST(EquirectToHemispheres, LargePanoramaIsAveragedNotAliased) {
  // Stripes one pixel wide in a panorama much wider than the output average to grey,
  // at the horizon and near the poles, where a panorama row holds many more pixels
  // than the circle of latitude it stands for needs.
  RgbImage stripes(4096, 2048);
  for (int32_t y = 0; y < stripes.height; ++y)
    for (int32_t x = 0; x < stripes.width; ++x)
      for (int c = 0; c < 3; ++c) stripes.row(y)[3 * x + c] = (x % 2) ? 255 : 0;
  const FisheyeImage picture = equirectToHemispheres(stripes, 256);
  int checked = 0;
  for (int32_t row = 1; row < picture.height; row += 9) {
    for (int32_t column = 1; column < picture.width; column += 9) {
      const double x = column - 127.5, y = (row % 256) - 127.5;
      if (x * x + y * y > 126.0 * 126.0) continue;
      ++checked;
      EXPECT_NEAR(picture.pixel(column, row).g, 127.5f, 16.0f) << column << "," << row;
    }
  }
  EXPECT_GT(checked, 1000);
}

// A photograph of a lens with `fov` whose circle has centre (cx, cy) and `radius`;
// `turn` rotates the camera half a turn about the vertical (a back lens).
void paintFisheye(RgbImage& frame, double cx, double cy, double radius, double fov, bool turn, int32_t x0, int32_t x1) {
  const double half = fov * 0.5 * kRadiansPerDegreeD;
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const double dx = x - cx, dy = cy - y;
      const double r = std::sqrt(dx * dx + dy * dy);
      uint8_t* p = frame.row(y) + 3 * x;
      if (r > radius) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      const double theta = r / radius * half;
      const double s = r > 0 ? std::sin(theta) / r : 0.0;
      Direction d{dx * s, dy * s, std::cos(theta)};
      if (turn) d = {-d.x, d.y, -d.z};
      const Colour c = directionColour(d);
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
}

TEST(FisheyeToHemisphere, WideLensOffCentreInItsFrame) {
  // A 210-degree circle, off centre, not touching the frame's edges: the lens sees 15
  // degrees behind itself, which goes into a back hemisphere; the front keeps the full
  // resolution (its 90-degree circle fills the square), black where the lens saw nothing.
  RgbImage photo(900, 700);
  FisheyeCircle circle{430.0, 360.0, 300.0, 210.0};
  paintFisheye(photo, circle.centreX, circle.centreY, circle.radius, circle.fov, false, 0, photo.width);
  ASSERT_EQ(checkCircle(circle, photo.width, photo.height), "");
  const FisheyeImage picture = fisheyeToHemisphere(photo, circle, 512, LensKind::Hemisphere, {0, 0, 0});
  EXPECT_EQ(picture.kind, LensKind::TwoHemispheres);
  ASSERT_EQ(picture.height, 1024);
  EXPECT_EQ(picture.lensScale, 255);
  PictureProbe probe(picture);
  std::vector<View> views(std::begin(kViews), std::end(kViews));
  views.push_back(View{"97 degrees right", 97.0f * kPiF / 180, 0.0f, 0.0f, 2.0f});
  views.push_back(View{"100 degrees left", -100.0f * kPiF / 180, 10.0f * kPiF / 180, 0.0f, 2.0f});
  for (const View& view : views) {
    expectViewsMatch(probe, view, 5.0f, [](const Direction& d, Colour& want, bool&) {
      const double theta = std::acos(std::clamp(d.z, -1.0, 1.0)) / kRadiansPerDegreeD;
      if (std::fabs(theta - 105.0) < 3.0 || std::fabs(theta - 90.0) < 1.5) return false;  // the rims
      want = theta < 105.0 ? directionColour(d) : Colour{0, 0, 0};
      return true;
    });
  }
}

TEST(FisheyeToHemisphere, NarrowLensKeepsTheHemisphereInsideThePicture) {
  RgbImage photo(600, 600);
  FisheyeCircle circle = centredCircle(600, 600, 120.0);
  paintFisheye(photo, circle.centreX, circle.centreY, circle.radius, circle.fov, false, 0, 600);
  const FisheyeImage picture = fisheyeToHemisphere(photo, circle, 256, LensKind::MirroredHemisphere, {0, 0, 255});
  EXPECT_EQ(picture.lensScale, 127);
  EXPECT_EQ(picture.kind, LensKind::MirroredHemisphere);
  PictureProbe probe(picture);
  expectViewsMatch(probe, kViews[0], 5.0f, [](const Direction& d, Colour& want, bool&) {
    const double theta = std::acos(d.z) / kRadiansPerDegreeD;
    if (std::fabs(theta - 60.0) < 2.0) return false;
    want = theta < 60.0 ? directionColour(d) : Colour{0, 0, 255};
    return true;
  });
}

TEST(DualFisheyeToHemispheres, EachLensTheRightWayRound) {
  RgbImage photo(1200, 600);
  FisheyeCircle front, back;
  dualCircles(photo.width, photo.height, 190.0, front, back);
  paintFisheye(photo, front.centreX, front.centreY, front.radius, front.fov, false, 0, 600);
  paintFisheye(photo, back.centreX, back.centreY, back.radius, back.fov, true, 600, 1200);
  const FisheyeImage picture = dualFisheyeToHemispheres(photo, front, back, 512, {0, 0, 0});
  EXPECT_EQ(picture.kind, LensKind::TwoHemispheres);
  PictureProbe probe(picture);
  for (const View& view : kViews) {
    expectViewsMatch(probe, view, 5.0f, [](const Direction& d, Colour& want, bool&) {
      want = directionColour(d);
      return true;
    });
  }
}

TEST(CircleCheck, RefusesCirclesTheFrameCannotHold) {
  struct Case {
    FisheyeCircle circle;
    bool ok;
    const char* words;
  };
  const Case cases[] = {
      {{499.5, 399.5, 400.0, 180.0}, true, ""},              // touches top and bottom
      {{499.5, 399.5, 560.0, 180.0}, true, ""},              // cut by the frame: padded
      {{499.5, 399.5, 700.0, 180.0}, false, "reaches beyond"},  // frame wholly inside
      {{1200.0, 399.5, 300.0, 180.0}, false, "outside"},
      {{499.5, 399.5, 2.0, 180.0}, false, "too small"},
      {{499.5, 399.5, 300.0, 0.0}, false, "angle of view"},
      {{499.5, 399.5, 300.0, 400.0}, false, "angle of view"},
  };
  for (const Case& c : cases) {
    const std::string reason = checkCircle(c.circle, 1000, 800);
    if (c.ok) {
      EXPECT_EQ(reason, "") << c.circle.radius;
    } else {
      EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    }
  }
}

TEST(DemoScene, CompassLettersWhereAFirstUserLooks) {
  struct Case {
    const char* kind;
    char letter;
    float pan;
  };
  // Panning right is a positive pan: the view's forward axis turns towards its right.
  const Case cases[] = {
      {"two", 'N', 0.0f}, {"two", 'E', kPiF / 2}, {"two", 'S', kPiF}, {"two", 'W', -kPiF / 2},
      {"one", 'N', 0.0f}, {"mirrored", 'N', 0.0f},
  };
  std::string madeKind;
  std::optional<PictureProbe> probeOfKind;
  for (const Case& c : cases) {
    if (madeKind != c.kind) {
      probeOfKind.emplace(makeDemoPicture(*demoKindFromName(c.kind), 512));
      madeKind = c.kind;
    }
    PictureProbe& probe = *probeOfKind;
    probe.look(c.pan, 0.0f);
    // The letter reads left to right on the screen, and stands above the horizon.
    float leftX, leftY, rightX, rightY;
    ASSERT_TRUE(probe.screenOf(demoLetterDirection(c.letter, -0.4, 0.0), leftX, leftY));
    ASSERT_TRUE(probe.screenOf(demoLetterDirection(c.letter, 0.4, 0.0), rightX, rightY));
    EXPECT_LT(leftX, rightX) << c.letter;
    EXPECT_GT(leftY, 0.0f) << c.letter;
    EXPECT_LT(std::fabs(leftX + rightX), 2.0f) << c.letter << " is not in the middle of the view";

    const testing::LetterPoints points = testing::asymmetricLetterPoints(c.letter);
    ASSERT_GE(points.strokes.size(), 3u) << c.letter;
    const Colour ink = demoLetterColour(c.letter);
    for (const auto& [u, v] : points.strokes) {
      float x, y;
      ASSERT_TRUE(probe.screenOf(demoLetterDirection(c.letter, u, v), x, y));
      const std::optional<Colour> got = probe.colourAt(x, y);
      ASSERT_TRUE(got.has_value());
      EXPECT_LE(colourDistance(*got, ink), 12.0f) << c.kind << " " << c.letter << " stroke at " << u << "," << v;
    }
    for (const auto& [u, v] : points.gaps) {
      float x, y;
      ASSERT_TRUE(probe.screenOf(demoLetterDirection(c.letter, u, v), x, y));
      const std::optional<Colour> got = probe.colourAt(x, y);
      ASSERT_TRUE(got.has_value());
      EXPECT_GT(colourDistance(*got, ink), 60.0f) << c.kind << " " << c.letter << " gap at " << u << "," << v;
    }
  }
}

TEST(DemoScene, SkyAboveGroundBelowAndTheDirectionsAgreeWithThePicture) {
  const FisheyeImage picture = makeDemoPicture(LensKind::TwoHemispheres, 256);
  PictureProbe probe(picture);
  for (const View& view : kViews) {
    expectViewsMatch(probe, view, 6.0f, [](const Direction& d, Colour& want, bool&) {
      want = demoDirectionColour(d);
      return testing::demoSceneEvenAround(d);
    });
  }
  const Colour zenith = demoDirectionColour({0.0, 1.0, 0.0});
  const Colour nadir = demoDirectionColour({0.0, -1.0, 0.001});
  EXPECT_GT(zenith.b, zenith.r + 60.0f);  // a blue sky
  EXPECT_GT(nadir.r, nadir.b);            // an earthy ground
}

}  // namespace
}  // namespace zevo

namespace zevo {
namespace {

TEST(BackgroundColour, NamesHexAndTriples) {
  struct Case {
    const char* text;
    bool ok;
    Colour colour;
  };
  const Case cases[] = {
      {"black", true, {0, 0, 0}},          {"White", true, {255, 255, 255}},  {"#ff8000", true, {255, 128, 0}},
      {"00ff7f", true, {0, 255, 127}},     {"10,20,30", true, {10, 20, 30}},  {"256,0,0", false, {}},
      {"1,2", false, {}},                  {"1,2,3,4", false, {}},            {"#ff80", false, {}},
      {"-1,0,0", false, {}},               {"", false, {}},                   {"blue-ish", false, {}},
  };
  for (const Case& c : cases) {
    Colour got{-1, -1, -1};
    EXPECT_EQ(parseColour(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_LE(testing::colourDistance(got, c.colour), 0.0f) << c.text;
    }
  }
}

}  // namespace
}  // namespace zevo
