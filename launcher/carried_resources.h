// What a packed launcher carries, as both sides see it: zvo pack adds these resources
// and the launcher looks them up. The viewer ("EXE" 101, SZDD-compressed unless stored),
// the image file ("ZEVO" 102, as it is) and the flags ("FLAGS" 103): 36 bytes of text in
// which an 'S' starts the viewer turning by itself.
// A tour is carried instead of the image file: the tour file ("TOUR" 104, JSON) whose
// scenes' panoramas are placeholders, and the scenes' pictures ("SCENE" 1, 2, ... as they
// are). The launcher writes each picture to a temporary file and the tour with every
// placeholder replaced by the name of its picture's file.
#pragma once

#include <cstdint>
#include <string>

namespace zevo::launcher {

inline constexpr const char* kViewerResourceType = "EXE";
inline constexpr const char* kImageResourceType = "ZEVO";
inline constexpr const char* kFlagsResourceType = "FLAGS";
inline constexpr uint16_t kViewerResource = 101;
inline constexpr uint16_t kImageResource = 102;
inline constexpr uint16_t kFlagsResource = 103;
inline constexpr const char* kTourResourceType = "TOUR";
inline constexpr const char* kSceneResourceType = "SCENE";
inline constexpr uint16_t kTourResource = 104;
inline constexpr uint16_t kFirstSceneResource = 1;
inline constexpr uint16_t kMostCarriedScenes = 1000;  // a tour's bound on scenes
inline constexpr uint32_t kFlagsLength = 36;
inline constexpr char kAutoTurnFlag = 'S';
// The language the resources are written under (English, United States).
inline constexpr uint16_t kCarriedLanguage = 1033;

// The panorama value that stands for carried scene `number` (a string no tour file
// writes: it begins and ends with the control character U+0001) ...
inline std::string scenePlaceholder(unsigned number) {
  return "\x01zevomail scene " + std::to_string(number) + "\x01";
}
// ... and the same value as it stands in the tour's JSON text, quotes included.
inline std::string scenePlaceholderToken(unsigned number) {
  return "\"\\u0001zevomail scene " + std::to_string(number) + "\\u0001\"";
}

}  // namespace zevo::launcher
