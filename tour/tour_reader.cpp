/*
 * Turns the JSON text of a tour into a Tour, or into one line saying why it is refused. readTour
 * loads the bytes and hands them to parseTour, which runs Screening over the text, parses it into
 * a document and lets Reader walk that document. Reader throws a Refusal at the first fault, and
 * parseTour catches it and empties the tour. Links become scene indexes once the scenes are in
 * place; a link that finds no scene is no refusal here, and linkProblem looks for it separately.
 */
#include "tour/tour_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tour/tour_text.h"

namespace zevo {

using Json = nlohmann::ordered_json;

namespace {

// The keys the viewer uses, by where they stand.
const std::set<std::string> kSceneKeys = {"title", "panorama", "type", "yaw", "pitch", "hfov", "northOffset", "hotSpots"};
// noteUnknown tests names against this set whatever the spot's type, so a note that carries
// 'sceneId' or a target angle gets no warning, although readHotSpot reads those keys for links
// alone.
const std::set<std::string> kHotSpotKeys = {"type",    "yaw",       "pitch",       "text",      "sceneId",
                                            "targetYaw", "targetPitch", "targetHfov", "URL"};
const std::set<std::string> kTopKeys = {"default", "scenes"};

std::string named(std::string_view text) { return "'" + printableText(text, 60) + "'"; }

// Line and column (from 1) of byte `position` of `text`.
std::string placeIn(std::string_view text, size_t position) {
  position = std::min(position, text.size());
  size_t line = 1, column = 1;
  for (size_t k = 0; k + 1 < position; ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A first pass over the text that the document parse does not make: nesting depth,
// keys given twice in one object, and where the JSON breaks, in words of our own (the
// library's message would quote the file's bytes).
class Screening final : public nlohmann::json_sax<Json> {
 public:
  explicit Screening(std::string_view text) : text_(text) {}
  const std::string& problem() const { return problem_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // For {"scenes": {"hall": {...}}} the outer object finds keys_ empty, the second finds one open
  // object and the last key "scenes" and is marked, and the third finds two open and is not. A
  // "scenes" key deeper down is therefore not counted.
  bool start_object(std::size_t) override {
    // The object of the top level's "scenes" counts its keys: a file of too many
    // scenes is refused before any of them is read.
    scenes_.push_back(keys_.size() == 1 && lastKey_ == "scenes");
    keys_.emplace_back();
    return deeper();
  }
  bool key(string_t& name) override {
    lastKey_ = name;
    // The document parse would let the later value replace the earlier without a word, so a
    // duplicate must be caught here.
    if (!keys_.back().insert(name).second) {
      problem_ = "the key " + named(name) + " is given twice in one object";
      return false;
    }
    // The new key is already in the set, so exactly kMostTourScenes keys pass and the next one
    // stops the parse.
    if (scenes_.back() && keys_.back().size() > kMostTourScenes) {
      problem_ = "more than " + std::to_string(kMostTourScenes) + " scenes; a tour holds at most " +
                 std::to_string(kMostTourScenes);
      return false;
    }
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    scenes_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return deeper(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    problem_ = "not a valid JSON file (" + placeIn(text_, position) + ")";
    return false;
  }

 private:
  bool deeper() {
    if (++depth_ <= kDeepestTourNesting) return true;
    problem_ = "nested deeper than " + std::to_string(kDeepestTourNesting) + " levels";
    return false;
  }

  std::string_view text_;
  std::string problem_;
  int depth_ = 0;
  // One set of names per open object, so the same key in two sibling objects is no duplicate. It
  // grows and shrinks together with scenes_.
  std::vector<std::set<std::string>> keys_;
  std::vector<bool> scenes_;  // for each open object: the tour's "scenes"
  std::string lastKey_;
};

// Refusal of a tour: the line is complete when thrown.
struct Refusal {
  std::string line;
};

// Walks a parsed document once and fills the tour. It keeps a reference to the file name and a
// pointer into the document, so both must outlive it. Scenes are added as they are read: after a
// Refusal the tour may be half filled and must be thrown away.
class Reader {
 public:
  Reader(const std::string& file, Tour& tour) : file_(file), tour_(tour) {}

  void read(const Json& root) {
    if (!root.is_object()) refuse("", "the file is not a JSON object");
    noteUnknown(root, kTopKeys);
    const Json* defaults = member(root, "default");
    if (defaults != nullptr && !defaults->is_object()) refuse("", "'default' must be an object");
    // Must be set before the first readScene, because sceneValue falls back on it.
    defaults_ = defaults;
    if (defaults_ != nullptr) {
      std::set<std::string> known = kSceneKeys;
      known.insert("firstScene");
      noteUnknown(*defaults_, known);
    }
    const Json* scenes = member(root, "scenes");
    if (scenes == nullptr) refuse("", "no 'scenes' object: not a tour");
    if (!scenes->is_object()) refuse("", "'scenes' must be an object");
    if (scenes->empty()) refuse("", "'scenes' holds no scene");
    // ordered_json yields the scenes in file order, so a scene's index is its position in the
    // file. The two calls after the loop look scenes up by id and need the whole list, since a
    // link may point to a later scene.
    for (const auto& [id, scene] : scenes->items()) readScene(id, scene);
    resolveLinks();
    chooseFirst();
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    if (!unknown_.empty()) {
      std::string names;
      size_t listed = 0;
      for (const std::string& name : unknown_) {
        if (listed == 12) {
          names += ", and " + std::to_string(unknown_.size() - listed) + " more";
          break;
        }
        names += (listed++ ? ", " : "") + named(name);
      }
      lines.push_back(file_ + ": ignored the keys the viewer does not use: " + names);
    }
    lines.insert(lines.end(), dropped_.begin(), dropped_.end());
    return lines;
  }

 private:
  [[noreturn]] void refuse(const std::string& place, const std::string& reason) const {
    throw Refusal{file_ + ": " + (place.empty() ? "" : place + ": ") + reason};
  }

  // Null means the key is absent. A key given as JSON null is found, so "yaw": null is refused as
  // not a number instead of falling back to the default.
  static const Json* member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
  }

  // The scene's own value of `name`, else the default's.
  const Json* sceneValue(const Json& scene, const char* name) const {
    const Json* own = member(scene, name);
    // The scene's value replaces the default's as a whole: its own 'hotSpots' array, even an empty
    // one, hides the default's and is not merged with it.
    if (own != nullptr || defaults_ == nullptr) return own;
    return member(*defaults_, name);
  }

  void noteUnknown(const Json& object, const std::set<std::string>& known) {
    for (const auto& [name, value] : object.items()) {
      if (known.count(name) == 0) unknown_.insert(name);
    }
  }

  std::string text(const Json& value, const std::string& place, const char* name) const {
    if (!value.is_string()) refuse(place, std::string("'") + name + "' must be a string");
    const std::string& s = value.get_ref<const std::string&>();
    if (s.size() > kLongestTourText) {
      refuse(place, std::string("'") + name + "' is longer than " + std::to_string(kLongestTourText) + " bytes");
    }
    return s;
  }

  // Takes whole and fractional numbers alike, with both bounds allowed. The bounds are turned to
  // int for the message alone, which then reads "-90 and 90" without decimals.
  double number(const Json& value, const std::string& place, const char* name, double lowest, double highest) const {
    if (!value.is_number()) refuse(place, std::string("'") + name + "' must be a number");
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < lowest || v > highest) {
      refuse(place, std::string("'") + name + "' must be between " + std::to_string(static_cast<int>(lowest)) + " and " +
                        std::to_string(static_cast<int>(highest)));
    }
    return v;
  }

  std::optional<double> optionalNumber(const Json* value, const std::string& place, const char* name, double lowest,
                                       double highest) const {
    if (value == nullptr) return std::nullopt;
    return number(*value, place, name, lowest, highest);
  }

  // Reads a target angle that may be a number or a word. An absent value returns TargetAngle as it
  // is first made. "sameAzimuth" passes when `azimuth` is true, which readHotSpot sets for
  // 'targetYaw'; for pitch and hfov it is refused.
  TargetAngle target(const Json* value, const std::string& place, const char* name, bool azimuth, double lowest,
                     double highest) const {
    TargetAngle angle;
    if (value == nullptr) return angle;
    if (value->is_string()) {
      const std::string& word = value->get_ref<const std::string&>();
      if (word == "same") {
        angle.kind = TargetAngle::Kind::Same;
      } else if (azimuth && word == "sameAzimuth") {
        angle.kind = TargetAngle::Kind::SameAzimuth;
      } else {
        refuse(place, std::string("'") + name + "' must be a number or " + (azimuth ? "\"same\" or \"sameAzimuth\"" : "\"same\""));
      }
      return angle;
    }
    angle.kind = TargetAngle::Kind::Given;
    angle.degrees = number(*value, place, name, lowest, highest);
    return angle;
  }

  void readScene(const std::string& id, const Json& object) {
    const std::string place = "scene " + named(id);
    if (id.size() > kLongestTourText) refuse("", "a scene id is longer than " + std::to_string(kLongestTourText) + " bytes");
    if (!object.is_object()) refuse(place, "the scene must be an object");
    noteUnknown(object, kSceneKeys);
    Scene scene;
    scene.id = id;
    if (const Json* type = sceneValue(object, "type")) {
      const std::string kind = text(*type, place, "type");
      if (kind == "cubemap" || kind == "multires") {
        refuse(place, "'type' " + kind + " is not shown (only equirectangular panoramas and pictures)");
      }
      if (kind != "equirectangular") refuse(place, "'type' must be \"equirectangular\", not " + named(kind));
    }
    const Json* panorama = sceneValue(object, "panorama");
    if (panorama == nullptr) refuse(place, "'panorama' is missing");
    scene.panorama = text(*panorama, place, "panorama");
    if (scene.panorama.empty()) refuse(place, "'panorama' is empty");
    // Tested as written, before besideTour puts the tour's folder in front: once joined, an
    // address would no longer begin with its scheme.
    if (isNetworkAddress(scene.panorama)) {
      refuse(place, "'panorama' " + named(scene.panorama) + " is a network address; a tour opens only files");
    }
    scene.path = besideTour(scene.panorama);
    if (const Json* title = sceneValue(object, "title")) scene.title = text(*title, place, "title");
    // The optionals stay empty when neither the scene nor the default gives a value, which is how
    // sceneView knows to keep the picture's own angle. Yaw may run over many turns, since panOf
    // wraps it.
    scene.yaw = optionalNumber(sceneValue(object, "yaw"), place, "yaw", -1e6, 1e6);
    scene.pitch = optionalNumber(sceneValue(object, "pitch"), place, "pitch", -90, 90);
    scene.hfov = optionalNumber(sceneValue(object, "hfov"), place, "hfov", 1, 179);
    scene.northOffset = optionalNumber(sceneValue(object, "northOffset"), place, "northOffset", -1e6, 1e6).value_or(0.0);
    if (const Json* spots = sceneValue(object, "hotSpots")) {
      if (!spots->is_array()) refuse(place, "'hotSpots' must be an array");
      if (spots->size() > kMostHotSpotsPerScene) {
        refuse(place, std::to_string(spots->size()) + " hot spots; a scene holds at most " +
                          std::to_string(kMostHotSpotsPerScene));
      }
      // A default array counts again for each scene that inherits it: 3 such scenes with 10 spots
      // add 30. The sum is checked before this scene's spots are read.
      hotSpotCount_ += spots->size();
      if (hotSpotCount_ > kMostTourHotSpots) {
        refuse("", "more than " + std::to_string(kMostTourHotSpots) + " hot spots in the tour");
      }
      for (const Json& spot : *spots) {
        scene.hotSpots.push_back(readHotSpot(spot, place + ": hot spot " + std::to_string(scene.hotSpots.size() + 1)));
      }
    }
    tour_.scenes.push_back(std::move(scene));
  }

  HotSpot readHotSpot(const Json& object, const std::string& place) {
    if (!object.is_object()) refuse(place, "a hot spot must be an object");
    noteUnknown(object, kHotSpotKeys);
    HotSpot spot;
    if (const Json* type = member(object, "type")) {
      const std::string kind = text(*type, place, "type");
      // A missing type and "info" both leave the kind HotSpot starts with.
      if (kind == "scene") {
        spot.kind = HotSpotKind::Link;
      } else if (kind != "info") {
        refuse(place, "'type' must be \"scene\" or \"info\", not " + named(kind));
      }
    }
    // Hot spot keys are looked up with member(), not sceneValue(), so 'default' does not supply
    // them and a spot must bring its own direction.
    const Json* yaw = member(object, "yaw");
    const Json* pitch = member(object, "pitch");
    if (yaw == nullptr) refuse(place, "'yaw' is missing");
    if (pitch == nullptr) refuse(place, "'pitch' is missing");
    spot.yaw = number(*yaw, place, "yaw", -1e6, 1e6);
    spot.pitch = number(*pitch, place, "pitch", -90, 90);
    if (const Json* words = member(object, "text")) spot.text = text(*words, place, "text");
    if (spot.kind == HotSpotKind::Link) {
      const Json* id = member(object, "sceneId");
      if (id == nullptr) refuse(place, "'sceneId' is missing from a scene link");
      spot.sceneId = text(*id, place, "sceneId");
      spot.targetYaw = target(member(object, "targetYaw"), place, "targetYaw", true, -1e6, 1e6);
      spot.targetPitch = target(member(object, "targetPitch"), place, "targetPitch", false, -90, 90);
      spot.targetHfov = target(member(object, "targetHfov"), place, "targetHfov", false, 1, 179);
    }
    if (const Json* url = member(object, "URL")) {
      spot.url = text(*url, place, "URL");
      // A bad address does not refuse the tour: the spot stays, its url is emptied and a warning
      // is kept.
      if (!isWebAddress(spot.url)) {
        dropped_.push_back(file_ + ": " + place + ": 'URL' " + named(spot.url) +
                           " is not an http or https address; it is not offered");
        spot.url.clear();
      }
    }
    return spot;
  }

  // `panorama` relative to the tour file's folder (absolute paths as they are), in the
  // ANSI code page as the tour file's own name and the file functions are: the JSON
  // text is UTF-8.
  std::string besideTour(const std::string& utf8) const {
    std::string panorama = ansiFromUtf8(utf8.c_str());
    // A leading slash of either kind or a drive letter counts as absolute; "C:hall.jpg" does too,
    // and is returned without the folder.
    const bool absolute = panorama[0] == '/' || panorama[0] == '\\' || (panorama.size() > 1 && panorama[1] == ':');
    if (absolute) return panorama;
    // With file_ "tours/house.json", "hall.jpg" becomes "tours/hall.jpg". Without a slash in file_
    // the name stays relative to the current folder.
    const size_t slash = file_.find_last_of("/\\");
    return slash == std::string::npos ? panorama : file_.substr(0, slash + 1) + panorama;
  }

  void resolveLinks() {
    std::map<std::string, int32_t> index;
    for (size_t k = 0; k < tour_.scenes.size(); ++k) index.emplace(tour_.scenes[k].id, static_cast<int32_t>(k));
    for (Scene& scene : tour_.scenes) {
      for (HotSpot& spot : scene.hotSpots) {
        const auto found = index.find(spot.sceneId);
        // -1 keeps the broken link in the tour for linkProblem; notes keep the target they had.
        if (spot.kind == HotSpotKind::Link) spot.target = found == index.end() ? -1 : found->second;
      }
    }
  }

  void chooseFirst() {
    const Json* first = defaults_ != nullptr ? member(*defaults_, "firstScene") : nullptr;
    if (first == nullptr) return;  // the first scene in the file
    const std::string id = text(*first, "default", "firstScene");
    // Unlike a broken link, a start scene that is not found refuses the tour.
    tour_.firstScene = tour_.find(id);
    if (tour_.firstScene < 0) refuse("default", "'firstScene' names no scene of the tour: " + named(id));
  }

  const std::string& file_;
  Tour& tour_;
  const Json* defaults_ = nullptr;
  size_t hotSpotCount_ = 0;
  std::set<std::string> unknown_;
  std::vector<std::string> dropped_;
};

}  // namespace

int32_t Tour::find(const std::string& id) const {
  for (size_t k = 0; k < scenes.size(); ++k) {
    if (scenes[k].id == id) return static_cast<int32_t>(k);
  }
  return -1;
}

// Looks for '{' after an optional byte order mark and JSON's four blank characters. Nothing is
// parsed, so true is no promise that the text is valid; empty or all-blank input gives false.
bool looksLikeTour(const unsigned char* first, size_t size) {
  size_t k = 0;
  if (size >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF) k = 3;  // a byte order mark
  while (k < size && (first[k] == ' ' || first[k] == '\t' || first[k] == '\r' || first[k] == '\n')) ++k;
  return k < size && first[k] == '{';
}

// On success the tour and `warnings` are filled and `error` is left as it was. On failure `error`
// is set and `warnings` is empty.
bool parseTour(std::string_view text, const std::string& file, Tour& tour, std::string& error,
               std::vector<std::string>& warnings) {
  tour = Tour{};
  tour.file = file;
  warnings.clear();
  if (text.size() > kLargestTourFile) {
    error = file + ": larger than " + std::to_string(kLargestTourFile >> 20) + " MB, the most a tour file may hold";
    return false;
  }
  // The view is advanced, so positions in messages count from the first byte after the mark.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Screening screening(text);
  if (!Json::sax_parse(text, &screening)) {
    error = file + ": " + screening.problem();
    return false;
  }
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = file + ": not a valid JSON file";
    return false;
  }
  Reader reader(file, tour);
  try {
    reader.read(root);
  } catch (const Refusal& refusal) {
    error = refusal.line;
    tour = Tour{};
    return false;
  }
  warnings = reader.warnings();
  return true;
}

bool readTour(const std::string& file, Tour& tour, std::string& error, std::vector<std::string>& warnings) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": no such file, or it cannot be read";
    return false;
  }
  std::string text;
  char buffer[65536];
  // The last, short read sets the fail state but still has bytes in gcount(), so the second test
  // keeps them; the read after it counts 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // One byte over the limit is enough for parseTour to refuse the text, so the rest of a huge
    // file is not loaded.
    if (text.size() > kLargestTourFile) break;
  }
  if (in.bad()) {
    error = file + ": cannot read the file";
    return false;
  }
  return parseTour(text, file, tour, error, warnings);
}

// Needs the targets that resolveLinks sets. Scenes and spots are walked in file order, so the
// first broken link in the file is the one reported.
std::string linkProblem(const Tour& tour) {
  for (const Scene& scene : tour.scenes) {
    for (size_t k = 0; k < scene.hotSpots.size(); ++k) {
      const HotSpot& spot = scene.hotSpots[k];
      if (spot.kind == HotSpotKind::Link && spot.target < 0) {
        return tour.file + ": scene " + named(scene.id) + ": hot spot " + std::to_string(k + 1) +
               ": 'sceneId' names no scene of the tour: " + named(spot.sceneId);
      }
    }
  }
  return {};
}

}  // namespace zevo
