// Bilinear frames against the exact projection sampled with the same blend: at tile
// corners (where the mesh position is the exact one) on a picture of noise, whose every
// neighbour differs, so that a half-pixel offset, swapped weights, a wrong neighbour or
// a wrong mip level shows at once; and at every pixel of a smooth picture. Also the
// mip level each zoom takes, the 8-bit frames that stay nearest, and the chain itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/bilinear.h"
#include "render/mip_chain.h"
#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

constexpr float kDegree = kPi / 180.0f;

struct View {
  const char* name;
  float pan, tilt, roll, zoom;  // degrees, zoom factor
  int32_t mipLevel;             // the level the zoom takes
};

// Near the lens axis one screen pixel spans (2 / pi) / zoom source pixels at the
// view's centre when the view's scale is the lens's: the reduced views sit inside the
// bands of their levels (level L from sqrt(2) 2^(L-1) to sqrt(2) 2^L source pixels a
// screen pixel): 2, 4 and 8 source pixels.
const View kViews[] = {
    {"centre", 10, 5, 0, 1.0f, 0},
    {"across_boundary", 85, 10, 30, 1.0f, 0},
    {"magnified", 40, -20, 10, 3.0f, 0},
    {"slightly_reduced", 3, 2, 0, 0.8f, 0},
    {"half", -2, 3, 25, 0.32f, 1},
    {"quarter", 4, -1, 60, 0.16f, 2},
    {"eighth", 1, 2, 0, 0.08f, 3},
};

struct Configuration {
  int32_t bits;
  int32_t sourceWidth;
};
const Configuration kSetups[] = {{24, 256}, {16, 256}, {24, 4096}};

struct Scene {
  ComHolder<SourceImage> source;
  std::shared_ptr<const MipChain> chain;
  float scale = 0;
};

Scene sceneOf(const Configuration& setup, LensKind kind, void (*fill)(SourceImage*)) {
  Scene scene;
  const int32_t w = setup.sourceWidth;
  scene.scale = static_cast<float>(w) * 0.5f;
  scene.source = makeSource(w, kind == LensKind::TwoHemispheres ? 2 * w : w, setup.bits, kind, scene.scale);
  if (!scene.source) return scene;
  fill(scene.source.get());
  scene.chain = buildMipChain(scene.source.get());
  return scene;
}

template <class Renderer>
ComHolder<MemoryBitmap> renderBilinear(Scene& scene, const View& view, int32_t bits, int32_t* level = nullptr,
                                       int32_t threads = 1) {
  ComHolder<MemoryBitmap> target(new MemoryBitmap(320, 240, bits));
  ComHolder<Renderer> renderer(new Renderer());
  renderer->setSourceAndTarget(scene.source.get(), target.get());
  renderer->setScale(scene.scale);
  renderer->setView(view.pan * kDegree, view.tilt * kDegree, view.roll * kDegree, view.zoom);
  EXPECT_EQ(renderer->setSampling(Sampling::Bilinear), S_OK);
  EXPECT_EQ(renderer->setMipChain(scene.chain), S_OK);
  EXPECT_EQ(renderer->setThreadCount(threads), S_OK);
  EXPECT_EQ(renderer->render(), S_OK);
  if (level != nullptr) *level = renderer->lastMipLevel();
  return target;
}

// The components of a pixel: 5-5-5 or blue, green, red.
std::vector<int> componentsOf(const MemoryBitmap* bitmap, int32_t x, int32_t y) {
  auto* b = const_cast<MemoryBitmap*>(bitmap);
  const uint8_t* p = b->pixels() + static_cast<size_t>(b->stride()) * y + static_cast<size_t>(x) * (b->bitsPerPixel() / 8);
  if (b->bitsPerPixel() == 16) {
    const int word = p[0] | (p[1] << 8);
    return {word & 31, (word >> 5) & 31, (word >> 10) & 31};
  }
  return {p[0], p[1], p[2]};
}

