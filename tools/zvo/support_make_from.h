// `zvo make --from equirect|fisheye|dual-fisheye`: today's photographs into image
// files. The make verb declares these options with declareMakeFromOptions and hands
// over to runMakeFrom when --from is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/zvo/cli.h"
#include "tools/zvo/support_hemispheres.h"

namespace zevo {

enum class PhotoKind { Equirect, Fisheye, DualFisheye };

struct MakeFromRequest {
  PhotoKind from = PhotoKind::Equirect;
  std::string input;
  int32_t width = 0;     // 0: the kind's default
  bool force = false;    // convert an equirectangular or side-by-side picture that is not 2:1
  Colour background{};   // behind transparent pixels and outside fisheye circles
  std::optional<double> fov;  // degrees; fisheye: required, dual fisheye: 190
  std::optional<double> centreX, centreY, radius;  // fisheye circle, photograph pixels
  LensKind kind = LensKind::Hemisphere;  // fisheye: Hemisphere or MirroredHemisphere
  int quality = 90;
};

// The finished file, or false with `error` (one line) about `errorSubject` (the
// input or the output file).
bool convertPhoto(const MakeFromRequest& request, std::vector<uint8_t>& fileBytes, std::string& errorSubject,
                  std::string& error);

// The converted picture itself (before encoding), for tests.
bool convertPhotoToPicture(const MakeFromRequest& request, SpherePicture& picture, std::string& errorSubject,
                           std::string& error);

// Adds --from, --width, --force, --background, --fov, --centre, --radius, --kind and
// --quality to a verb's options.
void declareMakeFromOptions(zvo::Arguments& arguments);

// Runs the conversion that parsed `arguments` ask for (--from given), writes the file
// named by `output` without ever leaving part of it (replacing an existing one only
// when `overwrite`), and returns the exit status. --force, the make verb's switch for
// replacing, also lets a picture that is not 2:1 be converted.
int runMakeFrom(const zvo::Arguments& arguments, const std::string& output, bool overwrite);

// The usage text of these options.
extern const char kMakeFromUsage[];

}  // namespace zevo
