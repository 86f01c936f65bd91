// The picture a load produces: the SourceImage (pixels and lens description) with the
// file's palette and four view values, answering ImageLoader under both its ids.
//
// The worker thread writes the palette, the view values and the lens description; the
// user-interface thread reads them. The palette and the lens description change under
// the bitmap's lock; the view values are atomic, so their getters take no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "imagefile/decoder_interfaces.h"
#include "imagefile/source_image.h"
#include "platform/win32.h"

namespace zevo {

class DecodedImage : public SourceImage, public ImageLoader {
 public:
  ZEVO_COMPONENT_UNKNOWN

  DecodedImage() = default;

  // ImageLoader: the description and view values.
  HResult getImageInfo(ImageInfo* out) override;
  float getMaximumZoom() override { return maximumZoom_.load(std::memory_order_relaxed); }
  float getMinimumZoom() override { return minimumZoom_.load(std::memory_order_relaxed); }
  float getLensAngle() override { return lensAngle_.load(std::memory_order_relaxed); }
  int32_t getLogoDelay() override { return logoDelay_.load(std::memory_order_relaxed); }

  // BitmapAllocator: SourceImage's allocation, then the origin on the picture's centre
  // (on the centre of the lower half in memory for two hemispheres).
  HResult allocate(const ImageInfo* info) override;

  // Hands a parsed header over: lens kind, scale, orientation and default view of the
  // lens description, then the four view values.
  void applyHeader(const ImageFileHeader& header);
  // Replaces pixels and description at once (a refined picture of the same scene), so
  // that no reader sees the new pixels with the old lens scale.
  void replacePicture(PixelBlock& block, const ImageFileHeader& header);

 protected:
  ~DecodedImage() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

  // The palette, for the worker that owns the load (it is the only writer).
  const RGBQUAD* palette() const { return palette_; }
  // The origin on the picture's centre (of the lower half in memory for two
  // hemispheres). Call holding lock().
  void placeOrigin();
  // Replaces the palette by `count` entries (at most 256), the rest zero.
  void setPalette(const RGBQUAD* entries, uint32_t count);

 private:
  RGBQUAD palette_[256] = {};
  std::atomic<float> maximumZoom_{0.0f};
  std::atomic<float> minimumZoom_{0.0f};
  std::atomic<float> lensAngle_{180.0f};
  std::atomic<int32_t> logoDelay_{15};
};

}  // namespace zevo
