// The image file of a made picture: header, palette, JPEG payload.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "foundation/exceptions.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "picture/demo_scene.h"
#include "picture/fisheye_image.h"
#include "picture/rgb_image.h"

namespace zevo {

namespace {

// Pictures of this many pixels or more have their palette chosen on a thread of its own.
constexpr int64_t kPaletteBesideEncodePixels = 512 * 512;

// The colours an 8-bit display gets: chosen for the picture (median cut).
std::vector<RGBQUAD> paletteFor(const FisheyeImage& picture, int colours) {
  RgbImage rgb;
  rgb.width = picture.width;
  rgb.height = picture.height;
  rgb.channels = 3;
  rgb.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
  uint8_t* out = rgb.pixels.data();
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.at(0, y);
    for (int32_t x = 0; x < picture.width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  std::vector<RGBQUAD> palette;
  for (const Colour& colour : choosePalette(rgb, colours)) {
    palette.push_back(RGBQUAD{channelByte(colour.b), channelByte(colour.g), channelByte(colour.r), 0});
  }
  return palette;
}

}  // namespace

ImageFileHeader sphereFileHeader(const FisheyeImage& picture, const SphereFileSettings& settings) {
  ImageFileHeader header;
  header.twoHemispheres = picture.kind == LensKind::TwoHemispheres;
  header.mirrored = picture.kind == LensKind::MirroredHemisphere;
  header.lensScale = static_cast<float>(picture.lensScale);
  header.lensAngle = static_cast<float>(std::clamp(picture.lensAngle, 1, 360));
  header.defaultView = picture.defaultView;
  header.lensOrientation = picture.lensOrientation;
  header.logoDelay = settings.logoDelay;
  header.minimumZoom = settings.minimumZoom;
  header.maximumZoom = settings.maximumZoom;
  return header;
}

std::vector<uint8_t> encodeSphereFile(const FisheyeImage& picture, const SphereFileSettings& settings) {
  ImageFileContents contents;
  contents.header = sphereFileHeader(picture, settings);
  // A made file holds only finite angles and zooms, whatever the photo's metadata said.
  for (const ViewAngles& angles : {contents.header.defaultView, contents.header.lensOrientation})
    for (const float value : {angles.pan, angles.tilt, angles.roll, angles.zoom})
      if (!std::isfinite(value)) throw CHResultException(E_INVALIDARG);
  // Top-down rows of three bytes a pixel, in `bgr` or wherever the picture was made.
  const bool inRows = picture.rows.first != nullptr;
  const ptrdiff_t rowStep = inRows ? picture.rows.step : static_cast<ptrdiff_t>(picture.width) * 3;
  if (inRows && (picture.rows.pixelBytes != 3 || rowStep <= 0)) throw CHResultException(E_INVALIDARG);
  // A large picture's palette is chosen beside its JPEG encode (both only read the
  // picture); a small one's is quicker chosen than a thread is started.
  std::exception_ptr paletteFailure;
  const auto choosePalette = [&] {
    try {
      contents.palette = paletteFor(picture, settings.paletteSize);
    } catch (...) {
      paletteFailure = std::current_exception();
    }
  };
  std::thread beside;
  if (static_cast<int64_t>(picture.width) * picture.height >= kPaletteBesideEncodePixels)
    beside = std::thread(choosePalette);
  else
    choosePalette();
  try {
    contents.jpeg = encodeJpeg(picture.at(0, 0), picture.width, picture.height, static_cast<int>(rowStep), 3,
                               settings.quality, settings.progressive);
  } catch (...) {
    if (beside.joinable()) beside.join();
    throw;
  }
  if (beside.joinable()) beside.join();
  if (paletteFailure) std::rethrow_exception(paletteFailure);
  return writeImageFile(contents);
}

// Goes through the inline overload, so a demo file gets quality 90 and the default settings.
std::vector<uint8_t> makeDemoFile(LensKind kind, int32_t width) { return encodeSphereFile(makeDemoPicture(kind, width)); }

}  // namespace zevo
