/*
 * Checks picture decoding, alpha compositing, resizing, palette choice and BGR conversion on tiny
 * pictures whose results can be worked out by hand, and then the sharing of rows between threads.
 * Raw pixels are wrapped directly in an RgbImage, while the decoder is fed PNG and JPEG bytes
 * encoded in memory, so no sample files are needed. The tests share no state and can run in any
 * order.
 */
#include "picture/rgb_image.h"
#include "picture/picture_sampling.h"
#include "picture/shared_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <png.h>

#include "imagefile/jpeg_encoder.h"

namespace zevo {
namespace {

// Pixels are interleaved with no row padding. Nothing checks the size, so the caller must pass
// exactly width * height * channels bytes.
RgbImage pictureOf(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
  RgbImage p;
  p.width = width;
  p.height = height;
  p.channels = channels;
  p.pixels = pixels;
  return p;
}

std::vector<uint8_t> pngOf(const std::vector<uint8_t>& pixels, int width, int height, png_uint_32 format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  png_alloc_size_t size = 0;
  // With no output buffer, libpng only reports the size needed. The second call writes the file
  // and sets size to the bytes actually written, to which the vector is then cut.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(SupportPicture, DecodesEveryKindOfInput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int channels;
    std::vector<uint8_t> firstPixel;
  };
  const std::vector<uint8_t> grey = {10, 20, 30, 40, 50, 60};
  const std::vector<uint8_t> rgba = {200, 100, 50, 128, 1, 2, 3, 255};
  const Case cases[] = {
      {"grey PNG", pngOf(grey, 3, 2, PNG_FORMAT_GRAY), 3, {10, 10, 10}},
      {"RGBA PNG", pngOf(rgba, 2, 1, PNG_FORMAT_RGBA), 4, {200, 100, 50, 128}},
      {"grey JPEG", zevo::encodeJpeg(std::vector<uint8_t>(64, 77).data(), 8, 8, 8, 1, 100, false), 3, {77, 77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbImage p;
    ASSERT_EQ(S_OK, decodePicture(c.bytes, p));
    EXPECT_EQ(c.channels, p.channels);
    // The tolerance of 1 allows for JPEG being lossy even at quality 100.
    for (size_t k = 0; k < c.firstPixel.size(); ++k) EXPECT_NEAR(c.firstPixel[k], p.pixels[k], 1) << k;
  }
}

TEST(SupportPicture, RejectsWhatIsNotAPicture) {
  std::vector<uint8_t> png = pngOf(std::vector<uint8_t>(48, 1), 4, 4, PNG_FORMAT_RGB);
  std::vector<uint8_t> jpeg = zevo::encodeJpeg(std::vector<uint8_t>(48, 1).data(), 4, 4, 12, 3, 90, false);
  // Empty input, a foreign signature, a PNG cut off inside its header chunk, and a JPEG cut off
  // before any image data.
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {'G', 'I', 'F', '8', '9', 'a'}, std::vector<uint8_t>(png.begin(), png.begin() + 20),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 10)};
  for (size_t k = 0; k < bad.size(); ++k) {
    RgbImage p;
    EXPECT_EQ(E_FAIL, decodePicture(bad[k], p)) << k;
  }
  RgbImage p;
  // A file that cannot be read has its own error code, distinct from the E_FAIL of bytes that do
  // not decode.
  EXPECT_EQ(E_FILE_FAILURE, readPicture("/nonexistent/zevo/picture.png", p));
}

TEST(SupportPicture, AlphaIsCompositedOverTheBackground) {
  const RgbImage rgba = pictureOf(2, 1, 4, {200, 100, 0, 255, 200, 100, 0, 0});
  const RgbImage rgb = withoutAlpha(rgba, {0, 50, 255});
  ASSERT_EQ(3, rgb.channels);
  // Alpha 255 keeps the first pixel as it is; alpha 0 turns the second into the background.
  EXPECT_EQ((std::vector<uint8_t>{200, 100, 0, 0, 50, 255}), rgb.pixels);
}

TEST(SupportPicture, ShrinkingAveragesAreas) {
  // 4x2 grey values, halved to 2x1: each output is the mean of a 2x2 block.
  const RgbImage in = pictureOf(4, 2, 3, [] {
    const uint8_t v[8] = {0, 100, 10, 30, 200, 100, 50, 70};
    std::vector<uint8_t> out;
    for (uint8_t x : v) out.insert(out.end(), {x, x, x});
    return out;
  }());
  const RgbImage out = resizePicture(in, 2, 1);
  EXPECT_EQ(100, out.at(0, 0)[0]);  // (0 + 100 + 200 + 100) / 4
  EXPECT_EQ(40, out.at(1, 0)[0]);   // (10 + 30 + 50 + 70) / 4
  // A factor that is not whole still keeps a flat picture flat.
  const RgbImage flat = resizePicture(pictureOf(7, 5, 3, std::vector<uint8_t>(105, 90)), 3, 2);
  // The weights of partly covered source pixels must sum to one, or 90 would drift at 7/3 by 5/2.
  for (uint8_t v : flat.pixels) EXPECT_EQ(90, v);
}

TEST(SupportPicture, GrowingInterpolates) {
  const RgbImage in = pictureOf(2, 1, 3, {0, 0, 0, 200, 200, 200});
  const RgbImage out = resizePicture(in, 4, 1);
  // Pixel centres are mapped: output x falls at (x + 0.5) / 2 - 0.5 in the source, that is -0.25,
  // 0.25, 0.75 and 1.25. The outer two are held at the edge pixels, and the inner two blend to 50
  // and 150.
  const std::vector<int> expect = {0, 50, 150, 200};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(expect[static_cast<size_t>(x)], out.at(x, 0)[0]) << x;
}

TEST(SupportPicture, FitKeepsProportionsAndCentres) {
  const RgbImage in = pictureOf(4, 2, 3, std::vector<uint8_t>(24, 255));
  double factor = 0;
  const RgbImage out = fitPicture(in, 8, 8, {0, 0, 0}, &factor);
  EXPECT_EQ(2.0, factor);
  ASSERT_EQ(8, out.width);
  ASSERT_EQ(8, out.height);
  // The smaller of 8/4 and 8/2 wins, so the picture becomes 8x4 and the four spare rows are split
  // into two above and two below.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(y >= 2 && y < 6 ? 255 : 0, out.at(3, y)[0]) << y;
}

TEST(SupportPicture, PaletteSizeFollowsTheRequestAndThePicture) {
  RgbImage ramp = pictureOf(64, 64, 3, std::vector<uint8_t>(64 * 64 * 3));
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = ramp.at(x, y);
      // Red and green alone make all 4096 pixels different, far more than the largest palette
      // asked for. The top value is 252, so no channel wraps.
      p[0] = static_cast<uint8_t>(4 * x);
      p[1] = static_cast<uint8_t>(4 * y);
      p[2] = static_cast<uint8_t>(2 * (x + y));
    }
  }
  const RgbImage two = pictureOf(2, 1, 3, {255, 0, 0, 0, 0, 255});
  struct Case {
    const char* name;
    const RgbImage& picture;
    int asked;
    size_t expect;
  };
  const Case cases[] = {{"none asked", ramp, 0, 0}, {"16 of many", ramp, 16, 16}, {"256 of many", ramp, 256, 256},
                        {"only two there", two, 256, 2}};
  for (const Case& c : cases) {
    const std::vector<Colour> palette = choosePalette(c.picture, c.asked);
    EXPECT_EQ(c.expect, palette.size()) << c.name;
    std::set<int> distinct;
    for (const Colour& e : palette) {
      EXPECT_EQ(e.r, std::round(e.r)) << c.name;
      // Packing the three channels into one integer lets the set expose duplicate palette entries.
      distinct.insert(channelByte(e.r) << 16 | channelByte(e.g) << 8 | channelByte(e.b));
    }
    EXPECT_EQ(palette.size(), distinct.size()) << c.name;
  }
}

