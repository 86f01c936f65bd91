/*
 * Keeps a picture's palette, view values and lens description in step with its pixels. A header is
 * applied first, then pixels are allocated or replaced, and the origin is placed last because it
 * depends on both the lens kind and the size.
 */
#include "imagefile/decoded_image.h"

#include <cstring>

#include "imagefile/image_file_header.h"

namespace zevo {

HResult DecodedImage::queryChain(const InterfaceId& id, void** out) {
  // The cast picks the ImageLoader base, whose method table a caller of either id expects.
  if (id == ids::ImageLoader || id == ids::ImageLoaderForNavigation)
    return handOut(static_cast<ImageLoader*>(this), out);
  return SourceImage::queryChain(id, out);
}

HResult DecodedImage::getImageInfo(ImageInfo* out) {
  if (out == nullptr) return E_POINTER;
  LockGuard guard(lock());
  std::memset(out, 0, sizeof *out);
  int32_t width = 0;
  int32_t height = 0;
  size(&width, &height);
  out->header.biSize = sizeof(BITMAPINFOHEADER);
  out->header.biWidth = width;
  out->header.biHeight = height;
  out->header.biPlanes = 1;
  out->header.biBitCount = static_cast<WORD>(bitsPerPixel());
  out->header.biClrUsed = 256;
  std::memcpy(out->colors, palette_, sizeof palette_);
  return S_OK;
}

HResult DecodedImage::allocate(const ImageInfo* info) {
  const HResult result = SourceImage::allocate(info);
  if (result < 0) return result;
  LockGuard guard(lock());
  placeOrigin();
  return S_OK;
}

void DecodedImage::placeOrigin() {
  int32_t width = 0, height = 0;
  size(&width, &height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (isTwoHemisphere()) {
    // Pixel centres lie on whole coordinates, hence the half: a width of 4 has its centre at 1.5.
    // With two hemispheres and 2048 rows, the lower half's centre is 512 - 0.5 = 511.5.
    setOrigin(w * 0.5f - 0.5f, h * 0.25f - 0.5f);
  } else {
    setOrigin(w * 0.5f - 0.5f, h * 0.5f - 0.5f);
  }
}

void DecodedImage::replacePicture(PixelBlock& block, const ImageFileHeader& header) {
  // Held across all three steps; applyHeader enters the same lock again, which a critical section
  // allows its own thread.
  LockGuard guard(lock());
  applyHeader(header);
  replacePixels(block);
  placeOrigin();
}

void DecodedImage::applyHeader(const ImageFileHeader& header) {
  {
    LockGuard guard(lock());
    if (header.twoHemispheres) {
      setLensKind(LensKind::TwoHemispheres);
    } else if (header.mirrored) {
      setLensKind(LensKind::MirroredHemisphere);
    } else {
      setLensKind(LensKind::Hemisphere);
    }
    setLensScale(header.lensScale);
    setLensOrientation(header.lensOrientation);
    setDefaultView(header.defaultView);
  }
  // Relaxed order suffices as each value stands alone; a reader may briefly see new and old ones
  // mixed.
  maximumZoom_.store(header.maximumZoom, std::memory_order_relaxed);
  minimumZoom_.store(header.minimumZoom, std::memory_order_relaxed);
  lensAngle_.store(header.lensAngle, std::memory_order_relaxed);
  logoDelay_.store(header.logoDelay, std::memory_order_relaxed);
}

void DecodedImage::setPalette(const RGBQUAD* entries, uint32_t count) {
  if (count > 256) count = 256;
  LockGuard guard(lock());
  std::memset(palette_, 0, sizeof palette_);
  std::memcpy(palette_, entries, count * sizeof(RGBQUAD));
}

}  // namespace zevo
