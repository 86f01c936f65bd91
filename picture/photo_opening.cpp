/*
 * Turns JPEG or PNG bytes into a hemisphere picture in steps that share private state and must run
 * in order: begin, decode, finish. begin reads metadata and size and uses planFor to settle how
 * many photo pixels are worth decoding. decode fills upright_ and reduction_, and finish consumes
 * them, guessing the kind from the pixels when none was given. Photo sizes and circles stay in
 * full-size upright pixels until they are scaled to the decoded raster.
 */
#include "picture/photo_opening.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/geometry.h"
#include "imagefile/picture_limits.h"
#include "picture/clamped_int.h"
#include "picture/equirectangular.h"
#include "picture/file_signature.h"
#include "picture/fisheye.h"
#include "picture/panorama_xmp.h"
#include "picture/photo_metadata.h"
#include "picture/photo_reader.h"
#include "picture/picture_reader.h"

namespace zevo {

namespace {

constexpr double kRadiansPerDegree = kPiD / 180.0;
// Beyond this many photo pixels per picture pixel, more pixels only cost decoding time.
constexpr double kUsefulDensity = 1.4;
// A first sight that a wider picture follows needs no more than one.
constexpr double kFirstSightDensity = 0.7;

// Where the panorama raster (`rasterWidth` x `rasterHeight`, the photo reduced) lies in
// the full panorama, from the metadata given in the photo's own pixels (`photoWidth` x
// `photoHeight`, upright). False with a reason when the metadata contradicts itself.
bool placePanorama(const PanoramaMetadata& m, int32_t photoWidth, int32_t photoHeight, int32_t rasterWidth,
                   int32_t rasterHeight, PanoramaPlacement& out, std::string& error) {
  // Missing sizes fall back in turn, so a 4000 x 1000 photo without metadata lies in a 4000 x 2000
  // panorama at left 0, top 500. With a 2000 x 500 raster, out becomes 2000, 1000, 0, 250.
  const double croppedWidth = static_cast<double>(m.croppedWidth.value_or(photoWidth));
  const double croppedHeight = static_cast<double>(m.croppedHeight.value_or(photoHeight));
  double fullWidth = static_cast<double>(m.fullWidth.value_or(static_cast<long>(croppedWidth)));
  double fullHeight = m.fullHeight ? static_cast<double>(*m.fullHeight) : std::max(fullWidth / 2.0, croppedHeight);
  // Without a position, a band lies centred on the horizon and a part of a turn on
  // the front.
  const double left = m.croppedLeft ? static_cast<double>(*m.croppedLeft) : (fullWidth - croppedWidth) / 2.0;
  const double top = m.croppedTop ? static_cast<double>(*m.croppedTop) : (fullHeight - croppedHeight) / 2.0;
  // A pixel of slack lets rounded sizes pass: a cropped height of 1001 in a full height of 1000
  // gives top -0.5 and is accepted.
  if (!(croppedWidth > 0 && croppedHeight > 0 && fullWidth >= croppedWidth && fullHeight >= croppedHeight - 1 &&
        left >= 0 && left + croppedWidth <= fullWidth + 1 && top >= -1 && top + croppedHeight <= fullHeight + 1)) {
    error = "panorama metadata places the " + std::to_string(static_cast<long>(croppedWidth)) + " x " +
            std::to_string(static_cast<long>(croppedHeight)) + " picture outside its " +
            std::to_string(static_cast<long>(fullWidth)) + " x " + std::to_string(static_cast<long>(fullHeight)) +
            " panorama";
    return false;
  }
  // Scaling against the cropped size, not the photo's, keeps a photo resized after its metadata
  // was written on the same part of the sphere.
  const double sx = rasterWidth / croppedWidth, sy = rasterHeight / croppedHeight;
  out = {fullWidth * sx, fullHeight * sy, left * sx, top * sy};
  return true;
}

// The initial view and pose of the metadata as the picture's default view and lens.
void applyViewMetadata(const PanoramaMetadata& m, FisheyeImage& picture) {
  if (m.initialHeading) {
    double pan = *m.initialHeading - m.poseHeading.value_or(0.0);
    // Wraps the pan to at least -180 and below 180: heading 350 less pose heading 10 is 340,
    // floor(520 / 360) is 1, and the pan becomes -20.
    pan -= 360.0 * std::floor((pan + 180.0) / 360.0);
    picture.defaultView.pan = static_cast<float>(pan * kRadiansPerDegree);
  }
  // The view's tilt turns downwards; the metadata's pitch upwards.
  if (m.initialPitch) picture.defaultView.tilt = static_cast<float>(-std::clamp(*m.initialPitch, -90.0, 90.0) * kRadiansPerDegree);
  if (m.initialFov) {
    // The clamp keeps the tangent below away from zero and from its pole. An angle of 90 degrees
    // gives 320 / tan(45 degrees) = 320, divided by the lens scale.
    const double fov = std::clamp(*m.initialFov, 1.0, 179.0) * kRadiansPerDegree;
    picture.defaultView.zoom =
        static_cast<float>(kReferenceViewWidth * 0.5 / std::tan(fov / 2.0) / std::max(picture.lensScale, 1));
  }
  // A camera pitched up by P and turned clockwise by R has its lens axis P above the
  // horizon and its up direction R to the right: the lens orientation's tilt and roll
  // turn the other way.
  if (m.posePitch) picture.lensOrientation.tilt = static_cast<float>(-std::clamp(*m.posePitch, -90.0, 90.0) * kRadiansPerDegree);
  if (m.poseRoll) picture.lensOrientation.roll = static_cast<float>(-std::clamp(*m.poseRoll, -180.0, 180.0) * kRadiansPerDegree);
}

// Pixel centres lie at whole coordinates, hence the half pixel added before dividing and removed
// after: centre 99.5 of a 200-pixel width becomes 49.5 at reduction 2, the middle of 100 pixels.
FisheyeCircle reducedCircle(const FisheyeCircle& circle, int32_t reduction) {
  const double k = reduction;
  return {(circle.centreX + 0.5) / k - 0.5, (circle.centreY + 0.5) / k - 0.5, circle.radius / k, circle.fov};
}

}  // namespace

bool parsePhotoKind(const std::string& text, PhotoKind& kind) {
  if (text == "equirect") kind = PhotoKind::Equirect;
  else if (text == "dual-fisheye") kind = PhotoKind::DualFisheye;
  else if (text == "fisheye") kind = PhotoKind::Fisheye;
  else return false;
  return true;
}

bool parseFov(const std::string& text, double& degrees) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the end of the text, so "90deg" is refused, and the negated range
  // test also refuses the NaN that strtod can parse. degrees is written only on success.
  if (text.empty() || end != text.c_str() + text.size() || !(value > 0.0 && value <= 360.0)) return false;
  degrees = value;
  return true;
}

