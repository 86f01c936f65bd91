// A photograph opened as it is, for the viewer and for `zvo make PHOTO`, so that the
// two never disagree: its metadata read (EXIF orientation, panorama XMP), its kind
// decided (photo_kind.h, unless the user says), and its pixels converted into a picture
// of one or two hemispheres as wide as the photo's own resolution supports, up to the
// width the caller allows. A large JPEG is decoded by the JPEG library at the reduced
// size the conversion needs. The viewer first opens a photo as a first sight (at most
// kFirstSightWidth wide, from a decode reduced further when a wider picture is to
// follow), then at the photo's own resolution.
//
// An equirectangular photo is placed where its metadata says within the sphere (a
// cropped band or half turn; the rest is the background); one without metadata that is
// not 2:1 is taken to span 360 degrees across, centred on the horizon. Its pose pitch
// and roll become the lens orientation (which levels the horizon), its initial view the
// default view: heading less the pose heading as the pan (the full panorama's centre is
// pan 0), pitch as the tilt upwards, the horizontal angle of view as the zoom of a
// kReferenceViewWidth-wide window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imagefile/photo_converter.h"
#include "imagefile/picture_limits.h"
#include "picture/fisheye.h"
#include "picture/fisheye_image.h"
#include "picture/panorama_xmp.h"
#include "picture/photo_kind.h"
#include "picture/picture_sampling.h"

namespace zevo {

// The window width the initial horizontal angle of view is measured on: the viewer's
// widest window.
inline constexpr int32_t kReferenceViewWidth = 640;

// Without an initial angle of view a photo opens at the angle that a picture of its
// own resolution, but at most this wide, shows at zoom 1: the same angle at whatever
// width it is made (a first sight, its refinement, a file made of it).
inline constexpr int32_t kReferencePictureWidth = 1024;

// The widest hemispheres of the viewer's first sight of a photo: what a reduced decode
// converts quickly. A photo with more detail than that is first shown kQuickSightWidth
// wide, from a decode reduced to about one photo pixel per picture pixel, while its
// picture of its own resolution is made.
inline constexpr int32_t kFirstSightWidth = 1024;
inline constexpr int32_t kQuickSightWidth = 512;

inline constexpr int32_t kSmallestOpenedWidth = 16;

inline constexpr const char* kNotAnImmersivePhoto = "not a 360\u00b0 or fisheye picture (use --kind to say what it is)";

struct PhotoOptions {
  std::optional<PhotoKind> kind;  // the user's word (--kind); else guessed
  std::optional<double> fov;      // degrees across a fisheye circle (--fov)
  Colour background{};            // behind transparent pixels, outside fisheye circles and cropped panoramas
  // The widest hemispheres to make, a power of two from kSmallestOpenedWidth (pictures
  // that small are for looking at every step quickly, as the fuzz target does; files are
  // made kSmallestMadeWidth wide at least).
  int32_t largestWidth = kLargestHemisphereWidth;
  // A quick picture to show until the one of the photo's own resolution is made: when
  // that one will be wider than largestWidth, this one is at most kQuickSightWidth
  // wide and decoded from about one photo pixel per picture pixel (not 1.4).
  bool firstSight = false;
  // The width of each hemisphere (a supported width), instead of the photo's own
  // resolution.
  int32_t width = 0;
  // A fisheye circle other than the centred one, in pixels of the upright photograph: its centre (one
  // fisheye) and its radius (both fisheye kinds).
  std::optional<double> centreX, centreY, radius;
  LensKind lens = LensKind::Hemisphere;  // one fisheye: Hemisphere or MirroredHemisphere
  // The photo's pixels only (zvo make --from): no metadata is read (EXIF orientation,
  // panorama XMP), an equirectangular picture spans the whole sphere, one fisheye has
  // no default angle of view, the default view is the conversion's own, and a picture
  // that is not 2:1 is refused as an equirectangular or dual-fisheye one unless
  // anyAspect.
  bool pixelsOnly = false;
  bool anyAspect = false;
  // Replace what the conversion chooses (the lens level or as the pose says, the view
  // as the metadata or the reference angle says).
  std::optional<ViewAngles> lensOrientation, defaultView;
};

struct OpenedPhoto {
  FisheyeImage picture;
  PhotoKind kind = PhotoKind::Equirect;
  // For a panorama cropped above or below and not turned by its pose (whose band would
  // not be one of latitudes): where its pixels are.
  std::optional<LatitudeBand> band;
  // The hemisphere width of the photo's own resolution (up to kLargestHemisphereWidth),
  // whatever width the picture was made at.
  int32_t ownWidth = 0;
  // The lens scale of a picture of that width.
  int32_t ownScale = 0;
  // For an equirectangular photo: where its upright pixels lie in the full panorama,
  // as fractions of the full panorama's width and height (left, top, width, height).
  std::optional<std::array<double, 4>> span;
};

// Parses "equirect", "dual-fisheye" or "fisheye"; false for anything else.
bool parsePhotoKind(const std::string& text, PhotoKind& kind);

// --fov DEGREES as every program takes it: a number above 0 and at most 360 (a fisheye
// may see more than 180 degrees); false for anything else. What it means, and the
// line that refuses anything else:
bool parseFov(const std::string& text, double& degrees);
inline constexpr const char* kFovMeaning = "angle across a fisheye circle (default 180; dual 190)";
inline constexpr const char* kFovRule = "--fov takes an angle in degrees, above 0 and at most 360";

// The steps of openPhoto, for a caller that decodes one picture of a photo while it
// makes another. `bytes` must outlive it.
class PhotoOpening {
 public:
  PhotoOpening(const std::vector<uint8_t>& bytes, const PhotoOptions& options);
  // The same photo with other options, its metadata and size as `read` (begun) read
  // them: the file's containers are walked once.
  PhotoOpening(const PhotoOpening& read, const PhotoOptions& options);
  // The metadata, the size and the plan of the decode; false with a reason.
  bool begin(std::string& error);
  // The photo decoded at the size the picture needs, turned upright. When `keepGoing`
  // answers false the result is false with an empty `error`.
  bool decode(std::string& error, const std::function<bool()>& keepGoing = {});
  // After begin: the hemisphere width of the photo's own resolution for the kind the
  // decode is planned for.
  int32_t ownWidth() const { return ownWidth_; }
  // The kind to make, instead of the options' or the guess; before finish.
  void setKind(PhotoKind kind);
  // The kind decided and the picture made (the decoded photo is released), into the
  // rows `into` gives, if it gives any (makeFisheyeImage). When `keepGoing` answers
  // false the picture is unfinished: the caller asks it again.
  bool finish(OpenedPhoto& out, std::string& error, const std::function<bool()>& keepGoing = {},
              const PixelRowsFor& into = {});

