#include "tools/zvo/pack/tour_pack.h"

#include <fstream>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "launcher/carried_resources.h"
#include "tour/tour_reader.h"

namespace zvo::pack {
namespace {

using Json = nlohmann::ordered_json;

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool carryTour(const std::string& path, CarriedTour& carried, std::string& reason, std::vector<std::string>& warnings) {
  zevo::Tour tour;
  if (!zevo::readTour(path, tour, reason, warnings)) return false;
  if (std::string problem = zevo::linkProblem(tour); !problem.empty()) {
    reason = std::move(problem);
    return false;
  }
  if (tour.scenes.size() > zevo::launcher::kMostCarriedScenes) {
    reason = path + ": more scenes than a program carries (" + std::to_string(zevo::launcher::kMostCarriedScenes) + ")";
    return false;
  }
  std::vector<uint8_t> text;
  if (!readBytes(path, text)) {
    reason = path + ": the tour cannot be read";
    return false;
  }
  // The reader accepted the text, so it parses; the placeholders replace each scene's
  // panorama (a panorama of "default" is then no scene's and is dropped).
  Json document = Json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    reason = path + ": the tour cannot be read";
    return false;
  }
  if (Json* defaults = document.contains("default") ? &document["default"] : nullptr; defaults != nullptr)
    defaults->erase("panorama");
  std::map<std::string, unsigned> numbers;  // picture file -> carried number
  std::map<unsigned, size_t> uses;          // carried number -> scenes that show it
  carried.scenes.clear();
  for (const zevo::Scene& scene : tour.scenes) {
    auto [at, added] = numbers.emplace(scene.path, static_cast<unsigned>(carried.scenes.size()) + 1);
    if (added) {
      carried.scenes.emplace_back();
      if (!readBytes(scene.path, carried.scenes.back()) || carried.scenes.back().empty()) {
        reason = path + ": scene '" + scene.id + "': the picture " + scene.path + " cannot be read";
        return false;
      }
      if (carried.scenes.back().size() > 0xFFFFFFF0u) {
        reason = path + ": scene '" + scene.id + "': the picture " + scene.path + " is too large to carry (4 GiB)";
        return false;
      }
    }
    document["scenes"][scene.id]["panorama"] = zevo::launcher::scenePlaceholder(at->second);
    ++uses[at->second];
  }
  const std::string dumped = document.dump(2);
  // The launcher replaces every placeholder it finds: a text of the tour that spells one
  // would become a file name, so such a tour is refused.
  for (const auto& [number, count] : uses) {
    const std::string token = zevo::launcher::scenePlaceholderToken(number);
    size_t found = 0;
    for (size_t at = dumped.find(token); at != std::string::npos; at = dumped.find(token, at + 1)) ++found;
    if (found != count) {
      reason = path + ": a text of the tour reads as the launcher's name for a scene";
      return false;
    }
  }
  carried.tour.assign(dumped.begin(), dumped.end());
  return true;
}

}  // namespace zvo::pack
