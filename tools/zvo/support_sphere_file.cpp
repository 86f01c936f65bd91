// The image file of a made picture: header, palette, JPEG payload.
#include <algorithm>

#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "tools/zvo/support_demo.h"
#include "tools/zvo/support_hemispheres.h"

namespace zevo {

namespace {

// A palette for 8-bit displays: a 6 x 7 x 6 cube of levels (green, to which the eye is
// most sensitive, gets seven) and four extra greys, 256 entries.
std::vector<RGBQUAD> cubePalette() {
  std::vector<RGBQUAD> palette;
  palette.reserve(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b) {
        RGBQUAD q{};
        q.rgbRed = static_cast<BYTE>(r * 51);
        q.rgbGreen = static_cast<BYTE>(g * 255 / 6);
        q.rgbBlue = static_cast<BYTE>(b * 51);
        palette.push_back(q);
      }
  for (int grey : {64, 96, 160, 192}) {
    RGBQUAD q{};
    q.rgbRed = q.rgbGreen = q.rgbBlue = static_cast<BYTE>(grey);
    palette.push_back(q);
  }
  return palette;
}

}  // namespace

std::vector<uint8_t> encodeSphereFile(const SpherePicture& picture, int quality) {
  ImageFileContents contents;
  ImageFileHeader& header = contents.header;
  header.twoHemispheres = picture.kind == LensKind::TwoHemispheres;
  header.mirrored = picture.kind == LensKind::MirroredHemisphere;
  header.lensScale = static_cast<float>(picture.lensScale);
  header.lensAngle = static_cast<float>(std::clamp(picture.lensAngle, 1, 360));
  header.defaultView = picture.defaultView;
  contents.palette = cubePalette();
  contents.jpeg = encodeJpeg(picture.bgr.data(), picture.width, picture.height, picture.width * 3, 3, quality, true);
  return writeImageFile(contents);
}

std::vector<uint8_t> makeDemoFile(LensKind kind, int32_t width) { return encodeSphereFile(makeDemoPicture(kind, width)); }

}  // namespace zevo