int32_t hemisphereWidthFor(double pixelsPerDegree) {
  const double wanted = 180.0 * pixelsPerDegree;
  int32_t best = kSmallestMadeWidth;
  // Nearness is measured in doublings, not pixels: 1400 is 0.45 doublings above 1024 and 0.55
  // below 2048, so 1024 wins. The strict comparison keeps the smaller width on a tie, and the
  // smallest when wanted is 0.
  for (int32_t width = best * 2; width <= kLargestHemisphereWidth; width *= 2)
    if (std::fabs(std::log2(wanted / width)) < std::fabs(std::log2(wanted / best))) best = width;
  return best;
}

// Takes distance from the centre to grow evenly with the angle: radius 1000 across 180 degrees is
// 1000 / 90 = 11.1 pixels per degree.
int32_t fisheyeWidthFor(double radius, double fov) { return hemisphereWidthFor(radius / (fov / 2.0)); }

RgbImage orientedRaster(const RgbImage& raster, int orientation) {
  if (orientation < 2 || orientation > 8) return raster;
  const int32_t w = raster.width, h = raster.height;
  const bool turned = orientation >= 5;  // the rows become columns
  RgbImage out(turned ? h : w, turned ? w : h);
  // Each output pixel looks up its source, so none is left unset. With orientation 6 a 3 x 2
  // raster becomes 2 x 3, and output (0, 0) comes from sx 0, sy 1, the bottom left.
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.row(y);
    for (int32_t x = 0; x < out.width; ++x) {
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      const uint8_t* in = raster.row(sy) + static_cast<size_t>(sx) * 3;
      row[3 * x] = in[0];
      row[3 * x + 1] = in[1];
      row[3 * x + 2] = in[2];
    }
  }
  return out;
}

PhotoOpening::PhotoOpening(const std::vector<uint8_t>& bytes, const PhotoOptions& options)
    : bytes_(bytes), options_(options) {}

