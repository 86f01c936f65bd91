// The mip chain's levels, the sampling and thread settings, 8-bit frames that stay
// nearest, and frames that are the same for every thread count and loop set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/mip_chain.h"
#include "foundation/processors.h"
#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

// A 24-bit two-hemisphere picture of 8 x 16: the first square 0 and 91 + k in turn by
// columns (k the component), the second 255: its level averages 2 x 2 blocks, rounding
// halves up, and never mixes the squares.
TEST(MipChainTest, LevelsAverageBlocksAndKeepTheHalvesApart) {
  ComHolder<SourceImage> source = makeSource(8, 16, 24, LensKind::TwoHemispheres, 4);
  ASSERT_TRUE(source);
  // The second square starts at row 8, so level rows 0 to 3 come from the first square and rows 4
  // to 7 from the second. Columns of 0 and 91 + k alternate, so each 2 x 2 block of the first
  // square holds two of each. A value strictly between an expected one and 255 around level row 4
  // would mean the squares had been blended.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 8; ++x)
      for (int k = 0; k < 3; ++k)
        source->pixels()[static_cast<size_t>(source->stride()) * y + 3 * x + k] =
            static_cast<uint8_t>(y >= 8 ? 255 : (x % 2 == 0 ? 0 : 91 + k));
  const std::shared_ptr<const MipChain> chain = buildMipChain(source.get());
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->deepestLevel(), 1) << "levels stop at a width of 4";
  const MipLevel& level = chain->level(1);
  EXPECT_EQ(level.width, 4);
  EXPECT_EQ(level.height, 8);
  EXPECT_EQ(level.stride, 12);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 4; ++x)
      for (int k = 0; k < 3; ++k) {
        // The + 2 before the division by 4 rounds halves up. For k = 0 the sum is 182 and (182 +
        // 2) / 4 = 46, from an average of 45.5; k = 1 gives 186 / 4 = 46 and k = 2 gives 188 / 4 =
        // 47. Plain truncation would give 45 for k = 0 and fail here.
        const int expected = y >= 4 ? 255 : (2 * (91 + k) + 2) / 4;
        EXPECT_EQ(level.pixels[static_cast<size_t>(level.stride) * y + 3 * x + k], expected) << x << "," << y;
      }
}

TEST(MipChainTest, FiveBitComponentsAreAveragedApart) {
  ComHolder<SourceImage> source = makeSource(16, 16, 16, LensKind::Hemisphere, 8);
  ASSERT_TRUE(source);
  // Columns alternate between red 31 and blue 31 with green 1 and 2: every block
  // averages to red 16, green 2 (1.5 rounded up), blue 16.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // Red sits in bits 10 to 14, green in bits 5 to 9 and blue in bits 0 to 4. The values are
      // picked so that averaging whole words shows: the two words are 31776 and 95, and (2 * 31776
      // + 2 * 95 + 2) / 4 = 15936, which unpacks to red 15, green 18 and blue 0 instead of 16, 2
      // and 16.
      const int word = x % 2 == 0 ? (31 << 10) | (1 << 5) : 31 | (2 << 5);
      // The word is stored low byte first, the order in which the level's pixels are read back
      // below.
      source->pixels()[static_cast<size_t>(source->stride()) * y + 2 * x] = static_cast<uint8_t>(word);
      source->pixels()[static_cast<size_t>(source->stride()) * y + 2 * x + 1] = static_cast<uint8_t>(word >> 8);
    }
  const std::shared_ptr<const MipChain> chain = buildMipChain(source.get());
  ASSERT_TRUE(chain);
  // Widths go from 16 to 8 to 4, which makes two levels.
  ASSERT_EQ(chain->deepestLevel(), 2);
  // Level 1 is one uniform colour, so averaging it again must change nothing: (4 * 16 + 2) / 4 =
  // 16 and (4 * 2 + 2) / 4 = 2. As all blocks are alike, the first pixel of each level is enough
  // to check.
  for (int32_t index : {1, 2}) {
    const MipLevel& level = chain->level(index);
    const int word = level.pixels[0] | (level.pixels[1] << 8);
    EXPECT_EQ(word & 31, 16) << index;
    EXPECT_EQ((word >> 5) & 31, 2) << index;
    EXPECT_EQ((word >> 10) & 31, 16) << index;
  }
}

