/*
 * Lists a tour's scenes and hot spots, or checks them for faults that show when it is walked
 * through. Both entry points load the tour through loadTour, which reports a refusal itself and
 * sends warnings to standard error, so standard output holds just the listing or the findings. The
 * check walks the links from the first scene, then opens the scenes' pictures one after another,
 * reduces each to a Coverage and tests the hot spots' directions against it.
 */
#include "tools/zvo/tour_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <vector>

#include "foundation/input_file.h"
#include "picture/photo_opening.h"
#include "render/view_state.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"
#include "tour/tour_angles.h"
#include "tour/tour_reader.h"
#include "tour/tour_text.h"

namespace zvo {

namespace {

std::string named(const std::string& text) { return "'" + zevo::printableText(text, 80) + "'"; }
std::string inWords(const std::string& text) { return "\"" + zevo::printableText(text, 120) + "\""; }

// Rounds to hundredths before %g drops trailing zeros: 12.3456 prints as 12.35 and 90 as 90.
std::string angle(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(degrees * 100.0) / 100.0);
  return text;
}

bool loadTour(const std::string& path, zevo::Tour& tour) {
  std::string error;
  std::vector<std::string> warnings;
  if (!zevo::readTour(path, tour, error, warnings)) {
    // The reader's error is cut at its first ": ", so that reportFailure gets the subject and the
    // reason as separate texts.
    reportFailure(error.substr(0, error.find(": ")), error.substr(error.find(": ") + 2));
    return false;
  }
  for (const std::string& line : warnings) std::fprintf(stderr, "%s\n", line.c_str());
  return true;
}

// Where a picture has pixels: within half its lens angle of the lens axis (one lens;
// no more than the hemisphere when the picture is one, as the viewer shows nothing
// behind it), of either axis (two lenses back to back), and within a band of
// latitudes (a cropped panorama).
struct Coverage {
  // The defaults cover the whole sphere: no direction is more than 90 degrees from both ends of an
  // axis.
  bool twoLenses = true;
  double halfAngle = zevo::kPiD / 2;  // radians from an axis
  zevo::Vec3 lensAxis{0.0f, 0.0f, 1.0f};
  std::optional<zevo::LatitudeBand> band;

  void setLens(zevo::LensKind kind, bool oneLens, double lensAngleDegrees, const zevo::ViewAngles& lens) {
    // A single fisheye may be held as two hemispheres; oneLens keeps the space behind its axis
    // from counting as a second lens.
    twoLenses = kind == zevo::LensKind::TwoHemispheres && !oneLens;
    const double widest = twoLenses || kind == zevo::LensKind::Hemisphere ? 180.0 : 360.0;
    // The angle is informative in a file: one that does not say (0 or less) sees all.
    const double degrees = lensAngleDegrees > 0.0 ? std::min(lensAngleDegrees, widest) : widest;
    // Half the angle lies to either side of the axis. One lens of 220 degrees held as two
    // hemispheres reaches 110 from it; two lenses of 200 are cut to 180 and reach 90 each, which
    // together is everything.
    halfAngle = degrees * zevo::kRadiansPerDegreeD / 2;
    lensAxis = zevo::axesOf(lens.pan, lens.tilt, lens.roll).z;
  }

  bool covers(double yaw, double pitch) const {
    constexpr double kSlack = 1e-4;  // radians: directions are floats
    const zevo::Vec3 d = zevo::tourDirection(yaw, pitch);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN and
    // both comparisons below would fail; hence the clamp.
    const double fromAxis = std::acos(std::clamp(static_cast<double>(zevo::dot(d, lensAxis)), -1.0, 1.0));
    // The second lens looks the opposite way, so the angle from its axis is pi minus the angle
    // from the first.
    const bool inLens = fromAxis <= halfAngle + kSlack || (twoLenses && zevo::kPiD - fromAxis <= halfAngle + kSlack);
    const double latitude = pitch * zevo::kRadiansPerDegreeD;
    return inLens && (!band || (latitude <= band->top + kSlack && latitude >= band->bottom - kSlack));
  }
};

// Opens the scene's picture far enough to know its coverage; false with a reason.
bool coverageOf(const std::string& path, Coverage& out, std::string& reason) {
  std::vector<uint8_t> bytes;
  const zevo::InputFileResult read = zevo::readInputFile(path, bytes);
  if (read != zevo::InputFileResult::Read) {
    reason = read == zevo::InputFileResult::CannotOpen ? "no such file, or it cannot be opened"
                                                       : zevo::inputFileMessage(read);
    return false;
  }
  // These two leading bytes select the image file route; other content is opened as a photograph.
  // An image file sets no band, so its lens alone decides.
  if (bytes.size() >= 2 && bytes[0] == 's' && bytes[1] == 'b') {
    LoadedImageFile file;
    if (loadImageFile(path, file, reason) < 0) return false;
    out.setLens(file.header.lensKind(), false, file.header.lensAngle, file.header.lensOrientation);
    return true;
  }
  zevo::PhotoOptions options;
  // Only the kind, angles and band are used here, not the pixels, so the smallest width will do.
  options.largestWidth = zevo::kSmallestMadeWidth;
  options.firstSight = true;
  zevo::OpenedPhoto photo;
  if (!zevo::openPhoto(bytes, options, photo, reason)) return false;
  out.setLens(photo.picture.kind, photo.kind == zevo::PhotoKind::Fisheye, photo.picture.lensAngle, photo.picture.lensOrientation);
  out.band = photo.band;
  return true;
}

// The scenes that links reach from the first.
std::vector<bool> reachable(const zevo::Tour& tour) {
  std::vector<bool> reached(tour.scenes.size(), false);
  std::deque<int32_t> next{tour.firstScene};
  // A scene is marked when it is queued, not when it is taken out, so it enters the queue once and
  // links that form a circle still come to an end.
  reached[static_cast<size_t>(tour.firstScene)] = true;
  while (!next.empty()) {
    const zevo::Scene& scene = tour.scenes[static_cast<size_t>(next.front())];
    next.pop_front();
    for (const zevo::HotSpot& spot : scene.hotSpots) {
      // A negative target is a hot spot that leads to no scene and must not be used as an index.
      if (spot.target >= 0 && !reached[static_cast<size_t>(spot.target)]) {
        reached[static_cast<size_t>(spot.target)] = true;
        next.push_back(spot.target);
      }
    }
  }
  return reached;
}

}  // namespace