int largestDifference(const MemoryBitmap* a, const MemoryBitmap* b, int32_t x, int32_t y) {
  const std::vector<int> ca = componentsOf(a, x, y), cb = componentsOf(b, x, y);
  int largest = 0;
  for (size_t k = 0; k < ca.size(); ++k) largest = std::max(largest, std::abs(ca[k] - cb[k]));
  return largest;
}

// Whether the exact side is the same over the pixel's neighbourhood: pixels within two
// of the boundary may take the other side, as in the nearest frames.
bool awayFromBoundary(const ExactProjection& exact, int32_t x, int32_t y) {
  const auto side = exact.map(x, y).side;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (exact.map(x + dx, y + dy).side != side) return false;
  return true;
}

ExactProjection projectionOf(Scene& scene, const View& view, MemoryBitmap* target) {
  ComHolder<ViewState> state(new ViewState());
  state->setScale(scene.scale);
  state->setView(view.pan * kDegree, view.tilt * kDegree, view.roll * kDegree, view.zoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  return ExactProjection(state->snapshot(), scene.source.get(), ox, oy);
}

ComHolder<MemoryBitmap> exactBilinear(Scene& scene, const View& view, int32_t bits, int32_t level) {
  ComHolder<MemoryBitmap> target(new MemoryBitmap(320, 240, bits));
  ExactProjection exact = projectionOf(scene, view, target.get());
  EXPECT_EQ(exact.renderBilinear(target.get(), scene.chain.get(), level), S_OK);
  return target;
}

void fillNoisePicture(SourceImage* source) { fillNoise(source, 77); }

// Components that change by at most a third of a level per source pixel, so that the
// mesh's departure from the exact position (a few pixels at most at these zooms) moves
// no value by more than 2.
void fillSmooth(SourceImage* source) {
  int32_t width = 0, height = 0;
  source->size(&width, &height);
  const int32_t bits = source->bitsPerPixel();
  const double levels = bits == 16 ? 31.0 : 255.0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = source->pixels() + static_cast<size_t>(source->stride()) * y;
    for (int32_t x = 0; x < width; ++x) {
      // Amplitude A over a period P changes by at most 2 pi A / P per pixel: 0.31 levels
      // of 8 bits with A = 51, P = 1024.
      const auto component = [&](double t, double phase) {
        const double value = 0.5 + 0.2 * std::sin(2.0 * kPi * t / 1024.0 + phase);
        return static_cast<int>(std::lround(value * levels));
      };
      const int c0 = component(x, 0.0), c1 = component(y, 1.0), c2 = component(x + y, 2.0);
      if (bits == 16) {
        const int word = c0 | (c1 << 5) | (c2 << 10);
        line[2 * x] = static_cast<uint8_t>(word);
        line[2 * x + 1] = static_cast<uint8_t>(word >> 8);
      } else {
        line[3 * x] = static_cast<uint8_t>(c0);
        line[3 * x + 1] = static_cast<uint8_t>(c1);
        line[3 * x + 2] = static_cast<uint8_t>(c2);
      }
    }
  }
}

