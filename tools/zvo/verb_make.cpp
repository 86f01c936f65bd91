// zvo make INPUT -o OUT.zvo: an image file from a JPEG or PNG picture that already
// holds a fisheye image (one hemisphere, or two stacked).
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/exceptions.h"
#include "foundation/geometry.h"
#include "foundation/input_file.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/picture_limits.h"
#include "picture/fisheye_image.h"
#include "picture/panorama_xmp.h"
#include "picture/photo_file.h"
#include "picture/photo_metadata.h"
#include "picture/photo_opening.h"
#include "picture/picture_reader.h"
#include "picture/picture_sampling.h"
#include "picture/rgb_image.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/file_options.h"
#include "tools/zvo/image_file_input.h"
#include "tools/zvo/make_from.h"
#include "tools/zvo/photo_arguments.h"

namespace zvo {
namespace {

// A std::string rather than a literal because the default quality, the meaning of --fov and the
// --from section are joined in from the constants that other code uses, which keeps the help in
// step with them.
const std::string kUsage = std::string(
    "usage: zvo make INPUT -o OUT.zvo [options]\n"
    "Builds an image file from a JPEG or PNG picture that holds a fisheye image. The\n"
    "picture is scaled to a width that is a power of two from 256 to 4096 (the one\n"
    "nearest its own width), keeping its proportions, centred on black, and a height\n"
    "equal to the width, or twice it for two hemispheres.\n"
    "  -o OUT.zvo                the file to write (never replaced unless --force)\n"
    "  --kind two|one|mirrored   two hemispheres stacked, one, or one mirrored behind the\n"
    "                            lens (default: two when the height is twice the width)\n"
    "  --scale PIXELS            lens scale: input pixels per 90 degrees from the centre\n"
    "                            (default: the stored width / 2 - 1)\n"
    "  --lens PAN,TILT,ROLL      lens orientation in degrees (default 0,0,0)\n"
    "  --view PAN,TILT,ROLL,ZOOM default view, degrees and a zoom factor (default 0,0,0,1)\n"
    "  --zoom-limits MIN,MAX     zoom limits, 0 for none (default 0,0)\n"
    "  --logo-delay S            seconds of idleness before the logo shows, -128..127\n"
    "                            (0 means 15; default 15)\n"
    "  --quality Q               JPEG quality 1..100 (default ") + std::to_string(zevo::kMadeFileQuality) + ")\n" +
    std::string(
    "  --progressive|--baseline  JPEG scan structure (default progressive)\n"
    "  --palette N               colours chosen for 8-bit displays, 0..256 (default 256)\n"
    "  --force                   replace OUT.zvo if it exists\n"
    "A photograph that is not in that layout (a 2:1 or cropped panorama, a dual-fisheye\n"
    "pair, a fisheye circle in a frame of another shape) is converted as the viewer opens\n"
    "it: its kind read from its panorama metadata or guessed from the picture, or given:\n"
    "  --kind equirect|dual-fisheye|fisheye   the photograph's kind\n"
    "  --fov DEGREES             ") + zevo::kFovMeaning + "\n" +
    "  --width, --background     as for --from below; --centre and --radius with --kind\n"
    "                            fisheye (--radius also dual-fisheye)\n"
    "Or, from a photograph that is not yet a fisheye picture of this kind:\n" + zevo::kMakeFromUsage;

// Options that only a conversion (--from) reads.
const char* const kConversionOnly[] = {"--width", "--background", "--fov", "--centre", "--radius", "--any-aspect"};

// The power of two from 256 to the largest hemisphere width nearest to `width` on a
// logarithmic scale.
int storedWidth(int width) {
  // Distances are compared as ratios, not differences. A width of 3000 goes to 4096, which is 1.37
  // times as large, rather than to 2048, which is 1.46 times smaller. Widths beyond either end of
  // the range get the end itself.
  int best = zevo::kSmallestMadeWidth;
  for (int candidate = 2 * best; candidate <= zevo::kLargestHemisphereWidth; candidate *= 2) {
    if (std::fabs(std::log2(static_cast<double>(width) / candidate)) <
        std::fabs(std::log2(static_cast<double>(width) / best))) {
      best = candidate;
    }
  }
  return best;
}

struct MakeOptions {
  zevo::LensKind kind = zevo::LensKind::Hemisphere;
  // Tells a kind the user chose from the initial value above; without it the shape of the picture
  // decides.
  bool kindGiven = false;
  double scale = 0.0;  // input pixels; 0: default
  FileOptions stored;
};

// Reads the options into `o`; a usage error has been reported when it returns false.
bool readOptions(const Arguments& a, MakeOptions& o, int& status) {
  // Sets the exit status and yields false, so that a refusal is a single return statement.
  const auto fail = [&a, &status](const std::string& message) {
    status = a.usageError(message);
    return false;
  };
  if (const auto kind = a.value("--kind")) {
    o.kindGiven = true;
    if (*kind == "two") {
      o.kind = zevo::LensKind::TwoHemispheres;
    } else if (*kind == "one") {
      o.kind = zevo::LensKind::Hemisphere;
    } else if (*kind == "mirrored") {
      o.kind = zevo::LensKind::MirroredHemisphere;
    } else {
      // Photo kinds were taken out earlier by isPhotograph, so what arrives here is a kind that
      // neither way of making knows. The message therefore lists the kinds of both.
      return fail("--kind is two, one, mirrored, equirect, dual-fisheye or fisheye");
    }
  }
  if (const auto scale = a.value("--scale")) {
    std::vector<double> v;
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused too.
    if (!parseNumbers(*scale, 1, v) || !(v[0] > 0.0) || v[0] > 1e6)
      return fail("--scale needs a positive number of pixels, at most 1000000");
    o.scale = v[0];
  }
  return readFileOptions(a, o.stored, status);
}

// Turns the upright picture and the options into the contents writeImageFile takes: scales the
// picture to its stored size, fills the header, then draws the palette and the JPEG from the same
// scaled pixels, so that both describe what is stored.
zevo::ImageFileContents contentsFor(const zevo::RgbImage& input, const MakeOptions& o) {
  const bool two = o.kind == zevo::LensKind::TwoHemispheres;
  const int width = storedWidth(input.width);
  const int height = two ? 2 * width : width;
  double factor = 1.0;
  // The picture is fitted into the stored frame, and factor receives how much it was scaled, which
  // the lens scale below depends on.
  const zevo::RgbImage stored = zevo::fitPicture(zevo::withoutAlpha(input), width, height, {}, &factor);

  zevo::ImageFileContents c;
  zevo::ImageFileHeader& h = c.header;
  h.twoHemispheres = two;
  h.mirrored = o.kind == zevo::LensKind::MirroredHemisphere;
  // --scale is given in input pixels but the header counts stored ones. A 2000 pixel square is
  // stored at 2048, a factor of 1.024, so --scale 1000 is stored as 1024; without the option the
  // scale is 2048 / 2 - 1 = 1023.
  h.lensScale = o.scale > 0.0 ? static_cast<float>(o.scale * factor) : static_cast<float>(width / 2 - 1);  // NOLINT(bugprone-integer-division): whole pixels
  const zevo::SphereFileSettings& file = o.stored.file;
  // An orientation or view that was not given falls back to the defaults of ViewAngles itself.
  h.lensOrientation = o.stored.lens.value_or(zevo::ViewAngles{});
  h.defaultView = o.stored.view.value_or(zevo::ViewAngles{});
  h.minimumZoom = file.minimumZoom;
  h.maximumZoom = file.maximumZoom;
  h.logoDelay = file.logoDelay;
  for (const zevo::Colour& colour : zevo::choosePalette(stored, file.paletteSize)) {
    // RGBQUAD lists blue first, then green, red and a reserved byte, so the channels are passed in
    // reverse.
    c.palette.push_back(RGBQUAD{zevo::channelByte(colour.b), zevo::channelByte(colour.g), zevo::channelByte(colour.r), 0});
  }
  const std::vector<uint8_t> bgr = zevo::toBgr(stored);
  // Rows follow one another without padding, hence a stride of width * 3 for three channels.
  c.jpeg = zevo::encodeJpeg(bgr.data(), width, height, width * 3, 3, file.quality, file.progressive);
  return c;
}

// Options of pictures already in the file's layout, which a photograph never takes.
const char* const kLayoutOnly[] = {"--scale", "--lens", "--view", "--zoom-limits", "--logo-delay", "--quality",
                                   "--progressive", "--baseline", "--palette"};

// Options of a conversion (--from) that a photograph taken as it is does not take.
const char* const kFromOnly[] = {"--any-aspect"};

// True when `bytes` is to be opened as a photograph: the user names a photo kind, or
// names none and the picture upright (by its EXIF orientation) is not a square or a
// stack of two squares, or its metadata calls it a panorama.
bool isPhotograph(const Arguments& arguments, const std::vector<uint8_t>& bytes, const zevo::PhotoMetadata& metadata) {
  zevo::PhotoKind kind{};
  // A kind given by the user settles the matter without a look at the picture. The parsed value is
  // dropped here, as only whether it names a photo kind counts; readPhotoArguments reads the
  // options again for the conversion.
  if (const auto text = arguments.value("--kind")) return zevo::parsePhotoKind(*text, kind);
  // The lens scale describes a picture already in the file's layout, so giving it rules out a
  // photograph.
  if (arguments.has("--scale")) return false;
  int32_t width = 0, height = 0;
  std::string error;
  // A picture whose size cannot be read is left to the ordinary route, where decoding it yields
  // the reason to report.
  if (!zevo::pictureSize(bytes, width, height, error)) return false;
  zevo::PanoramaMetadata panorama;
  // Metadata that cannot be read is reported by the photograph's conversion.
  if (!metadata.xmp.empty() && (!zevo::readPanoramaXmp(metadata.xmp, panorama, error) || panorama.isEquirectangular()))
    return true;
  // EXIF orientations 5 to 8 include a quarter turn, so width and height change places. A 4000 x
  // 2000 picture with orientation 6 stands upright as 2000 x 4000, which is two stacked squares
  // and thus no photograph.
  const bool turned = metadata.orientation >= 5;
  if (turned) std::swap(width, height);
  return width != height && height != 2 * width;
}

// The photo options the flags give; false after a usage error naming the option: one
// that only another way of making takes, or one photo_arguments.h refuses.
bool readPhotoOptions(const Arguments& arguments, zevo::PhotoOptions& options, int& status) {
  const auto fail = [&](const std::string& message) {
    status = arguments.usageError(message);
    return false;
  };
  // Options of the other ways of making are refused by name rather than ignored, so that the user
  // does not believe they took effect.
  for (const char* option : kLayoutOnly) {
    if (arguments.has(option)) return fail(std::string(option) + " does not apply to a photograph");
  }
  for (const char* option : kFromOnly) {
    if (arguments.has(option)) return fail(std::string(option) + " belongs to a conversion (--from)");
  }
  return readPhotoArguments(arguments, options, status);
}

// Converts in memory and writes last, so a refused option or a failed conversion leaves the output
// file as it was.
int makeFromPhotograph(const Arguments& arguments, const std::vector<uint8_t>& bytes, const std::string& input,
                       const std::string& output) {
  zevo::PhotoOptions options;
  int status = kExitOk;
  if (!readPhotoOptions(arguments, options, status)) return status;
  std::vector<uint8_t> file;
  std::string error;
  zevo::PhotoKind kind{};
  if (!zevo::convertPhotoFile(bytes, options, zevo::photoFileSettings(), file, error, {}, &kind))
    return reportFailure(input, error);
  // Whether the picture is a panorama may be known only once the conversion has settled its kind,
  // so --fov can be refused no earlier than this. Nothing has been written yet.
  if (options.fov && kind == zevo::PhotoKind::Equirect)
    return arguments.usageError(fovOfPanoramaLine(input));
  const zevo::HResult written = zevo::writeFileAtomically(output, file, arguments.has("--force"));
  // An existing output gets its own message, since --force is the remedy for that case alone.
  if (written == zevo::kFileExists) return reportFailure(output, "already exists (--force replaces it)", written);
  if (written < 0) return reportFailure(output, "cannot write the file", written);
  return kExitOk;
}

// Picks one of three ways to make the file: --from, a photograph to convert, or a picture already
// in the layout. The choice comes before most options are checked, because which options are
// allowed depends on it.
int runMake(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.option("-o").option("--kind").option("--scale").flag("--force");
  zevo::declareMakeFromOptions(arguments);
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 1) return arguments.usageError("make needs exactly one INPUT picture");
  if (!arguments.has("-o")) return arguments.usageError("make needs -o OUT.zvo");
  // Has to come before the input is read, as a --from conversion takes over the whole job with its
  // own options. The checks above ensure that -o has a value here.
  if (arguments.has("--from")) return zevo::runMakeFrom(arguments, *arguments.value("-o"), arguments.has("--force"));
  const std::string& input = arguments.positional()[0];
  std::vector<uint8_t> inputBytes;
  const zevo::InputFileResult read = zevo::readInputFile(input, inputBytes);
  // These two causes have a message of their own; the remaining ones are reported as a plain read
  // failure with a code.
  if (read == zevo::InputFileResult::TooLarge || read == zevo::InputFileResult::NoMemory)
    return reportFailure(input, zevo::inputFileMessage(read));
  if (read != zevo::InputFileResult::Read) return reportFailure(input, "cannot read the file", zevo::E_FILE_FAILURE);
  const zevo::PhotoMetadata metadata = zevo::readPhotoMetadata(inputBytes.data(), inputBytes.size());
  if (isPhotograph(arguments, inputBytes, metadata))
    return makeFromPhotograph(arguments, inputBytes, input, *arguments.value("-o"));
  // Checked after the photograph route has branched off, because a photograph may take most of
  // these options.
  for (const char* option : kConversionOnly) {
    if (arguments.has(option)) return arguments.usageError(std::string(option) + " belongs to a conversion (--from)");
  }
  MakeOptions options;
  int status = kExitOk;
  // Options are read before the picture is decoded, so that a mistyped value is reported without
  // that work.
  if (!readOptions(arguments, options, status)) return status;
  const std::string output = *arguments.value("-o");

