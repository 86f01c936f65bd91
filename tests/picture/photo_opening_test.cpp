// Photographs opened in memory: EXIF orientation turns them upright before anything
// else, the kind and the hemisphere width follow from the photo, and bad photos are
// refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "imagefile/picture_limits.h"
#include "picture/photo_opening.h"
#include "tests/picture/photo_fixtures.h"

namespace zevo {
namespace {

using testing::Bytes;
using testing::exifBlock;
using testing::gpanoPacket;
using testing::jpegOf;
using testing::segment;
using testing::xmpSegment;

Bytes exifSegment(int orientation) {
  Bytes data{'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = exifBlock(static_cast<uint16_t>(orientation), true);
  data.insert(data.end(), tiff.begin(), tiff.end());
  return segment(0xE1, data);
}

TEST(PhotoOpening, EveryExifOrientationTurnsTheRasterUpright) {
  // A 3 x 2 raster with pixel values 1..6 in reading order; each orientation stores the
  // upright picture so, and turning it back must give 1..6 again.
  RgbImage upright(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) upright.row(y)[3 * x] = static_cast<uint8_t>(1 + y * 3 + x);
  // How each orientation stores the upright picture (the inverse of what it asks).
  const auto stored = [&](int orientation) {
    const bool turned = orientation >= 5;
    RgbImage s(turned ? 2 : 3, turned ? 3 : 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        int sx = x, sy = y;
        switch (orientation) {
          case 2: sx = 2 - x; break;
          case 3: sx = 2 - x; sy = 1 - y; break;
          case 4: sy = 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = 2 - x; break;  // stored turned a quarter anticlockwise
          case 7: sx = 1 - y; sy = 2 - x; break;
          case 8: sx = 1 - y; sy = x; break;  // stored turned a quarter clockwise
          default: break;
        }
        s.row(sy)[3 * sx] = upright.row(y)[3 * x];
      }
    }
    return s;
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const RgbImage turned = orientedRaster(stored(orientation), orientation);
    ASSERT_EQ(turned.width, 3) << orientation;
    ASSERT_EQ(turned.height, 2) << orientation;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(turned.row(y)[3 * x], 1 + y * 3 + x) << "orientation " << orientation;
  }
}

TEST(PhotoOpening, AnOrientedPhotoIsJudgedUpright) {
  // A 2:1 panorama stored on its side (1:2, orientation 6) is still a panorama.
  const Bytes upright = testing::equirectPixels(256, 128, 0, 128);
  Bytes side(upright.size());
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x)  // stored turned anticlockwise: upright (x, y) at (y, 255 - x)
      for (int c = 0; c < 3; ++c) side[(static_cast<size_t>(255 - x) * 128 + y) * 3 + c] = upright[(static_cast<size_t>(y) * 256 + x) * 3 + c];
  OpenedPhoto opened;
  std::string error;
  ASSERT_TRUE(openPhoto(jpegOf(side, 128, 256, {exifSegment(6)}), {}, opened, error)) << error;
  EXPECT_EQ(opened.kind, PhotoKind::Equirect);
  EXPECT_EQ(opened.picture.kind, LensKind::TwoHemispheres);
  OpenedPhoto unturned;
  EXPECT_FALSE(openPhoto(jpegOf(side, 128, 256), {}, unturned, error));
  EXPECT_EQ(error, kNotAnImmersivePhoto);
}

TEST(PhotoOpening, TheHemisphereWidthFollowsThePhotosResolution) {
  struct Case {
    double pixelsPerDegree;
    int32_t width;
  };
  const Case cases[] = {{0.5, 256}, {1.9, 256}, {2.2, 512}, {2.9, 512}, {4.5, 1024}, {16.7, 4096}, {100.0, 1 << 20}};
  for (const Case& c : cases)
    EXPECT_EQ(hemisphereWidthFor(c.pixelsPerDegree), std::min(c.width, kLargestHemisphereWidth)) << c.pixelsPerDegree;
}

TEST(PhotoOpening, AFirstSightIsSmallOnlyWhenAWiderPictureFollows) {
  struct Case {
    int photoWidth;
    bool firstSight;
    int32_t width, ownWidth;
  };
  const Case cases[] = {
      {4096, true, kQuickSightWidth, 2048},  // more detail than the first sight holds
      {4096, false, 2048, 2048},
      {2048, true, 1024, 1024},  // the first sight is all there is
      {1024, true, 512, 512},
  };
  for (const Case& c : cases) {
    const Bytes photo = jpegOf(testing::equirectPixels(c.photoWidth, c.photoWidth / 2, 0, c.photoWidth / 2),
                               c.photoWidth, c.photoWidth / 2);
    PhotoOptions options;
    options.largestWidth = c.firstSight ? kFirstSightWidth : kLargestHemisphereWidth;
    options.firstSight = c.firstSight;
    OpenedPhoto opened;
    std::string error;
    ASSERT_TRUE(openPhoto(photo, options, opened, error)) << error;
    EXPECT_EQ(opened.picture.width, c.width) << c.photoWidth << (c.firstSight ? " first sight" : "");
    EXPECT_EQ(opened.ownWidth, c.ownWidth) << c.photoWidth;
  }
}

// An opening made from one already begun takes over what that one read of the file
// (its metadata and size): the viewer's refinement walks no container again. The
// bytes' metadata is changed after the first reading, and the second sees the first's.
TEST(PhotoOpening, AnOpeningOfTheSamePhotoTakesOverWhatTheFirstRead) {
  Bytes photo = jpegOf(testing::equirectPixels(512, 256, 0, 256), 512, 256,
                       {xmpSegment(gpanoPacket("GPano:ProjectionType='equirectangular' GPano:InitialViewHeadingDegrees='90'"))});
  PhotoOptions options;
  options.largestWidth = kSmallestMadeWidth;
  PhotoOpening first(photo, options);
  std::string error;
  ASSERT_TRUE(first.begin(error)) << error;
  const std::string heading = "InitialViewHeadingDegrees='90'";
  const auto at = std::search(photo.begin(), photo.end(), heading.begin(), heading.end());
  ASSERT_NE(at, photo.end());
  *(at + static_cast<std::ptrdiff_t>(heading.size()) - 3) = '4';  // 40 degrees now
  for (const bool takesOver : {true, false}) {
    PhotoOpening second = takesOver ? PhotoOpening(first, options) : PhotoOpening(photo, options);
    OpenedPhoto opened;
    ASSERT_TRUE(second.begin(error) && second.decode(error) && second.finish(opened, error)) << error;
    EXPECT_NEAR(opened.picture.defaultView.pan * 180.0f / kPi, takesOver ? 90.0f : 40.0f, 0.01f) << takesOver;
  }
}

TEST(PhotoOpening, BadPhotosAreRefusedWithAReason) {
  const Bytes panorama = testing::equirectPixels(64, 32, 0, 32);
  Bytes damaged = jpegOf(panorama, 64, 32);
  damaged.resize(damaged.size() / 3);
  Bytes huge = jpegOf(panorama, 64, 32);
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // SOF0: height and width 65500
      huge[i + 5] = huge[i + 7] = 0xFF;
      huge[i + 6] = huge[i + 8] = 0xDC;
      break;
    }
  struct Case {
    const char* name;
    Bytes photo;
    const char* reason;
  };
  const Case cases[] = {
      {"not a picture", Bytes(100, 'x'), "not a JPEG or PNG"},
      {"damaged JPEG", damaged, "JPEG"},
      {"declared 65500 x 65500", huge, "too large"},
      {"XMP with a document type",
       jpegOf(panorama, 64, 32, {xmpSegment("<!DOCTYPE x [<!ENTITY a 'b'>]><x>&a;</x>")}), "document type"},
      {"crop outside its panorama",
       jpegOf(panorama, 64, 32,
              {xmpSegment(gpanoPacket("GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='64'"
                                      " GPano:FullPanoHeightPixels='32' GPano:CroppedAreaTopPixels='20'"))}),
       "outside"},
      {"a snapshot", jpegOf(Bytes(80 * 60 * 3, 90), 80, 60), "not a 360"},
  };
  for (const Case& c : cases) {
    OpenedPhoto opened;
    std::string error;
    EXPECT_FALSE(openPhoto(c.photo, {}, opened, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

TEST(PhotoOpening, AStopAnswersFalseWithoutAReason) {
  OpenedPhoto opened;
  std::string error = "left over";
  EXPECT_FALSE(openPhoto(jpegOf(testing::equirectPixels(64, 32, 0, 32), 64, 32), {}, opened, error, [] { return false; }));
  EXPECT_EQ(error, "");
}

// A picture made into rows its user gives (the viewer's pixel block: bottom-up, four
// bytes a pixel, padded rows) holds every pixel of the one made into its own memory,
// and nothing around them is written.
TEST(PhotoOpening, APictureMadeIntoGivenRowsHoldsThePicture) {
  struct Case {
    const char* name;
    Bytes photo;
    PhotoKind kind;
    double fov;
    LensKind lens;
  };
  const Case cases[] = {
      {"equirect", jpegOf(testing::equirectPixels(512, 256, 0, 256), 512, 256), PhotoKind::Equirect, 0.0,
       LensKind::Hemisphere},
      {"dual fisheye", jpegOf(testing::dualFisheyePixels(256, 190.0), 512, 256), PhotoKind::DualFisheye, 190.0,
       LensKind::Hemisphere},
      {"fisheye", jpegOf(testing::fisheyePixels(256, 180.0), 256, 256), PhotoKind::Fisheye, 180.0, LensKind::Hemisphere},
      {"mirrored fisheye", jpegOf(testing::fisheyePixels(256, 180.0), 256, 256), PhotoKind::Fisheye, 180.0,
       LensKind::MirroredHemisphere},
  };
  constexpr uint8_t kUntouched = 0xA5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoOptions options;
    options.kind = c.kind;
    if (c.fov > 0.0) options.fov = c.fov;
    options.lens = c.lens;
    options.width = 256;
    OpenedPhoto own, given;
    std::string error;
    ASSERT_TRUE(openPhoto(c.photo, options, own, error)) << error;
    for (const int32_t pixelBytes : {3, 4}) {
      const ptrdiff_t stride = 256 * pixelBytes + 8;
      std::vector<uint8_t> block;
      const PixelRowsFor into = [&](int32_t width, int32_t height) {
        block.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), kUntouched);
        const bool bottomUp = pixelBytes == 4;
        uint8_t* first = block.data() + (bottomUp ? static_cast<ptrdiff_t>(height - 1) * stride : 0);
        EXPECT_EQ(width, 256);
        return PixelRows{first, bottomUp ? -stride : stride, pixelBytes};
      };
      ASSERT_TRUE(openPhoto(c.photo, options, given, error, {}, into)) << error;
      EXPECT_TRUE(given.picture.bgr.empty());
      ASSERT_EQ(given.picture.height, own.picture.height);
      size_t differing = 0, written = 0;
      for (int32_t y = 0; y < own.picture.height; ++y) {
        const uint8_t* memoryRow = block.data() + static_cast<ptrdiff_t>(pixelBytes == 4 ? own.picture.height - 1 - y : y) * stride;
        for (int32_t x = 0; x < own.picture.width; ++x) {
          const uint8_t* mine = own.picture.at(x, y);
          const uint8_t* there = memoryRow + static_cast<ptrdiff_t>(x) * pixelBytes;
          differing += std::equal(mine, mine + 3, there) ? 0 : 1;
          if (pixelBytes == 4) written += there[3] != kUntouched ? 1 : 0;
        }
        for (ptrdiff_t k = 256 * pixelBytes; k < stride; ++k) written += memoryRow[k] != kUntouched ? 1 : 0;
      }
      EXPECT_EQ(differing, 0u) << pixelBytes << " bytes a pixel";
      EXPECT_EQ(written, 0u) << pixelBytes << " bytes a pixel";
    }
  }
}

}  // namespace
}  // namespace zevo
