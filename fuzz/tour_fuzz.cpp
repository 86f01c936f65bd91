// The tour reader: any bytes as a tour file. A tour read must keep within its bounds
// and name real scenes; a refusal always says why, in one line; warnings are one line
// each; printable texts carry no control character.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tour/tour_reader.h"
#include "tour/tour_text.h"

namespace {

bool oneLine(const std::string& line) { return !line.empty() && line.find('\n') == std::string::npos; }

void checkPrintable(const std::string& text) {
  for (const char c : zevo::printableText(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zevo::Tour tour;
  std::string error;
  std::vector<std::string> warnings;
  if (!zevo::parseTour(text, "tour.json", tour, error, warnings)) {
    if (!oneLine(error) || !tour.scenes.empty()) std::abort();
    return 0;
  }
  for (const std::string& line : warnings) {
    if (!oneLine(line)) std::abort();
  }
  if (tour.scenes.empty() || tour.scenes.size() > zevo::kMostTourScenes) std::abort();
  if (tour.firstScene < 0 || static_cast<size_t>(tour.firstScene) >= tour.scenes.size()) std::abort();
  for (const zevo::Scene& scene : tour.scenes) {
    if (scene.hotSpots.size() > zevo::kMostHotSpotsPerScene || scene.title.size() > zevo::kLongestTourText) std::abort();
    if (zevo::isNetworkAddress(scene.panorama)) std::abort();
    checkPrintable(scene.title);
    for (const zevo::HotSpot& spot : scene.hotSpots) {
      if (spot.target >= static_cast<int32_t>(tour.scenes.size())) std::abort();
      if (spot.target >= 0 && tour.scenes[static_cast<size_t>(spot.target)].id != spot.sceneId) std::abort();
      if (!spot.url.empty() && !zevo::isWebAddress(spot.url)) std::abort();
      if (!(spot.pitch >= -90.0 && spot.pitch <= 90.0)) std::abort();
      checkPrintable(spot.text);
    }
  }
  const std::string problem = zevo::linkProblem(tour);
  if (!problem.empty() && !oneLine(problem)) std::abort();
  return 0;
}