 private:
  // The hemisphere width of `kind` (`fixedWidth`, else the photo's own resolution up
  // to `largestWidth`) and the photo width (upright) beyond which the decode may be
  // reduced: `density` photo pixels per picture pixel.
  struct Plan {
    int32_t width = 0;
    int32_t usefulWidth = 0;
  };
  Plan planFor(PhotoKind kind, int32_t fixedWidth, int32_t largestWidth, double density) const;
  double fovOf(PhotoKind kind) const;
  // A pixels-only photo's shape and angle of view for its kind; false with a reason.
  bool checkPixelsOnly(std::string& error) const;
  // The circles of a fisheye `kind` (`back` for a dual fisheye only), with the options'
  // centre and radius; false with a reason when one does not fit the frame or a dual
  // fisheye sees less than 180 degrees.
  bool circlesOf(PhotoKind kind, FisheyeCircle& front, FisheyeCircle& back, std::string& error) const;

  const std::vector<uint8_t>& bytes_;
  PhotoOptions options_;
  bool headerRead_ = false;  // the metadata and the stored size below are known
  PanoramaMetadata panorama_;
  int orientation_ = 1;
  int32_t storedWidth_ = 0, storedHeight_ = 0;
  int32_t width_ = 0, height_ = 0;  // upright
  PhotoKind planned_ = PhotoKind::Equirect;
  int32_t largest_ = 0;
  int32_t ownWidth_ = 0;
  int32_t usefulWidth_ = 0;
  int32_t reduction_ = 1;
  RgbImage upright_;
};

// Converts the JPEG or PNG `bytes`, the picture made into the rows `into` gives, if
// it gives any (makeFisheyeImage). `keepGoing` (when given) is asked between the
// steps; when it answers false the result is false with an empty `error`. Otherwise
// false comes with a one-line reason in `error`.
bool openPhoto(const std::vector<uint8_t>& bytes, const PhotoOptions& options, OpenedPhoto& out, std::string& error,
               const std::function<bool()>& keepGoing = {}, const PixelRowsFor& into = {});

// The hemisphere width for a photo of `pixelsPerDegree`: the power of two from 256 to
// kLargestHemisphereWidth nearest to 180 pixels per degree (a hemisphere W wide holds
// W / 180 pixels per degree).
int32_t hemisphereWidthFor(double pixelsPerDegree);
// The same for one fisheye circle of `radius` photograph pixels across `fov` degrees
// (its 90-degree circle fills the square; a wider lens's rest lies behind it).
int32_t fisheyeWidthFor(double radius, double fov);

// The raster turned upright by EXIF `orientation` (1..8; anything else leaves it).
RgbImage orientedRaster(const RgbImage& raster, int orientation);

}  // namespace zevo
