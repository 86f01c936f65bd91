/*
 * Renders the output without a mesh: each output pixel is projected through the view and the lens
 * on its own, then filled from the nearest source pixel or from a blend of four. The two public
 * render calls work out the source layout and pass a per-pixel function to the shared walk, which
 * checks the bitmaps, holds both locks and projects each pixel before calling it. The blend is the
 * one in bilinear.h, so its rounding matches the span loops.
 */
#include "render/exact_projection.h"

#include "imagefile/picture_limits.h"
#include "render/bilinear.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zevo {

namespace {

// One pixel of `bytes` bytes; of a 4-byte pixel the colour, its fourth byte written as 0.
void copyPixel(uint8_t* out, const uint8_t* from, int32_t bytes) {
  std::memcpy(out, from, static_cast<size_t>(std::min(bytes, 3)));
  if (bytes == 4) out[3] = 0;
}

}  // namespace

ExactProjection::ExactProjection(const ViewGeometry& view, LensModel* source, float originX, float originY)
    : view_(view), source_(source), originX_(originX), originY_(originY) {}

ExactProjection::Point ExactProjection::map(int32_t column, int32_t row) const {
  Vec3 p;
  view_.screenToLens(static_cast<float>(column) - originX_, static_cast<float>(row) - originY_, p);
  // The depth is kept before z is cleared for the lens mapping, which overwrites p; its sign alone
  // decides the side below.
  const float depth = p.z;
  p.z = 0.0f;
  source_->lensToBitmap(p);
  Side side;
  // With two hemispheres a positive depth selects the second half of the source. With one, it
  // selects the only picture, and other depths, 0 included, give the mirrored side or the
  // background.
  if (source_->isTwoHemisphere())
    side = depth > 0.0f ? Side::Secondary : Side::Primary;
  else if (depth > 0.0f)
    side = Side::Primary;
  else
    side = source_->isMirrored() ? Side::Secondary : Side::Background;
  return {p.x, p.y, depth, side};
}

// Validates the pair and calls take(out, point, picture) for every output pixel, with
// `picture` the first or second half of the source (or null for the background).
template <class Take>
HResult ExactProjection::renderWith(Bitmap* target, bool bilinear, Take take) {
  if (source_ == nullptr || target == nullptr) return E_POINTER;
  try {
    ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_);
    // Source first, then target; both locks are held over the whole walk and released in reverse
    // order on every return.
    LockGuard sourceGuard(sourceBitmap->lock());
    LockGuard targetGuard(target->lock());
    const uint8_t* pixels = sourceBitmap->pixels();
    uint8_t* out = target->pixels();
    if (pixels == nullptr || out == nullptr) return E_UNEXPECTED;
    int32_t width = 0, height = 0, targetWidth = 0, targetHeight = 0;
    sourceBitmap->size(&width, &height);
    target->size(&targetWidth, &targetHeight);
    const int32_t bits = sourceBitmap->bitsPerPixel();
    if (bits != target->bitsPerPixel() || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return E_FAIL;
    if (bilinear && bits == 8) return E_FAIL;
    // The width must be a power of two because width - 1 serves as the wrap mask: 1024 & 1023 is
    // 0, while 1000 & 999 is 992 and is refused.
    if (width < 1 || width > kLargestHemisphereWidth || (width & (width - 1)) != 0) return E_FAIL;
    const bool two = source_->isTwoHemisphere();
    // Rows are masked by the width too, so each hemisphere needs at least width rows: two of 1024
    // need a height of 2048.
    if ((two ? height / 2 : height) < width) return E_FAIL;
    const int32_t bytes = bits / 8;
    const int32_t targetStride = target->stride();
    for (int32_t row = 0; row < targetHeight; ++row) {
      uint8_t* line = out + static_cast<ptrdiff_t>(targetStride) * row;
      for (int32_t column = 0; column < targetWidth; ++column) {
        const Point point = map(column, row);
        // Infinite or NaN positions count as background, since converting them to integers is
        // undefined.
        const bool shown = point.side != Side::Background && std::isfinite(point.x) && std::isfinite(point.y);
        take(line + static_cast<ptrdiff_t>(column) * bytes, point, shown);
      }
    }
    return S_OK;
  } catch (const CComError& error) {
    return error.code;
  }
}

