// The view geometry: output point to lens plane and back, the axes, and the lens model
// of a source picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "imagefile/source_image.h"
#include "render/view_state.h"
#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

// Checks how ViewState maps output points to lens points and back, and how SourceImage maps lens
// points to picture pixels and back. The view tests set a view with setView and read it through
// screenToLens, lensToScreen, the lens axis or a snapshot, whose ViewGeometry has the same mapping
// for single points and for rows. A changed lens orientation counts only from the next setView,
// which fixes the order of calls. The lens model tests build pictures with makeSource and pass a
// point that bitmapToLens and lensToBitmap overwrite in place; the sign of its z tells the
// hemisphere.
struct ScreenToLensCase {
  const char* name;
  float pan, tilt, roll;
  float x, y;
  float expectX, expectY, expectZ;
};

TEST(ViewStateTest, ScreenToLensAtTheNamedViews) {
  // X and Y grow with the angle from the lens axis, 512 for a quarter turn, so 45 degrees gives
  // 256. z is instead the depth along the axis with the output plane at 512, which is why it stays
  // 512 there. Straight behind the lens X and Y are 0 again and only z tells the two directions
  // apart.
  const ScreenToLensCase cases[] = {
      {"centre", 0, 0, 0, 0, 0, 0, 0, 512},
      {"45 degrees right", 0, 0, 0, 512, 0, 256, 0, 512},
      {"45 degrees up", 0, 0, 0, 0, 512, 0, 256, 512},
      {"pan a quarter turn", kHalfPi, 0, 0, 0, 0, 512, 0, 0},
      {"pan a half turn", kPi, 0, 0, 0, 0, 0, 0, -512},
      {"tilt down a quarter turn", 0, kHalfPi, 0, 0, 0, 0, -512, 0},
  };
  for (const ScreenToLensCase& c : cases) {
    ComHolder<ViewState> view(new ViewState());
    view->setView(c.pan, c.tilt, c.roll, 1.0f);
    Vec3 p;
    view->screenToLens(c.x, c.y, p);
    EXPECT_NEAR(p.x, c.expectX, 1e-3) << c.name;
    EXPECT_NEAR(p.y, c.expectY, 1e-3) << c.name;
    EXPECT_NEAR(p.z, c.expectZ, 1e-3) << c.name;
  }
}

// A row of points mapped at once gives exactly what the points give one by one: views
// facing the lens, behind it, across the boundary and magnified; rows through the lens
// axis (where X = Y = 0) and longer than one stretch of the row mapping.
TEST(ViewStateTest, ScreenRowToLensEqualsScreenToLensBitForBit) {
  struct RowCase {
    const char* name;
    ViewAngles view;
    float y, firstX, step;
    int32_t count;
  };
  // The first row reaches x = 0 exactly at point 10 (-320 + 10 * 32), the case where the direction
  // across the axis has no length.
  const RowCase cases[] = {
      {"through the lens axis", {0, 0, 0, 1}, 0, -320, 32, 21},
      {"across the boundary", {kHalfPi + 0.05f, 0.1f, 0.35f, 0.8f}, -240.5f, -320.5f, 32, 21},
      {"behind the lens", {2.9f, -0.4f, 0.2f, 1}, 97.5f, -959.5f, 32, 61},
      {"magnified, longer than a stretch", {0.3f, 0.2f, 0.1f, 6}, 12.5f, -1919.5f, 16, 241},
      {"one point", {-1.2f, 0.7f, -0.3f, 0.3f}, -5, 3, 1, 1},
  };
  for (const RowCase& c : cases) {
    ComHolder<ViewState> view(new ViewState());
    view->setScale(480.0f);
    view->setView(c.view.pan, c.view.tilt, c.view.roll, c.view.zoom);
    const ViewGeometry g = view->snapshot();
    // The rows start at -1 so that a point the row mapping leaves unwritten does not pass for a
    // result.
    std::vector<float> xs(c.count), rowX(c.count, -1.0f), rowY(c.count, -1.0f);
    for (int32_t i = 0; i < c.count; ++i) xs[i] = c.firstX + static_cast<float>(i) * c.step;
    g.screenRowToLens(xs.data(), c.y, c.count, rowX.data(), rowY.data());
    for (int32_t i = 0; i < c.count; ++i) {
      Vec3 p;
      g.screenToLens(xs[i], c.y, p);
      // Comparing bytes also tells 0 from -0, which == would treat as equal.
      ASSERT_EQ(std::memcmp(&rowX[i], &p.x, sizeof(float)), 0) << c.name << ", point " << i;
      ASSERT_EQ(std::memcmp(&rowY[i], &p.y, sizeof(float)), 0) << c.name << ", point " << i;
    }
  }
}

