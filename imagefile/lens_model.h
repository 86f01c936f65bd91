// The interface through which a decoded picture tells its lens description and
// converts between lens-plane points and source bitmap coordinates.
#pragma once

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
