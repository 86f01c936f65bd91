// The navigation: the key table and speed ramp, dragging with and without the zoom
// area, automatic turning with its nod, the mode rules and the idle logo, driven step
// by step with a clock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/viewer/viewer_fakes.h"
#include "viewer/auto_turn_navigation_controller.h"
#include "viewer/navigation_controller.h"

namespace zevo {
namespace {

using testing::at;
using testing::FakeHost;
using testing::fakeNow;

constexpr float kDegree = kDegreesToRadians;

class CountingController : public NavigationController {
 public:
  int logos = 0;
  HResult drawLogo() override {
    ++logos;
    return NavigationController::drawLogo();
  }

 protected:
  ~CountingController() override = default;
};

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 100000;
    host_ = new FakeHost();
    controller_ = new CountingController();
    controller_->setTickSource(&testing::fakeTicks);
    ASSERT_EQ(controller_->attach(host_.get()), S_OK);
    controller_->resize(0, 0);
  }
  void TearDown() override {
    controller_.reset();
    host_.reset();
  }
  // One step at `ms` after the mode began; returns the view change.
  ViewAngles stepAt(DWORD startedAt, DWORD ms) {
    fakeNow = startedAt + ms;
    const ViewAngles before = host_->view;
    EXPECT_EQ(controller_->computeStep(), S_OK);
    const ViewAngles after = host_->view;
    return ViewAngles{after.pan - before.pan, after.tilt - before.tilt, after.roll - before.roll,
                      after.zoom / before.zoom};
  }
  NavigationController& nav() { return *controller_; }

  ComHolder<FakeHost> host_;
  ComHolder<CountingController> controller_;
};

TEST_F(NavigationTest, ZoomAreaAndCentreFollowTheClientSize) {
  const RECT area = nav().zoomArea();
  EXPECT_EQ(area.left, 262);  // trunc(0.82 * 320)
  EXPECT_EQ(area.top, 196);   // trunc(0.82 * 240)
  EXPECT_EQ(area.right, 377);
  EXPECT_EQ(area.bottom, 283);
  host_->client = RECT{0, 0, 175, 101};
  nav().resize(0, 0);
  EXPECT_EQ(nav().zoomArea().left, 71);  // centre 87
  EXPECT_EQ(nav().zoomArea().top, 41);   // centre 50
}

TEST_F(NavigationTest, AttachTwiceFails) {
  EXPECT_EQ(nav().attach(host_.get()), E_UNEXPECTED);
  ComHolder<NavigationController> lone(new NavigationController());
  EXPECT_EQ(lone->paintIdle(), E_POINTER);
  EXPECT_EQ(nav().paintIdle(), E_UNEXPECTED);  // the host has no window handle
  EXPECT_THROW(lone->computeStep(), CComError);
}

TEST_F(NavigationTest, KeyTableMovesTheView) {
  struct KeyCase {
    UINT key;
    float pan, tilt, zoomSign;
  };
  const KeyCase cases[] = {
      {VK_LEFT, -1, 0, 0}, {'4', -1, 0, 0},  {'J', -1, 0, 0},  {VK_RIGHT, 1, 0, 0}, {'6', 1, 0, 0},
      {'K', 1, 0, 0},      {VK_UP, 0, 1, 0}, {'8', 0, 1, 0},   {'M', 0, 1, 0},      {VK_DOWN, 0, -1, 0},
      {'2', 0, -1, 0},     {'I', 0, -1, 0},  {'1', -1, -1, 0}, {'3', 1, -1, 0},     {'7', -1, 1, 0},
      {'9', 1, 1, 0},      {'X', 0, 0, 1},   {VK_ADD, 0, 0, 1}, {'Z', 0, 0, -1},    {VK_SUBTRACT, 0, 0, -1},
      {VK_OEM_PLUS, 0, 0, 1}, {VK_OEM_MINUS, 0, 0, -1},
  };
  for (const KeyCase& c : cases) {
    host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 2.0f};
    nav().onKeyDown(c.key, 0);
    ASSERT_EQ(nav().mode(), Key);
    const ViewAngles d = stepAt(fakeNow, 0);
    EXPECT_NEAR(d.pan, c.pan * kDegree, 1e-6) << c.key;
    EXPECT_NEAR(d.tilt, c.tilt * kDegree, 1e-6) << c.key;
    EXPECT_NEAR(d.zoom, std::exp(c.zoomSign * 0.5f * kDegree), 1e-6) << c.key;
    nav().onKeyUp(c.key, 0);
    ASSERT_EQ(nav().mode(), Idle);
  }
  EXPECT_EQ(host_->renders.load(), 0);  // steps change the view; the caller renders
}

