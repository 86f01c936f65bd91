// What a file's first bytes say it is: a JPEG starts with FF D8 FF (start of image and
// the next marker), a PNG with its eight-byte signature. The one test every reader of
// photographs asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zevo {

inline bool isJpegFile(const uint8_t* bytes, size_t size) {
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

inline bool isPngFile(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

}  // namespace zevo
