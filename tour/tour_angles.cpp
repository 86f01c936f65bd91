/*
 * Converts between the degrees of a tour file and the radians and zoom of the viewer. sceneView
 * and linkView start from a complete ViewAngles and overwrite single fields, so an angle the tour
 * leaves out keeps its starting value. Given angles pass through panOf, tiltOf or tourZoom, which
 * bring them into range.
 */
#include "tour/tour_angles.h"

#include <algorithm>
#include <cmath>

#include "picture/photo_opening.h"

namespace zevo {

namespace {

// Degrees into (-180, 180], as radians.
float panOf(double yawDegrees) {
  // fmod keeps the sign of its input, so both ends need a correction: 190 gives -170, -190 gives
  // 170, and -180 becomes 180.
  double yaw = std::fmod(yawDegrees, 360.0);
  if (yaw > 180.0) yaw -= 360.0;
  if (yaw <= -180.0) yaw += 360.0;
  return static_cast<float>(yaw * kRadiansPerDegreeD);
}

float tiltOf(double pitchDegrees) { return static_cast<float>(-std::clamp(pitchDegrees, -90.0, 90.0) * kRadiansPerDegreeD); }

}  // namespace

Vec3 tourDirection(double yawDegrees, double pitchDegrees) {
  const double yaw = yawDegrees * kRadiansPerDegreeD, pitch = pitchDegrees * kRadiansPerDegreeD;
  return {static_cast<float>(std::cos(pitch) * std::sin(yaw)), static_cast<float>(std::sin(pitch)),
          static_cast<float>(std::cos(pitch) * std::cos(yaw))};
}

void tourAngles(const Vec3& d, double& yawDegrees, double& pitchDegrees) {
  yawDegrees = std::atan2(static_cast<double>(d.x), static_cast<double>(d.z)) / kRadiansPerDegreeD;
  pitchDegrees = std::atan2(static_cast<double>(d.y), std::hypot(static_cast<double>(d.x), static_cast<double>(d.z))) /
                 kRadiansPerDegreeD;
  // atan2 gives -180 when x is negative zero and z is negative; the shift turns that into 180.
  if (yawDegrees <= -180.0) yawDegrees += 360.0;
}

float tourZoom(double hfovDegrees, float lensScale) {
  // The clamp keeps tan away from zero and from its pole. With a lens scale of 1, 90 degrees gives
  // 320 / tan(45) = 320; a scale of 2 gives 160.
  const double hfov = std::clamp(hfovDegrees, 1.0, 179.0) * kRadiansPerDegreeD;
  return static_cast<float>(kReferenceViewWidth * 0.5 / std::tan(hfov / 2.0) / std::max(lensScale, 1.0f));
}

double tourHfov(float zoom, float lensScale) {
  const double f = static_cast<double>(zoom) * std::max(lensScale, 1.0f);
  return 2.0 * std::atan(kReferenceViewWidth * 0.5 / f) / kRadiansPerDegreeD;
}

ViewAngles sceneView(const Scene& scene, const ViewAngles& pictureView, float lensScale) {
  ViewAngles view = pictureView;
  if (scene.yaw) view.pan = panOf(*scene.yaw);
  if (scene.pitch) view.tilt = tiltOf(*scene.pitch);
  if (scene.hfov) view.zoom = tourZoom(*scene.hfov, lensScale);
  return view;
}

ViewAngles linkView(const HotSpot& link, const Scene& fromScene, const Scene& toScene, const ViewAngles& current,
                    float currentScale, const ViewAngles& targetOwn, float targetScale) {
  ViewAngles view = targetOwn;
  switch (link.targetYaw.kind) {
    case TargetAngle::Kind::Given: view.pan = panOf(link.targetYaw.degrees); break;
    case TargetAngle::Kind::Same: view.pan = current.pan; break;
    // Pan 30 degrees with north offsets 100 and 40 opens at 30 + 100 - 40 = 90: azimuth 130 in
    // both scenes.
    case TargetAngle::Kind::SameAzimuth:
      // Azimuth = yaw + northOffset in both scenes.
      view.pan = panOf(current.pan / kRadiansPerDegreeD + fromScene.northOffset - toScene.northOffset);
      break;
    case TargetAngle::Kind::SceneOwn: break;
  }
  if (link.targetPitch.kind == TargetAngle::Kind::Given) view.tilt = tiltOf(link.targetPitch.degrees);
  if (link.targetPitch.kind == TargetAngle::Kind::Same) view.tilt = current.tilt;
  if (link.targetHfov.kind == TargetAngle::Kind::Given) view.zoom = tourZoom(link.targetHfov.degrees, targetScale);
  if (link.targetHfov.kind == TargetAngle::Kind::Same) {
    // The same zoom shows another angle under another lens scale, so the angle is carried over:
    // zoom 320 at scale 1 is 90 degrees, which at scale 2 needs zoom 160.
    view.zoom = tourZoom(tourHfov(current.zoom, currentScale), targetScale);
  }
  return view;
}

}  // namespace zevo