HResult ExactProjection::render(Bitmap* target) {
  if (source_ == nullptr || target == nullptr) return E_POINTER;
  ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_);
  const uint8_t* pixels = sourceBitmap->pixels();
  int32_t width = 0, height = 0;
  sourceBitmap->size(&width, &height);
  const int32_t bytes = sourceBitmap->bitsPerPixel() / 8;
  // The second hemisphere starts halfway through the bytes: height 2048 and stride 3072 give
  // offset 3145728.
  const uint8_t* secondHalf =
      source_->isTwoHemisphere() ? pixels + (static_cast<uint32_t>(height) * static_cast<uint32_t>(sourceBitmap->stride())) / 2u : pixels;
  const int32_t wrap = width - 1;
  return renderWith(target, false, [&](uint8_t* out, const Point& point, bool shown) {
    const uint8_t* from = pixels;  // the background: the picture's first pixel
    if (shown) {
      // Rounds to the nearest pixel, then wraps: at width 1024, -0.6 becomes -1 and then column
      // 1023.
      const auto x = static_cast<int32_t>(static_cast<int64_t>(std::floor(point.x + 0.5f)) & wrap);
      const auto y = static_cast<int32_t>(static_cast<int64_t>(std::floor(point.y + 0.5f)) & wrap);
      const uint8_t* picture = point.side == Side::Secondary ? secondHalf : pixels;
      from = picture + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * bytes;
    }
    copyPixel(out, from, bytes);
  });
}

HResult ExactProjection::renderBilinear(Bitmap* target, const MipChain* chain, int32_t level) {
  if (source_ == nullptr || target == nullptr) return E_POINTER;
  ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_);
  int32_t width = 0, height = 0;
  sourceBitmap->size(&width, &height);
  const uint8_t* pixels = sourceBitmap->pixels();
  int32_t stride = sourceBitmap->stride();
  const int32_t bits = sourceBitmap->bitsPerPixel();
  // Level 0 reads the bitmap itself and needs no chain; other levels must come from a chain of the
  // same size and depth.
  if (level != 0) {
    if (chain == nullptr || level < 0 || level > chain->deepestLevel() || chain->width() != width ||
        chain->height() != height || chain->bitsPerPixel() != bits)
      return E_INVALIDARG;
    const MipLevel& picture = chain->level(level);
    width = picture.width;
    height = picture.height;
    stride = picture.stride;
    pixels = picture.pixels.data();
  }
  if (pixels == nullptr) return E_UNEXPECTED;
  const int32_t bytes = bits / 8;
  const uint8_t* secondHalf =
      source_->isTwoHemisphere() ? pixels + (static_cast<uint32_t>(height) * static_cast<uint32_t>(stride)) / 2u : pixels;
  const int32_t wrap = width - 1;
  const float levelScale = 1.0f / static_cast<float>(1 << level);
  return renderWith(target, true, [&](uint8_t* out, const Point& point, bool shown) {
    if (!shown) {
      copyPixel(out, pixels, bytes);
      return;
    }
    // Scaling is done about pixel centres: at level 1, position 5 becomes 5.5 * 0.5 - 0.5 = 2.25,
    // a quarter of the way from pixel 2 to 3.
    const double x = (static_cast<double>(point.x) + 0.5) * levelScale - 0.5;
    const double y = (static_cast<double>(point.y) + 0.5) * levelScale - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    // A fraction of 0.25 gives 64; the cap holds the weight at 255 when the subtraction rounds up
    // to 1.0.
    const auto weight = [](double fraction) { return std::min(255u, static_cast<uint32_t>(fraction * 256.0)); };
    const auto x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
    const uint8_t* picture = point.side == Side::Secondary ? secondHalf : pixels;
    // Neighbours wrap as well: at width 512, column 512 reads column 0.
    const auto at = [&](int64_t px, int64_t py) {
      return picture + (static_cast<size_t>(py & wrap) * static_cast<size_t>(width) + static_cast<size_t>(px & wrap)) * bytes;
    };
    const uint32_t wx = weight(x - fx), wy = weight(y - fy);
    // One-byte pixels never get here, as the walk refuses them for blending.
    if (bytes == 2)
      bilinear::blendPixel<2>(out, at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1), wx, wy);
    else if (bytes == 3)
      bilinear::blendPixel<3>(out, at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1), wx, wy);
    else
      bilinear::blendPixel<4>(out, at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1), wx, wy);
  });
}

}  // namespace zevo
