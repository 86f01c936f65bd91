// zvo make --from: the options of a photograph conversion mapped onto the options of
// the one photo conversion, and the converted file written.
#include "tools/zvo/make_from.h"

#include <cmath>
#include <cstdlib>

#include "foundation/atomic_file.h"
#include "foundation/input_file.h"
#include "picture/photo_file.h"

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

bool readConversionOptions(const zvo::Arguments& arguments, PhotoOptions& options, int& status) {
  const auto fail = [&](const std::string& message) {
    status = arguments.usageError(message);
    return false;
  };
  if (const auto text = arguments.value("--width"); text && *text != "auto") {
    double value = 0;
    if (!parseNumber(*text, value) || value != std::floor(value) || !isSupportedWidth(static_cast<int32_t>(value)))
      return fail("--width must be " + supportedWidthsText() + " or auto");
    options.width = static_cast<int32_t>(value);
  }
  if (const auto text = arguments.value("--background"); text && !parseColour(*text, options.background))
    return fail("--background takes a colour: black, white, #rrggbb or r,g,b");
  if (const auto text = arguments.value("--fov")) {
    double value = 0;
    if (!parseFov(*text, value)) return fail(kFovRule);
    options.fov = value;
  }
  if (const auto text = arguments.value("--centre")) {
    std::vector<double> numbers;
    if (!zvo::parseNumbers(*text, 2, numbers)) return fail("--centre takes X,Y in pixels");
    options.centreX = numbers[0];
    options.centreY = numbers[1];
  }
  if (const auto text = arguments.value("--radius")) {
    double value = 0;
    if (!parseNumber(*text, value) || !(value > 0.0)) return fail("--radius takes a length in pixels");
    options.radius = value;
  }
  return true;
}

int runMakeFrom(const zvo::Arguments& arguments, const std::string& output, bool overwrite) {
  PhotoOptions options;
  options.pixelsOnly = true;
  PhotoKind from{};
  if (!parsePhotoKind(arguments.valueOr("--from", ""), from))
    return arguments.usageError("--from must be equirect, fisheye or dual-fisheye");
  options.kind = from;
  if (arguments.positional().size() != 1) return arguments.usageError("give exactly one picture to convert");
  const std::string& input = arguments.positional()[0];
  options.anyAspect = arguments.has("--any-aspect");
  if (arguments.has("--scale"))
    return arguments.usageError("--scale does not apply to a conversion (--from): the conversion sets the lens scale");
  zvo::FileOptions stored;
  int status = zvo::kExitOk;
  if (!zvo::readFileOptions(arguments, stored, status)) return status;
  options.lensOrientation = stored.lens;
  options.defaultView = stored.view;
  if (!readConversionOptions(arguments, options, status)) return status;
  if (const auto text = arguments.value("--kind")) {
    if (from != PhotoKind::Fisheye) return arguments.usageError("--kind belongs to --from fisheye");
    if (*text == "one") {
      options.lens = LensKind::Hemisphere;
    } else if (*text == "mirrored") {
      options.lens = LensKind::MirroredHemisphere;
    } else {
      return arguments.usageError("--kind must be one or mirrored");
    }
  }
  if (from == PhotoKind::Equirect && (options.fov || options.centreX || options.radius))
    return arguments.usageError("--fov, --centre and --radius belong to the fisheye kinds");
  if (from == PhotoKind::DualFisheye && options.centreX)
    return arguments.usageError("--centre belongs to --from fisheye (a dual fisheye's circles are centred in their halves)");

  std::vector<uint8_t> photo, file;
  if (const InputFileResult read = readInputFile(input, photo); read != InputFileResult::Read)
    return zvo::reportFailure(input, inputFileMessage(read));
  std::string error;
  if (!convertPhotoFile(photo, options, stored.file, file, error)) return zvo::reportFailure(input, error);
  const HResult hr = writeFileAtomically(output, file, overwrite);
  if (hr < 0) return zvo::reportFailure(output, atomicWriteFailure(hr));
  return zvo::kExitOk;
}

}  // namespace zevo
