// zvo info FILE [--json]: every header field of an image file, with the names of the
// header record (angles in degrees), and where the payload lies.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"
#include "tools/zvo/tour_report.h"

namespace zvo {
namespace {

const char kUsage[] =
    "usage: zvo info FILE [--json]\n"
    "       zvo info TOUR.json\n"
    "Prints every header field of an image file, one 'name: value' line each (angles in\n"
    "degrees), and headerLength, payloadOffset and payloadBytes (the enciphered payload\n"
    "in the file, whole 8-byte blocks).\n"
    "  --json   one JSON object with the same names\n"
    "A tour file is listed instead: its scenes, their pictures and hot spots.";

// Six significant digits, so 1234567 becomes 1.23457e+06. JSON has no spelling for infinity or
// NaN, so those become null, in the text listing as well.
std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// One field: a name and its value as text (numbers, true/false), or a group of
// fields (an angle record).
struct Field {
  // A field with members is a group and its value is ignored; without members the value is printed
  // as it stands. Both printers tell the two apart by members alone.
  std::string name;
  std::string value;
  std::vector<Field> members;
};

// Builds one list that both output forms print, so that names, order and number format cannot
// differ between them. A field added here appears in both.
std::vector<Field> fieldsOf(const LoadedImageFile& file) {
  const zevo::ImageFileHeader& h = file.header;
  const auto integer = [](int64_t v) { return std::to_string(v); };
  const auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
  // For the pan, tilt and roll of the two angle records, which the header holds in radians. The
  // lens angle does not pass through it, as it is already in degrees, nor does the zoom, which is
  // a factor.
  const auto degrees = [](float radians) { return number(radians * zevo::kRadiansToDegrees); };
  return {
      {"version", integer(h.version), {}},
      {"reservedByte", integer(h.reservedByte), {}},
      {"paletteCount", integer(h.paletteCount), {}},
      {"payloadLength", integer(h.payloadLength), {}},
      {"extraLength1", integer(h.extraLength1), {}},
      {"extraLength2", integer(h.extraLength2), {}},
      {"extraLength3", integer(h.extraLength3), {}},
      {"twoHemispheres", flag(h.twoHemispheres), {}},
      {"mirrored", flag(h.mirrored), {}},
      {"lensScale", number(h.lensScale), {}},
      {"lensOrientation",
       "",
       {{"pan", degrees(h.lensOrientation.pan), {}},
        {"tilt", degrees(h.lensOrientation.tilt), {}},
        {"roll", degrees(h.lensOrientation.roll), {}}}},
      {"defaultView",
       "",
       {{"pan", degrees(h.defaultView.pan), {}},
        {"tilt", degrees(h.defaultView.tilt), {}},
        {"roll", degrees(h.defaultView.roll), {}},
        {"zoom", number(h.defaultView.zoom), {}}}},
      {"minimumZoom", number(h.minimumZoom), {}},
      {"maximumZoom", number(h.maximumZoom), {}},
      {"lensAngle", number(h.lensAngle), {}},
      {"logoDelay", integer(h.logoDelay), {}},
      {"headerLength", integer(file.headerLength), {}},
      {"payloadOffset", integer(static_cast<int64_t>(file.payloadOffset)), {}},
      {"payloadBytes", integer(static_cast<int64_t>(file.payloadBytes())), {}},
  };
}

// Goes one level deep: a group's members print as lensOrientation.pan and so on, and members of
// members would not be shown.
void printText(const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    if (f.members.empty()) {
      std::printf("%s: %s\n", f.name.c_str(), f.value.c_str());
    } else {
      for (const Field& m : f.members) std::printf("%s.%s: %s\n", f.name.c_str(), m.name.c_str(), m.value.c_str());
    }
  }
}

// Calls itself for groups, so a group becomes a nested object. Names and values are written
// without escaping, which holds as long as names are plain literals and values are numbers, true,
// false or null; a field with free text would need quotes and escapes.
std::string json(const std::vector<Field>& fields) {
  std::string out = "{";
  for (size_t k = 0; k < fields.size(); ++k) {
    const Field& f = fields[k];
    // The comma goes before each name but the first, so none is left hanging at the end.
    out += (k ? ", \"" : "\"") + f.name + "\": ";
    out += f.members.empty() ? f.value : json(f.members);
  }
  return out + "}";
}

int runInfo(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.flag("--json");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 1) return arguments.usageError("info needs exactly one FILE");
  const std::string& path = arguments.positional()[0];
  // A tour has to be recognised before the image file loader runs, since that would refuse it.
  if (isTourFile(path)) return printTourInfo(path);
  LoadedImageFile file;
  std::string reason;
  const zevo::HResult hr = loadImageFile(path, file, reason);
  if (hr < 0) return reportFailure(path, reason, hr);
  const std::vector<Field> fields = fieldsOf(file);
  if (arguments.has("--json")) {
    std::printf("%s\n", json(fields).c_str());
  } else {
    printText(fields);
  }
  return kExitOk;
}

}  // namespace

ZVO_VERB("info", "print the header fields of an image file", runInfo);

}  // namespace zvo
