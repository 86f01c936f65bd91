// Reading a whole image file for the zvo tool: the header as the viewer parses it,
// where the payload lies, and the payload deciphered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "imagefile/image_file_header.h"

namespace zvo {

struct LoadedImageFile {
  zevo::ImageFileHeader header;
  int32_t headerLength = 0;
  uint64_t payloadOffset = 0;  // after the header, the palette and the three sections
  std::vector<uint8_t> bytes;  // the whole file

  // Whole 8-byte blocks from payloadOffset to the end of the file.
  uint64_t payloadBytes() const { return (bytes.size() - payloadOffset) / 8 * 8; }
};

// Reads and parses `path`. On failure returns the code and sets `reason` to the words
// for a person ("header checksum does not match", "file ends inside the header").
zevo::HResult loadImageFile(const std::string& path, LoadedImageFile& out, std::string& reason);

// The payload deciphered, with the zeros that pad it after the JPEG end marker
// removed.
std::vector<uint8_t> decipheredPayload(const LoadedImageFile& file);

// "FILE: reason (0x........)" on standard error; returns kExitFailure.
int reportFailure(const std::string& file, const std::string& reason, zevo::HResult code);

}  // namespace zvo