TEST(ViewStateTest, ScaleAndZoomSetTheOutputPlaneDistance) {
  ComHolder<ViewState> view(new ViewState());
  view->setScale(256.0f);
  view->setView(0, 0, 0, 2.0f);  // plane at 512 output pixels, 90 degrees at 256 source pixels
  Vec3 p;
  view->screenToLens(512.0f, 0.0f, p);
  // A point 512 out on a plane 512 away is at 45 degrees, half of the quarter turn that spans 256.
  // z below is the plane distance, 256 * 2, without the source scale.
  EXPECT_NEAR(p.x, 128.0f, 1e-3);
  EXPECT_NEAR(p.z, 512.0f, 1e-3);
}

TEST(ViewStateTest, LensToScreenInvertsScreenToLensInFrontOfTheView) {
  ComHolder<ViewState> view(new ViewState());
  // Set before setView, so that the round trip runs with a turned lens and not just a turned view.
  view->setLensOrientation(0.2f, -0.1f, 0.3f, 1.0f);
  view->setView(0.7f, 0.4f, -0.2f, 1.3f);
  for (float x : {-300.0f, -20.0f, 0.0f, 150.0f})
    for (float y : {-200.0f, 0.0f, 90.0f}) {
      Vec3 p;
      view->screenToLens(x, y, p);
      // Values far off the frame, so an output left unwritten fails the comparison.
      float sx = 1e9f, sy = 1e9f;
      ASSERT_TRUE(view->lensToScreen(p.x, p.y, p.z, sx, sy));
      EXPECT_NEAR(sx, x, 0.05f);
      EXPECT_NEAR(sy, y, 0.05f);
    }
}

TEST(ViewStateTest, LensCentreIsVisibleOnlyWhenTheViewFacesIt) {
  ComHolder<ViewState> view(new ViewState());
  float x = 7, y = 7;
  ASSERT_TRUE(view->lensToScreen(0, 0, 1, x, y));
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  // At 0.2 past a quarter turn the lens centre has a depth of cos(pi/2 + 0.2), about -0.2, so it
  // lies behind the output plane and has no place on it.
  view->setView(kHalfPi + 0.2f, 0, 0, 1);
  x = 7, y = 7;
  EXPECT_FALSE(view->lensToScreen(0, 0, 1, x, y));
  EXPECT_EQ(x, 7);  // untouched
  EXPECT_EQ(y, 7);
}

TEST(ViewStateTest, LensOrientationTakesEffectWithTheNextSetView) {
  ComHolder<ViewState> view(new ViewState());
  view->setView(0.3f, 0.1f, 0.0f, 1.5f);
  Vec3 before;
  view->screenToLens(10, 20, before);
  view->setLensOrientation(0.5f, 0.0f, 0.0f, 1.0f);
  ViewAngles angles;
  view->getView(&angles);
  EXPECT_FLOAT_EQ(angles.pan, 0.3f);
  EXPECT_FLOAT_EQ(angles.zoom, 1.5f);
  Vec3 unchanged;
  view->screenToLens(10, 20, unchanged);
  // Exact equality holds because the mapping must still use the axes of the last setView.
  EXPECT_EQ(unchanged.x, before.x);
  EXPECT_EQ(unchanged.y, before.y);
  // The same view as before: setView has to rebuild the axes even when its arguments have not
  // changed.
  view->setView(0.3f, 0.1f, 0.0f, 1.5f);
  Vec3 after;
  view->screenToLens(10, 20, after);
  EXPECT_GT(std::fabs(after.x - before.x), 1.0f);
  // Panning the lens by 0.5 is undone by panning the view by 0.5 too.
  view->setView(0.5f, 0, 0, 1);
  Vec3 centre;
  view->screenToLens(0, 0, centre);
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.z, 512, 1e-3);
}

TEST(ViewStateTest, LensAxisIsTheLensDirectionInViewAxes) {
  ComHolder<ViewState> view(new ViewState());
  view->setView(kHalfPi, 0, 0, 1);  // looking along lens +x: the lens axis is to the left
  EXPECT_NEAR(view->lensAxisX(), -1.0f, 1e-6);
  EXPECT_NEAR(view->lensAxisY(), 0.0f, 1e-6);
  EXPECT_NEAR(view->lensAxisZ(), 0.0f, 1e-6);
  view->setView(0, 0.3f, 0, 1);  // tilted down: the lens axis is above the centre
  EXPECT_NEAR(view->lensAxisY(), std::sin(0.3f), 1e-6);
  EXPECT_NEAR(view->lensAxisZ(), std::cos(0.3f), 1e-6);
}

