// Every output pixel of the mesh renderer against the exact per-pixel projection, over
// a table of views on each lens kind and depth; and the plain loops against the
// accelerated ones on the same table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

constexpr float kDegree = kPi / 180.0f;

struct ViewCase {
  const char* name;
  float pan, tilt, roll, zoom;  // degrees, zoom factor
  ViewAngles lens{};           // lens orientation, radians
};

// Centre, along and across the boundary at several angles, pan near +-180, tilt near
// +-90, roll, and zoom from very wide to narrow.
const ViewCase kViews[] = {
    {"centre", 0, 0, 0, 1},
    {"along_boundary", 90, 0, 0, 1},
    {"across_boundary_10", 80, 5, 10, 1},
    {"across_boundary_30", 75, 0, 30, 1},
    {"across_boundary_45", 90, 0, 45, 1},
    {"across_boundary_60", 100, -10, 60, 1},
    {"across_boundary_80", 95, 3, 80, 1},
    {"boundary_near_horizontal", 20, 70, 5, 1},
    {"boundary_slanted", 60, 40, -25, 0.7f},
    {"pan_near_plus_180", 179, 0, 0, 1},
    {"pan_near_minus_180", -179, 10, 0, 1},
    {"behind", 180, 0, 0, 1},
    {"tilt_near_plus_90", 0, 89, 0, 1},
    {"tilt_near_minus_90", 30, -89, 0, 1},
    {"roll", 20, 15, 40, 1},
    {"zoom_wide", 50, 10, 0, 0.15f},
    {"zoom_widest", 70, 20, 10, 0.05f},
    {"zoom_narrow", 85, 0, 20, 4},
    {"zoom_narrowest", 88, 1, 33, 10},
    {"lens_turned", 40, 20, 10, 1, {0.3f, -0.2f, 0.1f, 1.0f}},
};


struct Configuration {
  int32_t bits;
  int32_t sourceWidth;
  int32_t outputWidth, outputHeight;
};
const Configuration kSetups[] = {
    {8, 128, 320, 240},
    {16, 128, 320, 240},
    {24, 128, 320, 240},
    {24, 1024, 640, 480},
    {24, 2048, 640, 480},
    {24, 4096, 640, 480},
};

// Thresholds, in source pixels, against the pixel that contains the exact position
// (the mesh's own rounding). Measured with every view of the table: at zooms of 0.5 and
// above the mean stays below 0.25 and the maximum below 5.4; at very wide zooms a tile
// spans tens of degrees and bilinear interpolation departs from the lens curve by up
// to 10-90 pixels at the worst pixel, while the mean stays below 1.4. A sign, a wrong
// half or an off-by-one tile moves most pixels of a region by a tile's worth of source
// or more, and a slot mix-up shifts whole strips, which every limit catches.
struct Limits {
  double mean, p99, max;
};

// Sources wider than 1024 are held to a mean below 0.35 and a 99th percentile of 1.5
// at zooms of 0.5 and above: their positions keep the same 12 fractional bits of x.
// Below 0.5 the departure of a tile's interpolation from the lens curve is a share of
// the tile's footprint in the source, which grows with the source's width: those
// limits scale with it.
Limits limitsFor(const ViewCase& view, int32_t sourceWidth) {
  const double wider = std::max(1.0, sourceWidth / 1024.0);
  if (view.zoom < 0.1f) return {2.0 * wider, 24.0 * wider, 120.0 * wider};
  if (view.zoom < 0.5f) return {1.6 * wider, 16.0 * wider, 40.0 * wider};
  if (sourceWidth > 1024) return {0.35, 1.5, 6.0};
  return {0.6, 3.0, 6.0};
}

