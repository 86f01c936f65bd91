/*
 * Converts the photograph a request names into a sphere picture and, through convertPhoto, into
 * the bytes of an image file. The photo's size is read first, so that an unsuitable shape, circle
 * or angle of view is refused before the pixels are decoded. Each kind of photo then settles the
 * output width, works out how many photo columns that width can use, reads the photo with that
 * number and resamples it.
 */
#include "picture/photo_conversion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imagefile/image_file_writer.h"
#include "picture/equirectangular.h"
#include "picture/fisheye.h"
#include "picture/photo_opening.h"
#include "picture/photo_reader.h"

namespace zevo {

namespace {

std::string sizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// A circle given in photograph pixels, on a raster reduced by `reduction`.
FisheyeCircle reducedCircle(const FisheyeCircle& circle, int32_t reduction) {
  // Pixel centres lie on integers, so the frame's edge is at -0.5 and must stay there when scaled.
  // The centre of a 1000-pixel frame, 499.5, becomes 500 / 2 - 0.5 = 249.5 at a reduction of 2,
  // the centre of 500 pixels.
  const double k = reduction;
  return {(circle.centreX + 0.5) / k - 0.5, (circle.centreY + 0.5) / k - 0.5, circle.radius / k, circle.fov};
}

}  // namespace

bool convertPhotoToPicture(const MakeFromRequest& request, SpherePicture& picture, std::string& errorSubject,
                           std::string& error) {
  errorSubject = request.input;
  if (request.width != 0 && !isSupportedWidth(request.width)) {
    error = "width " + std::to_string(request.width) + " is not supported (" + supportedWidthsText() + ")";
    return false;
  }
  int32_t frameWidth = 0, frameHeight = 0;
  if (!readPhotoSize(request.input, frameWidth, frameHeight, error)) return false;

  if (request.from == PhotoKind::Equirect) {
    if (!request.anyAspect && !isTwoToOne(frameWidth, frameHeight)) {
      error = sizeText(frameWidth, frameHeight) +
              " is not a 2:1 equirectangular panorama (give --any-aspect to convert it anyway)";
      return false;
    }
    // The frame's width spans 360 degrees, so a panorama 7200 pixels wide has 20 pixels per
    // degree.
    const int32_t width = request.width != 0 ? request.width : hemisphereWidthFor(frameWidth / 360.0);
    // Beyond 1.4 panorama pixels per picture pixel, more pixels only cost time.
    const int32_t useful = static_cast<int32_t>(std::ceil(4.0 * fullCircleScale(width) * 1.4));
    PhotoInput photo;
    if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
    picture = equirectToHemispheres(photo.raster, width);
    return true;
  }

  if (request.from == PhotoKind::DualFisheye) {
    if (!request.anyAspect && !isTwoToOne(frameWidth, frameHeight)) {
      error = sizeText(frameWidth, frameHeight) +
              " is not a 2:1 side-by-side pair of fisheye circles (give --any-aspect to convert it anyway)";
      return false;
    }
    const double fov = request.fov.value_or(190.0);
    FisheyeCircle front, back;
    dualCircles(frameWidth, frameHeight, fov, front, back);
    if (request.radius) front.radius = back.radius = *request.radius;
    // checkCircle answers with an empty string for a usable circle, so `error` is empty again when
    // both pass.
    for (const FisheyeCircle* circle : {&front, &back}) {
      error = checkCircle(*circle, frameWidth, frameHeight);
      if (!error.empty()) return false;
    }
    // Two lenses back to back that each see less than a half sphere would leave a ring between
    // them that neither covers.
    if (fov < 180.0) {
      error = "a dual fisheye needs an angle of view of at least 180 degrees, not " + std::to_string(static_cast<int>(fov));
      return false;
    }
    // The radius spans half the angle of view: 950 pixels at 190 degrees are 10 pixels per degree.
    const int32_t width = request.width != 0 ? request.width : hemisphereWidthFor(front.radius / (fov / 2.0));
    // The scale is the radius of the 90-degree circle, stretched here to the lens's rim: a scale
    // of 900 at 190 degrees gives 950.
    const double outputRadius = fullCircleScale(width) * (fov * 0.5) / 90.0;
    // The frame width at which the photographed radius is 1.4 times the output radius: a
    // 4000-pixel frame with radius 1000 and an output radius of 500 needs 2800 columns.
    const int32_t useful = static_cast<int32_t>(std::ceil(frameWidth * 1.4 * outputRadius / front.radius));
    PhotoInput photo;
    if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
    // The circles were measured on the full photograph, so they must shrink by the same reduction
    // as the raster they are used with.
    picture = dualFisheyeToHemispheres(photo.raster, reducedCircle(front, photo.reduction), reducedCircle(back, photo.reduction),
                                       width, request.background);
    return true;
  }

  // One fisheye lens.
  if (!request.fov) {
    error = "no angle of view given (--fov DEGREES)";
    return false;
  }
  FisheyeCircle circle = centredCircle(frameWidth, frameHeight, *request.fov);
  if (request.centreX) circle.centreX = *request.centreX;
  if (request.centreY) circle.centreY = *request.centreY;
  if (request.radius) circle.radius = *request.radius;
  // Checked after the request's values are in place, since a given radius may fit only together
  // with a given centre.
  error = checkCircle(circle, frameWidth, frameHeight);
  if (!error.empty()) return false;
  const int32_t width = request.width != 0 ? request.width : fisheyeWidthFor(circle.radius, circle.fov);
  const double outputRadius = fisheyeScale(width, circle.fov) * (circle.fov * 0.5) / 90.0;
  const int32_t useful = static_cast<int32_t>(std::ceil(frameWidth * 1.4 * outputRadius / circle.radius));
  PhotoInput photo;
  if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
  picture = fisheyeToHemisphere(photo.raster, reducedCircle(circle, photo.reduction), width, request.kind, request.background);
  return true;
}

bool convertPhoto(const MakeFromRequest& request, std::vector<uint8_t>& fileBytes, std::string& errorSubject,
                  std::string& error) {
  SpherePicture picture;
  if (!convertPhotoToPicture(request, picture, errorSubject, error)) return false;
  // Set after the conversion, which fills in a lens orientation and default view of its own, and
  // before encoding, so that the file carries them.
  if (request.lensOrientation) picture.lensOrientation = *request.lensOrientation;
  if (request.defaultView) picture.defaultView = *request.defaultView;
  fileBytes = encodeSphereFile(picture, request.file);
  return true;
}

}  // namespace zevo
