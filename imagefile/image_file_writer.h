// A writer of the image file format (see image_file_header.h for the layout): the
// header with its checksum, the palette, the three sections and the enciphered JPEG
// payload; and a file writer that never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/image_file_header.h"
#include "platform/win32.h"

namespace zevo {

struct ImageFileContents {
  // Angles in radians, as the reader gives them. paletteCount, the section lengths
  // and payloadLength are taken from the contents below, not from here.
  ImageFileHeader header;
  // 8 to 32767; fields that do not fit a shorter header are left out.
  int32_t headerLength = kTypicalHeaderLength;
  std::vector<RGBQUAD> palette;  // at most 256 entries
  std::vector<uint8_t> section1, section2, section3;
  std::vector<uint8_t> jpeg;  // a plain JPEG stream, enciphered when written
};

// The header's bytes: magic, length, every field (angles in degrees, lensScale and
// lensAngle truncated to integers), the checksum filled.
std::vector<uint8_t> imageFileHeaderBytes(const ImageFileHeader& header, int32_t headerLength);

// The whole file. The JPEG is padded with zeros to a multiple of 8 bytes after its
// end marker and enciphered in 8-byte blocks with the payload key. Throws
// CHResultException(E_INVALIDARG) for a header length outside 8..32767, more than
// 256 palette entries, or a field that does not fit its width in the file.
std::vector<uint8_t> writeImageFile(const ImageFileContents& contents);

}  // namespace zevo
