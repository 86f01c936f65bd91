/*
 * Declares, detects and reads the command-line options that say how a photograph is opened, and
 * supplies their usage text. Declaring and detecting both walk kPhotoOptionNames, so a name added
 * there reaches both, while its value still needs reading in readPhotoArguments or the
 * readConversionOptions it calls. Reading comes first and the checks of one option against another
 * follow.
 */
#include "tools/zvo/photo_arguments.h"

#include <string>

#include "imagefile/picture_limits.h"
#include "tools/zvo/make_from.h"

namespace zvo {

std::string photoOptionsUsage() {
  return std::string(
             "  --kind equirect|dual-fisheye|fisheye   the photograph's kind (default: from its\n"
             "                            panorama metadata, or guessed from the picture)\n"
             "  --fov DEGREES             ") +
         zevo::kFovMeaning +
         "\n"
         "  --width 256|...|4096|auto width of each hemisphere made (default auto: the photo's\n"
         "                            own pixels per degree)\n"
         "  --background COLOUR       behind transparent pixels and outside the circles\n"
         "                            (default black)\n"
         "  --centre X,Y, --radius R  the fisheye circle (--centre with --kind fisheye only;\n"
         "                            default: centred, touching the nearer edges)\n";
}

std::string fovOfPanoramaLine(const std::string& path) {
  return "--fov does not apply to " + path + ": it is an equirectangular panorama";
}

void declarePhotoOptions(Arguments& arguments) {
  for (const char* name : kPhotoOptionNames) arguments.option(name);
}

bool hasPhotoOptions(const Arguments& arguments) {
  for (const char* name : kPhotoOptionNames)
    if (arguments.has(name)) return true;
  return false;
}

bool readPhotoArguments(const Arguments& arguments, zevo::PhotoOptions& options, int& status) {
  // Stores the exit status and returns false, so that each check below can report and leave in one
  // statement.
  const auto fail = [&](const std::string& message) {
    status = arguments.usageError(message);
    return false;
  };
  options.largestWidth = zevo::kLargestHemisphereWidth;  // no first sight: the photo's own resolution
  // Without --kind, options.kind keeps what the caller passed in; a word that does not parse
  // leaves it unchanged too.
  if (const auto text = arguments.value("--kind")) {
    zevo::PhotoKind kind{};
    if (!zevo::parsePhotoKind(*text, kind)) return fail("--kind of a photograph is equirect, dual-fisheye or fisheye");
    options.kind = kind;
  }
  // Must precede the checks below, which look at the centre, radius and angle in options.
  if (!zevo::readConversionOptions(arguments, options, status)) return false;
  const bool oneFisheye = options.kind == zevo::PhotoKind::Fisheye;
  const bool fisheye = oneFisheye || options.kind == zevo::PhotoKind::DualFisheye;
  if (options.centreX && !oneFisheye) return fail("--centre needs --kind fisheye");
  if (options.radius && !fisheye) return fail("--radius needs --kind fisheye or dual-fisheye");
  // Catches only a kind stated as equirect. With no kind set, --fov 190 passes here, whereas
  // --centre or --radius is refused above because neither fisheye kind was named.
  if (options.fov && options.kind == zevo::PhotoKind::Equirect) return fail("--fov does not apply to --kind equirect");
  return true;
}

}  // namespace zvo
