// The renderer component: validation, the mesh and its reuse, the span loops, the
// background, wrapping, and renders racing view changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

// Renders small made-up pictures into memory bitmaps and checks the status, the tile mesh, the
// masks and the pixels that were written. Most tests get a matching source, target and renderer
// from bind, and this struct keeps the three alive for as long as the test uses them. A render
// takes sizes and pixels from the bound pair at the time of the call, so tests may resize the
// target or rewrite the source between renders without binding again. The span tests go below
// render: they bind, call beginFrame, and then draw one hand-made rectangle.
struct Bound {
  ComHolder<SourceImage> source;
  ComHolder<MemoryBitmap> target;
  ComHolder<PlainRenderer> renderer;
};

// Gives picture and renderer the same scale, half the source width, so 90 degrees falls at the
// picture's edge: 64 for a width of 128. Binding is expected to succeed even for sizes that cannot
// be drawn, because render is where those are refused; the table of refused sizes relies on that.
Bound bind(int32_t sourceWidth, int32_t sourceHeight, int32_t sourceBits, int32_t targetWidth, int32_t targetHeight,
           int32_t targetBits, LensKind kind = LensKind::TwoHemispheres) {
  Bound b;
  b.source = makeSource(sourceWidth, sourceHeight, sourceBits, kind, static_cast<float>(sourceWidth) * 0.5f);
  b.target = new MemoryBitmap(targetWidth, targetHeight, targetBits);
  b.renderer = new PlainRenderer();
  b.renderer->setScale(static_cast<float>(sourceWidth) * 0.5f);
  EXPECT_EQ(b.renderer->setSourceAndTarget(b.source.get(), b.target.get()), S_OK);
  return b;
}

// One pairing of source and target with the status render must return. sourceHeight is the whole
// picture, so with two hemispheres each half has half of it.
struct PrepareCase {
  const char* name;
  int32_t sourceWidth, sourceHeight, sourceBits;
  int32_t targetWidth, targetHeight, targetBits;
  LensKind kind;
  HResult expected;
};

TEST(WarpRendererTest, RenderAcceptsOrRefusesSizesAndDepths) {
  const PrepareCase cases[] = {
      {"4 x 4 target", 128, 256, 24, 4, 4, 24, LensKind::TwoHemispheres, S_OK},
      {"3 x 100 target", 128, 256, 24, 3, 100, 24, LensKind::TwoHemispheres, E_FAIL},
      {"100 x 3 target", 128, 256, 24, 100, 3, 24, LensKind::TwoHemispheres, E_FAIL},
      {"odd target width", 128, 256, 8, 101, 40, 8, LensKind::TwoHemispheres, E_FAIL},
      {"even width, not a multiple of 4", 128, 256, 24, 102, 40, 24, LensKind::TwoHemispheres, E_FAIL},
      {"1000 wide source", 1000, 2000, 8, 64, 64, 8, LensKind::TwoHemispheres, E_FAIL},
      {"512 wide source", 512, 1024, 8, 64, 64, 8, LensKind::TwoHemispheres, S_OK},
      {"1024 wide source", 1024, 2048, 8, 64, 64, 8, LensKind::TwoHemispheres, S_OK},
      {"2048 wide source", 2048, 4096, 8, 64, 64, 8, LensKind::TwoHemispheres, S_OK},
      {"4096 wide source", 4096, 8192, 8, 64, 64, 8, LensKind::TwoHemispheres, S_OK},
      {"8192 wide source", 8192, 8192, 8, 64, 64, 8, LensKind::Hemisphere, E_FAIL},
      {"halves lower than wide", 128, 200, 8, 64, 64, 8, LensKind::TwoHemispheres, E_FAIL},
      {"one hemisphere lower than wide", 128, 100, 8, 64, 64, 8, LensKind::Hemisphere, E_FAIL},
      {"one hemisphere square", 128, 128, 16, 64, 64, 16, LensKind::Hemisphere, S_OK},
      {"depths differ", 128, 256, 16, 64, 64, 24, LensKind::TwoHemispheres, E_FAIL},
      {"32 bits", 128, 256, 32, 64, 64, 32, LensKind::TwoHemispheres, S_OK},
      {"24-bit source, 32-bit target", 128, 256, 24, 64, 64, 32, LensKind::TwoHemispheres, E_FAIL},
      {"32-bit source, 24-bit target", 128, 256, 32, 64, 64, 24, LensKind::TwoHemispheres, E_FAIL},
  };
  for (const PrepareCase& c : cases) {
    Bound b = bind(c.sourceWidth, c.sourceHeight, c.sourceBits, c.targetWidth, c.targetHeight, c.targetBits, c.kind);
    std::memset(b.source->pixels(), 0x5A, static_cast<size_t>(b.source->stride()) * c.sourceHeight);
    std::vector<uint8_t>& frame = b.target->memory();
    std::fill(frame.begin(), frame.end(), 0xC3);
    EXPECT_EQ(b.renderer->render(), c.expected) << c.name;
    const bool untouched = std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 0xC3; });
    // Every pixel drawn: the source's bytes, but for the fourth byte of a 32-bit pixel (0).
    bool allDrawn = true;
    for (size_t i = 0; i < frame.size(); ++i) allDrawn &= frame[i] == (c.targetBits == 32 && i % 4 == 3 ? 0 : 0x5A);
    if (c.expected == S_OK)
      EXPECT_TRUE(allDrawn) << c.name;
    else
      EXPECT_TRUE(untouched) << c.name;
  }
}

