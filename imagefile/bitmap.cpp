/*
 * Answers geometry and address queries on a pixel block that the owner supplies. The origin shifts
 * points between centre-relative and bitmap coordinates, and no method here enters the lock
 * itself.
 */
#include "imagefile/bitmap.h"

#include <cstring>

namespace zevo {

ImageInfo ImageInfo::prepared() {
  ImageInfo info;
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  return info;
}

HResult Bitmap::queryChain(const InterfaceId& id, void** out) {
  if (id == Bitmap::iid) return handOut(this, out);
  return ComponentBase::queryChain(id, out);
}

uint8_t* Bitmap::pixels() { return pixelMemory(); }
CriticalSectionLock& Bitmap::lock() { return bitmapLock_; }
int32_t Bitmap::bitsPerPixel() { return bitsPerPixel_; }
int32_t Bitmap::stride() { return strideFor(width_, bitsPerPixel_); }

void Bitmap::size(int32_t* width, int32_t* height) {
  if (width != nullptr) *width = width_;
  if (height != nullptr) *height = height_;
}

int32_t Bitmap::toBitmap(float& x, float& y) {
  x += originX_;
  y += originY_;
  return 0;
}

int32_t Bitmap::fromBitmap(float& x, float& y) {
  x -= originX_;
  y -= originY_;
  return 0;
}

uint8_t* Bitmap::pixelAddress(float x, float y) {
  const auto column = static_cast<int32_t>(x);
  const auto row = static_cast<int32_t>(y);
  // Multiplying before dividing keeps the offset in whole bytes: at 24 bits, column 5 gives 120 /
  // 8 = 15. The stride is widened first so that the row offset of a large picture does not
  // overflow 32 bits. The caller keeps x and y inside the picture.
  return pixels() + (bitsPerPixel() * column) / 8 + static_cast<intptr_t>(stride()) * row;
}

void Bitmap::origin(float* x, float* y) {
  if (x != nullptr) *x = originX_;
  if (y != nullptr) *y = originY_;
}

void Bitmap::setOrigin(float x, float y) {
  originX_ = x;
  originY_ = y;
}

}  // namespace zevo
