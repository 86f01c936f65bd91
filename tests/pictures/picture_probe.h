// Shows a made picture the way the viewer reads it: a SourceImage with the decoder's
// memory layout (first JPEG row in the last memory row) and origin, looked at through
// the ViewState's output-to-lens mapping and the picture's lensToBitmap.
#pragma once

#include <cmath>
#include <cstring>
#include <optional>

#include "foundation/component.h"
#include "imagefile/source_image.h"
#include "render/view_state.h"
#include "tools/zvo/support_hemispheres.h"

namespace zevo::testing {

class PictureProbe {
 public:
  explicit PictureProbe(const SpherePicture& picture) : image_(new SourceImage()), view_(new ViewState()) {
    ImageInfo info = ImageInfo::prepared();
    info.header.biWidth = picture.width;
    info.header.biHeight = picture.height;
    info.header.biBitCount = 24;
    image_->allocate(&info);
    const int32_t stride = image_->stride();
    for (int32_t row = 0; row < picture.height; ++row) {
      uint8_t* memoryRow = image_->pixels() + static_cast<size_t>(picture.height - 1 - row) * static_cast<size_t>(stride);
      std::memcpy(memoryRow, picture.bgr.data() + static_cast<size_t>(row) * static_cast<size_t>(picture.width) * 3,
                  static_cast<size_t>(picture.width) * 3);
    }
    const bool two = picture.kind == LensKind::TwoHemispheres;
    image_->setOrigin(picture.width * 0.5f - 0.5f, two ? picture.height * 0.25f - 0.5f : picture.height * 0.5f - 0.5f);
    image_->setLensKind(picture.kind);
    image_->setLensScale(static_cast<float>(picture.lensScale));
    view_->setScale(static_cast<float>(picture.lensScale));
    width_ = picture.width;
    height_ = picture.height;
  }

  void look(float pan, float tilt, float roll = 0.0f, float zoom = 1.0f) {
    view_->setView(pan, tilt, roll, zoom);
    axes_ = axesOf(pan, tilt, roll);
    focal_ = zoom * view_->getScale();
  }

  // Colour at output point (x, y) (from the output's centre, y up) of the current view;
  // empty where the picture shows nothing (behind a one-hemisphere lens).
  std::optional<Colour> colourAt(float x, float y) {
    Vec3 p{};
    view_->screenToLens(x, y, p);
    if (image_->lensToBitmap(p) != S_OK) return std::nullopt;
    const int32_t column = static_cast<int32_t>(std::floor(p.x + 0.5f));
    const int32_t row = static_cast<int32_t>(std::floor(p.y + 0.5f));
    if (column < 0 || row < 0 || column >= width_ || row >= height_) return Colour{-1000.0f, -1000.0f, -1000.0f};
    const uint8_t* px = image_->pixels() + static_cast<size_t>(row) * static_cast<size_t>(image_->stride()) + static_cast<size_t>(column) * 3;
    return Colour{static_cast<float>(px[2]), static_cast<float>(px[1]), static_cast<float>(px[0])};
  }

  // The unit direction the output point (x, y) of the current view looks at.
  Direction directionAt(float x, float y) const {
    const Vec3& a = axes_.x;
    const Vec3& b = axes_.y;
    const Vec3& c = axes_.z;
    Direction d{x * a.x + y * b.x + focal_ * c.x, x * a.y + y * b.y + focal_ * c.y, x * a.z + y * b.z + focal_ * c.z};
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / n, d.y / n, d.z / n};
  }

  // Where a direction appears in the current view (false when behind the viewer).
  bool screenOf(const Direction& d, float& x, float& y) const {
    const double depth = d.x * axes_.z.x + d.y * axes_.z.y + d.z * axes_.z.z;
    if (depth <= 1e-6) return false;
    x = static_cast<float>((d.x * axes_.x.x + d.y * axes_.x.y + d.z * axes_.x.z) / depth * focal_);
    y = static_cast<float>((d.x * axes_.y.x + d.y * axes_.y.y + d.z * axes_.y.z) / depth * focal_);
    return true;
  }

 private:
  ComHolder<SourceImage> image_;
  ComHolder<ViewState> view_;
  ViewAxes axes_{};
  float focal_ = 1.0f;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// A colour that tells its direction: each channel one component, -1 .. 1 -> 0 .. 255.
inline Colour directionColour(const Direction& d) {
  return {static_cast<float>(127.5 + 127.0 * d.x), static_cast<float>(127.5 + 127.0 * d.y),
          static_cast<float>(127.5 + 127.0 * d.z)};
}

inline float colourDistance(const Colour& a, const Colour& b) {
  return std::fmax(std::fabs(a.r - b.r), std::fmax(std::fabs(a.g - b.g), std::fabs(a.b - b.b)));
}

}  // namespace zevo::testing
