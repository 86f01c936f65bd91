// The XMP packet and the EXIF orientation found in JPEG segments and PNG chunks, and
// containers whose lengths lie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagefile/jpeg_encoder.h"
#include "picture/photo_metadata.h"
#include "tests/photos/photo_fixtures.h"

namespace zevo {
namespace {

using testing::exifBlock;
using testing::jpegWithSegments;
using testing::pngWithChunks;
using testing::segment;
using testing::xmpSegment;
using Bytes = std::vector<uint8_t>;

PhotoMetadata read(const Bytes& bytes) { return readPhotoMetadata(bytes.data(), bytes.size()); }

TEST(PhotoMetadata, FindsXmpAndOrientationInJpegSegments) {
  const Bytes exif = exifBlock(6, true);
  Bytes exifData{'E', 'x', 'i', 'f', 0, 0};
  exifData.insert(exifData.end(), exif.begin(), exif.end());
  const Bytes file = jpegWithSegments({segment(0xE0, Bytes(14, 1)), segment(0xE1, exifData), xmpSegment("<x/>")});
  const PhotoMetadata m = read(file);
  EXPECT_EQ(m.xmp, "<x/>");
  EXPECT_EQ(m.orientation, 6);
}

TEST(PhotoMetadata, FindsXmpAndOrientationInPngChunks) {
  Bytes itxt(std::begin("XML:com.adobe.xmp"), std::end("XML:com.adobe.xmp"));  // with its NUL
  itxt.insert(itxt.end(), {0, 0, 0, 0});  // not compressed, method, empty language, empty keyword
  const std::string xml = "<x:xmpmeta/>";
  itxt.insert(itxt.end(), xml.begin(), xml.end());
  const PhotoMetadata m = read(pngWithChunks({{"tEXt", Bytes{'a', 0, 'b'}}, {"iTXt", itxt}, {"eXIf", exifBlock(8, false)}}));
  EXPECT_EQ(m.xmp, xml);
  EXPECT_EQ(m.orientation, 8);
}

TEST(PhotoMetadata, OrientationOfEveryByteOrderAndValue) {
  struct Case {
    Bytes tiff;
    int expected;
  };
  Bytes wrongType = exifBlock(3, true);
  wrongType[22 + 2] = 4;  // the orientation as a LONG instead of a SHORT
  Bytes badMagic = exifBlock(3, false);
  badMagic[3] = 43;
  Bytes ifdBeyond = exifBlock(3, true);
  ifdBeyond[4] = 0xF0;
  Bytes cutInTheIfd = exifBlock(6, true);
  cutInTheIfd.resize(30);
  const Bytes shorterThanAnEntry{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0};  // an IFD of one entry in 11 bytes
  const Case cases[] = {
      {exifBlock(1, true), 1},  {exifBlock(3, true), 3},   {exifBlock(5, false), 5}, {exifBlock(8, true), 8},
      {exifBlock(0, true), 1},  {exifBlock(9, false), 1},  {wrongType, 1},          {badMagic, 1},
      {ifdBeyond, 1},           {cutInTheIfd, 1},      {shorterThanAnEntry, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(exifOrientation(cases[i].tiff.data(), cases[i].tiff.size()), cases[i].expected) << "case " << i;
}

TEST(PhotoMetadata, LyingLengthsStopTheWalkWithoutReadingBeyond) {
  // A segment that claims more bytes than the file has, and a PNG chunk of 4 GiB.
  Bytes jpeg = jpegWithSegments({xmpSegment("<a/>")});
  jpeg[4] = 0xFF;
  jpeg[5] = 0xFF;
  jpeg.resize(40);
  EXPECT_EQ(read(jpeg).xmp, "");
  Bytes png = pngWithChunks({{"iTXt", Bytes(30, 0)}});
  png[8] = png[9] = png[10] = png[11] = 0xFF;
  EXPECT_EQ(read(png).xmp, "");
  EXPECT_EQ(read(Bytes{0xFF, 0xD8, 0xFF}).orientation, 1);
  EXPECT_EQ(read(Bytes{}).xmp, "");
}

TEST(PhotoMetadata, MetadataAfterTheScanIsNotSought) {
  Bytes file = jpegWithSegments({});
  const Bytes late = xmpSegment("<late/>");
  file.insert(file.end() - 2, late.begin(), late.end());  // before EOI, after the scan
  EXPECT_EQ(read(file).xmp, "");
}

}  // namespace
}  // namespace zevo
