// Photographs made at test time: JPEGs with chosen APP segments, PNGs with chosen
// chunks, EXIF blocks and GPano packets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/geometry.h"
#include "imagefile/jpeg_encoder.h"
#include "picture/equirectangular.h"
#include "tests/picture/picture_probe.h"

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

// ---- photographs of a scene whose colour tells the direction ---------------------------------

inline void putColour(Bytes& rgb, size_t at, const Colour& c) {
  rgb[at] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 255.0f)));
  rgb[at + 1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 255.0f)));
  rgb[at + 2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 255.0f)));
}

using Turn = std::function<Direction(const Direction&)>;
inline Direction unturned(const Direction& d) { return d; }

// The rows `top` .. `top + height - 1` of a full `width` x `fullHeight` equirectangular
// panorama taken by a camera whose directions `toWorld` turns into the scene's, as RGB.
inline Bytes equirectPixels(int width, int height, int top, int fullHeight, const Turn& toWorld = unturned) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      putColour(rgb, (static_cast<size_t>(y) * width + x) * 3,
                directionColour(toWorld(equirectDirection(x, y + top, width, fullHeight))));
  return rgb;
}

inline Bytes jpegOf(const Bytes& rgb, int width, int height, const std::vector<Bytes>& segments = {}) {
  return jpegWithSegments(segments, width, height, rgb);
}

// A lens looking along `axis` photographs direction `d` at lens-plane angle theta from
// the axis; equidistant projection of `fov` degrees across a circle of `radius`.
// `right` and `up` are the photograph's right and top in the scene.
struct LensFrame {
  Direction right, up, axis;
};

inline void drawFisheye(Bytes& rgb, int frameWidth, int x0, int size, double fov, const LensFrame& lens,
                        uint8_t surround) {
  const double radius = size / 2.0, centre = size / 2.0 - 0.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const size_t at = (static_cast<size_t>(y) * frameWidth + x0 + x) * 3;
      const double u = x - centre, v = centre - y, rho = std::hypot(u, v);
      if (rho > radius) {
        rgb[at] = rgb[at + 1] = rgb[at + 2] = surround;
        continue;
      }
      const double theta = rho / radius * (fov / 2.0) * kPiD / 180.0;
      const double s = rho > 1e-9 ? std::sin(theta) / rho : 0.0;
      const double a = u * s, b = v * s, c = std::cos(theta);
      const Direction d{a * lens.right.x + b * lens.up.x + c * lens.axis.x, a * lens.right.y + b * lens.up.y + c * lens.axis.y,
                        a * lens.right.z + b * lens.up.z + c * lens.axis.z};
      putColour(rgb, at, directionColour(d));
    }
  }
}

// Two lenses side by side: the front one (left half) looks north (+z), the back one
// south with its right towards the west (-x).
inline Bytes dualFisheyePixels(int height, double fov, uint8_t surround = 0) {
  Bytes rgb(static_cast<size_t>(height) * 2 * height * 3);
  drawFisheye(rgb, 2 * height, 0, height, fov, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, surround);
  drawFisheye(rgb, 2 * height, height, height, fov, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, surround);
  return rgb;
}

inline Bytes fisheyePixels(int size, double fov) {
  Bytes rgb(static_cast<size_t>(size) * size * 3);
  drawFisheye(rgb, size, 0, size, fov, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0);
  return rgb;
}

}  // namespace zevo::testing
