// PNG encoding of 8-bit RGB pictures, top-down rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zevo {

// Encodes `width` x `height` pixels of three bytes (red, green, blue), rows
// `rowBytes` apart, top row first. False (with `error` set) when libpng fails.
bool encodePng(const uint8_t* rgb, int width, int height, size_t rowBytes, std::vector<uint8_t>& out,
               std::string& error);

}  // namespace zevo
