// Test helper: builds raw header bytes field by field, then fills the magic, the
// length and the checksum, independently of the format's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imagefile/image_file_header.h"

namespace zevo::testing {

class HeaderBuilder {
 public:
  explicit HeaderBuilder(int length = kTypicalHeaderLength) : bytes_(static_cast<size_t>(length), 0) {
    if (length > 8) bytes_[8] = 6;  // version
  }
  HeaderBuilder& u8(size_t offset, uint8_t v) {
    bytes_[offset] = v;
    return *this;
  }
  HeaderBuilder& i16(size_t offset, int16_t v) { return put(offset, static_cast<uint32_t>(static_cast<uint16_t>(v)), 2); }
  HeaderBuilder& i32(size_t offset, int32_t v) { return put(offset, static_cast<uint32_t>(v), 4); }
  HeaderBuilder& f32(size_t offset, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return put(offset, bits, 4);
  }
  // Magic, H and the checksum of bytes 8..H-1 (plus `checksumHigh` in the upper half).
  std::vector<uint8_t> finish(uint16_t checksumHigh = 0) {
    put(0, kImageFileMagic, 2);
    put(2, static_cast<uint16_t>(bytes_.size()), 2);
    const uint16_t sum = bytes_.size() > 8 ? headerChecksum(bytes_.data() + 8, bytes_.size() - 8) : 0;
    put(4, sum | (static_cast<uint32_t>(checksumHigh) << 16), 4);
    return bytes_;
  }

 private:
  HeaderBuilder& put(size_t offset, uint32_t v, int width) {
    for (int k = 0; k < width; ++k) bytes_[offset + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace zevo::testing
