#include "tools/zvo/pack/page_pack.h"

#include <array>
#include <cstdio>

#include "foundation/geometry.h"
#include "tools/zvo/pack/page_pack_check.h"
#include "tools/zvo/pack/web_page.h"

namespace zvo::pack {

namespace {

// A float as JSON: the shortest form that reads back as the same 32-bit value; a value
// that is not finite (JSON has none) becomes 0, as the viewer's view limits make it.
std::string number(float value) {
  if (!(value == value) || value > 3.4e38f || value < -3.4e38f) return "0";
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    float back = 0.0f;
    if (std::sscanf(text, "%f", &back) == 1 && back == value) break;
  }
  return text;
}

std::string anglesOf(const zevo::ViewAngles& a) {
  return number(a.pan) + "," + number(a.tilt) + "," + number(a.roll);
}

std::string parametersOf(const PageParameters& p, bool autoTurn) {
  std::string span;
  if (p.span) {
    const std::array<double, 4>& s = *p.span;
    span = ",\"span\":[" + number(static_cast<float>(s[0])) + "," + number(static_cast<float>(s[1])) + "," +
           number(static_cast<float>(s[2])) + "," + number(static_cast<float>(s[3])) + "]";
  }
  return "{\"kind\":" + std::to_string(static_cast<int>(p.kind)) + ",\"lensScale\":" + number(p.lensScale) +
         ",\"lensOrientation\":[" + anglesOf(p.lensOrientation) + "],\"defaultView\":[" + anglesOf(p.defaultView) +
         "," + number(p.defaultView.zoom) + "],\"minimumZoom\":" + number(p.minimumZoom) + ",\"maximumZoom\":" +
         number(p.maximumZoom) + span + ",\"autoTurn\":" + (autoTurn ? "true" : "false") + "}";
}

std::string escapedHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string hashSource(const char* hexDigest) {
  std::vector<uint8_t> digest;
  for (const char* p = hexDigest; p[0] != '\0' && p[1] != '\0'; p += 2) {
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    digest.push_back(static_cast<uint8_t>(nibble(p[0]) * 16 + nibble(p[1])));
  }
  return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

}  // namespace

std::string base64(const uint8_t* bytes, size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < length) {
    const bool two = i + 1 < length;
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0u);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

PageParameters parametersOf(const zevo::ImageFileHeader& h) {
  PageParameters p;
  p.kind = h.twoHemispheres ? PageLens::TwoHemispheres : h.mirrored ? PageLens::MirroredHemisphere : PageLens::Hemisphere;
  p.lensScale = h.lensScale;
  p.lensOrientation = h.lensOrientation;
  p.defaultView = h.defaultView;
  p.minimumZoom = h.minimumZoom;
  p.maximumZoom = h.maximumZoom;
  return p;
}

std::string assemblePage(const PageParameters& parameters, const std::vector<uint8_t>& jpeg, const PageOptions& options) {
  std::string page;
  // Each piece of the template, then the value of its field: no value is ever read
  // again, so a title or a file name that holds a field's name stays text.
  for (const web::PagePiece& piece : web::kPagePieces) {
    page += piece.text;
    switch (piece.field) {
      case web::PageField::Csp:
        page += "default-src 'none'; script-src " + hashSource(web::kScriptSha256) + "; style-src " +
                hashSource(web::kStyleSha256) + "; img-src data: blob:; base-uri 'none'; form-action 'none'";
        break;
      case web::PageField::Title: page += escapedHtml(options.title); break;
      case web::PageField::Picture: page += base64(jpeg.data(), jpeg.size()); break;
      case web::PageField::Parameters: page += parametersOf(parameters, options.autoTurn); break;
      case web::PageField::End: break;
    }
  }
  return page;
}

bool packPage(const LoadedImageFile& image, const PageOptions& options, std::string& page, std::string& reason) {
  const std::vector<uint8_t> jpeg = decipheredPayload(image);
  if (!pageCanShow(jpeg, image.header.twoHemispheres, reason)) return false;
  page = assemblePage(parametersOf(image.header), jpeg, options);
  return true;
}

}  // namespace zvo::pack
