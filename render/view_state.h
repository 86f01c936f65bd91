// The geometry of the view: the lens orientation, the current view (pan, tilt, roll,
// zoom) and the lens scale, with the rotation axes derived from them, and the mapping
// between output points and lens-plane points.
//
// Output points are relative to the output bitmap's origin (x right, y towards the top
// of the picture). Lens-plane points are source pixels relative to the source origin;
// their z carries the hemisphere (> 0 in front of the lens, < 0 behind it).
#pragma once

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "foundation/interface_ids.h"

namespace zevo {

// The x, y and z axes of a ViewAngles (pan about y, positive tilt turns forward to -y).
struct ViewAxes {
  Vec3 x{1.0f, 0.0f, 0.0f};
  Vec3 y{0.0f, 1.0f, 0.0f};
  Vec3 z{0.0f, 0.0f, 1.0f};
};
ViewAxes axesOf(float pan, float tilt, float roll);

// One consistent copy of everything the output-to-lens mapping reads. A render takes
// one snapshot and maps all its points through it, so a view change made on another
// thread meanwhile never mixes old and new axes within one frame.
struct ViewGeometry {
  ViewAngles view{};
  float scale = 512.0f;
  ViewAxes viewAxes{};  // the view's axes expressed in the lens frame

  // Output point -> lens-plane point; directions behind the lens are folded onto the
  // front hemisphere (Z keeps the sign). Points on the lens axis give X = Y = 0.
  void screenToLens(float x, float y, Vec3& out) const;
  // The X and Y of screenToLens for the n points (xs[i], y), bit for bit, worked out in
  // phases over the whole row so that the square roots, arc tangents and divisions of
  // neighbouring points need not wait on each other.
  void screenRowToLens(const float* xs, float y, int32_t n, float* outX, float* outY) const;
  // Lens-plane point -> output point; false (out untouched) when it is not visible.
  bool lensToScreen(float x, float y, float z, float& outX, float& outY) const;
  // The lens axis in the view's axes: the z components of the view axes.
  float lensAxisX() const { return viewAxes.x.z; }
  float lensAxisY() const { return viewAxes.y.z; }
  float lensAxisZ() const { return viewAxes.z.z; }
};

class ViewState : public ComponentBase {
 public:
  static constexpr InterfaceId iid = ids::ViewState;
  static constexpr InterfaceId alternateIid = ids::ViewStateAlt;

  ViewState() = default;

  virtual ViewAngles* getView(ViewAngles* out);
  // Stores the view and recomputes its axes in the lens frame.
  virtual HResult setView(float pan, float tilt, float roll, float zoom);
  virtual ViewAngles* getLensOrientation(ViewAngles* out);
  // Stores the orientation and its axes; the view's axes follow at the next setView.
  virtual HResult setLensOrientation(float pan, float tilt, float roll, float unused);
  virtual void screenToLens(float x, float y, Vec3& out);
  virtual bool lensToScreen(float x, float y, float z, float& outX, float& outY);
  virtual float getScale();
  virtual HResult setScale(float scale);
  virtual float lensAxisX();
  virtual float lensAxisY();
  virtual float lensAxisZ();

  // A consistent copy of view, scale and view axes (see ViewGeometry).
  ViewGeometry snapshot();

 protected:
  ~ViewState() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  // Guards every field below: the view is changed from the motion, decoder and window
  // threads while renders read it. Held only for copies, never during a render.
  CriticalSectionLock lock_;
  ViewAngles lensOrientation_{};
  ViewAxes lensAxes_{};
  ViewGeometry geometry_{};
};

}  // namespace zevo
