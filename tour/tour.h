// A tour: scenes (each a picture with its own initial view and title) linked by hot
// spots, as the JSON tour configurations of web panorama viewers write them (read by
// tour_reader.h). Angles here are degrees in the tour file's own conventions; the
// conversion to the viewer's pan, tilt and zoom is in tour_angles.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zevo {

// Bounds of a tour file. A tour of a flat or a museum has tens of scenes with a few
// hot spots each; these leave wide room and keep a hostile file cheap to refuse.
inline constexpr size_t kLargestTourFile = size_t{4} << 20;  // bytes
inline constexpr size_t kMostTourScenes = 1000;
inline constexpr size_t kMostHotSpotsPerScene = 500;
inline constexpr size_t kMostTourHotSpots = 20000;  // in the whole tour
inline constexpr size_t kLongestTourText = 2048;    // bytes of any one string
inline constexpr int kDeepestTourNesting = 16;      // arrays and objects within each other

enum class HotSpotKind { Link, Note };  // "scene" and "info"

// A target angle of a link: none given (the target scene's own), a number, or the
// current view's ("same"; for the yaw also "sameAzimuth": the same direction from
// north, through both scenes' northOffset).
struct TargetAngle {
  enum class Kind { SceneOwn, Given, Same, SameAzimuth };
  Kind kind = Kind::SceneOwn;
  double degrees = 0.0;
};

struct HotSpot {
  HotSpotKind kind = HotSpotKind::Note;
  double yaw = 0.0;    // degrees, positive to the right of the panorama's centre
  double pitch = 0.0;  // degrees, positive up
  std::string text;    // shown as text (tooltip, note box)
  // A link: the scene it leads to, by id, and its index in Tour::scenes (-1 when no
  // scene has that id: the reader keeps it so that a check can name every such link).
  std::string sceneId;
  int32_t target = -1;
  TargetAngle targetYaw, targetPitch, targetHfov;
  std::string url;  // a note's address: only http and https are kept
};

struct Scene {
  std::string id;
  std::string title;
  std::string panorama;  // as written in the file
  std::string path;      // the file to open: panorama relative to the tour's folder
  // The initial view; what is missing is the picture's own default view.
  std::optional<double> yaw, pitch, hfov;
  double northOffset = 0.0;  // degrees from north to the panorama's centre, clockwise
  std::vector<HotSpot> hotSpots;
};

struct Tour {
  std::string file;  // the tour file as named
  std::vector<Scene> scenes;
  int32_t firstScene = 0;

  // The index of the scene with `id`, or -1.
  int32_t find(const std::string& id) const;
};

}  // namespace zevo
