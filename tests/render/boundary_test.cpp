// The hemisphere boundary: its crossing tables, the cut tiles, and the side of every
// pixel, for boundaries of every direction and the special placements.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

constexpr int32_t kW = 128;
constexpr int32_t kOutW = 320, kOutH = 240;

struct Scene {
  ComHolder<SourceImage> source;
  ComHolder<MemoryBitmap> target;
  ComHolder<PlainRenderer> renderer;
  Comparison comparison;

  int countFlags(int32_t flags) const {
    int n = 0;
    for (int32_t i = 0; i < renderer->tileRows() * renderer->tileColumns(); ++i) n += renderer->tiles()[i].flags == flags;
    return n;
  }
  int cutTiles() const {
    return renderer->tileRows() * renderer->tileColumns() - countFlags(kWholePrimary) - countFlags(kWholeSecondary);
  }
};

// Renders the view (radians) with the target's origin at (ox, oy) and compares every
// pixel with the exact projection.
Scene render(float pan, float tilt, float roll, float zoom, float ox, float oy, LensKind kind = LensKind::TwoHemispheres) {
  Scene s;
  const bool two = kind == LensKind::TwoHemispheres;
  s.source = makeSource(kW, two ? 2 * kW : kW, 24, kind, kW * 0.5f);
  s.target = new MemoryBitmap(kOutW, kOutH, 24);
  s.target->setOrigin(ox, oy);
  s.renderer = new PlainRenderer();
  s.renderer->setSourceAndTarget(s.source.get(), s.target.get());
  s.renderer->setScale(kW * 0.5f);
  s.renderer->setView(pan, tilt, roll, zoom);
  const std::vector<Sample> samples =
      renderProbe(s.source.get(), s.target.get(), [&] { ASSERT_EQ(s.renderer->render(), S_OK); });
  s.comparison = compareWithExact(samples, s.renderer->viewState()->snapshot(), s.source.get(), s.target.get());
  return s;
}

constexpr float kCentreX = kOutW * 0.5f - 0.5f, kCentreY = kOutH * 0.5f - 0.5f;
constexpr float kDegree = kPi / 180.0f;

TEST(BoundaryTest, VerticalBoundaryFillsOnlyTheRowTable) {
  Scene s = render(kHalfPi, 0, 0, 1, kCentreX, kCentreY);
  EXPECT_EQ(s.renderer->steep(), 1);
  const int32_t x = s.renderer->rowCrossing(0);
  EXPECT_NEAR(x, kCentreX, 1);
  for (int32_t y = 0; y <= 256; ++y) ASSERT_EQ(s.renderer->rowCrossing(y), x);
  for (int32_t c = 0; c <= kOutW; ++c) ASSERT_EQ(s.renderer->columnCrossing(c), kCrossingBeyond);
  EXPECT_EQ(s.countFlags(kTopEdge | kBottomEdge), 8);  // one column of cut tiles
  EXPECT_EQ(s.cutTiles(), 8);
  EXPECT_EQ(s.comparison.sideMismatches, 0) << s.comparison.firstMismatch;
  EXPECT_LE(s.comparison.maxFloor, 4.0);
}

TEST(BoundaryTest, DiagonalAndNearHorizontalBoundariesAreWalkedByColumns) {
  struct Case {
    const char* name;
    float roll;
    int32_t steep;
  };
  const Case cases[] = {{"45 degrees", 45 * kDegree, 0},  {"minus 45 degrees", -45 * kDegree, 0},
                        {"near horizontal", 80 * kDegree, 0}, {"just steep", 40 * kDegree, 1},
                        {"near vertical", 5 * kDegree, 1}};
  for (const Case& c : cases) {
    Scene s = render(kHalfPi, 0, c.roll, 1, kCentreX, kCentreY);
    EXPECT_EQ(s.renderer->steep(), c.steep) << c.name;
    EXPECT_GT(s.cutTiles(), 5) << c.name;
    EXPECT_EQ(s.comparison.sideMismatches, 0) << c.name << ": " << s.comparison.firstMismatch;
    EXPECT_LE(s.comparison.meanFloor, 0.6) << c.name;
    EXPECT_LE(s.comparison.maxFloor, 6.0) << c.name;
  }
}

TEST(BoundaryTest, BoundaryAlongAGridLineCutsNoTile) {
  struct Case {
    const char* name;
    float pan, tilt;
    float ox, oy;
  };
  // Looking along the boundary with the target's origin on a grid line puts the
  // boundary exactly on that line: a column for a pan of a quarter turn, a row for a
  // tilt of a quarter turn.
  const Case cases[] = {{"column 160", kHalfPi, 0, 160, kCentreY}, {"row 96", 0, kHalfPi, kCentreX, 96}};
  for (const Case& c : cases) {
    Scene s = render(c.pan, c.tilt, 0, 1, c.ox, c.oy);
    EXPECT_EQ(s.cutTiles(), 0) << c.name;
    EXPECT_GT(s.countFlags(kWholePrimary), 0) << c.name;
    EXPECT_GT(s.countFlags(kWholeSecondary), 0) << c.name;
    EXPECT_EQ(s.comparison.sideMismatches, 0) << c.name << ": " << s.comparison.firstMismatch;
  }
}

