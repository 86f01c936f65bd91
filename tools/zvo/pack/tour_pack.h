// What a packed program carries of a tour: the tour file with every scene's panorama
// replaced by the placeholder of its carried picture, and the pictures (each file once,
// in the order the scenes first name them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvo::pack {

struct CarriedTour {
  std::vector<uint8_t> tour;                  // the rewritten tour file (JSON)
  std::vector<std::vector<uint8_t>> scenes;  // "SCENE" 1, 2, ...
};

// Reads the tour at `path` as the viewer reads it (the reader's bounds and refusals, and
// links to scenes that exist) and every scene's picture. False with one line in `reason`
// (the reader's own, or the picture that cannot be read); `warnings` gets the reader's.
bool carryTour(const std::string& path, CarriedTour& carried, std::string& reason, std::vector<std::string>& warnings);

}  // namespace zvo::pack
