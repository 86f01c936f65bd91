// A photograph into the bytes of an image file, the one way both the viewer (through
// its decoder's converter) and `zvo make PHOTO` take: openPhoto, then the picture
// encoded as a file of the format (palette for 8-bit displays, JPEG quality 90).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imagefile/photo_converter.h"
#include "picture/photo_opening.h"

namespace zevo {

inline constexpr int kPhotoFileQuality = 90;

// False with a one-line reason in `error` (empty when `keepGoing` stopped it).
bool convertPhotoFile(const std::vector<uint8_t>& photo, const PhotoOptions& options, std::vector<uint8_t>& file,
                      std::string& error, const std::function<bool()>& keepGoing = {},
                      std::optional<LatitudeBand>* band = nullptr);

// The decoder's converter: JPEG and PNG photographs, with the user's options. The
// reason of the last failure stays readable for the line the viewer prints.
class PhotoFileConverter final : public PhotoConverter {
 public:
  explicit PhotoFileConverter(PhotoOptions options) : options_(options) {}
  bool recognises(const uint8_t* first, size_t size) const override;
  HResult convert(std::vector<uint8_t> photo, std::vector<uint8_t>& imageFile,
                  const std::function<bool()>& keepGoing) override;
  // Empty until a conversion failed.
  std::string lastError() const;
  // The band of latitudes the last converted photo covers, when it is a cropped band.
  std::optional<LatitudeBand> coveredBand() const;

 private:
  PhotoOptions options_;
  mutable std::mutex lock_;
  std::string lastError_;
  std::optional<LatitudeBand> band_;
};

}  // namespace zevo