PhotoOpening::PhotoOpening(const PhotoOpening& read, const PhotoOptions& options)
    : bytes_(read.bytes_), options_(options) {
  // pixelsOnly decides whether metadata is read at all, so a header read under the other setting
  // cannot be reused. The plan depends on the options and is not copied: begin must still run
  // here.
  if (!read.headerRead_ || read.options_.pixelsOnly != options.pixelsOnly) return;
  headerRead_ = true;
  panorama_ = read.panorama_;
  orientation_ = read.orientation_;
  storedWidth_ = read.storedWidth_;
  storedHeight_ = read.storedHeight_;
}

double PhotoOpening::fovOf(PhotoKind kind) const {
  return options_.fov.value_or(kind == PhotoKind::DualFisheye ? kDefaultDualFisheyeFov : kDefaultFisheyeFov);
}

PhotoOpening::Plan PhotoOpening::planFor(PhotoKind kind, int32_t fixedWidth, int32_t largestWidth,
                                          double density) const {
  Plan plan;
  if (kind == PhotoKind::Equirect) {
    const PanoramaMetadata& m = panorama_;
    const double croppedWidth = static_cast<double>(m.croppedWidth.value_or(width_));
    const double fullWidth = static_cast<double>(m.fullWidth.value_or(static_cast<long>(croppedWidth)));
    // The width of the whole panorama at this photo's resolution: 4000 pixels covering 4000 of
    // 8000 give 8000. begin plans before placePanorama has refused impossible sizes, hence the
    // floors of 1.
    const double fullPhotoWidth = std::max(fullWidth * width_ / std::max(croppedWidth, 1.0), 1.0);
    plan.width = fixedWidth != 0 ? fixedWidth : std::min(hemisphereWidthFor(fullPhotoWidth / 360.0), largestWidth);
    // The scale spans 90 degrees, so four make a full turn, and width_ / fullPhotoWidth is the
    // share the photo covers. Scale 500, density 1.4 and half a turn need 4 * 500 * 1.4 * 0.5 =
    // 1400 pixels.
    plan.usefulWidth =
        clampedInt(std::ceil(4.0 * fullCircleScale(plan.width) * density * width_ / fullPhotoWidth), 0, INT32_MAX);
    return plan;
  }
  // A circle that does not fit is refused before the decode or before the conversion.
  FisheyeCircle circle, back;
  std::string unused;
  // circlesOf fills the circle before checking it, so its radius serves the plan even when the
  // ignored result is false.
  circlesOf(kind, circle, back, unused);
  const double fov = fovOf(kind);
  plan.width = fixedWidth != 0 ? fixedWidth : std::min(fisheyeWidthFor(circle.radius, fov), largestWidth);
  const int32_t scale = fullCircleScale(plan.width);
  const double outputRadius = scale * (fov * 0.5) / 90.0;
  // A circle of no pixels (a photo one pixel wide) has no width beyond which to reduce.
  plan.usefulWidth = clampedInt(std::ceil(width_ * density * outputRadius / circle.radius), 0, INT32_MAX);
  return plan;
}

bool PhotoOpening::checkPixelsOnly(std::string& error) const {
  const PhotoKind kind = options_.kind.value_or(PhotoKind::Equirect);
  if (kind == PhotoKind::Fisheye && !options_.fov) {
    error = "no angle of view given (--fov DEGREES)";
    return false;
  }
  if (kind == PhotoKind::Fisheye || options_.anyAspect || isTwoToOne(width_, height_)) return true;
  error = std::to_string(width_) + " x " + std::to_string(height_) +
          (kind == PhotoKind::Equirect ? " is not a 2:1 equirectangular panorama"
                                       : " is not a 2:1 side-by-side pair of fisheye circles") +
          " (give --any-aspect to convert it anyway)";
  return false;
}

