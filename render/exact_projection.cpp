#include "render/exact_projection.h"

#include "imagefile/picture_limits.h"

#include <cmath>
#include <cstring>

namespace zevo {

ExactProjection::ExactProjection(const ViewGeometry& view, LensModel* source, float originX, float originY)
    : view_(view), source_(source), originX_(originX), originY_(originY) {}

ExactProjection::Point ExactProjection::map(int32_t column, int32_t row) const {
  Vec3 p;
  view_.screenToLens(static_cast<float>(column) - originX_, static_cast<float>(row) - originY_, p);
  const float depth = p.z;
  p.z = 0.0f;
  source_->lensToBitmap(p);
  Side side;
  if (source_->isTwoHemisphere())
    side = depth > 0.0f ? Side::Secondary : Side::Primary;
  else if (depth > 0.0f)
    side = Side::Primary;
  else
    side = source_->isMirrored() ? Side::Secondary : Side::Background;
  return {p.x, p.y, depth, side};
}

HResult ExactProjection::render(Bitmap* target) {
  if (source_ == nullptr || target == nullptr) return E_POINTER;
  try {
    ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_);
    LockGuard sourceGuard(sourceBitmap->lock());
    LockGuard targetGuard(target->lock());
    const uint8_t* pixels = sourceBitmap->pixels();
    uint8_t* out = target->pixels();
    if (pixels == nullptr || out == nullptr) return E_UNEXPECTED;
    int32_t width = 0, height = 0, targetWidth = 0, targetHeight = 0;
    sourceBitmap->size(&width, &height);
    target->size(&targetWidth, &targetHeight);
    const int32_t bits = sourceBitmap->bitsPerPixel();
    if (bits != target->bitsPerPixel() || (bits != 8 && bits != 16 && bits != 24)) return E_FAIL;
    if (width < 1 || width > kLargestHemisphereWidth || (width & (width - 1)) != 0) return E_FAIL;
    const bool two = source_->isTwoHemisphere();
    if ((two ? height / 2 : height) < width) return E_FAIL;
    const int32_t bytes = bits / 8;
    const uint8_t* secondHalf = two ? pixels + (static_cast<uint32_t>(height) * static_cast<uint32_t>(sourceBitmap->stride())) / 2u : pixels;
    const int32_t wrap = width - 1;
    const int32_t targetStride = target->stride();
    for (int32_t row = 0; row < targetHeight; ++row) {
      uint8_t* line = out + static_cast<ptrdiff_t>(targetStride) * row;
      for (int32_t column = 0; column < targetWidth; ++column) {
        const Point point = map(column, row);
        const uint8_t* from = pixels;  // the background: the picture's first pixel
        if (point.side != Side::Background && std::isfinite(point.x) && std::isfinite(point.y)) {
          const auto x = static_cast<int32_t>(static_cast<int64_t>(std::floor(point.x + 0.5f)) & wrap);
          const auto y = static_cast<int32_t>(static_cast<int64_t>(std::floor(point.y + 0.5f)) & wrap);
          const uint8_t* picture = point.side == Side::Secondary ? secondHalf : pixels;
          from = picture + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * bytes;
        }
        std::memcpy(line + static_cast<ptrdiff_t>(column) * bytes, from, static_cast<size_t>(bytes));
      }
    }
    return S_OK;
  } catch (const CComError& error) {
    return error.code;
  }
}

}  // namespace zevo
