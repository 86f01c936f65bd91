// What a page can show: its picture is a JPEG every current browser decodes (baseline
// or progressive Huffman coding, 8 bits, greyscale or colour) at a size the viewer
// shows (a power of two up to the largest hemisphere, a square of rows for each
// hemisphere). The page splits large hemispheres into textures the browser accepts, so
// size alone never stops a desktop browser below that limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvo::pack {

struct JpegFrame {
  int marker = 0;  // the start-of-frame marker, 0xC0..0xCF
  int precision = 0;
  int width = 0, height = 0;
  int components = 0;
};

// The first frame header of `jpeg`; false when there is none before the data ends.
bool readJpegFrame(const std::vector<uint8_t>& jpeg, JpegFrame& frame);

// True when a page can show `jpeg`; otherwise false with the reason in words for a
// person ("the page cannot show this picture: ...").
bool pageCanShow(const std::vector<uint8_t>& jpeg, bool twoHemispheres, std::string& reason);

}  // namespace zvo::pack
