// A photograph opened as it is, for the viewer and for `zvo make PHOTO`, so that the
// two never disagree: its metadata read (EXIF orientation, panorama XMP), its kind
// decided (photo_kind.h, unless the user says), and its pixels converted into a picture
// of one or two hemispheres as wide as the photo's own resolution supports, up to the
// width the caller allows (the viewer: kFirstSightWidth; zvo make:
// kLargestHemisphereWidth). A large JPEG is decoded by the JPEG library at the reduced
// size the conversion needs.
//
// An equirectangular photo is placed where its metadata says within the sphere (a
// cropped band or half turn; the rest is the background); one without metadata that is
// not 2:1 is taken to span 360 degrees across, centred on the horizon. Its pose pitch
// and roll become the lens orientation (which levels the horizon), its initial view the
// default view: heading less the pose heading as the pan (the full panorama's centre is
// pan 0), pitch as the tilt upwards, the horizontal angle of view as the zoom of a
// kReferenceViewWidth-wide window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/photo_kind.h"
#include "picture/picture_sampling.h"
#include "picture/sphere_picture.h"

namespace zevo {

// The window width the initial horizontal angle of view is measured on: the viewer's
// widest window.
inline constexpr int32_t kReferenceViewWidth = 640;

// The widest hemispheres the viewer opens a photo with: what a reduced decode converts
// quickly. (Wider pictures, up to kLargestHemisphereWidth, would have to follow as a
// refinement of this first sight.)
inline constexpr int32_t kFirstSightWidth = 1024;

inline constexpr const char* kNotAnImmersivePhoto = "not a 360\u00b0 or fisheye picture (use --kind to say what it is)";

struct PhotoOptions {
  std::optional<PhotoKind> kind;  // the user's word (--kind); else guessed
  std::optional<double> fov;      // degrees across a fisheye circle (--fov)
  Colour background{};            // outside fisheye circles and cropped panoramas
  int32_t largestWidth = kFirstSightWidth;  // the widest hemispheres to make
};

// The latitudes (radians, up positive) between which a cropped panorama has pixels.
struct LatitudeBand {
  double top = 0.0;
  double bottom = 0.0;
};

struct OpenedPhoto {
  SpherePicture picture;
  PhotoKind kind = PhotoKind::Equirect;
  // For a panorama cropped above or below and not turned by its pose (whose band would
  // not be one of latitudes): where its pixels are.
  std::optional<LatitudeBand> band;
};

// Parses "equirect", "dual-fisheye" or "fisheye"; false for anything else.
bool parsePhotoKind(const std::string& text, PhotoKind& kind);

// Converts the JPEG or PNG `bytes`. `keepGoing` (when given) is asked between the
// steps; when it answers false the result is false with an empty `error`. Otherwise
// false comes with a one-line reason in `error`.
bool openPhoto(const std::vector<uint8_t>& bytes, const PhotoOptions& options, OpenedPhoto& out, std::string& error,
               const std::function<bool()>& keepGoing = {});

// The hemisphere width for a photo of `pixelsPerDegree`: the power of two from 256 to
// kLargestHemisphereWidth nearest to 180 pixels per degree (a hemisphere W wide holds
// W / 180 pixels per degree).
int32_t hemisphereWidthFor(double pixelsPerDegree);
// The same for one fisheye circle of `radius` photograph pixels across `fov` degrees:
// a lens of 180 degrees or more fills the square with its whole angle of view, a
// narrower one keeps the 90-degree circle filling it (see fisheyeScale).
int32_t fisheyeWidthFor(double radius, double fov);

// The raster turned upright by EXIF `orientation` (1..8; anything else leaves it).
Picture orientedRaster(const Picture& raster, int orientation);

}  // namespace zevo
