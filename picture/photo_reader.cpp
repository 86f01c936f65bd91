#include "picture/photo_reader.h"

#include <utility>
#include <vector>

#include "foundation/input_file.h"
#include "picture/picture_reader.h"

namespace zevo {

namespace {

// Larger pictures are refused before anything is allocated for them.
constexpr uint64_t kMaximumPixels = 400ull * 1000 * 1000;

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const InputFileResult read = readInputFile(path, bytes);
  if (read == InputFileResult::Read) return true;
  error = inputFileMessage(read);
  return false;
}

}  // namespace

bool readPhoto(const std::string& path, int32_t usefulWidth, Colour background, PhotoInput& out, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes, error)) return false;
  return decodePhoto(bytes, usefulWidth, background, out, error);
}

bool decodePhoto(const std::vector<uint8_t>& bytes, int32_t usefulWidth, Colour background, PhotoInput& out,
                 std::string& error, const std::function<bool()>& keepGoing) {
  ReadPicture read;
  if (!readPictureBytes(bytes, PictureReading{kMaximumPixels, usefulWidth, keepGoing}, read, error)) return false;
  Picture& picture = read.picture;
  out.fullWidth = read.fullWidth;
  out.fullHeight = read.fullHeight;
  out.reduction = read.reduction;
  if (picture.channels == 3) {
    out.raster = std::move(picture);  // already what the conversions read
    return true;
  }
  out.raster = opaquePicture(picture.pixels.data(), picture.width, picture.height, picture.channels,
                                     static_cast<size_t>(picture.width) * static_cast<size_t>(picture.channels),
                                     background);
  return true;
}

bool readPhotoSize(const std::string& path, int32_t& width, int32_t& height, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes, error)) return false;
  return photoSize(bytes, width, height, error);
}

bool photoSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error) {
  return pictureSize(bytes, width, height, error);
}

}  // namespace zevo