// The fixed-point blend of four pixels against the real bilinear value at the same
// fractions (the weights' own, w / 256), for every component of 5-5-5, 24- and 32-bit
// pixels: two roundings of at most half a level each keep it within one level.
TEST(BilinearBlend, EveryComponentIsWithinOneLevelOfTheRealBlend) {
  uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int bytes : {2, 3, 4}) {
    SCOPED_TRACE(bytes);
    double worst = 0;
    for (int n = 0; n < 200000; ++n) {
      uint8_t pixels[4][4], out[4];
      for (auto& pixel : pixels)
        for (uint8_t& byte : pixel) byte = static_cast<uint8_t>(next());
      // Extremes of the weights and of the pixels (0 against full) as often as the rest.
      const uint32_t wx = n % 3 == 0 ? (n % 2 ? 255u : 0u) : next() & 255u, wy = next() & 255u;
      if (n % 5 == 0) std::memset(pixels[n % 4], 0xFF, 4);
      if (bytes == 2) bilinear::blendPixel<2>(out, pixels[0], pixels[1], pixels[2], pixels[3], wx, wy);
      if (bytes == 3) bilinear::blendPixel<3>(out, pixels[0], pixels[1], pixels[2], pixels[3], wx, wy);
      if (bytes == 4) bilinear::blendPixel<4>(out, pixels[0], pixels[1], pixels[2], pixels[3], wx, wy);
      const double fx = wx / 256.0, fy = wy / 256.0;
      for (int c = 0; c < 3; ++c) {
        const auto component = [bytes, c](const uint8_t* p) {
          return bytes == 2 ? ((p[0] | (p[1] << 8)) >> (5 * c)) & 31 : p[c];
        };
        const double real = (1 - fx) * (1 - fy) * component(pixels[0]) + fx * (1 - fy) * component(pixels[1]) +
                            (1 - fx) * fy * component(pixels[2]) + fx * fy * component(pixels[3]);
        worst = std::max(worst, std::fabs(component(out) - real));
      }
      if (bytes == 2) {
        EXPECT_EQ(out[1] & 0x80, 0) << "the top bit of a 5-5-5 pixel is written as 0";
      }
      if (bytes == 4) {
        EXPECT_EQ(out[3], 0);
      }
    }
    EXPECT_LE(worst, 1.0);
  }
}

using Param = std::tuple<int, int, int>;  // setup, kind, view
class BilinearAgainstExact : public ::testing::TestWithParam<Param> {};

