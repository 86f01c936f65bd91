/*
 * Decodes a photo through readPictureBytes, bounded by kMostPicturePixels, and flattens any result
 * that does not have three channels onto the background.
 */
#include "picture/photo_reader.h"

#include <utility>

#include "imagefile/picture_limits.h"

namespace zevo {

bool decodePhoto(const std::vector<uint8_t>& bytes, int32_t usefulWidth, Colour background, ReadPicture& out,
                 std::string& error, const std::function<bool()>& keepGoing) {
  if (!readPictureBytes(bytes, PictureReading{kMostPicturePixels, usefulWidth, keepGoing}, out, error)) return false;
  RgbImage& picture = out.picture;
  if (picture.channels == 3) return true;  // already what the conversions read
  // The rows are passed as tightly packed: the stride is width times channels, without padding.
  picture = opaquePicture(picture.pixels.data(), picture.width, picture.height, picture.channels,
                          static_cast<size_t>(picture.width) * static_cast<size_t>(picture.channels), background);
  return true;
}

}  // namespace zevo