  zevo::RgbImage picture;
  std::string reason;
  if (zevo::decodePicture(inputBytes, picture, &reason) < 0) return reportFailure(input, reason);
  // The picture as it was judged, upright: its kind below, its layout in the file.
  if (metadata.orientation != 1) picture = zevo::orientedRaster(zevo::withoutAlpha(picture), metadata.orientation);
  if (!options.kindGiven) {
    // Judged on the turned picture, in line with isPhotograph: 1000 x 2000 gives two hemispheres.
    // Other shapes count as one.
    options.kind = picture.height == 2 * picture.width ? zevo::LensKind::TwoHemispheres : zevo::LensKind::Hemisphere;
  }
  std::vector<uint8_t> bytes;
  try {
    // Building the contents and writing them stand in one try block, so a value refused in either
    // step ends in the same report.
    bytes = zevo::writeImageFile(contentsFor(picture, options));
  } catch (const zevo::CHResultException& e) {
    return reportFailure(input, "the picture or a value cannot be stored in an image file", e.code);
  }
  const zevo::HResult written = zevo::writeFileAtomically(output, bytes, arguments.has("--force"));
  if (written < 0) return reportFailure(output, zevo::atomicWriteFailure(written), written);
  return kExitOk;
}

}  // namespace

ZVO_VERB("make", "build an image file from a fisheye picture (JPEG or PNG)", runMake);

}  // namespace zvo
