// zvo make's picture reader (JPEG and PNG) on raw bytes. A decoded picture must hold
// exactly width x height x channels bytes.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/rgb_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  zevo::RgbImage picture;
  if (zevo::decodePicture(bytes, picture) >= 0) {
    if (picture.width <= 0 || picture.height <= 0 || (picture.channels != 3 && picture.channels != 4)) std::abort();
    if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * picture.channels) std::abort();
  }
  return 0;
}
