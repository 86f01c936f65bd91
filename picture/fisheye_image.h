// Fisheye pictures made from scenes: the layout of the hemispheres in the picture the
// viewer decodes, the direction every picture pixel stands for, and the filtered filling
// of a picture from any source that can tell the colour seen in a direction.
//
// Directions are in the lens frame: +z is the lens axis (the default view), +x is to
// the right of it, +y up. With the default lens orientation, +z is north, +x east.
//
// Layout of a picture W pixels wide (rows here are top-down, as a JPEG stores them;
// the decoder puts the first row into the last memory row):
// - one hemisphere: W x W, the lens-plane point (X, Y) of row r, column c is
//   X = c - (W/2 - 0.5), Y = (W/2 - 0.5) - r  (Y up), hemisphere in front (z > 0);
// - two hemispheres: W x 2W; rows 0 .. W-1 (the upper half of memory) hold the front
//   hemisphere laid out as above, rows W .. 2W-1 (memory rows 0 .. W-1) the hemisphere
//   behind the lens with the same X and Y, measured in the lens frame, so that the
//   point (X, Y) behind the lens is the direction (X, Y) / rho * sin(theta), -cos(theta).
//   This is the inverse of the lens model's mapping from lens plane to bitmap.
// A point at distance rho from the centre lies theta = rho / scale * 90 degrees from
// the axis of its hemisphere (equidistant lens). Pixels outside the 90-degree circle
// carry the directions that the same formula gives beyond 90 degrees, so a renderer
// that reads a little past the rim still finds the right colours there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "imagefile/image_file_header.h"
#include "imagefile/photo_converter.h"
#include "picture/colour.h"

namespace zevo {

struct Direction {
  double x = 0.0, y = 0.0, z = 1.0;
};

// A picture ready to be encoded: `bgr` holds `height` rows of `width` pixels, top-down,
// three bytes per pixel in the order blue, green, red (the file's component order).
struct FisheyeImage {
  int32_t width = 0;
  int32_t height = 0;
  LensKind kind = LensKind::TwoHemispheres;
  int32_t lensScale = 0;   // source pixels per 90 degrees
  int32_t lensAngle = 180;  // degrees, informative
  ViewAngles defaultView{};
  ViewAngles lensOrientation{};  // radians: how the lens was turned (levels a tilted camera)
  std::vector<uint8_t> bgr;
  // Where the pixels lie instead when the picture was made into its user's memory
  // (makeFisheyeImage): `bgr` is then empty.
  PixelRows rows;

  // The pixel's bytes (row top-down; blue, green, red), wherever they lie.
  uint8_t* at(int32_t column, int32_t row) { return (rows.first == nullptr ? bgr.data() : rows.first) + offset(column, row); }
  const uint8_t* at(int32_t column, int32_t row) const {
    return (rows.first == nullptr ? bgr.data() : rows.first) + offset(column, row);
  }
  ptrdiff_t offset(int32_t column, int32_t row) const {
    if (rows.first == nullptr) return (static_cast<ptrdiff_t>(row) * width + column) * 3;
    return row * rows.step + static_cast<ptrdiff_t>(column) * rows.pixelBytes;
  }
  // Colour of a pixel (row top-down), for tests and diagnostics.
  Colour pixel(int32_t column, int32_t row) const;
};

// The lens scale that puts the 90-degree circle inside a W-wide hemisphere: W/2 - 1,
// so the rim lies half a pixel inside the outermost pixel centres.
int32_t fullCircleScale(int32_t width);

// Picture widths the tools produce: the powers of two from kSmallestMadeWidth to the
// largest the programs show.
inline constexpr int32_t kSmallestMadeWidth = 256;
bool isSupportedWidth(int32_t width);
// Those widths for a message: "256, 512, 1024, 2048 or 4096".
std::string supportedWidthsText();

// Direction of the lens-plane point (X, Y) (source pixels from the centre, Y up) in
// the hemisphere `front` (z > 0) or behind the lens, for a lens of `scale`.
Direction lensPointDirection(double x, double y, bool front, double scale);

// A source: the colour seen in a unit direction.
using DirectionSource = std::function<Colour(const Direction&)>;

// An empty picture of the kind and width; height W for one hemisphere, 2W for two.
// Its pixels lie in the rows `into` gives for that size, if it gives any (their bytes
// as they were: the conversions write every pixel), else in `bgr` (black).
FisheyeImage makeFisheyeImage(LensKind kind, int32_t width, int32_t lensScale, const PixelRowsFor& into = {});

// Fills every pixel of `picture` (all of its hemispheres) with the mean of
// samples x samples directions spread evenly over the pixel's square, rows on a few
// threads at once (`source` is called from all of them); unfinished when `keepGoing`
// answers false (shared_rows.h).
void fillFromDirections(FisheyeImage& picture, int samples, const DirectionSource& source,
                        const std::function<bool()>& keepGoing = {});

// Sets every pixel outside the circle of `radius` around the centre of each
// hemisphere to `background` (a one-hemisphere picture shows its first pixel in
// memory behind the lens, so that corner must carry the background).
void clearOutsideCircle(FisheyeImage& picture, double radius, Colour background);

// Parses "black", "white", "#rrggbb", "rrggbb" or "r,g,b" (0-255); false if malformed.
bool parseColour(const std::string& text, Colour& out);

// The JPEG quality of every file the tools and the viewer make, unless told otherwise.
inline constexpr int kMadeFileQuality = 90;

// What a made file stores beside its picture: the JPEG's quality and scan structure,
// the number of colours chosen for 8-bit displays, the logo's idle delay and the zoom
// limits (0: none).
struct SphereFileSettings {
  int quality = kMadeFileQuality;
  bool progressive = true;
  int paletteSize = 256;
  int32_t logoDelay = 15;
  float minimumZoom = 0.0f;
  float maximumZoom = 0.0f;
};

// What the header of the picture's image file says: lens kind, scale, default view,
// lens orientation and the settings.
ImageFileHeader sphereFileHeader(const FisheyeImage& picture, const SphereFileSettings& settings);

// The complete image file of the picture: header (lens kind, scale, default view,
// lens orientation and the settings), the palette for 8-bit displays, and the
// enciphered JPEG. Throws CHResultException(E_INVALIDARG) for an angle or a zoom that
// is not finite: no file is made with one.
std::vector<uint8_t> encodeSphereFile(const FisheyeImage& picture, const SphereFileSettings& settings);
inline std::vector<uint8_t> encodeSphereFile(const FisheyeImage& picture) {
  return encodeSphereFile(picture, SphereFileSettings{});
}

}  // namespace zevo