TEST(WarpRendererTest, NothingBoundOrNoPixelsYetIsUnexpectedAndDrawsNothing) {
  ComHolder<PlainRenderer> renderer(new PlainRenderer());
  EXPECT_EQ(renderer->render(), E_UNEXPECTED);

  ComHolder<SourceImage> empty(new SourceImage());  // before the decoder allocates
  ComHolder<MemoryBitmap> target(new MemoryBitmap(64, 64, 24));
  std::fill(target->memory().begin(), target->memory().end(), 0x77);
  // Binding a picture that has no pixels yet succeeds; the lack is reported by render, and again
  // without touching the frame.
  ASSERT_EQ(renderer->setSourceAndTarget(empty.get(), target.get()), S_OK);
  EXPECT_EQ(renderer->render(), E_UNEXPECTED);
  EXPECT_TRUE(std::all_of(target->memory().begin(), target->memory().end(), [](uint8_t v) { return v == 0x77; }));

  ComHolder<SourceImage> source = makeSource(128, 256, 24, LensKind::TwoHemispheres, 64);
  ComHolder<MemoryBitmap> noFrame(new MemoryBitmap());
  ASSERT_EQ(renderer->setSourceAndTarget(source.get(), noFrame.get()), S_OK);
  EXPECT_EQ(renderer->render(), E_UNEXPECTED);
}

TEST(WarpRendererTest, NullBindingsAreRefusedAndKeepThePreviousOnes) {
  Bound b = bind(128, 256, 24, 64, 64, 24);
  EXPECT_EQ(b.renderer->setSourceAndTarget(nullptr, b.target.get()), E_POINTER);
  EXPECT_EQ(b.renderer->setSourceAndTarget(b.source.get(), nullptr), E_POINTER);
  // Succeeds only if neither refused call replaced or dropped one of the earlier bindings.
  EXPECT_EQ(b.renderer->render(), S_OK);
}

