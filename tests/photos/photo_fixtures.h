// Photographs made at test time: JPEGs with chosen APP segments, PNGs with chosen
// chunks, EXIF blocks and GPano packets.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/jpeg_encoder.h"

namespace zevo::testing {

using Bytes = std::vector<uint8_t>;

// FF marker, big-endian length (counting itself), data.
inline Bytes segment(uint8_t marker, const Bytes& data) {
  Bytes s{0xFF, marker, static_cast<uint8_t>((data.size() + 2) >> 8), static_cast<uint8_t>(data.size() + 2)};
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

inline Bytes xmpSegment(const std::string& xml) {
  Bytes data(std::begin("http://ns.adobe.com/xap/1.0/"), std::end("http://ns.adobe.com/xap/1.0/"));
  data.insert(data.end(), xml.begin(), xml.end());
  return segment(0xE1, data);
}

// A TIFF block whose IFD 0 holds one tag before the orientation and the orientation.
inline Bytes exifBlock(uint16_t orientation, bool little) {
  Bytes b;
  const auto put16 = [&](uint16_t v) {
    if (little) b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    else b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  };
  const auto put32 = [&](uint32_t v) {
    if (little) { put16(static_cast<uint16_t>(v)); put16(static_cast<uint16_t>(v >> 16)); }
    else { put16(static_cast<uint16_t>(v >> 16)); put16(static_cast<uint16_t>(v)); }
  };
  b.insert(b.end(), {little ? uint8_t('I') : uint8_t('M'), little ? uint8_t('I') : uint8_t('M')});
  put16(42);
  put32(8);
  put16(2);
  put16(0x010F); put16(2); put32(4); put32(0);  // Make, an ASCII value in place
  put16(0x0112); put16(3); put32(1); put16(orientation); put16(0);
  put32(0);
  return b;
}

// A small JPEG of `width` x `height` pixels from `rgb` (or grey when empty), with the
// segments placed right after SOI.
inline Bytes jpegWithSegments(const std::vector<Bytes>& segments, int width = 16, int height = 8,
                              const Bytes& rgb = {}) {
  const Bytes pixels = rgb.empty() ? Bytes(static_cast<size_t>(width) * height * 3, 128) : rgb;
  Bytes jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 92, false);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A PNG's signature and the chunks given (CRCs left zero: the metadata walk does not
// read them), then IEND.
inline Bytes pngWithChunks(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto add = [&](const std::string& type, const Bytes& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)});
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), 4, 0);
  };
  for (const auto& [type, data] : chunks) add(type, data);
  add("IEND", {});
  return out;
}

// A GPano packet with the given attributes (name='value' pairs written out).
inline std::string gpanoPacket(const std::string& attributes) {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' " +
         attributes + "/></rdf:RDF></x:xmpmeta>";
}

}  // namespace zevo::testing
