/*
 * Turns a photograph into an image file in three layers. runMakeFrom checks the parsed options and
 * fills a MakeFromRequest, convertPhotoToPicture projects the photograph onto one or two
 * hemispheres, and convertPhoto encodes the result to bytes that runMakeFrom then writes. The
 * conversion takes the picture's dimensions first, settles circle and output width from them, and
 * only then reads the pixels, asking for no more than the output can use. Circles are therefore
 * worked out in full photograph pixels and have to be scaled to the raster that was actually read.
 */
#include "tools/zvo/support_make_from.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imagefile/image_file_writer.h"
#include "tools/zvo/support_equirect.h"
#include "tools/zvo/support_fisheye.h"
#include "tools/zvo/support_photo_input.h"

namespace zevo {

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be local to this source. The defaults quoted here (1024, 190, 90) are
// plain text and have to be changed together with the code.
const char kMakeFromUsage[] =
    "  --from equirect        PICTURE is a 360 x 180 degree equirectangular panorama (2:1;\n"
    "                         with --force another shape too); two hemispheres, its centre\n"
    "                         in front\n"
    "  --from fisheye         PICTURE is a fisheye photograph: --fov DEGREES (may exceed 180),\n"
    "                         --centre X,Y and --radius R of its circle (default: centred,\n"
    "                         touching the nearer edges); --kind one|mirrored\n"
    "  --from dual-fisheye    PICTURE holds a two-lens camera's front (left) and back (right)\n"
    "                         circles side by side (2:1, or any with --force); --fov (default\n"
    "                         190)\n"
    "  --width 256|512|1024   width of each hemisphere (default 1024; fisheye: near the circle)\n"
    "  --background COLOUR    behind transparent pixels and outside the circles (default black)\n"
    "  --quality 1..100       JPEG quality (default 90)";

namespace {

// The tolerance is integer arithmetic, a thousandth of the width plus one pixel. A width of 4000
// allows a difference of 5, so 4000 x 2002 (difference 4) passes and 4000 x 2003 (difference 6)
// does not.
bool isTwoToOne(int32_t width, int32_t height) { return std::abs(width - 2 * height) <= width / 1000 + 1; }

std::string sizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// Accepts text only if strtod consumes all of it, so "12px" fails, as do "inf" and "nan" through
// isfinite. Empty text needs its own test because strtod then stops at the very end, which looks
// like success. `out` is overwritten even when the result is false.
bool parseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// A circle given in photograph pixels, on a raster reduced by `reduction`.
FisheyeCircle reducedCircle(const FisheyeCircle& circle, int32_t reduction) {
  // Pixel centres lie at whole coordinates, so the picture's edge is at -0.5 and the half pixel is
  // added before dividing and taken off after. With k = 2 a centre at 999.5 moves to 499.5, where
  // plain division would give 499.75. Lengths such as the radius just divide, and the angle does
  // not change.
  const double k = reduction;
  return {(circle.centreX + 0.5) / k - 0.5, (circle.centreY + 0.5) / k - 0.5, circle.radius / k, circle.fov};
}

}  // namespace

bool convertPhotoToPicture(const MakeFromRequest& request, SpherePicture& picture, std::string& errorSubject,
                           std::string& error) {
  // Set before the first check, so that every failure below names the input.
  errorSubject = request.input;
  if (request.width != 0 && !isSupportedWidth(request.width)) {
    error = "width " + std::to_string(request.width) + " is not supported (256, 512 or 1024)";
    return false;
  }
  int32_t frameWidth = 0, frameHeight = 0;
  if (!readPhotoSize(request.input, frameWidth, frameHeight, error)) return false;

  if (request.from == PhotoKind::Equirect) {
    if (!request.force && !isTwoToOne(frameWidth, frameHeight)) {
      error = sizeText(frameWidth, frameHeight) +
              " is not a 2:1 equirectangular panorama (give --force to convert it anyway)";
      return false;
    }
    const int32_t width = request.width != 0 ? request.width : 1024;
    // Beyond 1.4 panorama pixels per picture pixel, more pixels only cost time.
    const int32_t useful = static_cast<int32_t>(std::ceil(4.0 * fullCircleScale(width) * 1.4));
    PhotoInput photo;
    if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
    // No reduction factor is passed on: the projection works in proportions of the raster's own
    // width and height, so a reduced panorama gives the same directions.
    picture = equirectToHemispheres(photo.raster, width);
    return true;
  }

  if (request.from == PhotoKind::DualFisheye) {
    if (!request.force && !isTwoToOne(frameWidth, frameHeight)) {
      error = sizeText(frameWidth, frameHeight) +
              " is not a 2:1 side-by-side pair of fisheye circles (give --force to convert it anyway)";
      return false;
    }
    const double fov = request.fov.value_or(190.0);
    FisheyeCircle front, back;
    dualCircles(frameWidth, frameHeight, fov, front, back);
    // One radius replaces both, while the centres stay where dualCircles put them.
    if (request.radius) front.radius = back.radius = *request.radius;
    for (const FisheyeCircle* circle : {&front, &back}) {
      error = checkCircle(*circle, frameWidth, frameHeight);
      if (!error.empty()) return false;
    }
    // Each lens has to fill a whole hemisphere, 90 degrees from its axis. The message cuts off
    // decimals, so 179.5 is refused as 179.
    if (fov < 180.0) {
      error = "a dual fisheye needs an angle of view of at least 180 degrees, not " + std::to_string(static_cast<int>(fov));
      return false;
    }
    const int32_t width = request.width != 0 ? request.width : defaultFisheyeWidth(front.radius);
    // The scale is the number of output pixels per 90 degrees from the axis, so a 190 degree lens
    // reaches 95 / 90 of it, slightly past the hemisphere's rim.
    const double outputRadius = fullCircleScale(width) * (fov * 0.5) / 90.0;
    // The frame width at which the circle's radius is 1.4 times its output radius. For a frame
    // 4000 wide, a circle of radius 1000 and an output radius of 500, that is 4000 * 1.4 * 500 /
    // 1000 = 2800.
    const int32_t useful = static_cast<int32_t>(std::ceil(frameWidth * 1.4 * outputRadius / front.radius));
    PhotoInput photo;
    if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
    picture = dualFisheyeToHemispheres(photo.raster, reducedCircle(front, photo.reduction), reducedCircle(back, photo.reduction),
                                       width, request.background);
    return true;
  }

  // One fisheye lens.
  if (!request.fov) {
    error = "no angle of view given (--fov DEGREES)";
    return false;
  }
  // Starts from the centred circle and replaces only the values given, so a radius alone keeps the
  // default centre. The check has to follow these replacements to see the final circle.
  FisheyeCircle circle = centredCircle(frameWidth, frameHeight, *request.fov);
  if (request.centreX) circle.centreX = *request.centreX;
  if (request.centreY) circle.centreY = *request.centreY;
  if (request.radius) circle.radius = *request.radius;
  error = checkCircle(circle, frameWidth, frameHeight);
  if (!error.empty()) return false;
  const int32_t width = request.width != 0 ? request.width : defaultFisheyeWidth(circle.radius);
  // Unlike the two-lens case, the scale here depends on the angle of view as well as on the width.
  const double outputRadius = fisheyeScale(width, circle.fov) * (circle.fov * 0.5) / 90.0;
  const int32_t useful = static_cast<int32_t>(std::ceil(frameWidth * 1.4 * outputRadius / circle.radius));
  PhotoInput photo;
  if (!readPhoto(request.input, useful, request.background, photo, error)) return false;
  picture = fisheyeToHemisphere(photo.raster, reducedCircle(circle, photo.reduction), width, request.kind, request.background);
  return true;
}

// On failure `fileBytes` is left untouched, and the subject and error come from the conversion.
bool convertPhoto(const MakeFromRequest& request, std::vector<uint8_t>& fileBytes, std::string& errorSubject,
                  std::string& error) {
  SpherePicture picture;
  if (!convertPhotoToPicture(request, picture, errorSubject, error)) return false;
  fileBytes = encodeSphereFile(picture, request.quality);
  return true;
}

void declareMakeFromOptions(zvo::Arguments& arguments) {
  arguments.option("--from").option("--width").flag("--force").option("--background").option("--fov").option("--centre");
  arguments.option("--radius").option("--kind").option("--quality");
}

// Option mistakes end in a usage error before the picture is opened. The output is written only
// after conversion and encoding have succeeded, so a failed conversion leaves an existing file
// alone.
int runMakeFrom(const zvo::Arguments& arguments, const std::string& output, bool overwrite) {
  MakeFromRequest request;
  const std::string from = arguments.valueOr("--from", "");
  if (from == "equirect") {
    request.from = PhotoKind::Equirect;
  } else if (from == "fisheye") {
    request.from = PhotoKind::Fisheye;
  } else if (from == "dual-fisheye") {
    request.from = PhotoKind::DualFisheye;
  } else {
    return arguments.usageError("--from must be equirect, fisheye or dual-fisheye");
  }
  if (arguments.positional().size() != 1) return arguments.usageError("give exactly one picture to convert");
  request.input = arguments.positional()[0];
  request.force = arguments.has("--force");

  if (const auto text = arguments.value("--width")) {
    double value = 0;
    if (!parseNumber(*text, value) || value != std::floor(value) || !isSupportedWidth(static_cast<int32_t>(value)))
      return zvo::reportFailure(output, "width " + *text + " is not supported (256, 512 or 1024)");
    request.width = static_cast<int32_t>(value);
  }
  // Without the option the request keeps its default background.
  if (const auto text = arguments.value("--background"); text && !parseColour(*text, request.background))
    return arguments.usageError("--background takes a colour: black, white, #rrggbb or r,g,b");
  if (const auto text = arguments.value("--fov")) {
    double value = 0;
    if (!parseNumber(*text, value) || !(value > 0.0 && value <= 360.0))
      return arguments.usageError("--fov takes an angle in degrees, above 0 and at most 360");
    request.fov = value;
  }
  if (const auto text = arguments.value("--centre")) {
    std::vector<double> numbers;
    if (!zvo::parseNumbers(*text, 2, numbers)) return arguments.usageError("--centre takes X,Y in pixels");
    // Both coordinates are set together, so the test further down needs to look at centreX only.
    request.centreX = numbers[0];
    request.centreY = numbers[1];
  }
  if (const auto text = arguments.value("--radius")) {
    double value = 0;
    if (!parseNumber(*text, value) || !(value > 0.0)) return arguments.usageError("--radius takes a length in pixels");
    request.radius = value;
  }
  if (const auto text = arguments.value("--kind")) {
    if (request.from != PhotoKind::Fisheye) return arguments.usageError("--kind belongs to --from fisheye");
    if (*text == "one") {
      request.kind = LensKind::Hemisphere;
    } else if (*text == "mirrored") {
      request.kind = LensKind::MirroredHemisphere;
    } else {
      return arguments.usageError("--kind must be one or mirrored");
    }
  }
  if (const auto text = arguments.value("--quality")) {
    double value = 0;
    // Whole numbers only: "90.0" passes and "90.5" is refused rather than cut to 90. The range is
    // checked before the cast to int.
    if (!parseNumber(*text, value) || value != std::floor(value) || value < 1 || value > 100)
      return arguments.usageError("--quality takes a number from 1 to 100");
    request.quality = static_cast<int>(value);
  }
  if (request.from == PhotoKind::Equirect && (request.fov || request.centreX || request.radius))
    return arguments.usageError("--fov, --centre and --radius belong to the fisheye kinds");

  std::vector<uint8_t> bytes;
  std::string subject, error;
  if (!convertPhoto(request, bytes, subject, error)) return zvo::reportFailure(subject, error);
  const HResult hr = writeFileAtomically(output, bytes, overwrite);
  // Tested ahead of the general failure so that this case gets its own hint about --force.
  if (hr == kFileExists) return zvo::reportFailure(output, "already exists (--force replaces it)");
  if (hr < 0) return zvo::reportFailure(output, hr);
  return zvo::kExitOk;
}

}  // namespace zevo
