// Damaged image files for the hostile-file table, made at test time from a sound file
// written by the project's writer: header fields patched (checksum filled again unless
// the damage is the checksum), payloads that are not what they should be, pictures of
// odd shapes, and files cut off inside each part.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "imagefile/image_file_header.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/picture_limits.h"
#include "picture/png_encoder.h"
#include "tests/imagefile/decode_fixtures.h"
#include "tests/viewer/viewer_fixtures.h"

namespace zevo::testing {

using Bytes = std::vector<uint8_t>;

// Offsets of the header fields.
namespace field {
inline constexpr size_t kMagic = 0, kLength = 2, kChecksum = 4, kVersion = 8, kFlagA = 9, kLensAngle = 10,
                        kFlagB = 12, kLensScale = 16, kPaletteCount = 20, kExtra1 = 24, kPayloadLength = 32,
                        kTwo = 40, kMirrored = 41, kLogoDelay = 43, kExtra2 = 376, kExtra3a = 380, kExtra3b = 384,
                        kLensPan = 388, kViewPan = 400, kViewTilt = 404, kViewZoom = 412, kExtra3c = 416,
                        kExtra3d = 420, kMaximumZoom = 428, kMinimumZoom = 432;
}

// A picture file of width x height pixels with `paletteCount` palette entries and
// sections of 8, 16 and 24 bytes, so that every part of the file is present.
inline ImageFileContents hostileContents(int width = 32, int height = 64, bool two = true, size_t paletteCount = 16,
                                         bool progressive = true) {
  ImageFileContents contents;
  contents.header.twoHemispheres = two;
  contents.header.lensScale = static_cast<float>(width / 2);
  for (size_t i = 0; i < paletteCount; ++i)
    contents.palette.push_back(RGBQUAD{static_cast<BYTE>(i * 16), static_cast<BYTE>(i * 8), static_cast<BYTE>(i), 0});
  contents.section1.assign(8, 1);
  contents.section2.assign(16, 2);
  contents.section3.assign(24, 3);
  const Bytes pixels = picturePixels(width, height);
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 80, progressive);
  return contents;
}

inline Bytes hostileFile() { return writeImageFile(hostileContents()); }

inline uint16_t headerLengthOf(const Bytes& file) { return static_cast<uint16_t>(file[2] | file[3] << 8); }

inline void fillChecksum(Bytes& file) {
  const int16_t length = static_cast<int16_t>(headerLengthOf(file));
  if (length <= 8 || static_cast<size_t>(length) > file.size()) return;
  const uint16_t sum = headerChecksum(&file[8], static_cast<size_t>(length) - 8);
  file[4] = static_cast<uint8_t>(sum);
  file[5] = static_cast<uint8_t>(sum >> 8);
  file[6] = file[7] = 0;
}

inline void put32(Bytes& file, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The sound file with `width` bytes of `value` at `offset`, checksum filled again.
inline Bytes patched(size_t offset, uint32_t value, int width = 4, bool fixChecksum = true) {
  Bytes file = hostileFile();
  for (int k = 0; k < width; ++k) file[offset + k] = static_cast<uint8_t>(value >> (8 * k));
  if (fixChecksum) fillChecksum(file);
  return file;
}

inline Bytes patchedFloat(size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return patched(offset, bits);
}

// The sound file with its JPEG replaced by `jpeg` (enciphered as the writer does).
inline Bytes withJpeg(Bytes jpeg, int width = 32, int height = 64, bool two = true) {
  ImageFileContents contents = hostileContents(width, height, two);
  contents.jpeg = std::move(jpeg);
  return writeImageFile(contents);
}

// A JPEG of `components` components of the given colour space, optionally arithmetic
// coded, made with libjpeg directly (the project's encoder writes only 1 or 3).
inline Bytes libjpegStream(int width, int height, int components, J_COLOR_SPACE space, bool arithmetic) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 80, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5 + cinfo.next_scanline * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes bytes(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// A baseline JPEG whose frame header announces 12-bit samples. Debian's libjpeg is
// built for 8-bit samples and cannot write a real one, so the precision byte of an
// 8-bit stream's SOF0 marker is changed: a decoder must refuse it from the header.
inline Bytes twelveBitJpeg() {
  const Bytes pixels = picturePixels(32, 64);
  Bytes jpeg = encodeJpeg(pixels.data(), 32, 64, 32 * 3, 3, 80, false);
  for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 4] = 12;
      break;
    }
  }
  return jpeg;
}

