// zvo make --from: the options of a photograph conversion, parsed into a request for
// the picture library, and the converted file written.
#include "tools/zvo/make_from.h"

#include <cmath>
#include <cstdlib>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "picture/photo_conversion.h"

namespace zevo {

const char kMakeFromUsage[] =
    "  --from equirect        PICTURE is a 360 x 180 degree equirectangular panorama (2:1;\n"
    "                         with --any-aspect another shape too); two hemispheres, its\n"
    "                         centre in front\n"
    "  --from fisheye         PICTURE is a fisheye photograph: --fov DEGREES (may exceed 180),\n"
    "                         --centre X,Y and --radius R of its circle (default: centred,\n"
    "                         touching the nearer edges); --kind one|mirrored\n"
    "  --from dual-fisheye    PICTURE holds a two-lens camera's front (left) and back (right)\n"
    "                         circles side by side (2:1, or any with --any-aspect); --fov\n"
    "                         (default 190)\n"
    "  --width 256|512|1024|2048|4096|auto\n"
    "                         width of each hemisphere; auto (the default) keeps the photo's\n"
    "                         pixels per degree: the nearest power of two, at most 4096\n"
    "  --background COLOUR    behind transparent pixels and outside the circles (default black)\n"
    "  --any-aspect           convert an equirectangular or side-by-side picture that is not 2:1\n"
    "  A conversion takes --lens, --view, --zoom-limits, --logo-delay, --quality,\n"
    "  --progressive|--baseline and --palette as above; the lens scale follows from the\n"
    "  conversion (no --scale).";

namespace {

// strtod stops at the first character it can't read, so the end pointer must reach the end of the
// text: "90deg" stops after 90 and is refused. The empty text needs its own test, because there
// start and end coincide. Infinity and NaN, which strtod accepts as words, fail isfinite. `out` is
// written even when the result is false.
bool parseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

void declareMakeFromOptions(zvo::Arguments& arguments) {
  arguments.option("--from").option("--width").flag("--force").option("--background").option("--fov").option("--centre");
  arguments.option("--radius").option("--kind").flag("--any-aspect");
  zvo::declareFileOptions(arguments);
}

// Collects and checks the whole request first, converts into memory next and touches `output`
// last, so wrong usage or a failed conversion leaves an existing file as it was.
int runMakeFrom(const zvo::Arguments& arguments, const std::string& output, bool overwrite) {
  MakeFromRequest request;
  // A missing --from becomes the empty string and ends in the same usage error as an unknown kind.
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
  request.anyAspect = arguments.has("--any-aspect");
  // Asked before the file options are read, so --scale gets this message whatever those options
  // hold.
  if (arguments.has("--scale"))
    return arguments.usageError("--scale does not apply to a conversion (--from): the conversion sets the lens scale");
  zvo::FileOptions stored;
  int status = zvo::kExitOk;
  // When the options can't be read, the exit status is whatever `status` holds after the call.
  if (!zvo::readFileOptions(arguments, stored, status)) return status;
  request.lensOrientation = stored.lens;
  request.defaultView = stored.view;
  request.file = stored.file;

  // Both a missing --width and "auto" leave request.width as the request was created.
  if (const auto text = arguments.value("--width"); text && *text != "auto") {
    double value = 0;
    // The floor test comes before the cast because the cast drops the fraction: 512.5 would
    // otherwise pass as 512. Other spellings of a whole number, such as 512.0, are accepted.
    if (!parseNumber(*text, value) || value != std::floor(value) || !isSupportedWidth(static_cast<int32_t>(value)))
      return arguments.usageError("--width must be " + supportedWidthsText() + " or auto");
    request.width = static_cast<int32_t>(value);
  }
  if (const auto text = arguments.value("--background"); text && !parseColour(*text, request.background))
    return arguments.usageError("--background takes a colour: black, white, #rrggbb or r,g,b");
  if (const auto text = arguments.value("--fov")) {
    double value = 0;
    // The range is open at 0 and closed at 360.
    if (!parseNumber(*text, value) || !(value > 0.0 && value <= 360.0))
      return arguments.usageError("--fov takes an angle in degrees, above 0 and at most 360");
    request.fov = value;
  }
  if (const auto text = arguments.value("--centre")) {
    std::vector<double> numbers;
    if (!zvo::parseNumbers(*text, 2, numbers)) return arguments.usageError("--centre takes X,Y in pixels");
    // Both coordinates are set together or not at all, which the test of centreX further down
    // relies on.
    request.centreX = numbers[0];
    request.centreY = numbers[1];
  }
  if (const auto text = arguments.value("--radius")) {
    double value = 0;
    if (!parseNumber(*text, value) || !(value > 0.0)) return arguments.usageError("--radius takes a length in pixels");
    request.radius = value;
  }
  if (const auto text = arguments.value("--kind")) {
    // The kind of photograph is tested before the word, so --kind with equirect or dual-fisheye is
    // refused even when the word itself is a valid one.
    if (request.from != PhotoKind::Fisheye) return arguments.usageError("--kind belongs to --from fisheye");
    if (*text == "one") {
      request.kind = LensKind::Hemisphere;
    } else if (*text == "mirrored") {
      request.kind = LensKind::MirroredHemisphere;
    } else {
      return arguments.usageError("--kind must be one or mirrored");
    }
  }
  // Testing centreX alone covers --centre. This runs after the three options are parsed, so a
  // malformed value is reported before a misplaced one.
  if (request.from == PhotoKind::Equirect && (request.fov || request.centreX || request.radius))
    return arguments.usageError("--fov, --centre and --radius belong to the fisheye kinds");

  std::vector<uint8_t> bytes;
  std::string subject, error;
  if (!convertPhoto(request, bytes, subject, error)) return zvo::reportFailure(subject, error);
  // A negative result is a failure. It is reported against the output path, while a failed
  // conversion is reported against the subject convertPhoto gives.
  const HResult hr = writeFileAtomically(output, bytes, overwrite);
  if (hr < 0) return zvo::reportFailure(output, atomicWriteFailure(hr));
  return zvo::kExitOk;
}

}  // namespace zevo
