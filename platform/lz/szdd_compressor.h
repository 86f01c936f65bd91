// The SZDD compressor (format in szdd.h), used by the packing step. It finds real
// matches through hash chains over the ring buffer's window (including the spaces the
// ring starts with), with one step of lazy evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zevo::lz {

// The whole SZDD file for `size` bytes of data; lastCharacter goes into the header.
// Throws std::length_error for data of 4 GiB or more (the length field has 32 bits).
std::vector<uint8_t> compressSzdd(const uint8_t* data, size_t size, uint8_t lastCharacter = 0);

}  // namespace zevo::lz
