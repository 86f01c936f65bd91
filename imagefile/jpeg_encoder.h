// JPEG compression of 8-bit rows into memory, for writers of the format.
#pragma once

#include <cstdint>
#include <vector>

namespace zevo {

// Compresses `height` rows of `width` pixels, top row first, each `rowBytes` apart.
// `components` is 3 or 1: three bytes per pixel are stored as the stream's three
// components in the order given (a colour picture for the image file gives blue,
// green, red) and come back in that order from a decoder asked for RGB output; one
// byte per pixel makes a greyscale stream. `quality` is 1..100; `progressive`
// selects the standard progressive scan script instead of one baseline scan.
// Throws CHResultException(E_FAIL) on bad arguments or a compression error, and
// CMemoryException when memory runs out.
std::vector<uint8_t> encodeJpeg(const uint8_t* pixels, int width, int height, int rowBytes, int components,
                                int quality, bool progressive);

}  // namespace zevo