TEST_F(NavigationTest, HeldKeyRampsUpAndCapsAt20Degrees) {
  nav().onKeyDown(VK_RIGHT, 0);
  const DWORD started = fakeNow;
  struct RampCase {
    DWORD ms;
    float degrees;
  };
  const RampCase cases[] = {
      {0, 1.0f},      {33, 1.0f},     {499, 1.0f},   {500, 1.0f},  // 0.000004 * 500^2 = 1
      {1000, 4.0f},   {1500, 9.0f},   {2000, 16.0f}, {2236, 19.998f},
      {2237, 20.0f},  {10000, 20.0f}, {60000, 20.0f},
  };
  for (const RampCase& c : cases) {
    const ViewAngles d = stepAt(started, c.ms);
    EXPECT_NEAR(d.pan / kDegree, c.degrees, 0.01) << c.ms;
    EXPECT_EQ(d.tilt, 0.0f);
  }
}

TEST_F(NavigationTest, UnmappedKeysHideThePointerButDoNotMove) {
  for (UINT key : {UINT('5'), UINT('Q'), UINT(VK_NUMPAD4)}) {
    nav().onKeyDown(key, 0);
    EXPECT_EQ(nav().mode(), Key);
    const ViewAngles before = host_->view;
    EXPECT_EQ(nav().computeStep(), E_FAIL);
    EXPECT_EQ(host_->view.pan, before.pan);
    nav().onKeyUp(key, 0);
  }
}

// A modifier pressed first (Shift for '+' and 'X', Caps Lock, Ctrl...) leaves the key mode
// to the key it modifies, which then moves the view as without it.
TEST_F(NavigationTest, ModifierAloneLeavesTheKeyModeToTheNextKey) {
  const UINT modifiers[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN, VK_CAPITAL, VK_NUMLOCK};
  for (UINT modifier : modifiers) {
    for (UINT key : {UINT(VK_OEM_PLUS), UINT('X'), UINT('Z'), UINT(VK_LEFT)}) {
      SCOPED_TRACE(::testing::Message() << "modifier " << modifier << ", key " << key);
      host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 2.0f};
      nav().onKeyDown(modifier, 0);
      EXPECT_EQ(nav().mode(), Idle);
      nav().onKeyDown(key, 0);
      ASSERT_EQ(nav().mode(), Key);
      const ViewAngles d = stepAt(fakeNow, 0);
      const KeyBinding* binding = findKeyBinding(key);
      ASSERT_NE(binding, nullptr);
      EXPECT_NEAR(d.pan, binding->panSign * kDegree, 1e-6);
      EXPECT_NEAR(d.zoom, std::exp(binding->zoomSign * 0.5f * kDegree), 1e-6);
      nav().onKeyUp(key, 0);
      nav().onKeyUp(modifier, 0);
      EXPECT_EQ(nav().mode(), Idle);
    }
  }
}

TEST_F(NavigationTest, SecondKeyAndCrossedInputsAreIgnored) {
  nav().onKeyDown(VK_LEFT, 0);
  nav().onKeyDown(VK_UP, 0);
  EXPECT_EQ(nav().activeKey(), UINT(VK_LEFT));
  nav().onKeyUp(VK_UP, 0);
  EXPECT_EQ(nav().mode(), Key);  // releasing the second key does not end the motion
  nav().onLeftButtonDown(MK_LBUTTON, at(10, 10));
  EXPECT_EQ(nav().mode(), Key);  // a press while a key is held is ignored
  nav().onRightButtonDown(MK_RBUTTON, at(10, 10));
  EXPECT_EQ(host_->resets.load(), 0);
  nav().onKeyUp(VK_LEFT, 0);
  EXPECT_EQ(nav().mode(), Idle);

  nav().onLeftButtonDown(MK_LBUTTON, at(10, 10));
  EXPECT_EQ(nav().mode(), Drag);
  nav().onKeyDown(VK_RIGHT, 0);  // a key while dragging is ignored
  EXPECT_EQ(nav().mode(), Drag);
  nav().onKeyDown(VK_SPACE, 0);
  EXPECT_EQ(host_->resets.load(), 0);
  nav().onLeftButtonUp(0, at(10, 10));
  EXPECT_EQ(nav().mode(), Idle);
}

