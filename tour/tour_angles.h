// How a tour file's angles become the viewer's view, and back.
//
// The tour file (as web panorama viewers read it), in degrees:
//   yaw    turns to the right, 0 at the panorama's centre (the picture's pan 0);
//   pitch  turns up, 0 at the horizon;
//   hfov   the angle across the width of the view;
//   northOffset  where north lies: the panorama's centre is northOffset degrees
//          clockwise from north. It changes no view of its own scene; a link whose
//          targetYaw is "sameAzimuth" keeps the direction from north.
// The viewer (render/view_state.h), in radians:
//   pan  = yaw (positive turns right);
//   tilt = -pitch (the view's positive tilt turns down);
//   zoom = (W / 2) / tan(hfov / 2) / scale, with W = kReferenceViewWidth (640, the
//          viewer's widest window) and scale the picture's lens scale: hfov is the
//          angle across a 640-pixel-wide window (a wider full-screen view shows more),
//          as a photo's own initial angle of view is measured.
// A hot spot's direction, in the world frame of the view (x right, y up, z at pan 0),
// is (cos pitch sin yaw, sin pitch, cos pitch cos yaw): the forward axis of the view
// that pan = yaw, tilt = -pitch gives.
#pragma once

#include "foundation/geometry.h"
#include "tour/tour.h"

namespace zevo {

// The world direction of (yaw, pitch) in degrees: a unit vector.
Vec3 tourDirection(double yawDegrees, double pitchDegrees);

// (yaw, pitch) in degrees of a world direction (any length but 0); yaw in (-180, 180].
void tourAngles(const Vec3& direction, double& yawDegrees, double& pitchDegrees);

// The viewer's zoom that shows `hfovDegrees` across a kReferenceViewWidth-wide window
// of a picture whose lens scale is `lensScale`, and back.
float tourZoom(double hfovDegrees, float lensScale);
double tourHfov(float zoom, float lensScale);

// The scene's initial view: its yaw, pitch and hfov where it gives them, the
// picture's own `pictureView` where it does not (roll always the picture's).
ViewAngles sceneView(const Scene& scene, const ViewAngles& pictureView, float lensScale);

// The view a link opens in its target scene: each target angle the link gives, the
// current view's for "same" (and "sameAzimuth": the same direction from north), and
// the target scene's own view otherwise. `current` and `targetOwn` are views of
// the scenes' pictures; `fromScene` and `toScene` give the north offsets.
ViewAngles linkView(const HotSpot& link, const Scene& fromScene, const Scene& toScene, const ViewAngles& current,
                    float currentScale, const ViewAngles& targetOwn, float targetScale);

}  // namespace zevo
