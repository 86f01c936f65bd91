// Faults found by fuzzing, each pinned by the input shape that showed it.
#include <gtest/gtest.h>

#include <vector>

#include "imagefile/jpeg_encoder.h"
#include "picture/picture.h"

namespace zevo {
namespace {

// A small JPEG whose frame header is made to announce width x height.
std::vector<uint8_t> announcing(int width, int height, bool progressive) {
  std::vector<uint8_t> pixels(16 * 16 * 3, 90);
  std::vector<uint8_t> jpeg = encodeJpeg(pixels.data(), 16, 16, 48, 3, 75, progressive);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// zvo make's picture reader: a progressive JPEG of a few hundred bytes announcing a
// picture beyond the reader's pixel limit made libjpeg allocate coefficient buffers for
// the whole announced picture (gigabytes) before the limit was checked. It is refused
// from the header now, baseline or progressive; a picture within the limit still reads.
TEST(FuzzRegressions, PictureReaderRefusesAnOversizedJpegFromItsHeader) {
  struct Case {
    int width, height;
    bool progressive;
    HResult expected;
  };
  const Case cases[] = {
      {65000, 65000, true, E_FAIL},
      {65000, 65000, false, E_FAIL},
      {16, 16, true, S_OK},
  };
  for (const Case& c : cases) {
    zevo::Picture picture;
    EXPECT_EQ(zevo::decodePicture(announcing(c.width, c.height, c.progressive), picture), c.expected)
        << c.width << " x " << c.height << (c.progressive ? " progressive" : " baseline");
  }
}

}  // namespace
}  // namespace zevo
