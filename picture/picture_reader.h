// The one reader of JPEG and PNG bytes: libjpeg from memory, libpng's simplified API.
// A JPEG (greyscale or colour) becomes RGB; a PNG (any kind, 16-bit reduced to 8)
// becomes RGB, or RGBA when it has transparency.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagefile/picture_limits.h"
#include "picture/rgb_image.h"

namespace zevo {

struct PictureReading {
  uint64_t maximumPixels = 0;  // larger pictures are refused before anything is allocated
  // A JPEG is decoded at 1/2, 1/4 or 1/8 of its size (by libjpeg, which averages) while
  // it stays at least this wide and divides evenly; 0 keeps the full size.
  int32_t usefulWidth = 0;
  // Asked between scans and between groups of rows of a JPEG decode (every few
  // milliseconds at most); when it answers false the read ends, with an empty reason.
  std::function<bool()> keepGoing;
};

struct ReadPicture {
  RgbImage picture;
  int32_t fullWidth = 0;  // the size before any reduction
  int32_t fullHeight = 0;
  int32_t reduction = 1;  // picture = the stored picture reduced by this factor
};

// False with a one-line reason in `error` ("not a JPEG or PNG picture", "broken PNG
// picture (...)", "picture of W x H pixels is too large"), or with none when
// `keepGoing` stopped it. A JPEG of more than kMostScans scans is refused, and libjpeg's
// memory is bounded by what the largest picture the programs show needs
// (jpegMemoryLimit): a progressive picture whose coefficients need more is refused, and
// one whose decoded pixels would need more is decoded at a further reduction, or
// refused where none divides it.
bool readPictureBytes(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out,
                      std::string& error);

// Only the size, from the header.
bool pictureSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error);

}  // namespace zevo
