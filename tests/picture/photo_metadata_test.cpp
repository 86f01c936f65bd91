// The XMP packet and the EXIF orientation found in JPEG segments and PNG chunks, and
// containers whose lengths lie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "imagefile/jpeg_encoder.h"
#include "picture/panorama_xmp.h"
#include "picture/photo_metadata.h"
#include "tests/picture/photo_fixtures.h"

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

// An iTXt chunk of the XMP keyword: compression flag and method, then `text`.
Bytes xmpChunk(uint8_t flag, uint8_t method, const Bytes& text) {
  Bytes itxt(std::begin("XML:com.adobe.xmp"), std::end("XML:com.adobe.xmp"));  // with its NUL
  itxt.insert(itxt.end(), {flag, method, 0, 0});  // empty language and translated keyword
  itxt.insert(itxt.end(), text.begin(), text.end());
  return itxt;
}

Bytes deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())), Z_OK);
  out.resize(size);
  return out;
}

TEST(PhotoMetadata, CompressedXmpInPngIsInflatedWithinTheReadersLimit) {
  const std::string xml = "<x:xmpmeta><rdf:RDF/></x:xmpmeta>";
  Bytes cut = deflated(xml);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    Bytes chunk;
    std::string expected;  // empty: none read
    size_t expectedSize = 0;
  };
  const Case cases[] = {
      {"deflated", xmpChunk(1, 0, deflated(xml)), xml},
      {"an unknown method", xmpChunk(1, 7, deflated(xml)), ""},
      {"not a zlib stream", xmpChunk(1, 0, Bytes{'n', 'o', 'p', 'e'}), ""},
      {"cut short", xmpChunk(1, 0, cut), ""},
      {"2 MiB from a few kilobytes: one byte more than the reader takes", xmpChunk(1, 0, deflated(std::string(2u << 20, 'a'))),
       "", kLargestXmpPacket + 1},
  };
  for (const Case& c : cases) {
    const PhotoMetadata m = read(pngWithChunks({{"iTXt", c.chunk}}));
    if (!c.expected.empty()) {
      EXPECT_EQ(m.xmp, c.expected) << c.name;
    } else if (c.expectedSize != 0) {
      EXPECT_EQ(m.xmp.size(), c.expectedSize) << c.name;
    } else {
      EXPECT_LT(m.xmp.size(), xml.size()) << c.name;  // nothing, or only what inflated
    }
  }
}

// Only the first XMP packet counts: one of NULs (which strips to nothing) is not passed
// over for a later one, so thousands of such chunks cost one inflation, not thousands.
TEST(PhotoMetadata, OnlyTheFirstXmpPacketIsRead) {
  const std::string xml = "<x:xmpmeta/>";
  const Bytes nuls = deflated(std::string(1u << 16, '\0'));
  const Bytes plain(xml.begin(), xml.end());
  EXPECT_EQ(read(pngWithChunks({{"iTXt", xmpChunk(1, 0, nuls)}, {"iTXt", xmpChunk(1, 0, deflated(xml))}})).xmp, "");
  EXPECT_EQ(read(pngWithChunks({{"iTXt", xmpChunk(0, 0, Bytes(8, 0))}, {"iTXt", xmpChunk(0, 0, plain)}})).xmp, "");
  EXPECT_EQ(read(pngWithChunks({{"iTXt", xmpChunk(0, 0, plain)}, {"iTXt", xmpChunk(1, 0, nuls)}})).xmp, xml);
  std::string nulPacket(8, '\0');
  EXPECT_EQ(read(jpegWithSegments({xmpSegment(nulPacket), xmpSegment(xml)})).xmp, "");
}

// A photo is whole once its end is there: a JPEG's end marker past its segments and
// scans (not one inside an EXIF thumbnail), a PNG's IEND chunk. Bytes after the end do
// not matter; a length that cannot be followed leaves the judgement to the decoder.
TEST(PhotoMetadata, APhotoIsWholeOnceItsEndIsThere) {
  const Bytes thumbnail = jpegWithSegments({}, 8, 8);
  Bytes exif{'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
  const Bytes jpeg = jpegWithSegments({segment(0xE1, exif)}, 64, 32);
  std::vector<uint8_t> pixels(64 * 32 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13);
  const Bytes progressive = encodeJpeg(pixels.data(), 64, 32, 64 * 3, 3, 90, true);
  const Bytes png = pngWithChunks({{"IHDR", Bytes(13, 1)}, {"IDAT", Bytes(40, 2)}});
  const auto cut = [](const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep)); };
  Bytes trailing = jpeg;
  trailing.insert(trailing.end(), 100, 0x55);
  Bytes badLength = cut(jpeg, 40);
  badLength[4] = 0;
  badLength[5] = 1;  // the first segment's length, 1
  struct Case {
    const char* name;
    Bytes bytes;
    bool whole;
  };
  const Case cases[] = {
      {"JPEG", jpeg, true},
      {"JPEG with bytes after its end", trailing, true},
      {"JPEG cut after its thumbnail's end marker", cut(jpeg, 6 + 6 + thumbnail.size()), false},
      {"JPEG cut in its scan", cut(jpeg, jpeg.size() - 10), false},
      {"JPEG without its last byte", cut(jpeg, jpeg.size() - 1), false},
      {"progressive JPEG", progressive, true},
      {"progressive JPEG cut between scans", cut(progressive, progressive.size() / 2), false},
      {"JPEG with a segment length of 1", badLength, true},
      {"PNG", png, true},
      {"PNG cut in its IEND chunk", cut(png, png.size() - 1), false},
      {"PNG cut in its data", cut(png, 8 + 25 + 20), false},
      {"neither", Bytes{1, 2, 3}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isWholePhoto(c.bytes.data(), c.bytes.size()), c.whole) << c.name;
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