TEST(BoundaryTest, LensAxisAlongTheViewAxisLeavesTheWholeViewOnOneSide) {
  struct Case {
    const char* name;
    float pan;
    LensKind kind;
    int32_t flags;
  };
  const Case cases[] = {{"two, in front", 0, LensKind::TwoHemispheres, kWholeSecondary},
                        {"two, behind", kPi, LensKind::TwoHemispheres, kWholePrimary},
                        {"one, in front", 0, LensKind::Hemisphere, kWholePrimary},
                        {"one, behind", kPi, LensKind::Hemisphere, kWholeSecondary}};
  for (const Case& c : cases) {
    Scene s = render(c.pan, 0, 0, 1, kCentreX, kCentreY, c.kind);
    EXPECT_EQ(s.countFlags(c.flags), 8 * 10) << c.name;
    for (int32_t y = 0; y <= 256; y += 32) EXPECT_EQ(s.renderer->rowCrossing(y), kCrossingBeyond) << c.name;
    EXPECT_EQ(s.comparison.sideMismatches, 0) << c.name << ": " << s.comparison.firstMismatch;
    EXPECT_EQ(s.comparison.nearBoundaryMismatches, 0) << c.name;
  }
}

TEST(BoundaryTest, BoundaryThroughGridVerticesIsExactToThePixel) {
  // A 45-degree boundary through the origin placed on a grid vertex passes through a
  // vertex of every tile it crosses; tiles the set-up table does not cover are drawn
  // as one strip, still divided at the exact crossing in every column. Their walks
  // interpolate across the fold, so the worst position is a few pixels further off.
  int wholeStrips = 0;
  for (float roll : {45 * kDegree, -45 * kDegree}) {
    Scene s = render(kHalfPi, 0, roll, 1, 160, 96);
    wholeStrips += s.countFlags(kWholeStrip);
    EXPECT_EQ(s.comparison.sideMismatches, 0) << s.comparison.firstMismatch;
    EXPECT_LE(s.comparison.meanFloor, 0.6);
    EXPECT_LE(s.comparison.maxFloor, 10.0);
    std::printf("[figures] vertex boundary roll %.0f: mean %.3f p99 %.3f max %.3f\n", roll / kDegree,
                s.comparison.meanFloor, s.comparison.p99Floor, s.comparison.maxFloor);
  }
  EXPECT_GT(wholeStrips, 0);
}

TEST(BoundaryTest, OddFirstPartOfACutTileIsRedrawnByTheStrip) {
  // With the two-pixel loops an odd-width part 1 writes one pixel past its end; the
  // strip redraws it, so the picture equals the plain loops' byte for byte.
  int oddParts = 0;
  for (int step = 0; step < 24; ++step) {
    const float roll = (50.0f + 1.7f * static_cast<float>(step)) * kDegree;
    ComHolder<SourceImage> source = makeSource(kW, 2 * kW, 24, LensKind::TwoHemispheres, kW * 0.5f);
    fillProbe(source.get(), 0);
    ComHolder<MemoryBitmap> plainTarget(new MemoryBitmap(kOutW, kOutH, 24));
    ComHolder<MemoryBitmap> fastTarget(new MemoryBitmap(kOutW, kOutH, 24));
    ComHolder<PlainRenderer> plain(new PlainRenderer());
    ComHolder<FastRenderer> fast(new FastRenderer());
    plain->setSourceAndTarget(source.get(), plainTarget.get());
    fast->setSourceAndTarget(source.get(), fastTarget.get());
    for (WarpRenderer* r : {static_cast<WarpRenderer*>(plain.get()), static_cast<WarpRenderer*>(fast.get())}) {
      r->setScale(kW * 0.5f);
      r->setView(kHalfPi + 0.1f, 0.05f, roll, 1.0f);
      ASSERT_EQ(r->render(), S_OK);
    }
    ASSERT_EQ(fast->steep(), 0);
    for (int32_t i = 0; i < fast->tileRows() * fast->tileColumns(); ++i) {
      const TileRecord& t = fast->tiles()[i];
      if (t.flags > kWholeSecondary && t.flags != kWholeStrip && t.split1 > t.rect.left && (t.split1 - t.rect.left) % 2)
        ++oddParts;
    }
    ASSERT_EQ(plainTarget->memory(), fastTarget->memory()) << "roll step " << step;
  }
  EXPECT_GT(oddParts, 0);
}

}  // namespace
}  // namespace zevo::test
