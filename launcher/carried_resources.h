// What a packed launcher carries, as both sides see it: zvo pack adds these resources
// and the launcher looks them up. The viewer ("EXE" 101, SZDD-compressed unless stored),
// the image file ("ZEVO" 102, as it is) and the flags ("FLAGS" 103): 36 bytes of text in
// which an 'S' starts the viewer turning by itself.
#pragma once

#include <cstdint>

namespace zevo::launcher {

inline constexpr const char* kViewerResourceType = "EXE";
inline constexpr const char* kImageResourceType = "ZEVO";
inline constexpr const char* kFlagsResourceType = "FLAGS";
inline constexpr uint16_t kViewerResource = 101;
inline constexpr uint16_t kImageResource = 102;
inline constexpr uint16_t kFlagsResource = 103;
inline constexpr uint32_t kFlagsLength = 36;
inline constexpr char kAutoTurnFlag = 'S';
// The language the resources are written under (English, United States).
inline constexpr uint16_t kCarriedLanguage = 1033;

}  // namespace zevo::launcher
