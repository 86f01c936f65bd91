#include "picture/photo_metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <zlib.h>

#include "picture/file_signature.h"
#include "picture/panorama_xmp.h"

namespace zevo {

namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // followed by a NUL
constexpr char kExifSignature[] = "Exif\0";                       // "Exif" NUL NUL
constexpr char kPngXmpKeyword[] = "XML:com.adobe.xmp";

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool startsWith(const uint8_t* data, size_t size, const char* prefix, size_t length) {
  return size >= length && std::memcmp(data, prefix, length) == 0;
}

std::string packetText(const uint8_t* data, size_t size) {
  // Some writers end the packet with NULs; they are no part of the XML.
  while (size > 0 && data[size - 1] == 0) --size;
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A zlib stream's text, at most one byte more than the XMP reader takes (so that a
// larger packet is still refused as too large, and no stream inflates without bound);
// what inflates before a damaged part.
std::string inflatedPacket(const uint8_t* data, size_t size) {
  std::string text(kLargestXmpPacket + 1, '\0');
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  inflate(&stream, Z_FINISH);
  text.resize(stream.total_out);
  inflateEnd(&stream);
  return packetText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// JPEG: SOI, then segments FF xx LEN(2, big-endian, counting itself) DATA, up to SOS.
void readJpegSegments(const uint8_t* bytes, size_t size, PhotoMetadata& out) {
  size_t at = 2;
  bool exifSeen = false, xmpSeen = false;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return;  // scan data or the end: no metadata follows
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > size) return;
    const uint8_t* data = bytes + at + 4;
    const size_t dataSize = length - 2;
    if (marker == 0xE1) {
      if (!xmpSeen && startsWith(data, dataSize, kXmpSignature, sizeof kXmpSignature)) {
        xmpSeen = true;
        out.xmp = packetText(data + sizeof kXmpSignature, dataSize - sizeof kXmpSignature);
      } else if (!exifSeen && startsWith(data, dataSize, kExifSignature, 6)) {
        exifSeen = true;
        out.orientation = exifOrientation(data + 6, dataSize - 6);
      }
    }
    at += 2 + length;
  }
}

// PNG: signature, then chunks LEN(4) TYPE(4) DATA CRC(4), up to IEND. Only the first
// XMP chunk is read, so that no more than one packet's worth is ever inflated.
void readPngChunks(const uint8_t* bytes, size_t size, PhotoMetadata& out) {
  size_t at = 8;
  bool xmpSeen = false;
  while (at + 12 <= size) {
    const size_t length = bigEndian32(bytes + at);
    if (length > size - at - 12) return;
    const uint8_t* type = bytes + at + 4;
    const uint8_t* data = bytes + at + 8;
    if (std::memcmp(type, "IEND", 4) == 0) return;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      out.orientation = exifOrientation(data, length);
    } else if (std::memcmp(type, "iTXt", 4) == 0 && !xmpSeen &&
               startsWith(data, length, kPngXmpKeyword, sizeof kPngXmpKeyword)) {
      xmpSeen = true;
      // keyword NUL, compression flag, method, language NUL, translated keyword NUL, text
      // (zlib-compressed when the flag is 1 and the method 0)
      size_t p = sizeof kPngXmpKeyword;
      if (p + 2 <= length && data[p] <= 1) {
        const bool compressed = data[p] == 1;
        const bool known = data[p + 1] == 0;
        p += 2;
        for (int field = 0; field < 2 && p < length; ++field) {
          const void* nul = std::memchr(data + p, 0, length - p);
          p = nul == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) + 1;
        }
        if (p < length && !compressed) out.xmp = packetText(data + p, length - p);
        if (p < length && compressed && known) out.xmp = inflatedPacket(data + p, length - p);
      }
    }
    at += 12 + length;
  }
}

bool isWholeJpeg(const uint8_t* bytes, size_t size) {
  size_t at = 2;
  while (at + 2 <= size) {
    if (bytes[at] != 0xFF) {  // a scan's data
      ++at;
      continue;
    }
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xD9) return true;
    // A stuffed 00, fill bytes, restart markers and markers without a length.
    if (marker == 0x00 || marker == 0xFF || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (at + 4 > size) return false;
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2) return true;
    at += 2 + length;
  }
  return false;
}

bool isWholePng(const uint8_t* bytes, size_t size) {
  size_t at = 8;
  while (at + 12 <= size) {
    const size_t length = bigEndian32(bytes + at);
    if (length > size - at - 12) return false;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return false;
}

}  // namespace

bool isWholePhoto(const uint8_t* bytes, size_t size) {
  if (isJpegFile(bytes, size)) return isWholeJpeg(bytes, size);
  if (isPngFile(bytes, size)) return isWholePng(bytes, size);
  return true;
}

// TIFF: "II" or "MM", 42, offset of IFD 0; an IFD is COUNT(2) entries of TAG(2) TYPE(2)
// COUNT(4) VALUE(4), a SHORT value in the first two bytes of VALUE.
int exifOrientation(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const auto read16 = [&](size_t at) {
    return little ? static_cast<uint32_t>(tiff[at] | tiff[at + 1] << 8) : static_cast<uint32_t>(tiff[at] << 8 | tiff[at + 1]);
  };
  const auto read32 = [&](size_t at) {
    return little ? (read16(at) | read16(at + 2) << 16) : (read16(at) << 16 | read16(at + 2));
  };
  if (read16(2) != 42) return 1;
  const size_t ifd = read32(4);
  if (ifd > size - 2) return 1;
  const size_t count = read16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > size) return 1;  // size may be smaller than one entry
    if (read16(entry) != 0x0112) continue;
    if (read16(entry + 2) != 3 || read32(entry + 4) != 1) return 1;  // one SHORT
    const uint32_t value = read16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

PhotoMetadata readPhotoMetadata(const uint8_t* bytes, size_t size) {
  PhotoMetadata out;
  if (isJpegFile(bytes, size)) readJpegSegments(bytes, size, out);
  else if (isPngFile(bytes, size)) readPngChunks(bytes, size, out);
  return out;
}

}  // namespace zevo