TEST(WarpRendererTest, ViewStateIsHandedOutWithoutAReference) {
  ComHolder<PlainRenderer> renderer(new PlainRenderer());
  ViewState* view = renderer->viewState();
  // AddRef returns the new count, so an AddRef and Release pair reads the count and leaves it as
  // it was. Had viewState() taken a reference in between, the second reading would be one higher.
  const ULONG before = view->AddRef();
  view->Release();
  renderer->viewState();
  const ULONG after = view->AddRef();
  view->Release();
  EXPECT_EQ(before, after);
  renderer->setView(0.25f, 0.5f, 0.125f, 3.0f);
  ViewAngles angles;
  EXPECT_EQ(renderer->getView(&angles), &angles);
  EXPECT_FLOAT_EQ(angles.pan, 0.25f);
  EXPECT_FLOAT_EQ(angles.zoom, 3.0f);
}

TEST(WarpRendererTest, MeshIsReusedWhileTheTileCountsStay) {
  Bound b = bind(128, 256, 8, 640, 480, 8);
  ASSERT_EQ(b.renderer->render(), S_OK);
  // Tiles are 32 pixels square: 640 / 32 = 20 and 480 / 32 = 15.
  EXPECT_EQ(b.renderer->tileColumns(), 20);
  EXPECT_EQ(b.renderer->tileRows(), 15);
  const TileRecord* mesh = b.renderer->tiles();

  // 628 / 32 and 468 / 32 round up to the same 20 and 15, so the tile array stays where it is and
  // just the rectangles at the right and bottom edges shrink.
  b.target->create(628, 468, 8);
  ASSERT_EQ(b.renderer->render(), S_OK);
  EXPECT_EQ(b.renderer->tiles(), mesh);
  EXPECT_EQ(b.renderer->tileColumns(), 20);
  EXPECT_EQ(b.renderer->tileRows(), 15);
  // The tiles lie row by row, so this is the last one. It starts at 19 * 32 = 608 and 14 * 32 =
  // 448 and is cut off at the target's edges.
  const TileRecord& corner = b.renderer->tiles()[15 * 20 - 1];
  EXPECT_EQ(corner.rect.left, 608);
  EXPECT_EQ(corner.rect.right, 628);
  EXPECT_EQ(corner.rect.top, 448);
  EXPECT_EQ(corner.rect.bottom, 468);

  // Four pixels more than 20 full tiles need a 21st column, which spans just 640 to 644; index 20
  // is its tile in the first row.
  b.target->create(644, 480, 8);
  ASSERT_EQ(b.renderer->render(), S_OK);
  EXPECT_EQ(b.renderer->tileColumns(), 21);
  EXPECT_EQ(b.renderer->tileRows(), 15);
  EXPECT_EQ(b.renderer->tiles()[20].rect.right, 644);
}

TEST(WarpRendererTest, EmptyOutputSizeLeavesNoTiles) {
  ComHolder<PlainRenderer> renderer(new PlainRenderer());
  EXPECT_EQ(renderer->setOutputSize(64, 64), S_OK);
  EXPECT_EQ(renderer->tileColumns(), 2);
  // An empty size is not an error, but the tiles of the previous size must go, so that no stale
  // mesh can be drawn.
  EXPECT_EQ(renderer->setOutputSize(0, 64), S_OK);
  EXPECT_EQ(renderer->tileColumns(), 0);
  EXPECT_EQ(renderer->tileRows(), 0);
  EXPECT_EQ(renderer->tiles(), nullptr);
}

// Up to 1024 v carries Y * W * 4096; wider sources keep floor(Y) mod W in v's top bits.
TEST(WarpRendererTest, MasksFollowTheSourceWidth) {
  struct Case {
    int32_t width;
    int32_t vShift;
  };
  // Up to 1024 the shift is 12 plus the width's power of two: 128 is 2^7, giving 19, and 1024
  // gives 22. There Y * W * 4096 just fills 32 bits. Wider sources would overflow, so the shift
  // becomes 32 minus the power: 21 for 2048 and 20 for 4096.
  for (const Case c : {Case{128, 19}, Case{1024, 22}, Case{2048, 21}, Case{4096, 20}}) {
    Bound b = bind(c.width, c.width, 8, 64, 64, 8, LensKind::Hemisphere);
    ASSERT_EQ(b.renderer->render(), S_OK);
    const uint32_t widthMinusOne = static_cast<uint32_t>(c.width) - 1u;
    // u carries 12 fraction bits, so the mask keeps the whole pixel and wraps it at the width.
    EXPECT_EQ(b.renderer->uMask(), widthMinusOne << 12) << c.width;
    EXPECT_EQ(b.renderer->vShift(), c.vShift) << c.width;
    EXPECT_EQ(b.renderer->vMask(), widthMinusOne << c.vShift) << c.width;
  }
}

