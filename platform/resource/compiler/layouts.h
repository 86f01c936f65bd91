// The binary layouts of resources, built from files and script values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::rc {

// Little-endian output with the alignment rules resource layouts use.
class ByteWriter {
 public:
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void raw(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
  // UTF-16 units of UTF-8 text, without terminator.
  void utf16(std::string_view utf8);
  // UTF-16 text with its terminator.
  void wideString(std::string_view utf8) {
    utf16(utf8);
    u16(0);
  }
  void align4() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  void set16(size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  size_t size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;
};

// UTF-8 to UTF-16; throws std::invalid_argument for malformed UTF-8.
std::u16string toUtf16(std::string_view utf8);

// An icon (.ico) or cursor (.cur) file as the system stores it: one image resource per
// image (RT_ICON, or RT_CURSOR with its hotspot first) and the group directory
// (RT_GROUP_ICON / RT_GROUP_CURSOR) naming them by the ids firstId, firstId + 1 ...
struct IconGroup {
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint8_t> directory;
};
// Throws std::invalid_argument with the reason for a damaged file.
IconGroup buildIconGroup(const std::vector<uint8_t>& file, bool cursor, uint16_t firstId);

// A .bmp file without its 14-byte file header (RT_BITMAP). Throws std::invalid_argument.
std::vector<uint8_t> buildBitmap(const std::vector<uint8_t>& file);

}  // namespace zevo::rc
