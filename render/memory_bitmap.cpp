/*
 * Swaps a zeroed block in or out under the bitmap's lock, keeping the pixel pointer, depth and
 * size in step with it.
 */
#include "render/memory_bitmap.h"

namespace zevo {

void MemoryBitmap::create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  LockGuard guard(lock());
  // This locks again, so the lock must be recursive. Running before the size check, it leaves a
  // refused size with an empty bitmap.
  release();
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
  memory_.assign(static_cast<size_t>(strideFor(width, bitsPerPixel)) * static_cast<size_t>(height), 0);
  setPixels(memory_.data());
  setBitsPerPixel(bitsPerPixel);
  setSize(width, height);
  setOrigin(static_cast<float>(width) * 0.5f - 0.5f, static_cast<float>(height) * 0.5f - 0.5f);
}

void MemoryBitmap::release() {
  LockGuard guard(lock());
  memory_.clear();
  memory_.shrink_to_fit();
  setPixels(nullptr);
  setBitsPerPixel(0);
  setSize(0, 0);
}

}  // namespace zevo
