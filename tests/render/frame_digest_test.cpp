// Whole frames of both loop sets against digests recorded from the renderer before its
// span loops were tuned: any change of a single output byte (which source pixel, which
// side, the background, the pixels written past a rectangle's end and redrawn) shows
// as a different digest. The plain and accelerated frames must also be identical, and
// the 32-bit frame of a picture must show the colours of its 24-bit frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/render/render_fixtures.h"

namespace zevo::test {
namespace {

// FNV-1a over the visible bytes of every row (the padding of a row is not drawn).
uint64_t digestOf(MemoryBitmap* target) {
  int32_t width = 0, height = 0;
  target->size(&width, &height);
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(target->bitsPerPixel() / 8);
  uint64_t hash = 14695981039346656037ull;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = target->pixels() + static_cast<size_t>(target->stride()) * y;
    for (size_t i = 0; i < rowBytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  return hash;
}

struct FrameCase {
  const char* name;
  LensKind kind;
  int32_t sourceWidth;
  int32_t outWidth, outHeight;
  float pan, tilt, roll, zoom;
  uint64_t digest8, digest16, digest24, digest32;
};

constexpr float kScale = 120.0f;

// Output sizes that are not whole tiles; views inside one side, across the boundary
// (steep and near-horizontal), behind the lens of one hemisphere, magnified and
// reduced; two-hemisphere, mirrored and plain one-hemisphere pictures; sources of
// 128 to 1024 pixels, the widths whose frames must never change.
const FrameCase kCases[] = {
    {"inside", LensKind::TwoHemispheres, 256, 200, 120, 0.3f, 0.2f, 0.1f, 1.0f,
     0xc514852ebaeba4fbull, 0xe8e0efdc101ccb47ull, 0x409c8420b8409a44ull, 0x384ce3120f1f386cull},
    {"steepBoundary", LensKind::TwoHemispheres, 256, 200, 120, 1.62f, 0.1f, 0.35f, 0.8f,
     0xc68b647862b6f53eull, 0x7ea1260f93be3469ull, 0x6992d6f829215841ull, 0x47f292f3088632efull},
    {"flatBoundary", LensKind::TwoHemispheres, 256, 164, 100, 0.2f, 1.5f, 0.2f, 0.9f,
     0xedaceb5be704ab5full, 0xcf98445a9798ebedull, 0xb614e0eac0e4e000ull, 0xa7840e4d25b7f7acull},
    {"diagonalBoundary", LensKind::TwoHemispheres, 128, 132, 132, 1.2f, 0.9f, 0.7f, 1.3f,
     0x1ce17d3ccda19429ull, 0xc78f04aa0ad7e6aull, 0xab47f37c91476f53ull, 0xc3f7c5c7ed8d2b7full},
    {"magnified", LensKind::TwoHemispheres, 256, 96, 64, -0.4f, -0.3f, 2.0f, 6.0f,
     0x3132b768f0ab4068ull, 0x55e9206d1868932cull, 0x241f6366f2f7e167ull, 0x687fc2a74e52649full},
    {"reduced", LensKind::TwoHemispheres, 256, 160, 96, 2.5f, -0.6f, -0.5f, 0.3f,
     0xcc911a1c2cf93451ull, 0x2fa891ab19ab40abull, 0x72c770f952a963dull, 0x59551adf0c6b9b19ull},
    {"mirrored", LensKind::MirroredHemisphere, 128, 140, 90, 1.5f, 0.3f, 0.0f, 0.7f,
     0xd0b4caad9dbf6409ull, 0x1e0ee26a6c1f8c99ull, 0x2e4210acd3d2ac09ull, 0x3d3be282923d1db1ull},
    {"oneHemisphere", LensKind::Hemisphere, 128, 140, 90, 1.5f, 0.3f, 0.0f, 0.7f,
     0x9c7a6a1b7d7f4e83ull, 0x5ccbd163a27a2d2ull, 0x8136b5efac6ef33cull, 0x1db872b28d64eb6cull},
    {"wide512", LensKind::TwoHemispheres, 512, 320, 240, 1.4f, 0.5f, 0.6f, 1.1f,
     0x77103b6e109e04afull, 0x70fc70bd87661e63ull, 0xcde0b4d1de23d8deull, 0x5c99512ed620e846ull},
    {"wide1024Boundary", LensKind::TwoHemispheres, 1024, 640, 480, 1.62f, -0.2f, 0.35f, 0.9f,
     0x4bec7f78746c68daull, 0x5be5002354251eb0ull, 0xbec81b79df424192ull, 0x91d9475256ac2b0cull},
    {"wide1024Reduced", LensKind::TwoHemispheres, 1024, 320, 200, -2.0f, 0.4f, 0.2f, 0.15f,
     0x20f02ed4866a48c7ull, 0xedfa1bc765db7224ull, 0xbd16262486eb0b5cull, 0x7f007913d9b9a6daull},
    {"wide1024Magnified", LensKind::MirroredHemisphere, 1024, 256, 160, 0.5f, 0.1f, -0.3f, 5.0f,
     0x1e3c09cefc3abf00ull, 0xf38bdb786ebb489full, 0x808be0f0b2060539ull, 0xaa4d30ca28c9d8b5ull},
    {"wide1024Flat", LensKind::Hemisphere, 1024, 324, 180, 0.1f, 1.45f, -0.1f, 1.0f,
     0xebc5d24c81160b27ull, 0xebb0d84629e29ed8ull, 0x40560dfc1fe356daull, 0x13fd9350e515eab4ull},
};

class FrameDigest : public ::testing::TestWithParam<FrameCase> {};

uint64_t renderDigest(const FrameCase& c, int32_t bits, SourceImage* source, LoopSet set, std::vector<uint8_t>* frame) {
  ComHolder<MemoryBitmap> target(new MemoryBitmap(c.outWidth, c.outHeight, bits));
  ComHolder<FastRenderer> renderer(new FastRenderer(set));
  renderer->setSourceAndTarget(source, target.get());
  renderer->setScale(kScale);
  renderer->setView(c.pan, c.tilt, c.roll, c.zoom);
  EXPECT_EQ(renderer->render(), S_OK);
  *frame = target->memory();
  return digestOf(target.get());
}

// The picture of noise at `bits`; at 32 bits the 24-bit one widened, with noise in the
// fourth bytes.
ComHolder<SourceImage> noisePicture(const FrameCase& c, int32_t bits) {
  const int32_t height = c.kind == LensKind::TwoHemispheres ? 2 * c.sourceWidth : c.sourceWidth;
  ComHolder<SourceImage> source =
      makeSource(c.sourceWidth, height, bits == 32 ? 24 : bits, c.kind, kScale * c.sourceWidth / 256.0f);
  if (!source) return {};
  fillNoise(source.get(), 2024);
  return bits == 32 ? widenedTo32(source.get(), 77) : source;
}

TEST_P(FrameDigest, BothLoopSetsDrawTheRecordedFrame) {
  const FrameCase& c = GetParam();
  for (int32_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    ComHolder<SourceImage> source = noisePicture(c, bits);
    ASSERT_TRUE(source);
    std::vector<uint8_t> plainFrame;
    const uint64_t plain = renderDigest(c, bits, source.get(), LoopSet::Plain, &plainFrame);
#if defined(__x86_64__) || defined(_M_X64)
    // Recorded on x86-64, where float arithmetic is SSE throughout; x87 builds round the
    // projection differently and are held to the identity of their loop sets only.
    const uint64_t recorded = bits == 8 ? c.digest8 : bits == 16 ? c.digest16 : bits == 24 ? c.digest24 : c.digest32;
    EXPECT_EQ(plain, recorded) << std::hex << "0x" << plain << "ull";
#else
    (void)plain;
#endif
    for (LoopSet set : {LoopSet::Sse2, LoopSet::Avx2, LoopSet::Avx512}) {
      std::vector<uint8_t> fastFrame;
      renderDigest(c, bits, source.get(), set, &fastFrame);
      EXPECT_TRUE(plainFrame == fastFrame) << "loop set " << static_cast<int>(set) << " differs from the plain loops";
    }
  }
}

// Every loop set's 32-bit frame is the 24-bit frame of the same picture, pixel by pixel.
TEST_P(FrameDigest, ThirtyTwoBitFramesShowTheColoursOfTheTwentyFourBitOnes) {
  const FrameCase& c = GetParam();
  ComHolder<SourceImage> narrow = noisePicture(c, 24), wide = noisePicture(c, 32);
  ASSERT_TRUE(narrow && wide);
  for (LoopSet set : {LoopSet::Plain, LoopSet::Sse2, LoopSet::Avx2}) {
    ComHolder<MemoryBitmap> frames[2] = {new MemoryBitmap(c.outWidth, c.outHeight, 24),
                                         new MemoryBitmap(c.outWidth, c.outHeight, 32)};
    SourceImage* sources[2] = {narrow.get(), wide.get()};
    for (int k = 0; k < 2; ++k) {
      ComHolder<FastRenderer> renderer(new FastRenderer(set));
      renderer->setSourceAndTarget(sources[k], frames[k].get());
      renderer->setScale(kScale);
      renderer->setView(c.pan, c.tilt, c.roll, c.zoom);
      ASSERT_EQ(renderer->render(), S_OK);
    }
    EXPECT_EQ(coloursDiffer(frames[0].get(), frames[1].get()), "") << "loop set " << static_cast<int>(set);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, FrameDigest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zevo::test
