#include "tools/zvo/pack/page_pack_tour.h"

#include <fstream>
#include <iterator>
#include <map>

#include "foundation/geometry.h"
#include "imagefile/lens_model.h"
#include "tools/zvo/pack/page_pack_photo.h"
#include "tour/tour_angles.h"
#include "tour/tour_reader.h"
#include "tour/tour_text.h"

namespace zvo::pack {

namespace {

std::string viewJson(const zevo::ViewAngles& v) {
  return "[" + jsonNumber(v.pan) + "," + jsonNumber(v.tilt) + "," + jsonNumber(v.roll) + "," + jsonNumber(v.zoom) + "]";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// The picture of a scene's file: a photo as the photo page takes it, else a .zvo file.
bool scenePicture(const std::string& path, PagePicture& picture, std::string& reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = path + ": no such file, or it cannot be read";
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (isPhoto(bytes)) {
    zevo::PhotoKind kind{};
    if (photoPicture(bytes, zevo::PhotoOptions{}, picture, kind, reason)) return true;
    reason = path + ": " + reason;
    return false;
  }
  LoadedImageFile image;
  if (const zevo::HResult loaded = loadImageFile(path, image, reason); loaded < 0) {
    reason = path + ": not a valid .zvo picture: " + reason;
    return false;
  }
  if (imagePicture(image, picture, reason)) return true;
  reason = path + ": " + reason;
  return false;
}

// The line of what is wrong with a scene.
std::string sceneLine(const std::string& file, const zevo::Scene& scene, const std::string& why) {
  return file + ": scene '" + zevo::printableText(scene.id, 60) + "': " + why;
}

// The scene's own view: what the scene gives, the picture's default view for the rest.
zevo::ViewAngles ownView(const zevo::Scene& scene, const PageParameters& p) {
  return zevo::sceneView(scene, zevo::drawableView(p.defaultView), p.lensScale);
}

// A hot spot. A link carries its target view as far as the file fixes it; what it
// takes from the current view ("same", "sameAzimuth") the page fills in as it follows.
std::string spotJson(const zevo::Tour& tour, const zevo::Scene& from, const zevo::HotSpot& spot,
                     const std::vector<PageParameters>& scenes, size_t fromIndex) {
  std::string json = "{\"link\":" + flag(spot.kind == zevo::HotSpotKind::Link) + ",\"yaw\":" +
                     jsonNumber(static_cast<float>(spot.yaw)) + ",\"pitch\":" + jsonNumber(static_cast<float>(spot.pitch)) +
                     ",\"text\":" + jsonText(spot.text);
  if (spot.kind == zevo::HotSpotKind::Note) {
    return json + ",\"url\":" + jsonText(zevo::isWebAddress(spot.url) ? spot.url : std::string()) + "}";
  }
  const auto to = static_cast<size_t>(spot.target);
  const zevo::Scene& target = tour.scenes[to];
  const PageParameters& t = scenes[to];
  const PageParameters& f = scenes[fromIndex];
  const zevo::ViewAngles view =
      zevo::linkView(spot, from, target, ownView(from, f), f.lensScale, ownView(target, t), t.lensScale);
  using Kind = zevo::TargetAngle::Kind;
  const int samePan = spot.targetYaw.kind == Kind::Same ? 1 : spot.targetYaw.kind == Kind::SameAzimuth ? 2 : 0;
  return json + ",\"target\":" + std::to_string(spot.target) + ",\"view\":" + viewJson(view) +
         ",\"samePan\":" + std::to_string(samePan) + ",\"panShift\":" +
         jsonNumber(static_cast<float>((from.northOffset - target.northOffset) * zevo::kRadiansPerDegreeD)) +
         ",\"sameTilt\":" + flag(spot.targetPitch.kind == Kind::Same) +
         ",\"sameZoom\":" + flag(spot.targetHfov.kind == Kind::Same) + "}";
}

}  // namespace

bool packTourPage(const std::string& file, const PageOptions& options, std::string& page, std::string& reason,
                  std::vector<std::string>& warnings, uint64_t& pictureBytes) {
  zevo::Tour tour;
  if (!zevo::readTour(file, tour, reason, warnings)) return false;
  if (reason = zevo::linkProblem(tour); !reason.empty()) return false;
  // The first scene's picture is the page's own: it is read first.
  std::vector<size_t> order{static_cast<size_t>(tour.firstScene)};
  for (size_t k = 0; k < tour.scenes.size(); ++k)
    if (k != order[0]) order.push_back(k);
  std::vector<PagePicture> pictures;
  std::map<std::string, size_t> imageOf;  // a picture file shared by scenes is carried once
  std::vector<size_t> sceneImage(tour.scenes.size());
  std::vector<PageParameters> parameters(tour.scenes.size());
  for (const size_t k : order) {
    const zevo::Scene& scene = tour.scenes[k];
    auto found = imageOf.find(scene.path);
    if (found == imageOf.end()) {
      PagePicture picture;
      std::string why;
      if (!scenePicture(scene.path, picture, why)) {
        reason = sceneLine(file, scene, why);
        return false;
      }
      pictureBytes += picture.jpeg.size();
      found = imageOf.emplace(scene.path, pictures.size()).first;
      pictures.push_back(std::move(picture));
    }
    sceneImage[k] = found->second;
    parameters[k] = pictures[found->second].parameters;
  }
  std::string scenes;
  for (size_t k = 0; k < tour.scenes.size(); ++k) {
    const zevo::Scene& scene = tour.scenes[k];
    std::string spots;
    for (const zevo::HotSpot& spot : scene.hotSpots) spots += (spots.empty() ? "" : ",") + spotJson(tour, scene, spot, parameters, k);
    scenes += std::string(k == 0 ? "" : ",") + "{\"picture\":" + parametersJson(parameters[k], false) +
              ",\"image\":" + std::to_string(sceneImage[k]) + ",\"id\":" + jsonText(scene.id) +
              ",\"title\":" + jsonText(scene.title) + ",\"view\":" + viewJson(ownView(scene, parameters[k])) +
              ",\"spots\":[" + spots + "]}";
  }
  // The page's own parameters are the first scene's picture's, with the tour beside.
  std::string json = parametersJson(parameters[static_cast<size_t>(tour.firstScene)], options.autoTurn);
  json.pop_back();
  json += ",\"tour\":{\"first\":" + std::to_string(tour.firstScene) + ",\"scenes\":[" + scenes + "]}}";
  page = assemblePage(pictures, json, options);
  return true;
}

}  // namespace zvo::pack
