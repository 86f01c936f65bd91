// Shows a made picture the way the viewer reads it: a SourceImage with the decoder's
// memory layout (first JPEG row in the last memory row) and origin, looked at through
// the ViewState's output-to-lens mapping and the picture's lensToBitmap.
#pragma once

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/component.h"
#include "imagefile/source_image.h"
#include "picture/demo_scene.h"
#include "picture/fisheye_image.h"
#include "render/view_state.h"

namespace zevo::testing {

class PictureProbe {
 public:
  explicit PictureProbe(const FisheyeImage& picture) : view_(new ViewState()) {
    ComHolder<SourceImage> image(new SourceImage());
    ImageInfo info = ImageInfo::prepared();
    info.header.biWidth = picture.width;
    info.header.biHeight = picture.height;
    info.header.biBitCount = 24;
    image->allocate(&info);
    const int32_t stride = image->stride();
    for (int32_t row = 0; row < picture.height; ++row) {
      uint8_t* memoryRow = image->pixels() + static_cast<size_t>(picture.height - 1 - row) * static_cast<size_t>(stride);
      std::memcpy(memoryRow, picture.bgr.data() + static_cast<size_t>(row) * static_cast<size_t>(picture.width) * 3,
                  static_cast<size_t>(picture.width) * 3);
    }
    const bool two = picture.kind == LensKind::TwoHemispheres;
    image->setOrigin(picture.width * 0.5f - 0.5f, two ? picture.height * 0.25f - 0.5f : picture.height * 0.5f - 0.5f);
    image->setLensKind(picture.kind);
    image->setLensScale(static_cast<float>(picture.lensScale));
    attach(image.get());
  }

  // A picture the decoder made (24 bits a pixel).
  explicit PictureProbe(SourceImage* decoded) : view_(new ViewState()) { attach(decoded); }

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
  void attach(SourceImage* image) {
    image_ = image;
    image_->size(&width_, &height_);
    view_->setScale(image_->getScale());
  }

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

// Points of a letter's box that are solidly on a stroke while their mirror image or
// their upside-down image is solidly off one (and the other way round): a mirrored or
// upside-down letter fails.
struct LetterPoints {
  std::vector<std::pair<double, double>> strokes, gaps;
};
// `margin` (in letter widths) keeps the points clear of the strokes' edges, where
// filtering and compression blend colours.
inline LetterPoints asymmetricLetterPoints(char letter, double margin = 0.04) {
  const auto solid = [letter, margin](double u, double v, bool on) {
    for (double du : {-margin, 0.0, margin})
      for (double dv : {-0.75 * margin, 0.0, 0.75 * margin})
        if (demoLetterStroke(letter, u + du, v + dv) != on) return false;
    return true;
  };
  LetterPoints points;
  for (double u = -0.45; u <= 0.45; u += 0.025) {
    for (double v = -0.45; v <= 0.45; v += 0.025) {
      for (const bool on : {true, false}) {
        if (!solid(u, v, on)) continue;
        if (!solid(-u, v, !on) && !solid(u, -v, !on)) continue;
        (on ? points.strokes : points.gaps).push_back({u, v});
      }
    }
  }
  return points;
}


// Whether the demo scene has one colour over +-1.2 degrees around `d` (not on an edge
// or a grid line), so that a filtered picture must show that colour there.
inline bool demoSceneEvenAround(const Direction& d, float tolerance = 2.0f) {
  const Colour want = demoDirectionColour(d);
  const Direction a = std::fabs(d.y) < 0.9 ? Direction{d.z, 0.0, -d.x} : Direction{1.0, 0.0, 0.0};
  const Direction b{d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
  for (int i = -4; i <= 4; ++i) {
    for (int j = -4; j <= 4; ++j) {
      const double s = 0.005 * i, t = 0.005 * j;
      const Colour nearby = demoDirectionColour({d.x + s * a.x + t * b.x, d.y + s * a.y + t * b.y, d.z + s * a.z + t * b.z});
      if (colourDistance(nearby, want) > tolerance) return false;
    }
  }
  return true;
}

}  // namespace zevo::testing
