// The reference renderer: projects every output pixel's centre exactly (screenToLens,
// then lensToBitmap) and copies the nearest source pixel. Slow, and the measure the
// mesh renderer is checked against. The side of a pixel follows the sign of its exact
// depth; the background of a one-hemisphere picture is its first pixel, as in the
// plain span loops. Source positions wrap around the W x W picture like the mesh's.
// Its bilinear frames blend the four pixels around each exact position with the span
// loops' own blend, from the picture or one level of its mip chain.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"
#include "render/mip_chain.h"
#include "render/view_state.h"

namespace zevo {

class ExactProjection {
 public:
  enum class Side { Primary, Secondary, Background };
  struct Point {
    float x, y;   // source position (pixel centres at integers), relative to its side's W x W block
    float depth;  // Z of the lens-plane point: its sign tells the hemisphere
    Side side;
  };

  // `view` is a snapshot of the view to render; the target's origin is (originX, originY).
  ExactProjection(const ViewGeometry& view, LensModel* source, float originX, float originY);

  // The exact source position and side of output pixel (column, row).
  Point map(int32_t column, int32_t row) const;

  // Draws the view into `target` (same depth as the source: 8, 16, 24 or 32 bits).
  // E_UNEXPECTED before either has pixels; E_FAIL for sizes the mesh renderer refuses.
  HResult render(Bitmap* target);
  // The same view sampled bilinearly (16, 24 or 32 bits) from level `level` of `chain`, or
  // from the picture itself for level 0; the background is the first pixel of the
  // level sampled, as in the bilinear span loops. E_INVALIDARG for a level the chain
  // does not have or a chain of another picture.
  HResult renderBilinear(Bitmap* target, const MipChain* chain, int32_t level);

 private:
  template <class Take>
  HResult renderWith(Bitmap* target, bool bilinear, Take take);

  ViewGeometry view_;
  LensModel* source_;
  float originX_, originY_;
};

}  // namespace zevo