TEST_F(NavigationTest, SpaceAndRightButtonReturnToTheDefaultView) {
  host_->lens->defaultView = ViewAngles{0.5f, 0.25f, 0.0f, 1.5f};
  host_->view = ViewAngles{2.0f, -1.0f, 0.0f, 3.0f};
  nav().onKeyDown(VK_SPACE, 0);
  EXPECT_EQ(nav().mode(), Idle);
  EXPECT_EQ(host_->resets.load(), 1);
  EXPECT_EQ(host_->renders.load(), 1);
  EXPECT_EQ(host_->view.pan, 0.5f);
  host_->view = ViewAngles{2.0f, -1.0f, 0.0f, 3.0f};
  nav().onRightButtonDown(MK_RBUTTON, at(5, 5));
  EXPECT_EQ(host_->resets.load(), 2);
  EXPECT_EQ(host_->renders.load(), 2);
  EXPECT_EQ(host_->view.zoom, 1.5f);
}

TEST_F(NavigationTest, DragOutsideTheZoomAreaTurnsQuadraticallyAndKeepsMovingAtRest) {
  struct DragCase {
    int x, y;
    float pan, tilt;  // change per step at zoom 1, scale 1
  };
  const DragCase cases[] = {
      {480, 240, 0.16f * 0.25f, 0.0f},         // half way right, on the horizontal line
      {0, 240, -0.16f, 0.0f},                  // left edge
      {320, 60, 0.0f, -0.16f * 0.5625f},       // above, on the vertical line: tilt up
      {320, 420, 0.0f, 0.16f * 0.5625f},       // below
      {480, 120, 0.04f, -0.04f},               // up-right diagonal
      {160, 360, -0.04f, 0.04f},
  };
  for (const DragCase& c : cases) {
    host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 1.0f};
    nav().onLeftButtonDown(MK_LBUTTON, at(c.x, c.y));
    ASSERT_EQ(nav().mode(), Drag);
    const DWORD started = fakeNow;
    for (DWORD ms : {DWORD(0), DWORD(33), DWORD(5000)}) {  // no time ramp: the same each step
      const ViewAngles d = stepAt(started, ms);
      EXPECT_NEAR(d.pan, c.pan, 1e-5) << c.x << "," << c.y << " at " << ms;
      EXPECT_NEAR(d.tilt, c.tilt, 1e-5) << c.x << "," << c.y << " at " << ms;
      EXPECT_EQ(d.zoom, 1.0f);
    }
    nav().onLeftButtonUp(0, at(c.x, c.y));
  }
}

TEST_F(NavigationTest, DragSpeedFallsWithZoom) {
  host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 2.0f};
  nav().onLeftButtonDown(MK_LBUTTON, at(640, 240));
  EXPECT_NEAR(stepAt(fakeNow, 0).pan, 0.16f / 2.0f, 1e-6);
}

TEST_F(NavigationTest, PressInTheZoomAreaZoomsForTheWholeDrag) {
  host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 1.0f};
  nav().onLeftButtonDown(MK_LBUTTON, at(320, 240));  // the exact centre zooms in
  const DWORD started = fakeNow;
  EXPECT_NEAR(stepAt(started, 0).zoom, std::exp(0.5f * kDegree), 1e-6);
  nav().onMouseMove(MK_LBUTTON, at(20, 400));  // out of the area, below the centre: zooms out
  ViewAngles d = stepAt(started, 100);
  EXPECT_NEAR(d.zoom, std::exp(-0.5f * kDegree), 1e-6);
  EXPECT_EQ(d.pan, 0.0f);
  EXPECT_EQ(d.tilt, 0.0f);
  nav().onMouseMove(MK_LBUTTON, at(20, 30));  // above: in again, and the ramp applies
  d = stepAt(started, 2000);
  EXPECT_NEAR(d.zoom, std::exp(0.5f * 16.0f * kDegree), 1e-5);
  // Moving without the button ends the drag.
  nav().onMouseMove(0, at(20, 30));
  EXPECT_EQ(nav().mode(), Idle);
}

