/*
 * Collects distinct colours in a set, stopping at the 256th; a PNG is first decoded to 32-bit
 * pixels and put through the same count.
 */
#include "bench/frame_check.h"

#include <png.h>

#include <unordered_set>
#include <vector>

namespace zevo::bench {

namespace {
constexpr size_t kPictureColours = 256;
}

bool showsPicture(const uint32_t* pixels, size_t count) {
  std::unordered_set<uint32_t> colours;
  for (size_t i = 0; i < count; ++i) {
    // Without the top byte, 0xFF102030 and 0x00102030 count as one colour.
    colours.insert(pixels[i] & 0xFFFFFFu);
    if (colours.size() >= kPictureColours) return true;
  }
  return false;
}

bool pngShowsPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // In little-endian memory these bytes read as 0xAARRGGBB, the order showsPicture masks.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return showsPicture(pixels.data(), pixels.size());
}

}  // namespace zevo::bench
