/*
 * Checks the conversions between a tour's angles in degrees and the viewer's directions, pans,
 * tilts and zooms. The results are held against the view's forward axis, the arctangent of half a
 * window and sums done by hand. Scenes and links are built in memory, so neither a tour file nor a
 * picture is read. Yaw grows to the right and pitch upwards, while the view's tilt has the
 * opposite sign to pitch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/geometry.h"
#include "picture/photo_opening.h"
#include "render/view_state.h"
#include "tour/tour_angles.h"

namespace zevo {
namespace {

constexpr double kDegree = kPiD / 180.0;

TEST(TourAngles, YawTurnsRightPitchUpAsTheViewsForwardAxis) {
  struct Case {
    double yaw, pitch;
  };
  // The steepest pitch here is 89, because straight up every yaw gives the same direction and none
  // could be read back.
  for (const Case c : {Case{0, 0}, Case{90, 30}, Case{-90, 0}, Case{180, -45}, Case{33, 89}, Case{-150, -10}}) {
    const Vec3 d = tourDirection(c.yaw, c.pitch);
    Scene scene;
    scene.yaw = c.yaw;
    scene.pitch = c.pitch;
    const ViewAngles view = sceneView(scene, ViewAngles{}, 500.0f);
    const Vec3 forward = axesOf(view.pan, view.tilt, view.roll).z;
    EXPECT_NEAR(d.x, forward.x, 1e-6) << c.yaw << "," << c.pitch;
    EXPECT_NEAR(d.y, forward.y, 1e-6);
    EXPECT_NEAR(d.z, forward.z, 1e-6);
    double yaw = 0, pitch = 0;
    tourAngles(d, yaw, pitch);
    // A yaw of 180 has to come back as 180, not as -180, which names the same direction.
    EXPECT_NEAR(yaw, c.yaw == 180 ? 180 : c.yaw, 1e-4);
    EXPECT_NEAR(pitch, c.pitch, 1e-4);
  }
  // Right is +x, up +y (the view's own axes at pan 0).
  EXPECT_NEAR(tourDirection(90, 0).x, 1.0, 1e-7);
  EXPECT_NEAR(tourDirection(0, 90).y, 1.0, 1e-7);
}

TEST(TourAngles, HfovIsTheAngleAcrossA640PixelWindow) {
  for (const double hfov : {30.0, 64.0, 90.0, 120.0}) {
    for (const float scale : {255.0f, 511.0f, 2047.0f}) {
      // zoom * scale is the plane's distance in pixels, 320 / tan(hfov / 2): 320 for 90 degrees,
      // whatever the scale.
      const float zoom = tourZoom(hfov, scale);
      // The window's edge, 320 pixels from the centre, at the output plane's distance.
      EXPECT_NEAR(2.0 * std::atan(kReferenceViewWidth / 2.0 / (zoom * scale)) / kDegree, hfov, 1e-3);
      EXPECT_NEAR(tourHfov(zoom, scale), hfov, 1e-3);
    }
  }
}

TEST(TourAngles, TheScenesOwnViewFillsWhatTheFileLeavesOut) {
  const ViewAngles picture{0.5f, 0.25f, 0.125f, 2.0f};
  Scene scene;
  EXPECT_EQ(sceneView(scene, picture, 500.0f).pan, 0.5f);
  scene.yaw = 370;  // a whole turn more
  scene.hfov = 90;
  const ViewAngles view = sceneView(scene, picture, 500.0f);
  EXPECT_NEAR(view.pan, 10 * kDegree, 1e-6);
  EXPECT_EQ(view.tilt, 0.25f);
  EXPECT_EQ(view.roll, 0.125f);
  EXPECT_NEAR(view.zoom, 320.0 / 500.0, 1e-6);
}

TEST(TourAngles, LinkTargets) {
  Scene from, to;
  from.northOffset = 30;
  to.northOffset = -60;
  const ViewAngles current{static_cast<float>(20 * kDegree), static_cast<float>(-10 * kDegree), 0.0f, 1.0f};
  const ViewAngles own{0.1f, 0.2f, 0.0f, 3.0f};
  HotSpot link;
  link.kind = HotSpotKind::Link;
  // The link sets no target angles yet, so the view comes from own.
  ViewAngles v = linkView(link, from, to, current, 500.0f, own, 1000.0f);
  EXPECT_EQ(v.pan, own.pan);
  EXPECT_EQ(v.zoom, own.zoom) << "none given: the target scene's own view";
  link.targetYaw = {TargetAngle::Kind::SameAzimuth, 0};
  link.targetPitch = {TargetAngle::Kind::Same, 0};
  link.targetHfov = {TargetAngle::Kind::Same, 0};
  v = linkView(link, from, to, current, 500.0f, own, 1000.0f);
  // Azimuth 20 + 30 = 50 in both: yaw 50 - (-60) = 110 in the target.
  EXPECT_NEAR(v.pan, 110 * kDegree, 1e-5);
  EXPECT_EQ(v.tilt, current.tilt);
  // zoom * scale stays the same: 1.0 * 500 = 0.5 * 1000.
  EXPECT_NEAR(v.zoom, 0.5, 1e-5) << "the same angle on a lens twice the scale";
  link.targetYaw = {TargetAngle::Kind::Given, -90};
  link.targetPitch = {TargetAngle::Kind::Given, 30};
  link.targetHfov = {TargetAngle::Kind::Given, 90};
  v = linkView(link, from, to, current, 500.0f, own, 1000.0f);
  EXPECT_NEAR(v.pan, -90 * kDegree, 1e-6);
  EXPECT_NEAR(v.tilt, -30 * kDegree, 1e-6);
  // Half of 90 degrees has tangent 1, so the zoom is 320 / 1000.
  EXPECT_NEAR(v.zoom, 0.32, 1e-6);
}

}  // namespace
}  // namespace zevo
