#include "picture/picture_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefile/jpeg_encoder.h"
#include "picture/png_encoder.h"

namespace zevo {
namespace {

// Grey `level` with a fine texture added, so that the scan data outweighs the tables
// and cutting the file cuts into the pixels.
std::vector<uint8_t> jpegOf(int width, int height, uint8_t level) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) pixels[static_cast<size_t>(y) * width * 3 + x] = static_cast<uint8_t>(level + ((x * 7 ^ y * 13) & 31));
  }
  return encodeJpeg(pixels.data(), width, height, width * 3, 3, 95, false);
}

std::vector<uint8_t> pngOf(int width, int height) {
  const std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 120);
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error)) << error;
  return png;
}

// The JPEG is decoded at a reduced size only while it stays wide enough and the
// reduction divides both sides; the full size is reported either way.
TEST(PictureReader, ReducesAJpegOnlyWhileItStaysUsefullyWide) {
  struct Case {
    const char* name;
    int width, height, usefulWidth;
    int reduction;
  };
  const Case cases[] = {
      {"no useful width: full size", 64, 32, 0, 1},
      {"quarter still 16 wide", 64, 32, 16, 4},
      {"eighth, the most there is", 256, 64, 8, 8},
      {"wider than the useful width but odd", 63, 32, 8, 1},
      {"height stops the halving at 2", 64, 34, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPicture read;
    std::string error;
    ASSERT_TRUE(readPictureBytes(jpegOf(c.width, c.height, 90), PictureReading{1u << 20, c.usefulWidth, {}}, read, error))
        << error;
    EXPECT_EQ(c.reduction, read.reduction);
    EXPECT_EQ(c.width, read.fullWidth);
    EXPECT_EQ(c.height, read.fullHeight);
    EXPECT_EQ(c.width / c.reduction, read.picture.width);
    EXPECT_EQ(c.height / c.reduction, read.picture.height);
    EXPECT_EQ(3, read.picture.channels);
    EXPECT_NEAR(90 + 16, read.picture.pixels[0], 16);
  }
}

TEST(PictureReader, SaysWhyAPictureIsRefused) {
  const std::vector<uint8_t> jpeg = jpegOf(64, 32, 90);
  std::vector<uint8_t> badMarker = jpeg;
  badMarker.insert(badMarker.begin() + 2, {0xFF, 0xDB, 0x00, 0x01});
  const std::vector<uint8_t> png = pngOf(8, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t maximumPixels;
    std::string error;
  };
  const Case cases[] = {
      {"JPEG over the limit", jpeg, 64 * 32 - 1, "picture of 64 x 32 pixels is too large"},
      {"PNG over the limit", png, 31, "picture of 8 x 4 pixels is too large"},
      {"JPEG with a broken marker", badMarker, 1u << 20, "broken JPEG picture (Bogus marker length)"},
      {"PNG cut inside its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), 1u << 20,
       "broken PNG picture ("},
      {"neither", {'G', 'I', 'F', '8', '9', 'a'}, 1u << 20, "not a JPEG or PNG picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPicture read;
    std::string error;
    EXPECT_FALSE(readPictureBytes(c.bytes, PictureReading{c.maximumPixels, 0, {}}, read, error));
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
  }
}

// A JPEG whose data ends early is ended there by the memory source: the picture keeps
// its size and what was decoded of it.
TEST(PictureReader, EndsAJpegThatStopsEarly) {
  const std::vector<uint8_t> whole = jpegOf(64, 64, 200);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 3 / 4));
  ReadPicture read;
  std::string error;
  ASSERT_TRUE(readPictureBytes(cut, PictureReading{1u << 20, 0, {}}, read, error)) << error;
  EXPECT_EQ(64, read.picture.width);
  EXPECT_EQ(64, read.picture.height);
  EXPECT_NEAR(200 + 16, read.picture.pixels[0], 16);
}

TEST(PictureReader, SizeComesFromTheHeaderAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    int32_t width, height;
  };
  const std::vector<uint8_t> jpeg = jpegOf(96, 64, 10);
  const Case cases[] = {
      {"JPEG", jpeg, true, 96, 64},
      {"JPEG cut inside its pixels",
       std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 3 / 4)), true, 96, 64},
      {"PNG", pngOf(7, 3), true, 7, 3},
      {"neither", {1, 2, 3, 4, 5, 6, 7, 8}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t width = 0, height = 0;
    std::string error;
    EXPECT_EQ(c.ok, pictureSize(c.bytes, width, height, error)) << error;
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
  }
}

}  // namespace
}  // namespace zevo
