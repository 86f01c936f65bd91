// The fixed 64-bit key with which every image file's payload is enciphered. It is a
// constant of the file format: writers and readers must use the same value.
#pragma once

#include <cstdint>

namespace zevo {

inline constexpr uint32_t kPayloadKeyLow = 0x5A4E7C31u;
inline constexpr uint32_t kPayloadKeyHigh = 0x9E2D6B48u;

}  // namespace zevo