// A 32-bit picture's levels have the colours of the same picture's 24-bit levels, and
// fourth bytes of 0 whatever the picture's fourth bytes hold.
TEST(MipChainTest, ThirtyTwoBitLevelsAverageTheColoursOnly) {
  ComHolder<SourceImage> narrow = makeSource(64, 128, 24, LensKind::TwoHemispheres, 32);
  ASSERT_TRUE(narrow);
  fillNoise(narrow.get(), 12);
  ComHolder<SourceImage> wide = widenedTo32(narrow.get(), 13);
  ASSERT_TRUE(wide);
  const std::shared_ptr<const MipChain> narrowChain = buildMipChain(narrow.get());
  const std::shared_ptr<const MipChain> wideChain = buildMipChain(wide.get());
  ASSERT_TRUE(narrowChain && wideChain);
  EXPECT_EQ(wideChain->bitsPerPixel(), 32);
  ASSERT_EQ(wideChain->deepestLevel(), narrowChain->deepestLevel());
  for (int32_t index = 1; index <= wideChain->deepestLevel(); ++index) {
    const MipLevel& a = narrowChain->level(index);
    const MipLevel& b = wideChain->level(index);
    // With no padding between rows, the flat index i below can address the 32-bit level directly
    // as 4 * i.
    ASSERT_EQ(b.stride, 4 * b.width);
    for (int32_t i = 0; i < b.width * b.height; ++i) {
      // The 24-bit level is addressed by row and column through its own stride, so the comparison
      // holds even if its rows are padded.
      const uint8_t* colour = a.pixels.data() + static_cast<size_t>(a.stride) * (i / a.width) + 3 * (i % a.width);
      const uint8_t* pixel = b.pixels.data() + 4 * static_cast<size_t>(i);
      ASSERT_EQ(std::memcmp(colour, pixel, 3), 0) << "level " << index << ", pixel " << i;
      ASSERT_EQ(pixel[3], 0) << "level " << index << ", pixel " << i;
    }
  }
}

// A palette pixel is an index, and the average of two indices is not a colour between theirs.
// Callers must therefore expect an empty pointer, which is also the answer for an image without a
// picture and for null.
TEST(MipChainTest, PalettePicturesAndEmptyOnesHaveNone) {
  ComHolder<SourceImage> palette = makeSource(64, 128, 8, LensKind::TwoHemispheres, 32);
  EXPECT_FALSE(buildMipChain(palette.get()));
  ComHolder<SourceImage> empty(new SourceImage());
  EXPECT_FALSE(buildMipChain(empty.get()));
  EXPECT_FALSE(buildMipChain(nullptr));
}

TEST(SamplingSettingsTest, RefusesUnknownSamplingAndThreadCounts) {
  ComHolder<WarpRenderer> renderer(new WarpRenderer());
  // A refused value must leave the setting as it was, which the next line checks against the
  // default of a new renderer.
  EXPECT_EQ(renderer->setSampling(static_cast<Sampling>(7)), E_INVALIDARG);
  EXPECT_EQ(renderer->sampling(), Sampling::Nearest);
  EXPECT_EQ(renderer->setSampling(Sampling::Bilinear), S_OK);
  EXPECT_EQ(renderer->sampling(), Sampling::Bilinear);
  EXPECT_EQ(renderer->setThreadCount(-1), E_INVALIDARG);
  EXPECT_EQ(renderer->setThreadCount(kLargestThreadCount + 1), E_INVALIDARG);
  EXPECT_EQ(renderer->setThreadCount(kLargestThreadCount), S_OK);
  // Zero is a valid count: it asks the renderer to choose by itself, as the automatic count test
  // below relies on.
  EXPECT_EQ(renderer->setThreadCount(0), S_OK);
}

struct Drawn {
  std::vector<uint8_t> pixels;
  int32_t mipLevel = -1;
  int32_t threads = -1;
};

// One row describes both ends of a frame: bits is the depth of the source and of the target, and
// sourceWidth also fixes the scale. The angles are in radians and go to setView unchanged.
struct FrameSetup {
  const char* name;
  int32_t sourceWidth;
  LensKind kind;
  int32_t bits;
  Sampling sampling;
  int32_t outWidth, outHeight;
  float pan, tilt, roll, zoom;
};