TEST_F(NavigationTest, PressOutsideAndDragIntoTheCentreKeepsTurningSlowly) {
  host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 1.0f};
  nav().onLeftButtonDown(MK_LBUTTON, at(600, 100));
  nav().onMouseMove(MK_LBUTTON, at(330, 240));
  const ViewAngles d = stepAt(fakeNow, 0);
  const float fx = 10.0f / 320.0f;
  EXPECT_NEAR(d.pan, 0.16f * fx * fx, 1e-6);
  EXPECT_EQ(d.zoom, 1.0f);
}

TEST_F(NavigationTest, AutoTurnPansAndNodsOnFullTurnPictures) {
  NavigationController::setAutoTiltStep(0.011f);
  host_->view = ViewAngles{0.0f, 0.0f, 0.0f, 1.0f};
  nav().setMode(AutoTurn);
  float phase = 0.0f;
  float step = 0.011f;
  bool turned = false;
  for (int i = 0; i < 400; ++i) {
    const float before = host_->view.pan;
    ASSERT_EQ(nav().computeStep(), S_OK);
    EXPECT_NEAR(host_->view.pan - before, 0.01f, 1e-5);
    const float a = phase + step;
    if (std::fabs(a) > kHalfPi) {
      step = -step;
      turned = true;
    }
    phase = a;
    EXPECT_NEAR(host_->view.tilt, std::sin(a), 1e-3) << i;
    phase = std::asin(std::sin(a));
    ASSERT_LE(std::fabs(host_->view.tilt), 1.0f);
  }
  EXPECT_TRUE(turned);
  EXPECT_EQ(NavigationController::autoTiltStep(), step);  // the process-wide sign follows the turns
}

TEST_F(NavigationTest, AutoTurnRules) {
  struct AutoCase {
    LensKind kind;
    float defaultTilt;
    HResult result;
    bool pans;
    bool nods;
  };
  const AutoCase cases[] = {
      {LensKind::TwoHemispheres, 0.0f, S_OK, true, true},
      {LensKind::MirroredHemisphere, 0.5f, S_OK, true, true},
      {LensKind::Hemisphere, 0.0f, E_UNEXPECTED, false, false},
      {LensKind::TwoHemispheres, 0.9f, S_OK, true, false},  // beyond sin 1: only pans
      {LensKind::MirroredHemisphere, -1.2f, S_OK, true, false},
  };
  for (const AutoCase& c : cases) {
    NavigationController::setAutoTiltStep(0.011f);
    host_->lens->kind = c.kind;
    host_->lens->defaultView = ViewAngles{0.0f, c.defaultTilt, 0.0f, 1.0f};
    host_->view = ViewAngles{0.0f, 0.3f, 0.0f, 1.0f};
    nav().setMode(AutoTurn);
    EXPECT_EQ(nav().computeStep(), c.result);
    EXPECT_EQ(host_->view.pan != 0.0f, c.pans);
    EXPECT_EQ(host_->view.tilt != 0.3f, c.nods);
    if (c.nods) {
      EXPECT_NEAR(host_->view.tilt, std::sin(std::asin(0.3f) + 0.011f), 1e-6);
    }
  }
}

TEST_F(NavigationTest, AutoTurnEndsForGoodAtTheFirstInput) {
  ComHolder<AutoTurnNavigationController> automatic(new AutoTurnNavigationController("zevo -s x.zvo"));
  ComHolder<FakeHost> host(new FakeHost());
  ASSERT_EQ(automatic->attach(host.get()), S_OK);
  ASSERT_EQ(automatic->start(0, 0), 0);
  EXPECT_EQ(automatic->mode(), AutoTurn);
  automatic->onKeyDown('Q', 0);
  EXPECT_EQ(automatic->mode(), Key);
  automatic->onKeyUp('Q', 0);
  EXPECT_EQ(automatic->mode(), Idle);
  automatic->stop(0, 0);
  EXPECT_FALSE(automatic->motionThreadRunning());

  for (const char* line : {"zevo x.zvo", "zevo -x x.zvo", "zevo", "zevo \"a -s.zvo\""}) {
    ComHolder<AutoTurnNavigationController> plain(new AutoTurnNavigationController(line));
    ComHolder<FakeHost> other(new FakeHost());
    plain->attach(other.get());
    plain->start(0, 0);
    EXPECT_EQ(plain->mode(), Idle) << line;
    plain->stop(0, 0);
  }
}

