#include "tools/zvo/pack/page_pack.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "foundation/geometry.h"
#include "tools/zvo/pack/page_pack_check.h"
#include "tools/zvo/pack/web_page.h"

namespace zvo::pack {

// A value that is not finite (JSON has none) becomes 0, as the viewer's view limits
// make it.
std::string jsonNumber(float value) {
  if (!(value == value) || value > 3.4e38f || value < -3.4e38f) return "0";
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    float back = 0.0f;
    if (std::sscanf(text, "%f", &back) == 1 && back == value) break;
  }
  return text;
}

namespace {

const auto number = jsonNumber;

std::string anglesOf(const zevo::ViewAngles& a) {
  return number(a.pan) + "," + number(a.tilt) + "," + number(a.roll);
}

// An end of a zoom range: null where it has no limit.
std::string rangeEnd(float value) { return std::isfinite(value) ? number(value) : "null"; }

}  // namespace

zevo::ZoomRange pageZoomRange(const PageParameters& p) {
  zevo::ZoomFacts facts;
  facts.scale = p.lensScale * (1.0f / 512.0f);
  facts.reach = facts.scale;
  facts.longerSide = kPageReferenceWidth;
  facts.defaultZoom = p.defaultView.zoom;
  facts.ownMinimum = p.minimumZoom;
  facts.ownMaximum = p.maximumZoom;
  return zevo::zoomRange(facts);
}

std::string parametersJson(const PageParameters& p, bool autoTurn) {
  std::string span;
  if (p.span) {
    const std::array<double, 4>& s = *p.span;
    span = ",\"span\":[" + number(static_cast<float>(s[0])) + "," + number(static_cast<float>(s[1])) + "," +
           number(static_cast<float>(s[2])) + "," + number(static_cast<float>(s[3])) + "]";
  }
  const zevo::ZoomRange range = pageZoomRange(p);
  return "{\"kind\":" + std::to_string(static_cast<int>(p.kind)) + ",\"lensScale\":" + number(p.lensScale) +
         ",\"lensOrientation\":[" + anglesOf(p.lensOrientation) + "],\"defaultView\":[" + anglesOf(p.defaultView) +
         "," + number(p.defaultView.zoom) + "],\"zoomRange\":[" + rangeEnd(range.smallest) + "," +
         rangeEnd(range.largest) + "]" + span + ",\"autoTurn\":" + (autoTurn ? "true" : "false") + "}";
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xE2 && k + 2 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[k + 2]) == 0xA8 || static_cast<unsigned char>(text[k + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[k + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      k += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

std::string escapedHtml(const std::string& text) {
  std::string out;
  // Works on one source character at a time, so the ampersand of an inserted entity is not escaped
  // again.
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

// The policy wants the digest's raw bytes in base64, not its hex text. Digits must be lower case:
// "a3" gives 10 * 16 + 3 = 163. A single digit left over at the end is ignored.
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
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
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
    // One or two bytes remain. The missing ones count as zero bits and are shown by padding: the
    // single byte 77 gives the indexes 19 and 16, so "TQ==".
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
  return assemblePage({PagePicture{parameters, jpeg}}, parametersJson(parameters, options.autoTurn), options);
}

std::string assemblePage(const std::vector<PagePicture>& pictures, const std::string& parameters,
                         const PageOptions& options) {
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
      case web::PageField::Picture: page += base64(pictures[0].jpeg.data(), pictures[0].jpeg.size()); break;
      case web::PageField::Scenes:
        for (size_t k = 1; k < pictures.size(); ++k) {
          page += "<img id=\"zvo-picture-" + std::to_string(k) + "\" alt=\"\" hidden src=\"data:image/jpeg;base64," +
                  base64(pictures[k].jpeg.data(), pictures[k].jpeg.size()) + "\">\n";
        }
        break;
      case web::PageField::Parameters: page += parameters; break;
      case web::PageField::End: break;
    }
  }
  return page;
}

bool imagePicture(const LoadedImageFile& image, PagePicture& picture, std::string& reason) {
  picture.jpeg = decipheredPayload(image);
  if (!pageCanShow(picture.jpeg, image.header.twoHemispheres, reason)) return false;
  picture.parameters = parametersOf(image.header);
  return true;
}

bool packPage(const LoadedImageFile& image, const PageOptions& options, std::string& page, std::string& reason) {
  PagePicture picture;
  if (!imagePicture(image, picture, reason)) return false;
  page = assemblePage(picture.parameters, picture.jpeg, options);
  return true;
}

}  // namespace zvo::pack
