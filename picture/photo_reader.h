// Reading the photographs that the conversions take: JPEG or PNG files into an
// Picture, alpha composited over a background colour. A JPEG much larger than the
// conversion needs is decoded at a reduced size (1/2, 1/4 or 1/8) by the JPEG
// library itself, which is both faster and an averaging filter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture_sampling.h"

namespace zevo {

struct PhotoInput {
  Picture raster;
  int32_t fullWidth = 0;   // the photograph's size before any reduction
  int32_t fullHeight = 0;
  int32_t reduction = 1;   // raster = photograph reduced by this factor
};

// Reads `path`. `usefulWidth` is the width beyond which more pixels no longer help
// (0: always the full size); the decode is reduced only while it stays at least that
// wide. False with a one-line reason in `error` ("not a JPEG or PNG picture").
bool readPhoto(const std::string& path, int32_t usefulWidth, Colour background, PhotoInput& out, std::string& error);

// Only the size of the picture at `path` (read from its header).
bool readPhotoSize(const std::string& path, int32_t& width, int32_t& height, std::string& error);

// The same two from a photograph's bytes. `keepGoing` (when given) is asked while a
// JPEG decodes; when it answers false the result is false with an empty `error`.
bool decodePhoto(const std::vector<uint8_t>& bytes, int32_t usefulWidth, Colour background, PhotoInput& out,
                 std::string& error, const std::function<bool()>& keepGoing = {});
bool photoSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error);

}  // namespace zevo
