// What the viewer keeps of a tour it shows: the tour read from its file, the scene
// shown, the way back, the scenes' loads, and the view
// a link asks for until the target picture's header gives its lens scale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "tour/tour.h"
#include "viewer/scene_loads.h"

namespace zevo {

// Where a scene is entered: by a link (its target view, from the view it was followed
// in), by the way back (the view it was left in), or at its own view (neither).
struct SceneArrival {
  const HotSpot* link = nullptr;
  int32_t from = -1;
  ViewAngles fromView{};
  float fromScale = 0.0f;
  std::optional<ViewAngles> leftView;  // with fromScale: the picture's scale then
};

struct TourVisit {
  int32_t scene;
  ViewAngles view;
  float scale;
};

struct TourState {
  // How many steps Backspace can go back.
  static constexpr size_t kLongestWayBack = 100;

  Tour tour;
  int32_t current = -1;
  std::vector<TourVisit> wayBack;
  std::unique_ptr<SceneLoads> loads;
  std::optional<SceneArrival> arrival;  // until the target's header is known
  std::string programTitle;             // the caption's own words
  SceneLoad* shown = nullptr;           // the load of the current scene
  int32_t previous = -1;                // the scene the current one was entered from
  bool aheadDue = false;                // its links' decodes wait for its first complete frame

  const Scene& scene() const { return tour.scenes[static_cast<size_t>(current)]; }
};

}  // namespace zevo