// Rectangles drawn straight through the loops: how many pixels of a row each writes
// (the plain loops in groups of four, the SSE2 and AVX2 loops in pairs, rounded up to
// two).
TEST(SpanLoopTest, GroupsWritePastTheRectangleEndByUpToTheGroupSize) {
  struct Case {
    int32_t width;
    int plainWritten, sse2Written, avx2Written;
  };
  const Case cases[] = {{0, 0, 0, 0}, {2, 4, 2, 2}, {5, 8, 6, 6}, {7, 8, 8, 8}, {8, 8, 8, 8}, {13, 16, 14, 14}};
  for (const Case& c : cases) {
    for (LoopSet set : {LoopSet::Plain, LoopSet::Sse2, LoopSet::Avx2}) {
      ComHolder<SourceImage> source = makeSource(128, 256, 8, LensKind::TwoHemispheres, 64);
      std::memset(source->pixels(), 0x11, static_cast<size_t>(source->stride()) * 256);
      ComHolder<MemoryBitmap> target(new MemoryBitmap(64, 8, 8));
      ComHolder<FastRenderer> renderer(new FastRenderer(set));
      if (renderer->loopSet() != set) continue;  // not on this processor
      SpanRecord span{{}, 8, 2, 8 + c.width, 3};
      renderer->setSourceAndTarget(source.get(), target.get());
      ASSERT_EQ(renderer->beginFrame(), S_OK);
      renderer->spanLoops().nearest8.span(renderer->frame(), span, true);
      const uint8_t* row = target->pixels() + target->stride() * 2;
      int written = 0;
      for (int x = 0; x < 64; ++x) written += row[x] == 0x11;
      const int expected = set == LoopSet::Plain ? c.plainWritten : set == LoopSet::Sse2 ? c.sse2Written : c.avx2Written;
      EXPECT_EQ(written, expected) << "width " << c.width << " set " << static_cast<int>(set);
      EXPECT_EQ(row[7], 0);  // nothing before x0
    }
  }
}

// The colour of a 32-bit background is the first pixel's, its fourth byte 0.
TEST(SpanLoopTest, BackgroundIsThePicturesFirstPixelWithEitherLoops) {
  for (int32_t bits : {8, 16, 24, 32}) {
    ComHolder<SourceImage> source = makeSource(128, 128, bits, LensKind::Hemisphere, 64);
    std::memset(source->pixels(), 0x3C, static_cast<size_t>(source->stride()) * 128);
    for (int32_t b = 0; b < bits / 8; ++b) source->pixels()[b] = static_cast<uint8_t>(0xA0 + b);
    ComHolder<MemoryBitmap> target(new MemoryBitmap(64, 64, bits));
    ComHolder<PlainRenderer> plain(new PlainRenderer());
    plain->setSourceAndTarget(source.get(), target.get());
    plain->setScale(64);
    plain->setView(kPi, 0, 0, 1);  // straight behind the lens: all background
    ASSERT_EQ(plain->render(), S_OK);
    const int32_t bytes = bits / 8, colourBytes = std::min(bytes, 3);
    for (int32_t i = 0; i < 64 * 64; ++i) {
      const uint8_t* pixel = target->pixels() + target->stride() * (i / 64) + (i % 64) * bytes;
      ASSERT_EQ(std::memcmp(pixel, source->pixels(), colourBytes), 0) << bits << " bits, pixel " << i;
      if (bytes == 4) {
        ASSERT_EQ(pixel[3], 0) << "pixel " << i;
      }
    }
    ComHolder<FastRenderer> fast(new FastRenderer());
    fast->setSourceAndTarget(source.get(), target.get());
    fast->setScale(64);
    fast->setView(kPi, 0, 0, 1);
    ASSERT_EQ(fast->render(), S_OK);
    for (int32_t i = 0; i < 64 * 64; ++i) {
      const uint8_t* pixel = target->pixels() + target->stride() * (i / 64) + (i % 64) * bytes;
      ASSERT_EQ(std::memcmp(pixel, source->pixels(), colourBytes), 0) << bits << " bits, accelerated, pixel " << i;
      if (bytes == 4) {
        ASSERT_EQ(pixel[3], 0) << "accelerated, pixel " << i;
      }
    }

    // A mirrored picture shows the picture itself behind the lens.
    source->setLensKind(LensKind::MirroredHemisphere);
    ASSERT_EQ(plain->render(), S_OK);
    EXPECT_EQ(target->pixels()[target->stride() * 32 + 32 * bytes], 0x3C) << bits;
  }
}