TEST_F(NavigationTest, AStepReadsSetsAndDrawsTheViewUnderTheHostsStepLock) {
  nav().onKeyDown(VK_LEFT, 0);
  // While another thread holds the lock (a photo's refinement changing the lens
  // scale), a step neither sets nor draws the view; it does once the lock is free.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    LockGuard guard(host_->viewLock);
    held.store(true);
    while (!release.load()) Sleep(1);
  });
  while (!held.load()) Sleep(1);
  std::atomic<HResult> stepped{E_PENDING};
  std::thread stepper([&] { stepped.store(nav().step()); });
  Sleep(50);
  EXPECT_EQ(host_->viewsSet.load(), 0);
  EXPECT_EQ(host_->renders.load(), 0);
  release.store(true);
  holder.join();
  stepper.join();
  EXPECT_EQ(stepped.load(), S_OK);
  EXPECT_EQ(host_->viewsSet.load(), 1);
  EXPECT_EQ(host_->renders.load(), 1);
  nav().onKeyUp(VK_LEFT, 0);
}

TEST_F(NavigationTest, StepRendersMotionAndDrawsTheLogoAfterTheIdleDelay) {
  host_->lens->logoDelay = 2;
  // No display surface yet: nothing happens.
  ComHolder<MemoryBitmap> surface = host_->target;
  host_->target = new MemoryBitmap();
  nav().onKeyDown(VK_LEFT, 0);
  EXPECT_EQ(nav().step(), E_FAIL);
  EXPECT_EQ(host_->renders.load(), 0);
  host_->target = surface;

  EXPECT_EQ(nav().step(), S_OK);
  EXPECT_EQ(host_->renders.load(), 1);
  nav().noteRender();  // the window does this after each render
  const DWORD lastRender = fakeNow;
  EXPECT_EQ(nav().idleSince(), lastRender);
  nav().onKeyUp(VK_LEFT, 0);

  struct IdleCase {
    DWORD after;
    int logos;
  };
  // The logo comes once the view has been still for longer than the delay; the fake
  // window has no handle, so it cannot be drawn and stays pending.
  for (const IdleCase& c : {IdleCase{1000, 0}, IdleCase{2000, 0}, IdleCase{2001, 1}, IdleCase{2500, 2}}) {
    fakeNow = lastRender + c.after;
    EXPECT_EQ(nav().step(), E_UNEXPECTED);
    EXPECT_EQ(controller_->logos, c.logos) << c.after;
  }
  EXPECT_EQ(host_->renders.load(), 1);
  // In Idle mode a render does not start a new delay.
  nav().noteRender();
  EXPECT_EQ(nav().idleSince(), lastRender);
}

TEST_F(NavigationTest, PointerAngleCoversTheSectors) {
  struct AngleCase {
    int x, y;
    float degrees;
  };
  const AngleCase cases[] = {
      {400, 240, 0.0f}, {400, 160, 45.0f}, {320, 100, 90.0f}, {240, 160, 135.0f},
      {100, 240, 180.0f}, {240, 320, 225.0f}, {320, 400, 270.0f}, {400, 320, 315.0f},
      {320, 240, 270.0f},  // the exact centre counts as downwards
  };
  for (const AngleCase& c : cases) {
    EXPECT_NEAR(nav().pointerAngle(c.x, c.y) / kDegree, c.degrees, 0.01) << c.x << "," << c.y;
  }
}

TEST(NavigationRamp, FactorTable) {
  EXPECT_EQ(rampFactor(0), 1.0f);
  EXPECT_EQ(rampFactor(499), 1.0f);
  EXPECT_NEAR(rampFactor(750), 2.25f, 1e-5);
  EXPECT_EQ(rampFactor(4000000), 20.0f);
  EXPECT_EQ(findKeyBinding('5'), nullptr);
  EXPECT_EQ(findKeyBinding(VK_NUMPAD8), nullptr);  // the keypad's codes are not the digits
  ASSERT_NE(findKeyBinding(VK_ADD), nullptr);
  EXPECT_EQ(findKeyBinding(VK_ADD)->zoomSign, 1);
}

}  // namespace
}  // namespace zevo
