/*
 * Converts points between a flat perspective output and a fisheye picture whose radius grows in
 * proportion to the angle from the lens axis. setView turns angles into axes and re-expresses them
 * in the lens frame with the axes setLensOrientation stored, so an orientation must be set before
 * the view that is to use it. The mappings read only a ViewGeometry; ViewState's versions copy one
 * under the lock and calculate after releasing it.
 */
#include "render/view_state.h"

#include <algorithm>
#include <cmath>

namespace zevo {

ViewAxes axesOf(float pan, float tilt, float roll) {
  const float sa = std::sin(pan), ca = std::cos(pan);
  const float sb = std::sin(tilt), cb = std::cos(tilt);
  const float sc = std::sin(roll), cc = std::cos(roll);
  ViewAxes axes;
  axes.z = {cb * sa, -sb, cb * ca};
  axes.y = {cc * sb * sa - sc * ca, cc * cb, cc * sb * ca + sc * sa};
  // The cross product completes a right-handed set; with all angles zero the result is the
  // identity axes.
  axes.x = cross(axes.y, axes.z);
  return axes;
}

void ViewGeometry::screenToLens(float x, float y, Vec3& out) const {
  // Distance of the output plane from the eye in pixels, so d is the unnormalised ray through the
  // point.
  const float f = view.zoom * scale;
  const Vec3 d{x * viewAxes.x.x + y * viewAxes.y.x + f * viewAxes.z.x,
               x * viewAxes.x.y + y * viewAxes.y.y + f * viewAxes.z.y,
               x * viewAxes.x.z + y * viewAxes.y.z + f * viewAxes.z.z};
  out.z = d.z;
  const float rho = std::sqrt(d.x * d.x + d.y * d.y);
  // On the axis the division by rho below would fail, so the centre is returned directly.
  if (rho < kEpsilon) {
    out.x = 0.0f;
    out.y = 0.0f;
    return;
  }
  // The absolute depth folds rear rays forward, keeping theta within 0 to 90 degrees. At scale 512
  // a ray 45 degrees off the axis lands at radius 256, one at 90 degrees at 512.
  const float theta = std::atan2(rho, std::fabs(d.z));
  const float k = theta * kTwoOverPi * scale / rho;
  out.x = d.x * k;
  out.y = d.y * k;
}

void ViewGeometry::screenRowToLens(const float* xs, float y, int32_t n, float* outX, float* outY) const {
  // Chunks bound the stack arrays for any n; the arithmetic must stay in step with screenToLens to
  // give identical bits.
  constexpr int32_t kChunk = 64;
  const float f = view.zoom * scale;
  const Vec3 &ax = viewAxes.x, &ay = viewAxes.y, &az = viewAxes.z;
  for (int32_t first = 0; first < n; first += kChunk) {
    const int32_t count = std::min(kChunk, n - first);
    float dx[kChunk], dy[kChunk], depth[kChunk], rho[kChunk], theta[kChunk];
    for (int32_t i = 0; i < count; ++i) {
      const float x = xs[first + i];
      dx[i] = x * ax.x + y * ay.x + f * az.x;
      dy[i] = x * ax.y + y * ay.y + f * az.y;
      depth[i] = std::fabs(x * ax.z + y * ay.z + f * az.z);
      rho[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    }
    for (int32_t i = 0; i < count; ++i) theta[i] = rho[i] < kEpsilon ? 0.0f : std::atan2(rho[i], depth[i]);
    for (int32_t i = 0; i < count; ++i) {
      float& x = outX[first + i];
      float& yOut = outY[first + i];
      if (rho[i] < kEpsilon) {
        x = yOut = 0.0f;
        continue;
      }
      const float k = theta[i] * kTwoOverPi * scale / rho[i];
      x = dx[i] * k;
      yOut = dy[i] * k;
    }
  }
}

bool ViewGeometry::lensToScreen(float x, float y, float z, float& outX, float& outY) const {
  // Zero counts as in front, NaN as behind.
  const float s = (z < 0.0f || std::isnan(z)) ? -1.0f : 1.0f;
  const float rho = std::sqrt(x * x + y * y);
  const float f = view.zoom * scale;
  if (rho >= kEpsilon) {
    const float theta = rho * kHalfPi / scale;
    const float st = std::sin(theta);
    // This is the unit direction multiplied by rho, a factor that cancels in the divisions by den.
    const Vec3 d{x * st, y * st, s * rho * std::cos(theta)};
    const float den = dot(d, viewAxes.z);
    // Written negated so that a NaN is rejected along with rays at or behind the view plane.
    if (!(den > kEpsilon)) return false;
    outX = dot(d, viewAxes.x) / den * f;
    outY = dot(d, viewAxes.y) / den * f;
    return true;
  }
  // Here the ray is the lens axis itself, (0, 0, s); s decides visibility but cancels out of the
  // quotients below.
  const float t = s * viewAxes.z.z;
  if (!(t > kEpsilon)) return false;
  outX = f * viewAxes.x.z / viewAxes.z.z;
  outY = f * viewAxes.y.z / viewAxes.z.z;
  return true;
}

HResult ViewState::queryChain(const InterfaceId& id, void** out) {
  if (id == iid || id == alternateIid) return handOut(this, out);
  return ComponentBase::queryChain(id, out);
}

ViewAngles* ViewState::getView(ViewAngles* out) {
  LockGuard guard(lock_);
  *out = geometry_.view;
  return out;
}

HResult ViewState::setView(float pan, float tilt, float roll, float zoom) {
  const ViewAxes axes = axesOf(pan, tilt, roll);
  LockGuard guard(lock_);
  geometry_.view = {pan, tilt, roll, zoom};
  const ViewAxes& lens = lensAxes_;
  // Dot products with the lens axes give each view axis its lens-frame coordinates.
  const Vec3 y{dot(lens.x, axes.y), dot(lens.y, axes.y), dot(lens.z, axes.y)};
  const Vec3 z{dot(lens.x, axes.z), dot(lens.y, axes.z), dot(lens.z, axes.z)};
  geometry_.viewAxes = {cross(y, z), y, z};
  return S_OK;
}

ViewAngles* ViewState::getLensOrientation(ViewAngles* out) {
  LockGuard guard(lock_);
  *out = lensOrientation_;
  return out;
}

HResult ViewState::setLensOrientation(float pan, float tilt, float roll, float unused) {
  const ViewAxes axes = axesOf(pan, tilt, roll);
  LockGuard guard(lock_);
  // The fourth value has no effect on the axes; it is kept for getLensOrientation to return.
  lensOrientation_ = {pan, tilt, roll, unused};
  lensAxes_ = axes;
  return S_OK;
}

void ViewState::screenToLens(float x, float y, Vec3& out) { snapshot().screenToLens(x, y, out); }

bool ViewState::lensToScreen(float x, float y, float z, float& outX, float& outY) {
  return snapshot().lensToScreen(x, y, z, outX, outY);
}

float ViewState::getScale() {
  LockGuard guard(lock_);
  return geometry_.scale;
}

HResult ViewState::setScale(float scale) {
  LockGuard guard(lock_);
  // Takes effect from the next snapshot without another setView, as the axes do not depend on
  // scale.
  geometry_.scale = scale;
  return S_OK;
}

// Each call takes its own snapshot, so a setView between calls can mix two views; use one
// snapshot() when the components must agree.
float ViewState::lensAxisX() { return snapshot().lensAxisX(); }
float ViewState::lensAxisY() { return snapshot().lensAxisY(); }
float ViewState::lensAxisZ() { return snapshot().lensAxisZ(); }

ViewGeometry ViewState::snapshot() {
  LockGuard guard(lock_);
  return geometry_;
}

}  // namespace zevo
