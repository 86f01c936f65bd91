// Today's photographs (equirectangular, fisheye, dual fisheye) converted into image
// files of two hemispheres or one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/photo_kind.h"
#include "picture/sphere_picture.h"

namespace zevo {

struct MakeFromRequest {
  PhotoKind from = PhotoKind::Equirect;
  std::string input;
  int32_t width = 0;     // 0: the power of two that keeps the photo's pixels per degree
  bool anyAspect = false;  // convert an equirectangular or side-by-side picture that is not 2:1
  Colour background{};   // behind transparent pixels and outside fisheye circles
  std::optional<double> fov;  // degrees; fisheye: required, dual fisheye: 190
  std::optional<double> centreX, centreY, radius;  // fisheye circle, photograph pixels
  LensKind kind = LensKind::Hemisphere;  // fisheye: Hemisphere or MirroredHemisphere
  // Replace what the conversion chooses (lens straight ahead, its centre in front).
  std::optional<ViewAngles> lensOrientation, defaultView;
  SphereFileSettings file;
};

// The finished file, or false with `error` (one line) about `errorSubject` (the
// input or the output file).
bool convertPhoto(const MakeFromRequest& request, std::vector<uint8_t>& fileBytes, std::string& errorSubject,
                  std::string& error);

// The converted picture itself (before encoding), for tests.
bool convertPhotoToPicture(const MakeFromRequest& request, SpherePicture& picture, std::string& errorSubject,
                           std::string& error);

}  // namespace zevo
