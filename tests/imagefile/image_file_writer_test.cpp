/*
 * Writes image files into memory and checks them from the outside. The main test sends sample
 * contents through writeImageFile, reads the header back with the real reader, then walks the
 * remaining bytes in file order: palette, sections, enciphered payload. Two further tests vary the
 * header length and try values that do not fit their stored fields. The tests start from
 * sampleContents, so a changed value there affects the expectations in all of them.
 */
#include "imagefile/image_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "imagefile/des_cipher.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/payload_key.h"
#include "tests/foundation/scratch_file.h"
#include "tests/imagefile/test_observer.h"

namespace zevo {
namespace {

using testing::appendBytes;
using testing::RecordingObserver;

// The header as the reader sees it, and the stream position at which it stopped.
struct ReadBack {
  HResult result;
  ImageFileHeader header;
  uint32_t position;
};

ReadBack readBack(const std::vector<uint8_t>& file) {
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> holder(stream);
  appendBytes(stream, file.data(), file.size());
  auto* observer = new RecordingObserver();
  ComHolder<LoadObserver> observerHolder(observer);
  // If the writer produced too few bytes, the reader would wait for more. The limit turns that
  // into E_LOAD_ABORTED.
  observer->stopAfter = 3;
  ReadBack r;
  r.result = r.header.readFrom(stream, observer);
  r.position = stream->position();
  return r;
}

std::vector<uint8_t> smallJpeg() {
  std::vector<uint8_t> pixels(16 * 16 * 3);
  // The product wraps at 256, so k = 37 gives 259 and is stored as 3. The row length of 48 is 16
  // pixels of 3 bytes, without padding.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 7);
  return encodeJpeg(pixels.data(), 16, 16, 48, 3, 80, true);
}

// Sets no palette count, section length or payload length in the header: the writer must derive
// them from the vectors. Section 2 is empty to show that it takes up no room in the file.
ImageFileContents sampleContents() {
  ImageFileContents c;
  c.header.lensAngle = 185.0f;
  c.header.reservedByte = 3;
  c.header.lensScale = 511.0f;
  c.header.twoHemispheres = false;
  c.header.mirrored = true;
  c.header.logoDelay = -1;
  c.header.lensOrientation = {0.5f, -0.25f, 1.0f, 1.0f};
  c.header.defaultView = {1.5f, 0.125f, -0.75f, 2.0f};
  c.header.minimumZoom = 0.5f;
  c.header.maximumZoom = 8.0f;
  c.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  c.section1 = {0xA1, 0xA2};
  c.section2 = {};
  c.section3 = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
  c.jpeg = smallJpeg();
  return c;
}

TEST(ImageFileWriter, ReaderGetsBackWhatWasWritten) {
  const ImageFileContents c = sampleContents();
  const std::vector<uint8_t> file = writeImageFile(c);
  const ReadBack r = readBack(file);
  ASSERT_EQ(S_OK, r.result) << resultName(r.result);
  const ImageFileHeader& h = r.header;
  EXPECT_EQ(6, h.version);
  EXPECT_EQ(185.0f, h.lensAngle);
  EXPECT_EQ(3, h.reservedByte);
  EXPECT_EQ(511.0f, h.lensScale);
  EXPECT_EQ(LensKind::MirroredHemisphere, h.lensKind());
  EXPECT_EQ(-1, h.logoDelay);
  EXPECT_EQ(3, h.paletteCount);
  EXPECT_EQ(2, h.extraLength1);
  EXPECT_EQ(0, h.extraLength2);
  EXPECT_EQ(5, h.extraLength3);
  // Angles go from radians to degrees and back, which may cost the last bits, so they are compared
  // with a tolerance. The zoom values are stored unconverted and must match exactly.
  EXPECT_NEAR(0.5f, h.lensOrientation.pan, 1e-6);
  EXPECT_NEAR(-0.25f, h.lensOrientation.tilt, 1e-6);
  EXPECT_NEAR(1.0f, h.lensOrientation.roll, 1e-6);
  EXPECT_NEAR(1.5f, h.defaultView.pan, 1e-6);
  EXPECT_NEAR(0.125f, h.defaultView.tilt, 1e-6);
  EXPECT_NEAR(-0.75f, h.defaultView.roll, 1e-6);
  EXPECT_EQ(2.0f, h.defaultView.zoom);
  EXPECT_EQ(0.5f, h.minimumZoom);
  EXPECT_EQ(8.0f, h.maximumZoom);
  EXPECT_EQ(460u, r.position);

  // Angles are stored in degrees.
  float storedPan;
  // The bytes are copied out because the offset in the vector gives no promise of alignment for a
  // float. 0.5 radians should appear here as about 28.65.
  std::memcpy(&storedPan, &file[388], 4);
  EXPECT_NEAR(0.5f * kRadiansToDegrees, storedPan, 1e-4);

  // Palette, then the sections, then the payload.
  size_t at = 460;
  for (const RGBQUAD& e : c.palette) {
    EXPECT_EQ((std::vector<uint8_t>{e.rgbBlue, e.rgbGreen, e.rgbRed, e.rgbReserved}),
              std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4));
    at += 4;
  }
  EXPECT_EQ(c.section1, std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 2));
  at += 2;
  EXPECT_EQ(c.section3, std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 5));
  at += 5;
  std::vector<uint8_t> payload(file.begin() + static_cast<long>(at), file.end());
  EXPECT_EQ(static_cast<size_t>(h.payloadLength), payload.size());
  // The cipher works on blocks of 8 bytes, so the JPEG is filled up with fewer than 8 zeros. 1001
  // bytes, for example, would become 1008.
  EXPECT_EQ(0u, payload.size() % 8);
  ASSERT_GE(payload.size(), c.jpeg.size());
  ASSERT_LT(payload.size(), c.jpeg.size() + 8);
  EXPECT_NE(std::vector<uint8_t>(payload.begin(), payload.begin() + 8), std::vector<uint8_t>(c.jpeg.begin(), c.jpeg.begin() + 8))
      << "payload is enciphered";

  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  cipher.decipherBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  std::vector<uint8_t> expected = c.jpeg;
  // Deciphering brings back the filling as well, so the expected bytes are extended with the same
  // zeros.
  expected.resize(payload.size(), 0);
  EXPECT_EQ(expected, payload);
}