TEST(ViewStateTest, AnswersBothIdsWithOneInterface) {
  ComHolder<ViewState> view(new ViewState());
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(view->QueryInterface(ids::ViewState, &first), S_OK);
  ASSERT_EQ(view->QueryInterface(ids::ViewStateAlt, &second), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<void*>(view.get()));
  // Each successful query added a reference; these calls give both back and leave the holder's
  // own, which it releases at the end.
  view->Release();
  view->Release();
  void* none = nullptr;
  EXPECT_EQ(view->QueryInterface(ids::WarpRenderer, &none), E_NOINTERFACE);
}

TEST(ViewStateTest, ConcurrentViewChangesAndSnapshotsStayConsistent) {
  // Views alternate between two orientations; every snapshot must be one of them,
  // never a mixture of one's view and the other's axes.
  ComHolder<ViewState> view(new ViewState());
  view->setView(0, 0, 0, 1);
  // The axes expected with an unturned lens. They are compared exactly, so axesOf and setView must
  // reach the same bits.
  const ViewAxes a = axesOf(0, 0, 0), b = axesOf(1.0f, 0.5f, 0.25f);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      if (i % 2) view->setView(1.0f, 0.5f, 0.25f, 2.0f);
      else view->setView(0, 0, 0, 1);
    }
  });
  // Mixtures are counted and checked after the join: a fatal assertion inside the loop would
  // return with the writer still joinable, and destroying it then ends the program.
  int mixed = 0;
  for (int i = 0; i < 2000; ++i) {
    const ViewGeometry g = view->snapshot();
    // The zoom, 1 or 2, tells which view the snapshot took, and so which axes must come with it.
    const ViewAxes& expected = g.view.zoom == 1.0f ? a : b;
    if (g.viewAxes.z.x != expected.z.x || g.viewAxes.y.y != expected.y.y) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
}

struct HalfCase {
  float row;
  float expectY, expectZ;
};

TEST(LensModelTest, TwoHemispherePictureHalvesMeetAtHalfTheHeight) {
  ComHolder<SourceImage> source = makeSource(1024, 2048, 8, LensKind::TwoHemispheres, 512);
  ASSERT_TRUE(source);
  // y starts again in the second half: row 1023 is 1023 - 511.5 = 511.5, row 1024 is 0 - 511.5 =
  // -511.5. Rows 0 to 1023 hold the side behind the lens (z = -1), the rest the side in front (z =
  // 1).
  const HalfCase cases[] = {{1023, 511.5f, -1}, {1024, -511.5f, 1}, {0, -511.5f, -1}, {2047, 511.5f, 1}};
  for (const HalfCase& c : cases) {
    Vec3 p{100, c.row, 0};
    ASSERT_EQ(source->bitmapToLens(p), S_OK);
    EXPECT_FLOAT_EQ(p.y, c.expectY) << c.row;
    EXPECT_FLOAT_EQ(p.z, c.expectZ) << c.row;
    EXPECT_FLOAT_EQ(p.x, 100 - 511.5f);
    // The z left by bitmapToLens picks the half here; without it rows 0 and 1024, which share y =
    // -511.5, could not be told apart.
    ASSERT_EQ(source->lensToBitmap(p), S_OK);
    EXPECT_FLOAT_EQ(p.y, c.row) << "round trip of row " << c.row;
    EXPECT_EQ(p.z, 0);
  }
}

TEST(LensModelTest, PointsBehindTheLensOfOneHemisphereAreRefused) {
  struct Case {
    LensKind kind;
    HResult expected;
    float expectY;
  };
  const Case cases[] = {{LensKind::Hemisphere, E_INVALIDARG, -3},
                        {LensKind::MirroredHemisphere, E_INVALIDARG, -3},
                        {LensKind::TwoHemispheres, S_OK, -3 + 511.5f}};
  for (const Case& c : cases) {
    ComHolder<SourceImage> source = makeSource(1024, c.kind == LensKind::TwoHemispheres ? 2048 : 1024, 8, c.kind, 512);
    // Looking straight behind the lens: the lower half, or refused.
    ComHolder<ViewState> view(new ViewState());
    view->setView(kPi, 0, 0, 1);
    Vec3 p;
    view->screenToLens(0, 0, p);
    EXPECT_NEAR(p.z, -512, 1e-3);
    // A point of the same sign of z as the view gave, but off the axis. For two hemispheres it
    // falls in the first half at row 508.5; with z = 1 it would be 1024 rows further on.
    p = {2, -3, -1};
    EXPECT_EQ(source->lensToBitmap(p), c.expected);
    EXPECT_FLOAT_EQ(p.y, c.expectY);  // untouched when refused
  }
}

}  // namespace
}  // namespace zevo::test