TEST(SupportPicture, BgrSwapsRedAndBlueAndDropsAlpha) {
  EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 6, 5, 4}), toBgr(pictureOf(2, 1, 3, {1, 2, 3, 4, 5, 6})));
  // The alpha of 9 is dropped without blending, so the colour stays at full strength.
  EXPECT_EQ((std::vector<uint8_t>{3, 2, 1}), toBgr(pictureOf(1, 1, 4, {1, 2, 3, 9})));
}

TEST(SharedRows, EveryRowIsMadeOnceAndAStopEndsTheRowsEarly) {
  for (const int32_t rows : {0, 1, 7, 1000}) {
    // The counters are atomic because rows may be made on several threads. With 0 rows the call
    // must still report completion.
    std::vector<std::atomic<int>> made(static_cast<size_t>(rows));
    EXPECT_TRUE(makeRowsShared(rows, [&](int32_t row) { ++made[static_cast<size_t>(row)]; }));
    for (int32_t row = 0; row < rows; ++row) EXPECT_EQ(made[static_cast<size_t>(row)].load(), 1) << rows << ": " << row;
  }
  // Rows that take a while; the first answer of keepGoing is no. The helpers' first rows
  // last until that answer is given, so how many rows they make does not depend on how
  // the threads happen to be scheduled.
  std::atomic<int> count{0}, asked{0};
  const std::thread::id asker = std::this_thread::get_id();
  const bool finished = makeRowsShared(
      1000,
      [&](int32_t) {
        // Counted before the wait, so rows still in progress are included. The calling thread is
        // exempt from waiting: if it spun here and were also the one to ask, asked would stay 0
        // forever.
        ++count;
        while (std::this_thread::get_id() != asker && asked.load() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] {
        ++asked;
        return false;
      });
  EXPECT_FALSE(finished);
  EXPECT_EQ(asked.load(), 1);
  // The limit depends on kPictureThreads rather than on the 1000 rows, leaving room for rows
  // already begun when the answer came.
  EXPECT_LE(count.load(), static_cast<int>(2 * kPictureThreads + 1));
}

}  // namespace
}  // namespace zevo