TEST(ImageFileWriter, HeaderLengthsOtherThanTheTypical) {
  // 8 has no room for fields, 20 ends right behind the lens scale, 436 ends right behind the
  // minimum zoom, and 600 is longer than the typical 460.
  for (int32_t length : {8, 20, 436, 600}) {
    SCOPED_TRACE(length);
    ImageFileContents c = sampleContents();
    c.headerLength = length;
    const std::vector<uint8_t> file = writeImageFile(c);
    const ReadBack r = readBack(file);
    ASSERT_EQ(S_OK, r.result) << resultName(r.result);
    EXPECT_EQ(static_cast<uint32_t>(length), r.position);
    // A field that the chosen length cuts off is not an error. The reader returns its default,
    // here zero.
    EXPECT_EQ(length >= 20 ? 511.0f : 0.0f, r.header.lensScale);
    EXPECT_EQ(length >= 436 ? 8.0f : 0.0f, r.header.maximumZoom);
  }
}

// Each row changes one value of contents that are otherwise valid, so the refusal can only come
// from that value. The limits are those of the stored fields: 32768 and 40000 exceed a signed
// 16-bit number, 300 exceeds a signed byte, and infinity has no integer form.
TEST(ImageFileWriter, RejectsWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    void (*change)(ImageFileContents&);
  };
  const Case cases[] = {
      {"header length 7", [](ImageFileContents& c) { c.headerLength = 7; }},
      {"header length 32768", [](ImageFileContents& c) { c.headerLength = 32768; }},
      {"257 palette entries", [](ImageFileContents& c) { c.palette.resize(257); }},
      {"logo delay 300", [](ImageFileContents& c) { c.header.logoDelay = 300; }},
      {"lens angle 40000", [](ImageFileContents& c) { c.header.lensAngle = 40000.0f; }},
      {"lens scale infinite", [](ImageFileContents& c) { c.header.lensScale = std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    ImageFileContents contents = sampleContents();
    c.change(contents);
    try {
      writeImageFile(contents);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << c.name << " was written";
    } catch (const CHResultException& e) {
      EXPECT_EQ(E_INVALIDARG, e.code) << c.name;
    }
  }
}

}  // namespace
}  // namespace zevo
