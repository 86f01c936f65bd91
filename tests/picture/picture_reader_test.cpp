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
    // Here x counts bytes, not pixels, so the three channels differ. The texture adds 0 to 31, so
    // a level above 224 would wrap round in the cast; the highest used here is 200, giving at most
    // 231.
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

// A JPEG of a few hundred bytes claiming a large picture. Its data ends at once.
std::vector<uint8_t> claiming(int width, int height, bool progressive) {
  const std::vector<uint8_t> pixels(16 * 16 * 3, 90);
  std::vector<uint8_t> jpeg = encodeJpeg(pixels.data(), 16, 16, 48, 3, 80, progressive);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// The pixels a JPEG decodes to are bounded as libjpeg's own memory is: a picture whose
// pixels would need more is decoded at a further reduction where one divides it, and
// refused where none does (or where a progressive picture's coefficients need more).
TEST(PictureReader, KeepsAJpegWithinTheMemoryBound) {
  struct Case {
    const char* name;
    int width, height;
    bool progressive;
    int reduction;  // 0: refused
  };
  const Case cases[] = {
      {"baseline 10240 x 5120: its pixels fit", 10240, 5120, false, 1},
      {"baseline 12288 x 8192: halved", 12288, 8192, false, 2},
      {"baseline 28284 x 14142: halving once is not enough, twice does not divide", 28284, 14142, false, 0},
      {"progressive 28284 x 14142: its coefficients do not fit", 28284, 14142, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPicture read;
    std::string error;
    const bool ok = readPictureBytes(claiming(c.width, c.height, c.progressive), PictureReading{1ull << 30, 0, {}}, read, error);
    EXPECT_EQ(ok, c.reduction != 0) << error;
    if (ok) {
      EXPECT_EQ(c.reduction, read.reduction);
      EXPECT_EQ(c.width / c.reduction, read.picture.width);
    } else {
      EXPECT_EQ("picture of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                    " pixels needs more than 218 MB to decode",
                error);
    }
  }
}

// A stop asked for while a JPEG decodes ends the read, with no reason.
TEST(PictureReader, StopsWhenAsked) {
  ReadPicture read;
  std::string error;
  int asked = 0;
  const PictureReading stop{1ull << 30, 0, [&] { return ++asked < 0; }};
  EXPECT_FALSE(readPictureBytes(claiming(8192, 4096, false), stop, read, error));
  EXPECT_EQ("", error);
  EXPECT_GT(asked, 0);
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
    // Starting at zero lets the refused case also check that no size is reported.
    int32_t width = 0, height = 0;
    std::string error;
    EXPECT_EQ(c.ok, pictureSize(c.bytes, width, height, error)) << error;
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
  }
}

}  // namespace
}  // namespace zevo