TEST_P(BilinearAgainstExact, TileCornersOfNoiseTakeTheExactBlendAtTheLevelOfTheZoom) {
  const auto [setupIndex, kindIndex, viewIndex] = GetParam();
  const Configuration& setup = kSetups[setupIndex];
  const View& view = kViews[viewIndex];
  Scene scene = sceneOf(setup, kLensKinds[kindIndex].kind, fillNoisePicture);
  ASSERT_TRUE(scene.source);
  ASSERT_TRUE(scene.chain);
  int32_t level = -1;
  ComHolder<MemoryBitmap> plain = renderBilinear<PlainRenderer>(scene, view, setup.bits, &level);
  EXPECT_EQ(level, view.mipLevel);
  ComHolder<MemoryBitmap> exact = exactBilinear(scene, view, setup.bits, level);
  const ExactProjection projection = projectionOf(scene, view, plain.get());
  int32_t compared = 0;
  for (int32_t y = 0; y < 240; y += kTileSize) {
    for (int32_t x = 0; x < 320; x += kTileSize) {
      if (!awayFromBoundary(projection, x, y)) continue;
      ++compared;
      EXPECT_LE(largestDifference(plain.get(), exact.get(), x, y), 2) << "corner (" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(compared, 40);

  ComHolder<MemoryBitmap> fast = renderBilinear<FastRenderer>(scene, view, setup.bits);
  EXPECT_TRUE(fast->memory() == plain->memory()) << "the plain and accelerated bilinear frames differ";
}

// At zooms of 0.5 and above; below, the mesh departs from the lens curve by more than
// a smooth picture's slope allows, and the tile corners cover those levels.
using SmoothParam = std::tuple<int, int>;  // setup, kind
class BilinearSmooth : public ::testing::TestWithParam<SmoothParam> {};

TEST_P(BilinearSmooth, EveryPixelAwayFromTheBoundaryIsWithinTwoLevels) {
  const auto [setupIndex, kindIndex] = GetParam();
  const Configuration& setup = kSetups[setupIndex];
  Scene scene = sceneOf(setup, kLensKinds[kindIndex].kind, fillSmooth);
  ASSERT_TRUE(scene.source);
  for (const View& view : kViews) {
    if (view.zoom < 0.5f) continue;
    SCOPED_TRACE(view.name);
    int32_t level = -1;
    ComHolder<MemoryBitmap> frame = renderBilinear<FastRenderer>(scene, view, setup.bits, &level);
    ComHolder<MemoryBitmap> exact = exactBilinear(scene, view, setup.bits, level);
    const ExactProjection projection = projectionOf(scene, view, frame.get());
    int64_t over = 0, compared = 0;
    for (int32_t y = 2; y < 238; ++y) {
      for (int32_t x = 2; x < 318; ++x) {
        if (!awayFromBoundary(projection, x, y)) continue;
        ++compared;
        if (largestDifference(frame.get(), exact.get(), x, y) > 2) ++over;
      }
    }
    EXPECT_GT(compared, 320 * 240 / 2);
    EXPECT_EQ(over, 0);
  }
}

// The 32-bit frames of a picture, from the picture and from its chain's levels, show
// the colours of its 24-bit frames at every view, with the plain and accelerated loops.
class BilinearAtThirtyTwoBits : public ::testing::TestWithParam<int> {};  // the lens kind

TEST_P(BilinearAtThirtyTwoBits, FramesShowTheColoursOfTheTwentyFourBitOnes) {
  for (const Configuration& setup : kSetups) {
    if (setup.bits != 24) continue;
    SCOPED_TRACE(setup.sourceWidth);
    Scene narrow = sceneOf(setup, kLensKinds[GetParam()].kind, fillNoisePicture);
    ASSERT_TRUE(narrow.source);
    Scene wide = narrow;
    wide.source = widenedTo32(narrow.source.get(), 9);
    ASSERT_TRUE(wide.source);
    wide.chain = buildMipChain(wide.source.get());
    for (const View& view : kViews) {
      SCOPED_TRACE(view.name);
      int32_t narrowLevel = -1, wideLevel = -1;
      ComHolder<MemoryBitmap> expected = renderBilinear<PlainRenderer>(narrow, view, 24, &narrowLevel);
      ComHolder<MemoryBitmap> plain = renderBilinear<PlainRenderer>(wide, view, 32, &wideLevel);
      EXPECT_EQ(wideLevel, narrowLevel);
      EXPECT_EQ(coloursDiffer(expected.get(), plain.get()), "") << "plain loops";
      ComHolder<MemoryBitmap> fast = renderBilinear<FastRenderer>(wide, view, 32);
      EXPECT_EQ(coloursDiffer(expected.get(), fast.get()), "") << "accelerated loops";
    }
  }
}

std::string smoothName(const ::testing::TestParamInfo<SmoothParam>& info) {
  const Configuration& setup = kSetups[std::get<0>(info.param)];
  return std::to_string(setup.bits) + "bit_W" + std::to_string(setup.sourceWidth) + "_" +
         kLensKinds[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BilinearSmooth,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSetups))),
                                            ::testing::Range(0, static_cast<int>(std::size(kLensKinds)))),
                         smoothName);

INSTANTIATE_TEST_SUITE_P(Kinds, BilinearAtThirtyTwoBits, ::testing::Range(0, static_cast<int>(std::size(kLensKinds))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kLensKinds[info.param].name); });

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
  const auto [setupIndex, kindIndex, viewIndex] = info.param;
  return std::to_string(kSetups[setupIndex].bits) + "bit_W" + std::to_string(kSetups[setupIndex].sourceWidth) + "_" +
         kLensKinds[kindIndex].name + "_" + kViews[viewIndex].name;
}

INSTANTIATE_TEST_SUITE_P(Views, BilinearAgainstExact,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSetups))),
                                            ::testing::Range(0, static_cast<int>(std::size(kLensKinds))),
                                            ::testing::Range(0, static_cast<int>(std::size(kViews)))),
                         paramName);

}  // namespace
}  // namespace zevo::test
