// What the start-up benchmarks wait for: the first frame that shows the picture, not
// the black or plain grey frames a window presents before its picture has pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo::bench {

// Whether a frame of 0x00RRGGBB pixels shows a picture rather than a plain background
// or a line of text: at least 256 distinct colours.
bool showsPicture(const uint32_t* pixels, size_t count);

// The same for a frame written as a PNG file by ZEVO_DUMP_FRAMES; false when the file
// cannot be read.
bool pngShowsPicture(const std::string& path);

}  // namespace zevo::bench
