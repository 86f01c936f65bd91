// A photograph opened as the viewer and `zvo make` open one, metadata, kind and
// conversion, at the smallest width: a picture made must be whole and its views finite;
// a refusal always says why, in one line.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/photo_opening.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  zevo::PhotoOptions options;
  options.largestWidth = zevo::kSmallestMadeWidth;
  zevo::OpenedPhoto opened;
  std::string error;
  if (!zevo::openPhoto(bytes, options, opened, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const zevo::SpherePicture& picture = opened.picture;
  if (picture.width != zevo::kSmallestMadeWidth || picture.lensScale <= 0) std::abort();
  if (picture.bgr.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3) std::abort();
  for (const zevo::ViewAngles& view : {picture.defaultView, picture.lensOrientation})
    if (!std::isfinite(view.pan) || !std::isfinite(view.tilt) || !std::isfinite(view.roll) || !std::isfinite(view.zoom))
      std::abort();
  if (opened.band && !(opened.band->top >= opened.band->bottom)) std::abort();
  if (opened.ownWidth < picture.width || opened.ownScale <= 0) std::abort();
  return 0;
}