// A 16 x 16 JPEG whose frame header claims `width` x `height`: a few hundred bytes that
// would make a decoder that trusts the header allocate the whole claimed picture.
inline Bytes claimedSizeJpeg(int width, int height) {
  const Bytes pixels = picturePixels(16, 16);
  return withFrameSize(encodeJpeg(pixels.data(), 16, 16, 16 * 3, 3, 80, true), width, height);
}

// A valid progressive 32 x 64 JPEG of exactly `scans` scans (at least 190): one DC scan
// of the three components, then every AC coefficient of every component on its own,
// each in a first scan and successive-approximation refinements down to bit 0.
inline Bytes manyScanJpeg(int scans) {
  constexpr int kPairs = 3 * 63;
  std::vector<jpeg_scan_info> script;
  script.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int pair = 0; pair < kPairs; ++pair) {
    const int component = pair % 3, coefficient = 1 + pair / 3;
    const int count = (scans - 1) / kPairs + (pair < (scans - 1) % kPairs ? 1 : 0);
    script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, coefficient, coefficient, 0, count - 1});
    for (int bit = count - 1; bit > 0; --bit)
      script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, coefficient, coefficient, bit, bit - 1});
  }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = 32;
  cinfo.image_height = 64;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Full-resolution components, so every component has all 63 AC coefficients.
  for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  cinfo.scan_info = script.data();
  cinfo.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&cinfo, TRUE);
  const Bytes pixels = picturePixels(32, 64);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<uint8_t*>(&pixels[cinfo.next_scanline * 32 * 3])};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes bytes(out, out + outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// Where each part of a file written from `contents` begins.
struct Parts {
  size_t palette, section1, section2, section3, payload, end;
};
inline Parts partsOf(const ImageFileContents& contents, size_t fileSize) {
  Parts p{};
  p.palette = static_cast<size_t>(contents.headerLength);
  p.section1 = p.palette + 4 * contents.palette.size();
  p.section2 = p.section1 + contents.section1.size();
  p.section3 = p.section2 + contents.section2.size();
  p.payload = p.section3 + contents.section3.size();
  p.end = fileSize;
  return p;
}

// The sound file cut `into` bytes into the part that starts at `part(parts)`.
template <typename Part>
Bytes cutIn(Part part, size_t into) {
  const ImageFileContents contents = hostileContents();
  Bytes file = writeImageFile(contents);
  const Parts parts = partsOf(contents, file.size());
  file.resize(part(parts) + into);
  return file;
}

// ---- photographs the viewer converts ----------------------------------------------------------

// A 64 x 48 JPEG snapshot (no 360-degree photo) with `segments` (each a whole APPn
// segment) after its SOI.
inline Bytes photoJpeg(const std::vector<Bytes>& segments = {}) {
  Bytes pixels(64 * 48 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5 / 3);
  const Bytes jpeg = encodeJpeg(pixels.data(), 64, 48, 64 * 3, 3, 80, false);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// An APP1 segment holding `xml` as the photo's XMP.
inline Bytes xmpApp1(const std::string& xml) {
  const std::string data = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xml;
  const size_t length = 2 + data.size();
  Bytes s(2 + length);
  s[0] = 0xFF;
  s[1] = 0xE1;
  s[2] = static_cast<uint8_t>(length >> 8);
  s[3] = static_cast<uint8_t>(length);
  std::memcpy(s.data() + 4, data.data(), data.size());
  return s;
}

// A GPano packet with the given attributes.
inline std::string gpano(const std::string& attributes) {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' " +
         attributes + "/></rdf:RDF></x:xmpmeta>";
}

// A PNG whose iTXt XMP holds `size` bytes of text (more than a JPEG segment can),
// deflated when asked (a few kilobytes then).
inline Bytes pngWithXmpText(size_t size, bool deflated = false) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
    for (uint8_t b : data) out.push_back(b);
    for (int i = 0; i < 4; ++i) out.push_back(0);  // the CRC, which nothing reads before refusing
  };
  chunk("IHDR", {0, 0, 0, 64, 0, 0, 0, 32, 8, 2, 0, 0, 0});
  const char keyword[] = "XML:com.adobe.xmp";
  Bytes text(keyword, keyword + sizeof keyword);
  text.insert(text.end(), {static_cast<uint8_t>(deflated ? 1 : 0), 0, 0, 0});
  const std::string xml = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(size, ' ') + "</x:xmpmeta>";
  if (deflated) {
    uLongf length = compressBound(static_cast<uLong>(xml.size()));
    Bytes packed(length);
    compress(packed.data(), &length, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uLong>(xml.size()));
    text.insert(text.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
  } else {
    text.insert(text.end(), xml.begin(), xml.end());
  }
  chunk("iTXt", text);
  chunk("IEND", {});
  return out;
}

// A 2:1 progressive JPEG (so a photo of it is taken for a panorama) of width x height
// and `scans` scans in all, its first scan (the DC coefficients) sent again as often as
// that needs; libjpeg takes a repeated scan as it takes any other. The frame may claim another size: the scans
// then hold a few bytes for a picture of that size.
inline Bytes repeatedScanJpeg(int scans, int width = 64, int height = 32, int claimedWidth = 0, int claimedHeight = 0) {
  const Bytes pixels = picturePixels(width, height);
  Bytes jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 80, true);
  size_t start = 2;
  while (start + 1 < jpeg.size() && !(jpeg[start] == 0xFF && jpeg[start + 1] == 0xDA)) ++start;
  size_t end = start + 2;
  // The scan's data runs to the next marker (FF not followed by a stuffed 00 or a restart).
  while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
    ++end;
  const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  int written = 0;
  for (size_t i = start; i + 1 < jpeg.size(); ++i) written += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  out.reserve(out.size() + scan.size() * static_cast<size_t>(scans) + (jpeg.size() - end));
  for (int k = written; k < scans; ++k) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
  return claimedWidth > 0 ? withFrameSize(std::move(out), claimedWidth, claimedHeight) : out;
}

