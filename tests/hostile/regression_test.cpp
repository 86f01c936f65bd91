// Faults found by fuzzing, each pinned by the input shape that showed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include "imagefile/jpeg_encoder.h"
#include "picture/photo_metadata.h"
#include "picture/photo_opening.h"
#include "picture/picture_sampling.h"
#include "picture/rgb_image.h"
#include "tests/picture/photo_fixtures.h"

namespace zevo {
namespace {

// A small JPEG whose frame header is made to announce width x height.
std::vector<uint8_t> announcing(int width, int height, bool progressive) {
  std::vector<uint8_t> pixels(16 * 16 * 3, 90);
  std::vector<uint8_t> jpeg = encodeJpeg(pixels.data(), 16, 16, 48, 3, 75, progressive);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// zvo make's picture reader: a progressive JPEG of a few hundred bytes announcing a
// picture beyond the reader's pixel limit made libjpeg allocate coefficient buffers for
// the whole announced picture (gigabytes) before the limit was checked. It is refused
// from the header now, baseline or progressive; a picture within the limit still reads.
TEST(FuzzRegressions, PictureReaderRefusesAnOversizedJpegFromItsHeader) {
  struct Case {
    int width, height;
    bool progressive;
    HResult expected;
  };
  const Case cases[] = {
      {65000, 65000, true, E_FAIL},
      {65000, 65000, false, E_FAIL},
      {16, 16, true, S_OK},
  };
  for (const Case& c : cases) {
    zevo::RgbImage picture;
    EXPECT_EQ(zevo::decodePicture(announcing(c.width, c.height, c.progressive), picture), c.expected)
        << c.width << " x " << c.height << (c.progressive ? " progressive" : " baseline");
  }
}

// The photos' metadata reader: an EXIF block of 11 bytes whose IFD offset points at a
// count of entries made the bound of the first entry (size - 12) wrap, and the entry
// was read past the block. The fuzzer's own input, byte for byte.
TEST(FuzzRegressions, PhotoMetadataReadsNoExifEntryBeyondItsBlock) {
  const std::vector<uint8_t> input = {0xff, 0xd8, 0xff, 0xe1, 0x00, 0x13, 'E',  'x',  'i',  'f',  0x00, 0x00, 'I',
                                      'I',  0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x98, '<',  'x',  ':',  'x',  'm',
                                      'p',  'm',  'e',  't',  'a',  ' ',  'x',  'X',  'M',  0x00, 0x00, 0x95, 'X',
                                      '>',  'W',  0xd9, 'W',  0xd9};
  // Copied into a block of its own size, so that a read beyond it is one the
  // sanitizers see.
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
  std::copy(input.begin(), input.end(), exact.get());
  EXPECT_EQ(readPhotoMetadata(exact.get(), input.size()).orientation, 1);
}

// The conversions' resampling: a photo whose XMP makes it a 1 x 1 crop of a panorama a
// billion pixels wide (and `--fov 1e-300`) asks for a density of billions of photo
// pixels per picture pixel, and the reduction factor was converted to int from 2.25e9.
// The factor stays within what any picture needs; both photos convert.
TEST(FuzzRegressions, AHugeDensityGivesTheLargestReductionNotAnOverflow) {
  EXPECT_EQ(chooseResampling(2.25e9).reduction, kLargestReduction);
  EXPECT_EQ(chooseResampling(std::numeric_limits<double>::infinity()).reduction, kLargestReduction);
  EXPECT_EQ(chooseResampling(std::numeric_limits<double>::quiet_NaN()).reduction, 1);

  using testing::gpanoPacket;
  const std::vector<uint8_t> crop = testing::jpegWithSegments(
      {testing::xmpSegment(gpanoPacket("GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='1000000000' "
                                       "GPano:FullPanoHeightPixels='500000000' GPano:CroppedAreaImageWidthPixels='1' "
                                       "GPano:CroppedAreaImageHeightPixels='1' GPano:CroppedAreaLeftPixels='0' "
                                       "GPano:CroppedAreaTopPixels='0'"))},
      64, 32);
  PhotoOptions options;
  options.largestWidth = kSmallestMadeWidth;
  OpenedPhoto opened;
  std::string error;
  EXPECT_TRUE(openPhoto(crop, options, opened, error)) << error;
  options.kind = PhotoKind::Fisheye;
  options.fov = 1e-300;
  EXPECT_TRUE(openPhoto(testing::jpegWithSegments({}, 64, 64), options, opened, error)) << error;
}

// A dual fisheye one pixel wide has circles of no radius: the width beyond which its
// decode may be reduced was converted to int from infinity. It converts (to the
// background around one sample) or is refused with a line, never with a wild width.
TEST(FuzzRegressions, ADualFisheyeOnePixelWideConverts) {
  PhotoOptions options;
  options.kind = PhotoKind::DualFisheye;
  options.largestWidth = kSmallestMadeWidth;
  OpenedPhoto opened;
  std::string error;
  const bool opened1 = openPhoto(testing::jpegWithSegments({}, 1, 8), options, opened, error);
  EXPECT_TRUE(opened1 || !error.empty());
  if (opened1) {
    EXPECT_EQ(opened.picture.width, kSmallestMadeWidth);
  }
}

}  // namespace
}  // namespace zevo
