/*
 * Judges from a JPEG's headers alone, without decoding pixels, whether a page can show it.
 * readJpegFrame walks the marker segments up to the first frame header and fills a JpegFrame;
 * pageCanShow then tests that frame's coding and size and words the first failure in reason, which
 * stays untouched on success.
 */
#include "tools/zvo/pack/page_pack_check.h"

#include "imagefile/picture_limits.h"

namespace zvo::pack {

namespace {

constexpr int kStartOfImage = 0xD8;

bool isFrameMarker(int marker) {
  // 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning) are no frames.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length.
bool standsAlone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Checks no bounds: the caller must know that at + 1 lies inside the bytes.
int bigEndian16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

// Clearing the lowest set bit leaves zero only for a power of two: 4096 & 4095 is 0, but 6 & 5 is
// 4.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

bool readJpegFrame(const std::vector<uint8_t>& jpeg, JpegFrame& frame) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != kStartOfImage) return false;
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return false;
    const int marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      // Steps one byte, not two, because the second 0xFF may itself begin the marker, as in FF FF
      // C0.
      ++at;
      continue;
    }
    if (standsAlone(marker)) {
      at += 2;
      continue;
    }
    const int length = bigEndian16(jpeg, at + 2);
    if (length < 2) return false;
    if (isFrameMarker(marker)) {
      // The eight bytes are length (2), precision (1), height (2), width (2) and component count
      // (1); the last one read is at + 9.
      if (length < 8 || at + 2 + 8 > jpeg.size()) return false;
      frame.marker = marker;
      frame.precision = jpeg[at + 4];
      frame.height = bigEndian16(jpeg, at + 5);
      frame.width = bigEndian16(jpeg, at + 7);
      frame.components = jpeg[at + 9];
      return true;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // scan data or the end before any frame
    // The length counts its own two bytes but not the marker's, so a segment at 2 with length 16
    // leads to 20.
    at += 2 + static_cast<size_t>(length);
  }
  return false;
}

bool pageCanShow(const std::vector<uint8_t>& jpeg, bool twoHemispheres, std::string& reason) {
  const std::string cannot = "the page cannot show this picture: ";
  JpegFrame frame;
  if (!readJpegFrame(jpeg, frame)) {
    reason = cannot + "its payload is not a JPEG picture";
    return false;
  }
  // Browsers decode Huffman-coded baseline, extended and progressive frames only.
  if (frame.marker > 0xC2 || frame.precision != 8 || (frame.components != 1 && frame.components != 3)) {
    reason = cannot + "its JPEG is not an 8-bit baseline or progressive picture in grey or colour, which browsers decode";
    return false;
  }
  const int rowsPerSide = twoHemispheres ? frame.height / 2 : frame.height;
  // Halving drops an odd row: 8193 rows would pass as 4096 per side, hence the separate parity
  // test. Spare rows are accepted, missing ones are not.
  if (!isPowerOfTwo(frame.width) || frame.width > zevo::kLargestHemisphereWidth || rowsPerSide < frame.width ||
      (twoHemispheres && frame.height % 2 != 0)) {
    reason = cannot + "its width must be a power of two up to " + std::to_string(zevo::kLargestHemisphereWidth) +
             " pixels, with a square for each hemisphere (it is " + std::to_string(frame.width) + " x " +
             std::to_string(frame.height) + ")";
    return false;
  }
  return true;
}

}  // namespace zvo::pack
