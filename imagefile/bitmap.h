// The image buffer through which every picture passes: a described block of pixel
// memory with bottom-up rows, an origin (the picture's centre) and a lock.
//
// Layout: memory row 0 is the bottom row of the picture. Row stride in bytes is
// (width * (bitsPerPixel / 8) + 3) with the two low bits cleared. Pixels: 8 bits = a
// palette index; 16 = 5-5-5 (blue in bits 0-4, red in 10-14); 24 = blue, green, red;
// 32 = blue, green, red and a fourth byte. A Bitmap never allocates or frees its pixel
// memory: its owner does, through the owner-side setters, while holding the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/component.h"
#include "foundation/interface_ids.h"
#include "platform/win32.h"

namespace zevo {

// A BITMAPINFOHEADER followed by a 256-entry colour table: 1064 bytes.
struct ImageInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];

  // All zero except biSize = 40.
  static ImageInfo prepared();
};
static_assert(sizeof(ImageInfo) == 1064, "ImageInfo is a header and 256 colours");

// The stride rule shared by every bitmap of the system.
inline int32_t strideFor(int32_t width, int32_t bitsPerPixel) {
  return (width * (bitsPerPixel / 8) + 3) & ~3;
}

class Bitmap : public ComponentBase {
 public:
  static constexpr InterfaceId iid = ids::Bitmap;

  Bitmap() = default;

  // Address of memory row 0; null when empty.
  virtual uint8_t* pixels();
  // Callers enter it for a whole use (a LockGuard) and leave it afterwards.
  virtual CriticalSectionLock& lock();
  virtual int32_t bitsPerPixel();
  virtual int32_t stride();
  virtual void size(int32_t* width, int32_t* height);
  // Bitmap coordinates from origin-relative ones (adds the origin); returns 0.
  virtual int32_t toBitmap(float& x, float& y);
  // Origin-relative coordinates from bitmap ones (subtracts the origin); returns 0.
  virtual int32_t fromBitmap(float& x, float& y);
  // pixels() + (bitsPerPixel * trunc(x)) / 8 + stride() * trunc(y), through the
  // virtual queries so that a subclass's pixels() applies.
  virtual uint8_t* pixelAddress(float x, float y);
  virtual void origin(float* x, float* y);
  virtual void setOrigin(float x, float y);

  // Owner side: only the owner of the pixel memory calls these, holding lock().
  // The address itself is atomic: other threads ask pixels() without the lock to learn
  // whether there is a picture at all (the navigation does, while the window rebuilds
  // its surface).
  void setPixels(uint8_t* memory) { pixelMemory_.store(memory, std::memory_order_release); }
  void setBitsPerPixel(int32_t bits) { bitsPerPixel_ = bits; }
  void setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 protected:
  ~Bitmap() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;
  // The raw block as the owner set it (pixels() may round it).
  uint8_t* pixelMemory() const { return pixelMemory_.load(std::memory_order_acquire); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  std::atomic<uint8_t*> pixelMemory_{nullptr};
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  CriticalSectionLock bitmapLock_;
};

}  // namespace zevo
