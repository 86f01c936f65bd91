// Reading a tour file: the JSON tour configuration that web panorama viewers read.
//
//   { "default": { "firstScene": "hall", ... },
//     "scenes": { "hall": { "title": "Hall", "panorama": "hall.jpg",
//                           "yaw": 0, "pitch": 0, "hfov": 100, "northOffset": 0,
//                           "hotSpots": [ { "type": "scene", "yaw": 90, "pitch": -5,
//                                           "text": "Kitchen", "sceneId": "kitchen",
//                                           "targetYaw": 180 },
//                                         { "type": "info", "yaw": 10, "pitch": 20,
//                                           "text": "Built 1901", "URL": "https://..." } ] },
//                 "kitchen": { ... } } }
//
// Every scene key may also stand in "default", for the scenes that do not give it.
// A panorama is a .zvo file or a photo the viewer opens, relative to the tour file's
// folder. What is refused, with one line naming the scene and the key: JSON that does
// not parse, more than kDeepestTourNesting levels, a key twice in one object, a value
// of the wrong type, a cubemap or multires scene, a network address as a panorama, a
// first scene that does not exist, and anything beyond the bounds of tour.h. Keys the
// viewer does not use are ignored with one warning naming them; a note's URL that is
// not http or https is dropped with a warning. Links to scenes that do not exist are
// kept (HotSpot::target -1) for the check to report; linkProblem() refuses them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tour/tour.h"

namespace zevo {

// True when the first bytes look like a tour file (a JSON object), not a picture.
bool looksLikeTour(const unsigned char* first, size_t size);

// Parses `text`, read from `file` (named in messages; panoramas are relative to its
// folder). False with one line in `error` ("tour.json: scene 'hall': 'hfov' must be a
// number"); `warnings` gets the lines of what was ignored.
bool parseTour(std::string_view text, const std::string& file, Tour& tour, std::string& error,
               std::vector<std::string>& warnings);

// Reads `file` (at most kLargestTourFile bytes) and parses it.
bool readTour(const std::string& file, Tour& tour, std::string& error, std::vector<std::string>& warnings);

// The line for the first link to a scene that does not exist, or empty.
std::string linkProblem(const Tour& tour);

}  // namespace zevo