// A rectangle of one span record walked straight from (x, y) by (dx, dy) source pixels a
// screen pixel (and a fixed step a row), drawn into a 64 x 8 frame through one loop set.
struct SpanWalk {
  const char* name;
  double x, y, dx, dy;
  bool primary;
};

std::vector<uint8_t> drawSpanWalk(SourceImage* source, int32_t bits, LoopSet set, Sampling sampling,
                                  const SpanWalk& walk, int32_t width) {
  ComHolder<MemoryBitmap> target(new MemoryBitmap(64, 8, bits));
  ComHolder<FastRenderer> renderer(new FastRenderer(set));
  renderer->setSourceAndTarget(source, target.get());
  EXPECT_EQ(renderer->beginFrame(), S_OK);
  const double vOne = static_cast<double>(renderer->frame().vOne);
  const auto fixed = [](double value, double one) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::floor(value * one))));
  };
  InterpolationSet walkSet;
  walkSet.start = {fixed(walk.x, 4096.0), fixed(walk.y, vOne)};
  walkSet.pixelStep = {fixed(walk.dx, 4096.0), fixed(walk.dy, vOne)};
  walkSet.rowStep = {fixed(0.03, 4096.0), fixed(0.2, vOne)};
  SpanRecord span{walkSet, 4, 1, 4 + width, 7};
  renderer->spanLoops().of(bits, sampling).span(renderer->frame(), span, walk.primary);
  return target->memory();
}