template <class Renderer>
ComHolder<Renderer> rendererFor(SourceImage* source, MemoryBitmap* target, const ViewCase& view, float scale) {
  ComHolder<Renderer> renderer(new Renderer());
  renderer->setSourceAndTarget(source, target);
  renderer->setLensOrientation(view.lens.pan, view.lens.tilt, view.lens.roll, view.lens.zoom);
  renderer->setScale(scale);
  renderer->setView(view.pan * kDegree, view.tilt * kDegree, view.roll * kDegree, view.zoom);
  return renderer;
}

using Param = std::tuple<int, int, int>;  // setup, kind, view

class AgainstExact : public ::testing::TestWithParam<Param> {};

TEST_P(AgainstExact, EveryPixelTakesTheExactSourcePixelAndSide) {
  const auto [setupIndex, kindIndex, viewIndex] = GetParam();
  const Configuration& setup = kSetups[setupIndex];
  const NamedLensKind& kind = kLensKinds[kindIndex];
  const ViewCase& view = kViews[viewIndex];
  const int32_t w = setup.sourceWidth;
  const bool two = kind.kind == LensKind::TwoHemispheres;
  const float scale = static_cast<float>(w) * 0.5f;
  ComHolder<SourceImage> source = makeSource(w, two ? 2 * w : w, setup.bits, kind.kind, scale);
  ASSERT_TRUE(source);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(setup.outputWidth, setup.outputHeight, setup.bits));

  ComHolder<PlainRenderer> plain = rendererFor<PlainRenderer>(source.get(), target.get(), view, scale);
  const std::vector<Sample> plainSamples = renderProbe(source.get(), target.get(), [&] { ASSERT_EQ(plain->render(), S_OK); });
  const ViewGeometry geometry = plain->viewState()->snapshot();
  const Comparison c = compareWithExact(plainSamples, geometry, source.get(), target.get());

  std::printf("[figures] %2d-bit W=%4d %-8s %-26s mean %.3f p99 %.3f max %.3f | nearest mean %.3f p99 %.3f max %.3f | near-line side %lld\n",
              setup.bits, w, kind.name, view.name, c.meanFloor, c.p99Floor, c.maxFloor, c.meanNearest, c.p99Nearest,
              c.maxNearest, static_cast<long long>(c.nearBoundaryMismatches));
  EXPECT_EQ(c.sideMismatches, 0) << c.firstMismatch;
  const Limits limits = limitsFor(view, w);
  EXPECT_LE(c.meanFloor, limits.mean);
  EXPECT_LE(c.p99Floor, limits.p99);
  EXPECT_LE(c.maxFloor, limits.max);

  // The accelerated loops: the same source pixel everywhere, the background included.
  ComHolder<FastRenderer> fast = rendererFor<FastRenderer>(source.get(), target.get(), view, scale);
  const std::vector<Sample> fastSamples = renderProbe(source.get(), target.get(), [&] { ASSERT_EQ(fast->render(), S_OK); });
  const bool background = kind.kind == LensKind::Hemisphere;
  int64_t differences = 0;
  for (size_t i = 0; i < plainSamples.size(); ++i) {
    const Sample& p = plainSamples[i];
    const Sample& f = fastSamples[i];
    const bool same = p.x == f.x && p.row == f.row && p.half == f.half;
    const bool backgroundPair = background && p.firstPixelValue && f.firstPixelValue;
    if (!same && !backgroundPair) ++differences;
  }
  EXPECT_EQ(differences, 0);
}

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
  const auto [setupIndex, kindIndex, viewIndex] = info.param;
  const Configuration& setup = kSetups[setupIndex];
  return std::to_string(setup.bits) + "bit_W" + std::to_string(setup.sourceWidth) + "_" + kLensKinds[kindIndex].name + "_" +
         kViews[viewIndex].name;
}

INSTANTIATE_TEST_SUITE_P(Views, AgainstExact,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSetups))),
                                            ::testing::Range(0, static_cast<int>(std::size(kLensKinds))),
                                            ::testing::Range(0, static_cast<int>(std::size(kViews)))),
                         paramName);

}  // namespace
}  // namespace zevo::test