bool PhotoOpening::circlesOf(PhotoKind kind, FisheyeCircle& front, FisheyeCircle& back, std::string& error) const {
  const double fov = fovOf(kind);
  if (kind == PhotoKind::Fisheye) {
    front = centredCircle(width_, height_, fov);
    if (options_.centreX) front.centreX = *options_.centreX;
    if (options_.centreY) front.centreY = *options_.centreY;
    if (options_.radius) front.radius = *options_.radius;
    // checkCircle answers with a reason or an empty text, so the error itself carries the result.
    error = checkCircle(front, width_, height_);
    return error.empty();
  }
  dualCircles(width_, height_, fov, front, back);
  if (options_.radius) front.radius = back.radius = *options_.radius;
  for (const FisheyeCircle* circle : {&front, &back}) {
    error = checkCircle(*circle, width_, height_);
    if (!error.empty()) return false;
  }
  // Two lenses back to back that each see less than 180 degrees would leave a strip that neither
  // shows.
  if (fov < 180.0) {
    error = "a dual fisheye needs an angle of view of at least 180 degrees, not " + std::to_string(static_cast<int>(fov));
    return false;
  }
  return true;
}

bool PhotoOpening::begin(std::string& error) {
  error.clear();
  if (options_.width != 0 && !isSupportedWidth(options_.width)) {
    error = "width " + std::to_string(options_.width) + " is not supported (" + supportedWidthsText() + ")";
    return false;
  }
  if (!isJpegFile(bytes_.data(), bytes_.size()) && !isPngFile(bytes_.data(), bytes_.size())) {
    error = "not a JPEG or PNG picture";
    return false;
  }
  if (!headerRead_) {
    if (!options_.pixelsOnly) {
      const PhotoMetadata metadata = readPhotoMetadata(bytes_.data(), bytes_.size());
      orientation_ = metadata.orientation;
      if (!metadata.xmp.empty() && !readPanoramaXmp(metadata.xmp, panorama_, error)) return false;
    }
    if (!pictureSize(bytes_, storedWidth_, storedHeight_, error)) return false;
    // Set only after everything above succeeded, so a begin after a failure reads the header
    // again.
    headerRead_ = true;
  }
  const bool turned = orientation_ >= 5;
  width_ = turned ? storedHeight_ : storedWidth_;
  height_ = turned ? storedWidth_ : storedHeight_;
  if (options_.pixelsOnly && !checkPixelsOnly(error)) return false;
  // A kind the user named has its circles checked before the costly decode; a guessed one is known
  // only in finish, which checks there.
  if (options_.kind && *options_.kind != PhotoKind::Equirect) {
    FisheyeCircle front, back;
    if (!circlesOf(*options_.kind, front, back, error)) return false;
  }

  // The kind the decode is planned for: the user's, the metadata's, else the shape's.
  planned_ = options_.kind ? *options_.kind
             : panorama_.isEquirectangular() || isTwoToOne(width_, height_) ? PhotoKind::Equirect
                                                                           : PhotoKind::Fisheye;
  largest_ = std::clamp(options_.largestWidth, kSmallestOpenedWidth, kLargestHemisphereWidth);
  // Planned without the caller's limit or fixed width, to learn whether a wider picture will
  // follow. For a first sight limited to 1024, an own width of 2048 lowers the limit to 512 and
  // the density to 0.7; an own width of 1024 changes neither.
  ownWidth_ = planFor(planned_, 0, kLargestHemisphereWidth, kUsefulDensity).width;
  // A first sight that a wider picture follows is made small and from few pixels.
  const bool widerFollows = options_.firstSight && ownWidth_ > largest_;
  if (widerFollows) largest_ = std::min(largest_, kQuickSightWidth);
  usefulWidth_ =
      planFor(planned_, options_.width, largest_, widerFollows ? kFirstSightDensity : kUsefulDensity).usefulWidth;
  return true;
}

bool PhotoOpening::decode(std::string& error, const std::function<bool()>& keepGoing) {
  ReadPicture photo;
  // The plan counts upright pixels, the decoder stored ones: a photo stored 4000 x 3000 and turned
  // to 3000 x 4000, with 1500 useful pixels, asks for 1500 * 4000 / 3000 = 2000.
  const int32_t usefulStored =
      clampedInt(std::ceil(static_cast<double>(usefulWidth_) * storedWidth_ / width_), 0, INT32_MAX);
  if (!decodePhoto(bytes_, usefulStored, options_.background, photo, error, keepGoing)) return false;
  reduction_ = photo.reduction;
  const bool turned = orientation_ >= 2 && orientation_ <= 8;
  upright_ = turned ? orientedRaster(photo.picture, orientation_) : std::move(photo.picture);
  return true;
}

void PhotoOpening::setKind(PhotoKind kind) { options_.kind = kind; }

