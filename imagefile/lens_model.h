// The interface through which a decoded picture tells its lens description and
// converts between lens-plane points and source bitmap coordinates.
#pragma once

#include <cmath>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "foundation/interface_ids.h"

namespace zevo {

struct LensModel : IUnknown {
  static constexpr InterfaceId iid = ids::LensModel;
  // Source pixels per 90 degrees.
  virtual float getScale() = 0;
  // Copy into `out`; return `out`.
  virtual ViewAngles* getLensOrientation(ViewAngles* out) = 0;
  virtual ViewAngles* getDefaultView(ViewAngles* out) = 0;
  // Source bitmap point -> lens-plane point, hemisphere in z (+1 front, -1 behind).
  virtual HResult bitmapToLens(Vec3& p) = 0;
  // Lens-plane point (hemisphere in z) -> source bitmap point, z set to 0. A point
  // behind the lens of a one-hemisphere picture gives E_INVALIDARG, p untouched.
  virtual HResult lensToBitmap(Vec3& p) = 0;
  virtual bool isTwoHemisphere() = 0;
  virtual bool isMirrored() = 0;
};

// A picture's angles as the programs draw them (a header may hold anything): an angle
// that is not finite becomes 0, except that a tilt of plus or minus infinity becomes
// the nearest pole; a zoom that is not finite becomes 1.
inline float finiteAngle(float angle) { return std::isfinite(angle) ? angle : 0.0f; }
inline ViewAngles drawableView(ViewAngles view) {
  view.pan = finiteAngle(view.pan);
  view.tilt = std::isinf(view.tilt) ? std::copysign(kHalfPi, view.tilt) : finiteAngle(view.tilt);
  view.roll = finiteAngle(view.roll);
  if (!std::isfinite(view.zoom)) view.zoom = 1.0f;
  return view;
}
// The lens orientation's angles likewise (its zoom is left as it is).
inline ViewAngles drawableOrientation(ViewAngles orientation) {
  orientation.pan = finiteAngle(orientation.pan);
  orientation.tilt = finiteAngle(orientation.tilt);
  orientation.roll = finiteAngle(orientation.roll);
  return orientation;
}

// Receives a picture's pixel memory from the JPEG decoder.
struct ImageInfo;
struct BitmapAllocator : IUnknown {
  static constexpr InterfaceId iid = ids::BitmapAllocator;
  // Releases any previous block, then allocates one for biWidth x biHeight at
  // biBitCount. 0, E_POINTER for a null header, E_OUTOFMEMORY.
  virtual HResult allocate(const ImageInfo* info) = 0;
  virtual void free() = 0;
};

}  // namespace zevo
