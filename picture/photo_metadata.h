// The metadata a photograph carries beside its pixels: its XMP packet and its EXIF
// orientation, found by walking the JPEG segments (APP1 "http://ns.adobe.com/xap/1.0/"
// and APP1 "Exif") or the PNG chunks (iTXt "XML:com.adobe.xmp", plain or deflated, and
// eXIf) up to the picture data. Every length is checked against the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

struct PhotoMetadata {
  // The first XMP packet as stored (empty when there is none), trailing NULs cut; a
  // deflated one inflated to at most kLargestXmpPacket + 1 bytes, so that a larger one
  // is still refused as too large.
  std::string xmp;
  int orientation = 1;  // EXIF orientation 1..8; 1 when absent or out of range
};

// Fills `out` from a JPEG or PNG file's bytes. A container whose metadata lies beyond
// its end is not refused here: what can be read is returned, the pixel decoder judges
// the rest.
PhotoMetadata readPhotoMetadata(const uint8_t* bytes, size_t size);

// The orientation tag (0x0112) of IFD 0 of an EXIF TIFF structure, or 1.
int exifOrientation(const uint8_t* tiff, size_t size);

// True when a JPEG's bytes reach its end marker (its segments followed by their
// lengths, its scans' data by their markers), a PNG's its IEND chunk, or the container
// cannot be followed (a length below the smallest); false while the rest is missing.
bool isWholePhoto(const uint8_t* bytes, size_t size);

}  // namespace zevo