bool PhotoOpening::finish(OpenedPhoto& out, std::string& error, const std::function<bool()>& keepGoing,
                          const PixelRowsFor& into) {
  // Moving the raster into a local frees it on return. view points into that local, and another
  // finish needs another decode first.
  const RgbImage upright = std::move(upright_);
  const RgbView view{upright.row(0), upright.width, upright.height, static_cast<size_t>(upright.width) * 3};
  std::optional<PhotoKind> kind = options_.kind;
  if (!kind) kind = guessPhotoKind(panorama_, view);
  if (!kind) {
    error = kNotAnImmersivePhoto;
    return false;
  }
  out.kind = *kind;
  // Planned again because the guess or setKind may differ from the kind the decode was planned
  // for.
  const int32_t width = planFor(*kind, options_.width, largest_, kUsefulDensity).width;
  out.ownWidth = *kind == planned_ ? ownWidth_ : planFor(*kind, 0, kLargestHemisphereWidth, kUsefulDensity).width;
  if (*kind == PhotoKind::Equirect) {
    PanoramaPlacement placement = wholePanorama(upright);
    if (!options_.pixelsOnly &&
        !placePanorama(panorama_, width_, height_, upright.width, upright.height, placement, error))
      return false;
    out.picture = equirectToHemispheres(upright, width, placement, options_.background, keepGoing, into);
    applyViewMetadata(panorama_, out.picture);
    out.span = {placement.left / placement.fullWidth, placement.top / placement.fullHeight,
                upright.width / placement.fullWidth, upright.height / placement.fullHeight};
    const double bottomRow = placement.top + upright.height;
    const bool levelPose = panorama_.posePitch.value_or(0.0) == 0.0 && panorama_.poseRoll.value_or(0.0) == 0.0;
    if (levelPose && (placement.top > 0.5 || bottomRow < placement.fullHeight - 0.5)) {
      LatitudeBand band;
      // Rows run evenly from pi/2 at the top to -pi/2 at the bottom: rows 250 to 750 of 1000 give
      // pi/4 and -pi/4.
      band.top = (0.5 - placement.top / placement.fullHeight) * kPiD;
      band.bottom = (0.5 - bottomRow / placement.fullHeight) * kPiD;
      out.band = band;
    }
  } else {
    FisheyeCircle front, back;
    // Checked in full-size pixels, then shrunk by reduction_ to match the raster.
    if (!circlesOf(*kind, front, back, error)) return false;
    out.picture = *kind == PhotoKind::DualFisheye
                      ? dualFisheyeToHemispheres(upright, reducedCircle(front, reduction_),
                                                 reducedCircle(back, reduction_), width, options_.background, keepGoing,
                                                 into)
                      : fisheyeToHemisphere(upright, reducedCircle(front, reduction_), width, options_.lens,
                                            options_.background, keepGoing, into);
  }
  const auto scaleAt = [](int32_t w) { return fullCircleScale(w); };
  out.ownScale = scaleAt(out.ownWidth);
  // Dividing by the picture's own lens scale keeps the opening angle independent of the width
  // made: half the scale gets twice the zoom. A panorama's initialFov has already set the zoom and
  // is kept.
  if (!options_.pixelsOnly && !(*kind == PhotoKind::Equirect && panorama_.initialFov)) {
    out.picture.defaultView.zoom = static_cast<float>(scaleAt(std::min(out.ownWidth, kReferencePictureWidth))) /
                                   static_cast<float>(std::max(out.picture.lensScale, 1));
  }
  // Applied last, since the steps above would otherwise overwrite these choices.
  if (options_.lensOrientation) out.picture.lensOrientation = *options_.lensOrientation;
  if (options_.defaultView) out.picture.defaultView = *options_.defaultView;
  return true;
}

bool openPhoto(const std::vector<uint8_t>& bytes, const PhotoOptions& options, OpenedPhoto& out, std::string& error,
               const std::function<bool()>& keepGoing, const PixelRowsFor& into) {
  const auto stopped = [&] {
    if (!keepGoing || keepGoing()) return false;
    error.clear();
    return true;
  };
  PhotoOpening opening(bytes, options);
  if (!opening.begin(error) || !opening.decode(error, keepGoing)) return false;
  if (stopped()) return false;
  if (!opening.finish(out, error, keepGoing, into)) return false;
  // finish can return true with a picture cut short, so keepGoing is asked once more before the
  // result counts.
  return !stopped();
}

}  // namespace zevo
