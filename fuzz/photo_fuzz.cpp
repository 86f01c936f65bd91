// A photograph opened as the viewer and `zvo make` open one, metadata, kind (guessed or
// named) and conversion, into hemispheres of the smallest width that can be opened (so that every
// step runs on each input, quickly): a picture made must be whole and its views finite;
// a refusal always says why, in one line.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/photo_opening.h"
#include "picture/picture_reader.h"

namespace {

// Larger photos cost time in every step and reach no other code: at the width opened
// here the decode's reductions, down to 1/8, all happen below this size.
constexpr int64_t kMostPixels = 1024 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  int32_t width = 0, height = 0;
  std::string sizeError;
  if (zevo::pictureSize(bytes, width, height, sizeError) && int64_t{width} * height > kMostPixels) return 0;
  zevo::PhotoOptions options;
  // The kind guessed, or named as --kind names it, by the input's length.
  constexpr zevo::PhotoKind kKinds[] = {zevo::PhotoKind::Equirect, zevo::PhotoKind::DualFisheye, zevo::PhotoKind::Fisheye};
  if (size % 4 != 0) options.kind = kKinds[size % 4 - 1];
  options.largestWidth = zevo::kSmallestOpenedWidth;
  zevo::OpenedPhoto opened;
  std::string error;
  if (!zevo::openPhoto(bytes, options, opened, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const zevo::FisheyeImage& picture = opened.picture;
  if (picture.width != zevo::kSmallestOpenedWidth || picture.lensScale <= 0) std::abort();
  if (picture.bgr.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3) std::abort();
  for (const zevo::ViewAngles& view : {picture.defaultView, picture.lensOrientation})
    if (!std::isfinite(view.pan) || !std::isfinite(view.tilt) || !std::isfinite(view.roll) || !std::isfinite(view.zoom))
      std::abort();
  if (opened.band && !(opened.band->top >= opened.band->bottom)) std::abort();
  if (opened.ownWidth < picture.width || opened.ownScale <= 0) std::abort();
  return 0;
}
