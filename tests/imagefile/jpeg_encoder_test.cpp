/*
 * Encodes generated pictures and judges the result by decoding it with the libjpeg helper. The
 * round trip compares size, component count, progressive mode and pixel values; the other tests
 * cover the effect of quality and the refusal of bad arguments. Pixels are compared within a
 * tolerance, because JPEG does not keep them exactly.
 */
#include "imagefile/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/exceptions.h"
#include "tests/imagefile/jpeg_test_decoder.h"

namespace zevo {
namespace {

// A smooth picture whose three channels differ everywhere, with padding at the end
// of every row to show that rowBytes is honoured.
std::vector<uint8_t> gradient(int width, int height, int components, int rowBytes) {
  // The padding keeps the value 0xEE. An encoder that ignored rowBytes would take it for pixels
  // and shift the following rows.
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * components];
      // For 64 by 48 pixels this channel runs from 200 down to 137 while the third stays within 20
      // to 75, so swapping the two changes a value by at least 62.
      p[0] = static_cast<uint8_t>(200 - x);
      if (components == 3) {
        p[1] = static_cast<uint8_t>(40 + y);
        p[2] = static_cast<uint8_t>(20 + (x + y) / 2);
      }
    }
  }
  return pixels;
}

// Returns the largest difference of a single sample. The original advances by rowBytes, the
// decoded rows are packed, and padding is left out of the comparison.
int maxDifference(const std::vector<uint8_t>& original, int rowBytes, const testing::DecodedJpeg& decoded) {
  int worst = 0;
  const int rowLength = decoded.width * decoded.components;
  for (int y = 0; y < decoded.height; ++y) {
    for (int k = 0; k < rowLength; ++k) {
      const int d = std::abs(original[static_cast<size_t>(y) * rowBytes + k] - decoded.pixels[static_cast<size_t>(y) * rowLength + k]);
      if (d > worst) worst = d;
    }
  }
  return worst;
}

TEST(JpegEncoder, DecodesBackToTheSamePictureInTheSameOrder) {
  struct Case {
    int width, height, components;
    bool progressive;
  };
  // 33 by 17 is no multiple of the 8-pixel block, so blocks at the right and bottom edges are only
  // partly covered.
  const Case cases[] = {{64, 48, 3, true}, {64, 48, 3, false}, {33, 17, 1, true}, {33, 17, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.components << " components, progressive " << c.progressive);
    const int rowBytes = c.width * c.components + 5;
    const std::vector<uint8_t> pixels = gradient(c.width, c.height, c.components, rowBytes);
    const std::vector<uint8_t> jpeg = encodeJpeg(pixels.data(), c.width, c.height, rowBytes, c.components, 95, c.progressive);
    ASSERT_GE(jpeg.size(), 4u);
    // The end marker is checked by hand because the decoding helper supplies one itself when the
    // data runs out, which would hide its absence.
    EXPECT_EQ(0xFF, jpeg[jpeg.size() - 2]);
    EXPECT_EQ(0xD9, jpeg.back());
    const testing::DecodedJpeg decoded = testing::decodeJpeg(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(c.width, decoded.width);
    EXPECT_EQ(c.height, decoded.height);
    EXPECT_EQ(c.components, decoded.components);
    EXPECT_EQ(c.progressive, decoded.progressive);
    // Allows for the loss at quality 95, yet lies far below the 62 that swapped outer channels
    // would cause.
    EXPECT_LE(maxDifference(pixels, rowBytes, decoded), 12);
  }
}

TEST(JpegEncoder, QualityChangesTheSize) {
  const std::vector<uint8_t> pixels = gradient(64, 64, 3, 192);
  EXPECT_LT(encodeJpeg(pixels.data(), 64, 64, 192, 3, 10, false).size(),
            encodeJpeg(pixels.data(), 64, 64, 192, 3, 100, false).size());
}

TEST(JpegEncoder, RejectsBadArguments) {
  const std::vector<uint8_t> pixels(64 * 64 * 3);
  struct Case {
    const char* name;
    const uint8_t* pixels;
    int width, height, rowBytes, components, quality;
  };
  // Each row has one fault. 23 is one byte short of 8 pixels of 3 bytes. 70000 exceeds the 16-bit
  // size fields of JPEG, while its row length is consistent; that row is longer than the
  // 12288-byte buffer, so the refusal must come before pixels are read.
  const Case cases[] = {
      {"null pixels", nullptr, 8, 8, 24, 3, 90}, {"zero width", pixels.data(), 0, 8, 24, 3, 90},
      {"negative height", pixels.data(), 8, -1, 24, 3, 90}, {"two components", pixels.data(), 8, 8, 24, 2, 90},
      {"rows too short", pixels.data(), 8, 8, 23, 3, 90}, {"quality 0", pixels.data(), 8, 8, 24, 3, 0},
      {"quality 101", pixels.data(), 8, 8, 24, 3, 101}, {"too wide", pixels.data(), 70000, 1, 210000, 3, 90},
  };
  for (const Case& c : cases) {
    try {
      encodeJpeg(c.pixels, c.width, c.height, c.rowBytes, c.components, c.quality, true);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const CHResultException& e) {
      EXPECT_EQ(E_FAIL, e.code) << c.name;
    }
  }
}

}  // namespace
}  // namespace zevo