// Draws one frame with a new renderer and target, so nothing carries over between calls. The level
// and thread count are read after render(), since they report on the last frame. The checks are
// EXPECT because gtest's ASSERT macros can't be used in a function that returns a value. An empty
// chain is allowed, and threads = 0 selects the automatic count.
Drawn draw(const FrameSetup& c, SourceImage* source, const std::shared_ptr<const MipChain>& chain, int32_t threads,
           LoopSet set = LoopSet::Avx512) {
  ComHolder<MemoryBitmap> target(new MemoryBitmap(c.outWidth, c.outHeight, c.bits));
  ComHolder<FastRenderer> renderer(new FastRenderer(set));
  renderer->setSourceAndTarget(source, target.get());
  renderer->setScale(static_cast<float>(c.sourceWidth) * 0.5f);
  renderer->setView(c.pan, c.tilt, c.roll, c.zoom);
  renderer->setSampling(c.sampling);
  renderer->setMipChain(chain);
  EXPECT_EQ(renderer->setThreadCount(threads), S_OK);
  EXPECT_EQ(renderer->render(), S_OK);
  return {target->memory(), renderer->lastMipLevel(), renderer->lastThreadCount()};
}

// Two hemispheres lie one above the other as squares, so their picture is twice as high as wide.
// The scale given here is the same half width that draw() sets on the renderer. The holder is
// empty if the source could not be made.
ComHolder<SourceImage> noiseSource(const FrameSetup& c) {
  const int32_t w = c.sourceWidth;
  ComHolder<SourceImage> source =
      makeSource(w, c.kind == LensKind::TwoHemispheres ? 2 * w : w, c.bits, c.kind, static_cast<float>(w) * 0.5f);
  if (source) fillNoise(source.get(), 31);
  return source;
}

// Frames that the boundary crosses (steep and near-horizontal), at every depth and
// both samplings, from 1024- and 4096-pixel pictures.
const FrameSetup kFrames[] = {
    {"steep24", 1024, LensKind::TwoHemispheres, 24, Sampling::Nearest, 1280, 720, 1.62f, -0.2f, 0.35f, 0.9f},
    {"flat16", 1024, LensKind::MirroredHemisphere, 16, Sampling::Nearest, 1000, 600, 0.2f, 1.5f, 0.2f, 0.9f},
    {"one8", 1024, LensKind::Hemisphere, 8, Sampling::Nearest, 964, 500, 1.5f, 0.3f, 0.0f, 0.7f},
    {"bilinear24", 4096, LensKind::TwoHemispheres, 24, Sampling::Bilinear, 1280, 720, 1.4f, 0.5f, 0.6f, 0.25f},
    {"bilinear16", 1024, LensKind::Hemisphere, 16, Sampling::Bilinear, 1280, 720, 1.62f, -0.2f, 0.35f, 1.3f},
    {"wide24", 4096, LensKind::MirroredHemisphere, 24, Sampling::Nearest, 1920, 1080, 1.2f, 0.9f, 0.7f, 1.3f},
    {"steep32", 1024, LensKind::TwoHemispheres, 32, Sampling::Nearest, 1280, 720, 1.62f, -0.2f, 0.35f, 0.9f},
    {"bilinear32", 4096, LensKind::TwoHemispheres, 32, Sampling::Bilinear, 1280, 720, 1.4f, 0.5f, 0.6f, 0.25f},
    {"wide32", 4096, LensKind::MirroredHemisphere, 32, Sampling::Nearest, 1920, 1080, 1.2f, 0.9f, 0.7f, 1.3f},
};

class ThreadCounts : public ::testing::TestWithParam<FrameSetup> {};

TEST_P(ThreadCounts, EveryThreadCountDrawsTheSameFrame) {
  const FrameSetup& c = GetParam();
  ComHolder<SourceImage> source = noiseSource(c);
  ASSERT_TRUE(source);
  // The chain is not asserted, because the 8-bit row of the table has none and is drawn without
  // it.
  const std::shared_ptr<const MipChain> chain = buildMipChain(source.get());
  const Drawn one = draw(c, source.get(), chain, 1);
  EXPECT_EQ(one.threads, 1);
  for (int32_t threads : {2, 3, 8, 15}) {
    const Drawn many = draw(c, source.get(), chain, threads);
    // An explicit count must be used as given, even on a machine with fewer processors.
    EXPECT_EQ(many.threads, threads);
    EXPECT_EQ(many.mipLevel, one.mipLevel);
    EXPECT_TRUE(many.pixels == one.pixels) << threads << " threads";
  }
  // The reference was drawn with draw()'s default loop set on one thread, so these frames change
  // the loop set and the thread count together.
  for (LoopSet set : {LoopSet::Plain, LoopSet::Sse2, LoopSet::Avx2}) {
    const Drawn other = draw(c, source.get(), chain, 3, set);
    EXPECT_TRUE(other.pixels == one.pixels) << "loop set " << static_cast<int>(set) << " on 3 threads";
  }
}

