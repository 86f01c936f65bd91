// The self-contained page of zvo pack --target html: one HTML file that holds the
// picture's JPEG (deciphered, base64 in a data: address), its lens and view parameters
// and the page's viewer (web/, inlined at build time). Its Content-Security-Policy
// allows the inline script and style by their hashes and data: and blob: images, and
// nothing else: the page reaches no network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "render/zoom_range.h"
#include "tools/zvo/image_file_input.h"

namespace zvo::pack {

struct PageOptions {
  std::string title;
  bool autoTurn = false;  // the view starts turning by itself
};

// The page's lens kinds: the viewer's three, and an equirectangular photo sampled as
// it is.
enum class PageLens { TwoHemispheres = 0, Hemisphere = 1, MirroredHemisphere = 2, Equirect = 3 };

// What the page's script reads beside the picture. Angles in radians; the zoom as the
// viewer's for a picture of lensScale.
struct PageParameters {
  PageLens kind = PageLens::TwoHemispheres;
  float lensScale = 0.0f;
  zevo::ViewAngles lensOrientation{};
  zevo::ViewAngles defaultView{};
  float minimumZoom = 0.0f, maximumZoom = 0.0f;
  // An equirectangular photo's place in the full panorama: left, top, width, height as
  // fractions of its width and height.
  std::optional<std::array<double, 4>> span;
};

// A picture the page shows: its JPEG (one a page can show) and its parameters.
struct PagePicture {
  PageParameters parameters;
  std::vector<uint8_t> jpeg;
};

// The page counts its zoom for a window whose longer side is this many pixels (the
// page's REFERENCE_WIDTH) at every window size: its zoom range is the viewer's there.
inline constexpr float kPageReferenceWidth = 640.0f;

// The zoom range the page holds a view of the picture of `parameters` to.
zevo::ZoomRange pageZoomRange(const PageParameters& parameters);

// The page of a JPEG and its parameters; the JPEG is one a page can show.
std::string assemblePage(const PageParameters& parameters, const std::vector<uint8_t>& jpeg, const PageOptions& options);

// The page of several pictures: the first is the page's picture, the others hidden
// images "zvo-picture-1", "zvo-picture-2", ...; `parameters` is the whole parameters
// object, JSON safe to stand inside a script element (jsonText).
std::string assemblePage(const std::vector<PagePicture>& pictures, const std::string& parameters,
                         const PageOptions& options);

// The parameters object of one picture, as JSON: its zoom range as "zoomRange", the
// smallest and the largest zoom, null for an end without a limit.
std::string parametersJson(const PageParameters& parameters, bool autoTurn);

// A float as JSON: the shortest form that reads back as the same 32-bit value.
std::string jsonNumber(float value);

// `text` as a JSON string that may stand inside a script element: quotes, backslashes
// and control characters escaped, and "<", ">", "&", U+2028 and U+2029 as \u escapes,
// so no text closes the element or is ever read as markup.
std::string jsonText(const std::string& text);

// The picture of a .zvo file; false with a one-line reason when no browser could show
// it (page_pack_check.h).
bool imagePicture(const LoadedImageFile& image, PagePicture& picture, std::string& reason);

// The page of `image` in `page`; false with a one-line reason when no browser could
// show its picture (page_pack_check.h).
bool packPage(const LoadedImageFile& image, const PageOptions& options, std::string& page, std::string& reason);

// Standard base64 with padding.
std::string base64(const uint8_t* bytes, size_t length);

}  // namespace zvo::pack
