// The decoded picture: a Bitmap that owns its pixels (BitmapAllocator) and carries
// the lens description of the image file (LensModel).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/geometry.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"

namespace zevo {

// A pixel block made beside the current picture, for a picture that replaces it later.
struct PixelBlock {
  uint8_t* memory = nullptr;
  size_t bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
};

class SourceImage : public Bitmap, public LensModel, public BitmapAllocator {
 public:
  ZEVO_COMPONENT_UNKNOWN

  SourceImage() = default;

  // Bitmap: pixel memory rounded up to a multiple of 8 (null stays null).
  uint8_t* pixels() override;

  // LensModel
  float getScale() override { return lensScale_.load(std::memory_order_relaxed); }
  ViewAngles* getLensOrientation(ViewAngles* out) override;
  ViewAngles* getDefaultView(ViewAngles* out) override;
  HResult bitmapToLens(Vec3& p) override;
  HResult lensToBitmap(Vec3& p) override;
  bool isTwoHemisphere() override { return lensKind() == LensKind::TwoHemispheres; }
  bool isMirrored() override { return lensKind() == LensKind::MirroredHemisphere; }

  // BitmapAllocator
  HResult allocate(const ImageInfo* info) override;
  void free() override;

  // A block for a picture of `info`, the current picture untouched: E_OUTOFMEMORY when
  // it is too large or cannot be had.
  HResult makePixelBlock(const ImageInfo* info, PixelBlock& out);
  // Its first memory row, rounded as pixels() rounds.
  static uint8_t* blockPixels(const PixelBlock& block);
  // Puts `block` in place of the current pixels (those go back through returnPixelBlock)
  // and empties it. Call holding lock().
  void replacePixels(PixelBlock& block);
  // Gives back a block that was never put in place.
  void releasePixelBlock(PixelBlock& block);

  // Setters of the lens description (the decoder applies the header on its worker
  // while the window's thread and the renderer read it: the scale and kind are atomic,
  // the two views kept under a lock of their own).
  void setLensScale(float scale) { lensScale_.store(scale, std::memory_order_relaxed); }
  void setLensOrientation(const ViewAngles& angles);
  void setDefaultView(const ViewAngles& angles);
  void setLensKind(LensKind kind) { lensKind_.store(kind, std::memory_order_relaxed); }
  LensKind lensKind() const { return lensKind_.load(std::memory_order_relaxed); }

 protected:
  ~SourceImage() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

  // Where allocate takes a pixel block of `bytes` bytes and free gives it back: new[]
  // and delete[] here, both called holding lock(). A subclass may keep a block to
  // hand out again.
  virtual uint8_t* takePixelBlock(size_t bytes);
  virtual void returnPixelBlock(uint8_t* block, size_t bytes);

 private:
  std::atomic<float> lensScale_{0.0f};
  std::mutex viewsMutex_;  // guards the two views
  ViewAngles lensOrientation_{};
  ViewAngles defaultView_{};
  std::atomic<LensKind> lensKind_{LensKind::TwoHemispheres};
  size_t blockBytes_ = 0;  // the size of the pixel block, for returnPixelBlock
};

}  // namespace zevo
