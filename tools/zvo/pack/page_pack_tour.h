// The page of a tour (zvo pack --target html --image TOUR.json): every scene's picture
// as a hidden image of the page (one per picture file, routed as a single picture's
// page routes it: a .zvo file's JPEG, or a photo opened as the viewer opens it), and
// the parameters of all the scenes in the page's parameters: each scene's picture, its
// initial view, title and hot spots, the angles already turned into the viewer's view
// (tour/tour_angles.h). Every text is a JSON string that cannot close its element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvo/pack/page_pack.h"

namespace zvo::pack {

// The page of the tour `file` in `page`; false with one line in `reason` (naming the
// file, and the scene when it is one scene's fault). `warnings`: what the reader
// ignored; `pictureBytes`: the pictures' JPEG bytes carried.
bool packTourPage(const std::string& file, const PageOptions& options, std::string& page, std::string& reason,
                  std::vector<std::string>& warnings, uint64_t& pictureBytes);

}  // namespace zvo::pack