// Bilinear rectangles drawn straight through each loop set, walking over the last
// column and the last row of the picture (where a neighbour wraps to column or row 0)
// and up to the last pixel of the second half (where a wide read would pass the end),
// and with steps that bring a group's taps to the edge of the rows read whole: the
// vector loops must hand those pixels to the plain blend and draw the same bytes.
TEST(SpanLoopTest, BilinearRectanglesAcrossTheLastColumnAndRowMatchThePlainLoops) {
  constexpr int32_t kWidth = 64;
  const SpanWalk walks[] = {
      {"across the last column", kWidth - 9.3, 10.6, 0.55, 0.07, true},
      {"down onto the last row", 3.2, kWidth - 1.4, 0.7, 0.045, true},
      {"up to the end of the second half", kWidth - 2.9, kWidth - 1.6, 0.05, 0.0, false},
      {"backwards over the seam", 4.7, 20.25, -0.6, -0.03, true},
      // Sixteen steps that just span, or just pass, a window of the AVX-512 loops (31
      // columns of 16-bit pixels, 20 of 24-bit ones, 15 of 32-bit ones), row after row.
      {"sixteen steps across 14 columns", 2.3, 9.7, 0.93, 0.003, true},
      {"sixteen steps across 15 columns", 6.2, 12.4, 1.0, -0.002, false},
      {"sixteen steps across 20 columns", 5.1, 20.3, 1.33, 0.004, true},
      {"sixteen steps across 21 columns", 3.05, 11.6, 1.4, -0.004, true},
      {"sixteen steps across 30 columns", 2.2, 30.1, 2.0, 0.01, false},
      {"sixteen steps across 31 columns", 1.1, 8.2, 2.07, 0.0, true},
  };
  for (int32_t bits : {16, 24, 32}) {
    ComHolder<SourceImage> source = makeSource(kWidth, 2 * kWidth, bits, LensKind::TwoHemispheres, 32);
    fillNoise(source.get(), 5);
    for (const SpanWalk& walk : walks) {
      std::vector<uint8_t> frames[4];
      for (LoopSet set : {LoopSet::Plain, LoopSet::Sse2, LoopSet::Avx2, LoopSet::Avx512})
        frames[static_cast<int>(set)] = drawSpanWalk(source.get(), bits, set, Sampling::Bilinear, walk, 37);
      EXPECT_TRUE(frames[0] == frames[1]) << bits << " bits, " << walk.name << ": SSE2 set";
      EXPECT_TRUE(frames[0] == frames[2]) << bits << " bits, " << walk.name << ": AVX2 set";
      EXPECT_TRUE(frames[0] == frames[3]) << bits << " bits, " << walk.name << ": AVX-512 set";
    }
  }
}

// Nearest rectangles of every depth drawn straight through each loop set, 36 pixels
// wide (whole groups of eight and a rest of four, which the plain loops' groups of four
// cover exactly), onto the last pixel of either half (which a read of four bytes for a
// 3-byte pixel would pass) and backwards over the seam: every set draws the same bytes.
TEST(SpanLoopTest, NearestRectanglesOntoTheLastPixelMatchThePlainLoops) {
  constexpr int32_t kWidth = 64;
  const SpanWalk walks[] = {
      {"onto the last pixel of the second half", kWidth - 2.6, kWidth - 0.5, 0.05, 0.0, false},
      {"onto the last pixel of the first half", kWidth - 2.6, kWidth - 0.5, 0.05, 0.0, true},
      {"backwards over the seam", 4.7, 20.25, -0.6, -0.03, true},
      {"down the last column", kWidth - 0.5, 2.2, 0.01, 1.7, false},
  };
  for (int32_t bits : {8, 16, 24, 32}) {
    ComHolder<SourceImage> source = makeSource(kWidth, 2 * kWidth, bits, LensKind::TwoHemispheres, 32);
    fillNoise(source.get(), 9);
    for (const SpanWalk& walk : walks) {
      std::vector<uint8_t> frames[3];
      for (LoopSet set : {LoopSet::Plain, LoopSet::Sse2, LoopSet::Avx2})
        frames[static_cast<int>(set)] = drawSpanWalk(source.get(), bits, set, Sampling::Nearest, walk, 36);
      EXPECT_TRUE(frames[0] == frames[1]) << bits << " bits, " << walk.name << ": SSE2 set";
      EXPECT_TRUE(frames[0] == frames[2]) << bits << " bits, " << walk.name << ": AVX2 set";
    }
  }
}

TEST(SpanLoopTest, ThePlainLoopsCanBeForcedThroughTheEnvironment) {
  const char* value = std::getenv("ZEVO_PLAIN_LOOPS");
  ComHolder<FastRenderer> fast(new FastRenderer());
  // Only the exact value 1 forces the plain loops. On other processors the else branch is compiled
  // out and nothing is expected of the default choice.
  if (value != nullptr && std::strcmp(value, "1") == 0) EXPECT_FALSE(fast->usesAcceleratedLoops());
#if defined(__i386__) || defined(__x86_64__)
  else
    EXPECT_TRUE(fast->usesAcceleratedLoops());
#endif
}