// One PNG chunk of `type` and `data`, its CRC filled.
inline void appendPngChunk(Bytes& out, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
  const size_t typeAt = out.size();
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
}

// A valid 2:1 PNG whose IHDR is followed by `chunks` compressed iTXt chunks of
// `keyword`, each `size` bytes of `fill` deflated (NULs: a packet that strips to nothing).
inline Bytes pngWithDeflatedText(int chunks, size_t size, const char* keyword = "XML:com.adobe.xmp", char fill = 0) {
  const Bytes pixels = picturePixels(64, 32);
  Bytes png;
  std::string error;
  encodePng(pixels.data(), 64, 32, 64 * 3, png, error);
  Bytes text(keyword, keyword + std::strlen(keyword) + 1);
  text.insert(text.end(), {1, 0, 0, 0});
  const Bytes plain(size, static_cast<uint8_t>(fill));
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  Bytes packed(length);
  compress2(packed.data(), &length, plain.data(), static_cast<uLong>(plain.size()), 9);
  text.insert(text.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
  constexpr size_t kAfterHeader = 8 + 12 + 13;  // signature and IHDR
  Bytes out(png.begin(), png.begin() + kAfterHeader);
  for (int k = 0; k < chunks; ++k) appendPngChunk(out, "iTXt", text);
  out.insert(out.end(), png.begin() + kAfterHeader, png.end());
  return out;
}

// XML nested `depth` elements deep.
inline std::string nestedXml(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

}  // namespace zevo::testing
