// Loading a .zvo file as the viewer does, for the verbs that decode (decode, render),
// and writing what they produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "imagefile/bitmap.h"
#include "imagefile/image_decoder.h"
#include "imagefile/picture_limits.h"

namespace zvo {

struct LoadedPicture {
  zevo::ComHolder<zevo::ImageDecoder> decoder;
  zevo::ImageInfo info = zevo::ImageInfo::prepared();
};

struct LoadOptions {
  uint32_t depth = 24;
  // A file that has not grown for waitMs while the decoder waited for it is given up.
  uint32_t waitMs = 500;
  // Prints every progress code with its name as it comes.
  bool trace = false;
  // Larger pictures are refused from their JPEG header, before they are decoded.
  int32_t largestWidth = zevo::kLargestPictureWidth;
  int32_t largestHeight = zevo::kLargestPictureHeight;
};

// Opens `path` and decodes it through the viewer's decoder with `options` ("picture
// data ends early" for a file given up). Returns kExitOk with `out` filled, or reports
// the failure (one line) and returns kExitFailure.
int loadPicture(const std::string& path, const LoadOptions& options, LoadedPicture& out);

// One line of --trace: the code in hex and its name ("0x0000015A pass of rows, scan 10").
std::string traceLine(int32_t code);

// A bitmap as top-down RGB rows: 8 bits through the colour table of `info`, 16 bits
// (5-5-5) expanded to 8 bits a channel, 24 and 32 bits from blue, green, red.
std::vector<uint8_t> bitmapToRgb(zevo::Bitmap& bitmap, const zevo::ImageInfo& info);

// Encodes top-down RGB rows as PNG and writes them to `path` through a temporary file
// and a rename: no partial file on failure, and an existing file is replaced only with
// `force`. Returns kExitOk, or reports the failure and returns kExitFailure.
int writePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, bool force);

}  // namespace zvo