TEST(WarpRendererTest, PositionsBeyondThePictureWrapAround) {
  // A scale larger than the picture puts the 90-degree circle outside it; the rim of
  // the view reads the wrapped-around pixels, exactly as the exact projection does.
  const int32_t w = 128;
  // 90 degrees lies 256 pixels from the centre but the edge just 64, so anything more than 22.5
  // degrees off the axis is beyond the picture. The pan of 0.6, about 34 degrees, points the view
  // there.
  ComHolder<SourceImage> source = makeSource(w, 2 * w, 24, LensKind::TwoHemispheres, 2.0f * w);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(128, 96, 24));
  ComHolder<PlainRenderer> renderer(new PlainRenderer());
  renderer->setSourceAndTarget(source.get(), target.get());
  renderer->setScale(2.0f * w);
  renderer->setView(0.6f, 0.2f, 0.0f, 1.0f);
  const std::vector<Sample> samples = renderProbe(source.get(), target.get(), [&] { ASSERT_EQ(renderer->render(), S_OK); });
  // The exact projection needs the target's own origin, or its positions would be shifted against
  // the rendered ones.
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  const ExactProjection exact(renderer->viewState()->snapshot(), source.get(), ox, oy);
  int beyond = 0;
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      const ExactProjection::Point p = exact.map(x, y);
      if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < w) continue;
      ++beyond;
    }
  // Guards the test itself: without enough of the 12288 pixels beyond the picture, the comparison
  // below would say nothing about wrapping.
  EXPECT_GT(beyond, 1000);
  const Comparison c = compareWithExact(samples, renderer->viewState()->snapshot(), source.get(), target.get());
  EXPECT_EQ(c.sideMismatches, 0) << c.firstMismatch;
  EXPECT_LE(c.meanFloor, 0.6);
  EXPECT_LE(c.maxFloor, 6.0);
}

TEST(WarpRendererTest, HalfDecodedPictureShowsTheRowsWrittenSoFar) {
  Bound b = bind(128, 128, 8, 64, 64, 8, LensKind::Hemisphere);
  b.renderer->setView(0, 0, 0, 0.5f);  // sees the whole picture
  std::memset(b.source->pixels(), 0x10, static_cast<size_t>(b.source->stride()) * 128);
  ASSERT_EQ(b.renderer->render(), S_OK);
  auto count = [&](uint8_t value) {
    return std::count(b.target->memory().begin(), b.target->memory().end(), value);
  };
  EXPECT_EQ(count(0x10), 64 * 64);
  // The decoder writes the top half of the picture (memory rows 64..127).
  std::memset(b.source->pixels() + b.source->stride() * 64, 0x20, static_cast<size_t>(b.source->stride()) * 64);
  // Rendered again with no new binding or notice: the new rows are seen because the pixels are
  // read from the source at each frame.
  ASSERT_EQ(b.renderer->render(), S_OK);
  // A quarter of the 4096 pixels is asked of each value, so both parts must be clearly visible
  // while the exact place of the edge between them stays open.
  EXPECT_GT(count(0x20), 64 * 16);
  EXPECT_GT(count(0x10), 64 * 16);
}

TEST(WarpRendererTest, RendersWhileAnotherThreadChangesTheView) {
  Bound b = bind(128, 256, 16, 96, 64, 16);
  std::thread turner([&] {
    // The pan runs from 0 to almost 3 radians, so the frames go from the front of the lens to
    // nearly behind it. Which view a frame gets depends on timing, so the test checks the status
    // alone and not the pixels.
    for (int i = 0; i < 300; ++i) b.renderer->setView(0.01f * static_cast<float>(i), 0.2f, 0.1f, 1.0f);
  });
  for (int i = 0; i < 60; ++i) ASSERT_EQ(b.renderer->render(), S_OK);
  turner.join();
}

}  // namespace
}  // namespace zevo::test