bool isTourFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char first[64] = {};
  in.read(reinterpret_cast<char*>(first), sizeof first);
  // A file shorter than the buffer fails the read but still counts its bytes, so the count is what
  // matters. One that cannot be opened counts 0 and is taken for no tour.
  return in.gcount() > 0 && zevo::looksLikeTour(first, static_cast<size_t>(in.gcount()));
}

int printTourInfo(const std::string& path) {
  zevo::Tour tour;
  if (!loadTour(path, tour)) return kExitFailure;
  std::printf("tour: %zu scene%s, first %s\n", tour.scenes.size(), tour.scenes.size() == 1 ? "" : "s",
              named(tour.scenes[static_cast<size_t>(tour.firstScene)].id).c_str());
  for (const zevo::Scene& scene : tour.scenes) {
    std::printf("scene %s: %s, picture %s\n", named(scene.id).c_str(), inWords(scene.title).c_str(),
                named(scene.path).c_str());
    for (size_t k = 0; k < scene.hotSpots.size(); ++k) {
      const zevo::HotSpot& spot = scene.hotSpots[k];
      std::string line = "  " + std::to_string(k + 1) + ". " +
                         (spot.kind == zevo::HotSpotKind::Link ? "link to " + named(spot.sceneId) : std::string("note")) +
                         " at yaw " + angle(spot.yaw) + ", pitch " + angle(spot.pitch) + ": " + inWords(spot.text);
      if (!spot.url.empty()) line += " " + named(spot.url);
      if (spot.kind == zevo::HotSpotKind::Link && spot.target < 0) line += " (no such scene)";
      std::printf("%s\n", line.c_str());
    }
  }
  return kExitOk;
}

int checkTour(const std::string& path) {
  zevo::Tour tour;
  if (!loadTour(path, tour)) return kExitFailure;
  size_t found = 0;
  // Findings go through here so that the count, which decides the exit status, matches the lines
  // printed.
  const auto report = [&](const zevo::Scene& scene, const std::string& what) {
    std::printf("%s: scene %s: %s\n", path.c_str(), named(scene.id).c_str(), what.c_str());
    ++found;
  };
  const std::vector<bool> reached = reachable(tour);
  for (size_t s = 0; s < tour.scenes.size(); ++s) {
    const zevo::Scene& scene = tour.scenes[s];
    Coverage coverage;
    std::string reason;
    // When the picture cannot be opened, its coverage is unknown: the hot spots' links are still
    // checked, their positions are not.
    const bool opened = coverageOf(scene.path, coverage, reason);
    if (!opened) report(scene, "picture " + named(scene.path) + ": " + reason);
    if (!reached[s]) report(scene, "no link reaches it from the first scene");
    for (size_t k = 0; k < scene.hotSpots.size(); ++k) {
      const zevo::HotSpot& spot = scene.hotSpots[k];
      const std::string which = "hot spot " + std::to_string(k + 1);
      if (spot.kind == zevo::HotSpotKind::Link && spot.target < 0) {
        report(scene, which + " links to a scene that does not exist: " + named(spot.sceneId));
      }
      if (opened && !coverage.covers(spot.yaw, spot.pitch)) {
        report(scene, which + " (yaw " + angle(spot.yaw) + ", pitch " + angle(spot.pitch) +
                          ") lies where the picture has no pixels");
      }
    }
  }
  if (found > 0) return kExitFailure;
  std::printf("%s: %zu scene%s, no problem found\n", path.c_str(), tour.scenes.size(), tour.scenes.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace zvo
