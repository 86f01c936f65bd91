#include "picture/photo_file.h"

#include <new>
#include <utility>

#include "foundation/exceptions.h"
#include "picture/photo_metadata.h"

namespace zevo {

bool convertPhotoFile(const std::vector<uint8_t>& photo, const PhotoOptions& options, std::vector<uint8_t>& file,
                      std::string& error, const std::function<bool()>& keepGoing, std::optional<LatitudeBand>* band) {
  OpenedPhoto opened;
  if (!openPhoto(photo, options, opened, error, keepGoing)) return false;
  if (band != nullptr) *band = opened.band;
  try {
    // One baseline scan: quicker to write and to read than a progressive one, and the
    // file is read from memory, where progressive scans show nothing sooner.
    SphereFileSettings settings;
    settings.quality = kPhotoFileQuality;
    settings.progressive = false;
    file = encodeSphereFile(opened.picture, settings);
  } catch (const CHResultException&) {
    error = "the converted picture cannot be stored in an image file";
    return false;
  }
  return true;
}

bool PhotoFileConverter::recognises(const uint8_t* first, size_t size) const {
  return isJpegFile(first, size) || isPngFile(first, size);
}

HResult PhotoFileConverter::convert(std::vector<uint8_t> photo, std::vector<uint8_t>& imageFile,
                                    const std::function<bool()>& keepGoing) {
  std::string error;
  bool converted = false;
  std::optional<LatitudeBand> band;
  try {
    converted = convertPhotoFile(photo, options_, imageFile, error, keepGoing, &band);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to convert the photo";
  }
  if (converted) {
    std::lock_guard<std::mutex> guard(lock_);
    band_ = band;
    return S_OK;
  }
  if (error.empty()) return E_LOAD_ABORTED;
  std::lock_guard<std::mutex> guard(lock_);
  lastError_ = error;
  return E_FAIL;
}

std::optional<LatitudeBand> PhotoFileConverter::coveredBand() const {
  std::lock_guard<std::mutex> guard(lock_);
  return band_;
}

std::string PhotoFileConverter::lastError() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastError_;
}

}  // namespace zevo
