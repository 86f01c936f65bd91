// Helpers for reading resource layouts in the tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace zevo::test {

inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

// The bytes of a resource of the program, or empty.
inline std::vector<uint8_t> resourceBytes(LPCSTR name, LPCSTR type) {
  HRSRC r = FindResourceA(nullptr, name, type);
  if (r == nullptr) return {};
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  return std::vector<uint8_t>(p, p + SizeofResource(nullptr, r));
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads UTF-16 units up to the terminator, as UTF-8 (ASCII and Latin-1 suffice here).
inline std::string wideAt(const uint8_t*& p) {
  std::string out;
  for (uint16_t c; (c = u16(p)) != 0; p += 2) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  p += 2;
  return out;
}

}  // namespace zevo::test
