/*
 * Turns the option texts shared by the file-making verbs into checked settings. A verb calls
 * declareFileOptions before parsing its arguments and readFileOptions after; the latter checks
 * each text, converts angles from degrees to radians and stores the result in FileOptions. The
 * first bad value stops the reading with a usage error.
 */
#include "tools/zvo/file_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zvo {

namespace {

constexpr double kLargestZoom = 100.0;

// The whole text must be a number: "12x" stops at 'x' and fails. A number too big for long is
// clamped by strtol to the limit of the type, which the narrow ranges used here then refuse. `out`
// is written even on failure, so use it only after true.
bool parseInteger(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end != nullptr && *end == '\0' && out >= low && out <= high;
}

// Degrees into radians, once their ranges hold.
bool anglesInRange(const std::vector<double>& degrees) {
  // Reads three elements in the order pan, tilt, roll, so callers must check the count with
  // parseNumbers first.
  return std::fabs(degrees[0]) <= 360.0 && std::fabs(degrees[1]) <= 90.0 && std::fabs(degrees[2]) <= 360.0;
}

// Takes the zoom separately, so that a lens with three numbers and a view with four can share it.
zevo::ViewAngles radians(const std::vector<double>& degrees, double zoom) {
  const auto r = [](double d) { return static_cast<float>(d) * zevo::kDegreesToRadians; };
  return {r(degrees[0]), r(degrees[1]), r(degrees[2]), static_cast<float>(zoom)};
}

}  // namespace

bool parseView(const std::string& text, zevo::ViewAngles& out) {
  std::vector<double> v;
  // The order matters: v[3] exists only once parseNumbers has confirmed four numbers. `out` is
  // left alone on failure.
  if (!parseNumbers(text, 4, v) || !anglesInRange(v) || !(v[3] > 0.0 && v[3] <= kLargestZoom)) return false;
  out = radians(v, v[3]);
  return true;
}

void declareFileOptions(Arguments& arguments) {
  arguments.option("--lens").option("--view").option("--zoom-limits").option("--logo-delay").option("--quality");
  arguments.option("--palette").flag("--progressive").flag("--baseline");
}

// Options not given leave their fields as the caller set them, except `progressive`, which is
// always assigned. After a failure, `o` may already hold the options read before the bad one.
bool readFileOptions(const Arguments& a, FileOptions& o, int& status) {
  const auto fail = [&a, &status](const std::string& message) {
    status = a.usageError(message);
    return false;
  };
  if (const auto text = a.value("--lens")) {
    std::vector<double> v;
    if (!parseNumbers(*text, 3, v) || !anglesInRange(v))
      return fail("--lens needs PAN,TILT,ROLL: pan and roll within +-360 degrees, tilt within +-90");
    o.lens = radians(v, 1.0);
  }
  if (const auto text = a.value("--view")) {
    zevo::ViewAngles view;
    if (!parseView(*text, view)) return fail(kViewRule);
    o.view = view;
  }
  if (const auto text = a.value("--zoom-limits")) {
    std::vector<double> v;
    const bool inRange = parseNumbers(*text, 2, v) && v[0] >= 0.0 && v[0] <= kLargestZoom && v[1] >= 0.0 &&
                         v[1] <= kLargestZoom;
    // As 0 means no limit, the two are compared only when both are above 0: "2,0" passes, "3,2" is
    // refused. The test of inRange comes first because v may hold fewer than two numbers.
    if (!inRange || (v[0] > 0.0 && v[1] > 0.0 && v[0] > v[1]))
      return fail("--zoom-limits needs MIN,MAX, each from 0 (no limit) to 100, MIN not above MAX");
    o.file.minimumZoom = static_cast<float>(v[0]);
    o.file.maximumZoom = static_cast<float>(v[1]);
  }
  long number = 0;
  if (const auto text = a.value("--logo-delay")) {
    if (!parseInteger(*text, -128, 127, number)) return fail("--logo-delay needs whole seconds from -128 to 127");
    o.file.logoDelay = static_cast<int32_t>(number);
  }
  if (const auto text = a.value("--quality")) {
    if (!parseInteger(*text, 1, 100, number)) return fail("--quality needs a number from 1 to 100");
    o.file.quality = static_cast<int>(number);
  }
  if (a.has("--progressive") && a.has("--baseline")) return fail("--progressive and --baseline exclude each other");
  // Progressive is the default; --progressive itself only matters for the conflict check above.
  o.file.progressive = !a.has("--baseline");
  if (const auto text = a.value("--palette")) {
    if (!parseInteger(*text, 0, 256, number)) return fail("--palette needs a number from 0 to 256");
    o.file.paletteSize = static_cast<int>(number);
    // Only a warning: the value is kept and the function still succeeds.
    if (number == 0)
      std::fprintf(stderr, "zvo: warning: --palette 0 stores no colours: 8-bit displays will show the picture black\n");
  }
  return true;
}

}  // namespace zvo
