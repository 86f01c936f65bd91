// Loading a .zvo file as the viewer does, for the verbs that decode (decode, render),
// and writing what they produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "imagefile/bitmap.h"
#include "imagefile/image_decoder.h"

namespace zvo {

struct LoadedPicture {
  zevo::ComHolder<zevo::ImageDecoder> decoder;
  zevo::ImageInfo info = zevo::ImageInfo::prepared();
};

// Opens `path` and decodes it through the viewer's decoder at `depth` bits per pixel.
// A file that has not grown for `waitMs` while the decoder waits for it is given up
// ("picture data ends early"). `trace` prints every progress code, in hex, as it comes.
// Returns kExitOk with `out` filled, or reports the failure (one line) and returns
// kExitFailure.
int loadPicture(const std::string& path, uint32_t depth, uint32_t waitMs, bool trace, LoadedPicture& out);

// A bitmap as top-down RGB rows: 8 bits through the colour table of `info`, 16 bits
// (5-5-5) expanded to 8 bits a channel, 24 and 32 bits from blue, green, red.
std::vector<uint8_t> bitmapToRgb(zevo::Bitmap& bitmap, const zevo::ImageInfo& info);

// Encodes top-down RGB rows as PNG and writes them to `path` through a temporary file
// and a rename: no partial file on failure, and an existing file is replaced only with
// `force`. Returns kExitOk, or reports the failure and returns kExitFailure.
int writePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, bool force);

}  // namespace zvo
