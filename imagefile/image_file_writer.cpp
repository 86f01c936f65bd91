/*
 * Builds a complete image file in memory, the counterpart of the header parser. The payload is
 * padded first, because the header stores its padded length; the header is then laid out at fixed
 * offsets with its angles back in degrees, and the palette, the three sections and the enciphered
 * payload follow in file order. A value that does not fit its field ends the work with a
 * CHResultException.
 */
#include "imagefile/image_file_writer.h"

#include <cmath>
#include <cstring>

#include "foundation/exceptions.h"
#include "imagefile/des_cipher.h"
#include "imagefile/payload_key.h"

namespace zevo {

namespace {

constexpr size_t kFullHeaderLength = 436;

class HeaderBytes {
 public:
  // At least 436 bytes even for a shorter header, so the fixed offsets stay in bounds; the caller
  // cuts the surplus. Bytes that are not written stay 0, which leaves both feature flags clear.
  explicit HeaderBytes(size_t length) : bytes_(length < kFullHeaderLength ? kFullHeaderLength : length, 0) {}
  void u8(size_t offset, int32_t v) {
    // Takes the signed and the unsigned range of a byte: -1 and 255 are both stored as 0xFF.
    if (v < -128 || v > 255) throw CHResultException(E_INVALIDARG);
    bytes_[offset] = static_cast<uint8_t>(v);
  }
  void i16(size_t offset, int32_t v) {
    if (v < INT16_MIN || v > INT16_MAX) throw CHResultException(E_INVALIDARG);
    put(offset, static_cast<uint32_t>(v), 2);
  }
  void i32(size_t offset, int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw CHResultException(E_INVALIDARG);
    put(offset, static_cast<uint32_t>(v), 4);
  }
  void f32(size_t offset, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(offset, bits, 4);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void put(size_t offset, uint32_t v, int width) {
    for (int k = 0; k < width; ++k) bytes_[offset + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
  }
  std::vector<uint8_t> bytes_;
};

// Truncation toward zero, refusing values that no integer field can hold.
int64_t truncated(float v) {
  // As a float the limit rounds to 2147483648, so exactly that value passes here and is refused by
  // the range check in i32 or i16.
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0f) throw CHResultException(E_INVALIDARG);
  return static_cast<int64_t>(v);
}

float degrees(float radians) { return radians * kRadiansToDegrees; }

}  // namespace

std::vector<uint8_t> imageFileHeaderBytes(const ImageFileHeader& h, int32_t headerLength) {
  if (headerLength < 8 || headerLength > INT16_MAX) throw CHResultException(E_INVALIDARG);
  HeaderBytes b(static_cast<size_t>(headerLength));
  b.i16(0, static_cast<int16_t>(kImageFileMagic));
  b.i16(2, headerLength);
  b.u8(8, h.version);
  b.i16(10, static_cast<int32_t>(truncated(h.lensAngle)));
  b.u8(13, h.reservedByte);
  b.i32(16, truncated(h.lensScale));
  b.i32(20, h.paletteCount);
  b.i32(24, h.extraLength1);
  b.i32(32, h.payloadLength);
  b.u8(40, h.twoHemispheres ? 1 : 0);
  b.u8(41, h.mirrored ? 1 : 0);
  b.u8(43, h.logoDelay);
  b.i32(376, h.extraLength2);
  b.i32(380, h.extraLength3);  // the other three addends stay 0
  b.f32(388, degrees(h.lensOrientation.pan));
  b.f32(392, degrees(h.lensOrientation.tilt));
  b.f32(396, degrees(h.lensOrientation.roll));
  b.f32(400, degrees(h.defaultView.pan));
  b.f32(404, degrees(h.defaultView.tilt));
  b.f32(408, degrees(h.defaultView.roll));
  b.f32(412, h.defaultView.zoom);
  b.f32(428, h.maximumZoom);
  b.f32(432, h.minimumZoom);
  std::vector<uint8_t>& bytes = b.bytes();
  // Must come before the checksum, which covers bytes 8 to H-1 of the final length. A header
  // shorter than 436 bytes loses its last fields here; one of 460 ends in 24 zero bytes.
  bytes.resize(static_cast<size_t>(headerLength));
  const uint16_t checksum = headerChecksum(bytes.data() + 8, bytes.size() - 8);
  bytes[4] = static_cast<uint8_t>(checksum);
  bytes[5] = static_cast<uint8_t>(checksum >> 8);
  bytes[6] = bytes[7] = 0;
  return bytes;
}

std::vector<uint8_t> writeImageFile(const ImageFileContents& contents) {
  if (contents.palette.size() > 256) throw CHResultException(E_INVALIDARG);
  const auto length = [](const std::vector<uint8_t>& v) {
    if (v.size() > INT32_MAX) throw CHResultException(E_INVALIDARG);
    return static_cast<int32_t>(v.size());
  };
  std::vector<uint8_t> payload = contents.jpeg;
  // Rounds up to the cipher's 8-byte blocks with zero bytes: 13 becomes 16, while 16 and 0 stay as
  // they are.
  payload.resize((payload.size() + 7) / 8 * 8, 0);

  ImageFileHeader header = contents.header;
  // The counts and lengths come from the contents themselves; whatever the caller's header held in
  // these five fields is replaced.
  header.paletteCount = static_cast<int32_t>(contents.palette.size());
  header.extraLength1 = length(contents.section1);
  header.extraLength2 = length(contents.section2);
  header.extraLength3 = length(contents.section3);
  header.payloadLength = length(payload);
  std::vector<uint8_t> file = imageFileHeaderBytes(header, contents.headerLength);

  for (const RGBQUAD& entry : contents.palette) {
    file.insert(file.end(), {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved});
  }
  for (const std::vector<uint8_t>* section : {&contents.section1, &contents.section2, &contents.section3}) {
    file.insert(file.end(), section->begin(), section->end());
  }
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  // Enciphers the padded copy in place, so the caller's JPEG bytes stay unchanged. The cast cannot
  // cut the size, since length() has already refused anything above INT32_MAX.
  cipher.encipherBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

}  // namespace zevo