// The names become part of the test names, so each row of kFrames needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Frames, ThreadCounts, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameSetup>& info) { return std::string(info.param.name); });

// The automatic count of a large frame: every processor the process may use, unless
// ZEVO_RENDER_THREADS caps it. Run again under `taskset -c 0` and with a cap of 2, by
// tests of their own that say what they expect in ZEVO_EXPECTED_THREADS.
int32_t expectedLargeFrameThreads() {
  // ZEVO_RENDER_THREADS is not consulted here, so a run that sets the cap has to set this variable
  // too; otherwise the uncapped count is expected.
  if (const char* expected = std::getenv("ZEVO_EXPECTED_THREADS")) return std::atoi(expected);
  return std::clamp(usableProcessorCount(), 1, kLargestThreadCount);
}

TEST(ThreadCountTest, AutomaticCountUsesOneThreadUpToAMillionPixels) {
  const int32_t all = expectedLargeFrameThreads();
  struct Case {
    int32_t width, height, threads;
  };
  // The limit is 1024 x 1024 = 1048576 pixels, which still takes one thread; four more columns
  // give 1052672 and take them all. Where only one processor is usable, the four cases expect the
  // same count.
  for (const Case c : {Case{1024, 1024, 1}, Case{1280, 720, 1}, Case{1028, 1024, all}, Case{1920, 1080, all}}) {
    const FrameSetup setup{"auto", 256, LensKind::TwoHemispheres, 16, Sampling::Nearest, c.width, c.height, 0.1f, 0.1f, 0.0f, 1.0f};
    ComHolder<SourceImage> source = noiseSource(setup);
    EXPECT_EQ(draw(setup, source.get(), nullptr, 0).threads, c.threads) << c.width << " x " << c.height;
  }
}

// Palette indices cannot be blended: a bilinear 8-bit frame is the nearest one.
TEST(SamplingTest, PaletteFramesStayNearest) {
  // The second zoom shrinks the picture strongly, a view in which a bilinear frame of another
  // depth would read a reduced level if it had a chain.
  for (float zoom : {1.0f, 0.1f}) {
    const FrameSetup nearest{"8", 512, LensKind::TwoHemispheres, 8, Sampling::Nearest, 320, 240, 1.6f, 0.2f, 0.3f, zoom};
    FrameSetup bilinear = nearest;
    bilinear.sampling = Sampling::Bilinear;
    ComHolder<SourceImage> source = noiseSource(nearest);
    const Drawn a = draw(nearest, source.get(), nullptr, 1);
    const Drawn b = draw(bilinear, source.get(), nullptr, 1);
    EXPECT_TRUE(a.pixels == b.pixels) << zoom;
    EXPECT_EQ(b.mipLevel, 0);
  }
}

// A chain of another picture is not read: the frame comes from the picture itself.
TEST(SamplingTest, ChainOfAnotherPictureIsIgnored) {
  const FrameSetup setup{"other", 256, LensKind::TwoHemispheres, 24, Sampling::Bilinear, 320, 240, 0.0f, 0.0f, 0.0f, 0.1f};
  ComHolder<SourceImage> source = noiseSource(setup);
  // Same depth and lens kind as the source but half its size.
  ComHolder<SourceImage> other = makeSource(128, 256, 24, LensKind::TwoHemispheres, 64);
  const Drawn withOwn = draw(setup, source.get(), buildMipChain(source.get()), 1);
  // Shows that this view does call for a reduced level. Without it, the checks below could pass
  // merely because no chain was needed.
  EXPECT_GT(withOwn.mipLevel, 0);
  const Drawn withOther = draw(setup, source.get(), buildMipChain(other.get()), 1);
  const Drawn withNone = draw(setup, source.get(), nullptr, 1);
  EXPECT_EQ(withOther.mipLevel, 0);
  EXPECT_TRUE(withOther.pixels == withNone.pixels);
}

}  // namespace
}  // namespace zevo::test
