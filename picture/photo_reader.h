// Reading the photographs that the conversions take: a JPEG or PNG file's bytes into a
// picture of three bytes a pixel, alpha composited over a background colour. A JPEG
// much larger than the conversion needs is decoded at a reduced size (1/2, 1/4 or 1/8)
// by the JPEG library itself, which is both faster and an averaging filter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture_reader.h"
#include "picture/picture_sampling.h"

namespace zevo {

// `usefulWidth` is the width beyond which more pixels no longer help (0: always the
// full size); the decode is reduced only while it stays at least that wide. False with
// a one-line reason in `error` ("not a JPEG or PNG picture"). `keepGoing` (when given)
// is asked while a JPEG decodes; when it answers false the result is false with an
// empty `error`.
bool decodePhoto(const std::vector<uint8_t>& bytes, int32_t usefulWidth, Colour background, ReadPicture& out,
                 std::string& error, const std::function<bool()>& keepGoing = {});

}  // namespace zevo
