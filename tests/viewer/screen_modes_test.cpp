// The viewer on a 1920 x 1080 screen (ZEVO_SCREEN, set by the test's registration):
// full screen from the command line, F11, Escape and double clicks, the window's own
// size coming back, the mouse wheel's zoom, and smooth frames when the view rests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/display_interfaces.h"
#include "platform/backend/headless/headless.h"
#include "render/accelerated_warp_renderer.h"
#include "render/memory_bitmap.h"
#include "render/mip_chain.h"
#include "render/sampling.h"
#include "tests/viewer/viewer_fixtures.h"
#include "tests/support/viewer_session.h"
#include "viewer/application.h"

namespace zevo {
namespace {

using testing::instance;
using testing::pictureFile;
using testing::PictureOptions;
using testing::pumpUntil;
using testing::ViewerSession;
using testing::writeTestFile;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

class ScreenModesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless::use();
    headless::setKeyRepeat(500, 33);
    ASSERT_TRUE(registerViewerClass(instance()));
  }
  static std::string file(int width = 512) {
    PictureOptions options;
    options.width = width;
    return writeTestFile("screen-" + std::to_string(width) + ".zvo", pictureFile(options));
  }
  static std::string line(const std::string& path, const char* switches = "") {
    return std::string("zevo ") + switches + " \"" + path + "\"";
  }
  static SIZE clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right, r.bottom};
  }
  // Pumps until the window presented a frame of that size; false when none came.
  static bool presentsFrameOf(HWND window, SIZE size) {
    return pumpUntil(
        [&] {
          headless::Frame frame;
          return headless::frame(window, frame) && frame.width == size.cx && frame.height == size.cy;
        },
        5000);
  }
  static void press(HWND window, int key) {
    headless::key(window, key, true);
    headless::key(window, key, false);
  }
  static void doubleClick(HWND window, int x, int y) {
    for (int i = 0; i < 2; ++i) {
      headless::mouseButton(window, headless::Button::Left, true, x, y);
      headless::mouseButton(window, headless::Button::Left, false, x, y);
    }
  }
};

TEST_F(ScreenModesTest, StartsInFullScreenAtTheScreensSizeAndEscapeGivesTheWindow) {
  ViewerSession viewer(line(file(), "-f"));
  ASSERT_NE(viewer.app(), nullptr);
  const HWND window = viewer.window();
  EXPECT_TRUE(viewer.app()->isFullScreen());
  // Nothing has been presented yet, and the window covers the screen already: its
  // first frame has the screen's size.
  headless::WindowState native;
  ASSERT_TRUE(headless::window(window, native));
  EXPECT_EQ(native.presented, 0u);
  EXPECT_TRUE(native.borderless);
  EXPECT_EQ(native.client.left, 0);
  EXPECT_EQ(native.client.top, 0);
  EXPECT_EQ(native.client.right, kScreenWidth);
  EXPECT_EQ(native.client.bottom, kScreenHeight);
  ASSERT_TRUE(pumpUntil([&] { return headless::window(window, native) && native.presented > 0; }, 5000));
  headless::Frame first;
  ASSERT_TRUE(headless::frame(window, first));
  EXPECT_EQ(first.width, kScreenWidth);
  EXPECT_EQ(first.height, kScreenHeight);

  // The picture is drawn at the screen's size, nothing scaled up.
  ASSERT_TRUE(viewer.waitComplete());
  int32_t w = 0, h = 0;
  viewer.app()->getTarget()->size(&w, &h);
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);

  // Escape: the window as the program opens it, within its limits.
  press(window, VK_ESCAPE);
  ASSERT_TRUE(pumpUntil([&] { return !viewer.app()->isFullScreen(); }, 2000));
  const SIZE windowed = clientSize(window);
  EXPECT_EQ(windowed.cx, kMaximumTrackWidth - 8);
  EXPECT_EQ(windowed.cy, kMaximumTrackHeight - 8 - 19);
  EXPECT_TRUE(presentsFrameOf(window, windowed));
  ASSERT_TRUE(headless::window(window, native));
  EXPECT_FALSE(native.borderless);
  EXPECT_EQ(native.maxClient.cx, windowed.cx);
  viewer.app()->getTarget()->size(&w, &h);
  EXPECT_EQ(w, (windowed.cx + 3) & ~3);
}

enum class Input { F11, Escape, DoubleClick };

struct ToggleStep {
  const char* name;
  Input input;
  bool fullScreenAfter;
};

TEST_F(ScreenModesTest, F11EscapeAndDoubleClickToggleAndTheWindowComesBackToItsSize) {
  ViewerSession viewer(line(file()));
  ASSERT_NE(viewer.app(), nullptr);
  const HWND window = viewer.window();
  ASSERT_TRUE(viewer.waitComplete());
  // A size of the user's own, within the window's limits, to come back to.
  headless::resize(window, 500, 400);
  ASSERT_TRUE(pumpUntil([&] { return clientSize(window).cx == 500; }, 2000));
  RECT former{};
  GetWindowRect(window, &former);

  const ToggleStep steps[] = {
      {"Escape in a window", Input::Escape, false},
      {"F11 enters", Input::F11, true},
      {"Escape leaves", Input::Escape, false},
      {"double click enters", Input::DoubleClick, true},
      {"F11 leaves", Input::F11, false},
      {"F11 enters again", Input::F11, true},
      {"double click leaves", Input::DoubleClick, false},
  };
  for (const ToggleStep& step : steps) {
    SCOPED_TRACE(step.name);
    const SIZE size = clientSize(window);
    switch (step.input) {
      case Input::F11: press(window, VK_F11); break;
      case Input::Escape: press(window, VK_ESCAPE); break;
      case Input::DoubleClick: doubleClick(window, size.cx / 2, size.cy / 2); break;
    }
    testing::pumpFor(100);
    ASSERT_EQ(viewer.app()->isFullScreen(), step.fullScreenAfter);
    headless::WindowState native;
    ASSERT_TRUE(headless::window(window, native));
    EXPECT_EQ(native.borderless, step.fullScreenAfter);
    if (step.fullScreenAfter) {
      EXPECT_EQ(clientSize(window).cx, kScreenWidth);
      EXPECT_EQ(clientSize(window).cy, kScreenHeight);
      EXPECT_TRUE(presentsFrameOf(window, SIZE{kScreenWidth, kScreenHeight}));
    } else {
      RECT now{};
      GetWindowRect(window, &now);
      EXPECT_EQ(now.left, former.left);
      EXPECT_EQ(now.top, former.top);
      EXPECT_EQ(now.right, former.right);
      EXPECT_EQ(now.bottom, former.bottom);
      EXPECT_TRUE(presentsFrameOf(window, SIZE{500, 400}));
    }
  }
}

// Full screen raises the smallest zoom (the screen is wider than the window); leaving
// it gives back the zoom the window had, also after a turn in full screen. A zoom
// chosen in full screen is the person's own and stays.
TEST_F(ScreenModesTest, LeavingFullScreenGivesBackTheZoomTheWindowHad) {
  ViewerSession viewer(line(file(1024)));  // zoom limits in the window and on the screen
  ASSERT_NE(viewer.app(), nullptr);
  const HWND window = viewer.window();
  ASSERT_TRUE(viewer.waitComplete());
  const ViewAngles start = viewer.view();
  viewer.app()->setView(start.pan, start.tilt, start.roll, 1e-9f);  // as far out as the window goes
  const float windowed = viewer.view().zoom;

  struct RoundTrip {
    const char* name;
    bool turnInFullScreen;
  };
  for (const RoundTrip trip : {RoundTrip{"straight back", false}, RoundTrip{"after a turn", true}}) {
    SCOPED_TRACE(trip.name);
    press(window, VK_F11);
    ASSERT_TRUE(pumpUntil([&] { return viewer.app()->isFullScreen(); }, 2000));
    ASSERT_TRUE(presentsFrameOf(window, SIZE{kScreenWidth, kScreenHeight}));
    const float full = viewer.view().zoom;
    EXPECT_GT(full, windowed * 2.0f);  // the screen's limit, not the window's
    if (trip.turnInFullScreen) {
      const float pan = viewer.view().pan;
      headless::key(window, VK_LEFT, true);
      ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan != pan; }, 3000));
      headless::key(window, VK_LEFT, false);
      testing::pumpFor(200);
      EXPECT_FLOAT_EQ(viewer.view().zoom, full);
    }
    press(window, VK_ESCAPE);
    ASSERT_TRUE(pumpUntil([&] { return !viewer.app()->isFullScreen(); }, 2000));
    ASSERT_TRUE(pumpUntil([&] { return viewer.view().zoom == windowed; }, 2000)) << viewer.view().zoom;
  }

  // The wheel in full screen chooses a zoom of its own, which leaving keeps.
  press(window, VK_F11);
  ASSERT_TRUE(pumpUntil([&] { return viewer.app()->isFullScreen(); }, 2000));
  ASSERT_TRUE(presentsFrameOf(window, SIZE{kScreenWidth, kScreenHeight}));
  const int rendered = viewer.renders();
  headless::mouseWheel(window, WHEEL_DELTA, kScreenWidth / 2, kScreenHeight / 2);
  ASSERT_TRUE(pumpUntil([&] { return viewer.renders() > rendered; }, 2000));
  const float chosen = viewer.view().zoom;
  press(window, VK_ESCAPE);
  ASSERT_TRUE(pumpUntil([&] { return !viewer.app()->isFullScreen(); }, 2000));
  testing::pumpFor(200);
  EXPECT_FLOAT_EQ(viewer.view().zoom, chosen);
}

TEST_F(ScreenModesTest, TheWheelZoomsAboutTenPercentANotchWithinTheZoomLimits) {
  ViewerSession viewer(line(file(1024)));
  ASSERT_NE(viewer.app(), nullptr);
  const HWND window = viewer.window();
  ASSERT_TRUE(viewer.waitComplete());
  const SIZE size = clientSize(window);
  const int x = size.cx / 4, y = size.cy / 4;  // away from the centre: the zoom stays about it
  const ViewAngles start = viewer.view();

  struct Turn {
    int delta;
    float factor;  // of the zoom before
  };
  const Turn turns[] = {{WHEEL_DELTA, 1.1f}, {-WHEEL_DELTA, 1.0f / 1.1f}, {-2 * WHEEL_DELTA, 1.0f / 1.21f},
                        {WHEEL_DELTA / 2, std::sqrt(1.1f)}};
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.delta);
    const ViewAngles before = viewer.view();
    const int rendered = viewer.renders();
    headless::mouseWheel(window, turn.delta, x, y);
    ASSERT_TRUE(pumpUntil([&] { return viewer.renders() > rendered; }, 2000));
    const ViewAngles after = viewer.view();
    EXPECT_NEAR(after.zoom, before.zoom * turn.factor, 1e-4f * before.zoom);
    EXPECT_FLOAT_EQ(after.pan, start.pan);
    EXPECT_FLOAT_EQ(after.tilt, start.tilt);
  }

  // Far in and far out stop where every zoom stops.
  for (const float direction : {1.0f, -1.0f}) {
    SCOPED_TRACE(direction);
    for (int i = 0; i < 40; ++i) headless::mouseWheel(window, static_cast<int>(direction) * WHEEL_DELTA, x, y);
    testing::pumpFor(300);
    const ViewAngles limit = viewer.view();
    viewer.app()->setView(limit.pan, limit.tilt, limit.roll, direction > 0 ? 1e9f : 1e-9f);
    EXPECT_FLOAT_EQ(viewer.view().zoom, limit.zoom);
    EXPECT_NE(limit.zoom, start.zoom);
  }
}

// The viewer's surface, and what a renderer of our own makes of the viewer's current
// view with `sampling` (bilinear from the picture's mip chain, as the viewer's).
struct Frames {
  std::vector<uint8_t> shown;
  std::vector<uint8_t> expected;
};

Frames framesOf(ViewerSession& viewer, Sampling sampling) {
  Bitmap* target = viewer.app()->getTarget();
  LensModel* source = viewer.app()->getSource();
  int32_t w = 0, h = 0;
  target->size(&w, &h);
  ComHolder<WarpRenderer> reference(new AcceleratedWarpRenderer());
  ComHolder<MemoryBitmap> expected(new MemoryBitmap(w, h, target->bitsPerPixel()));
  EXPECT_EQ(reference->setSourceAndTarget(source, expected.get()), S_OK);
  ViewAngles orientation;
  source->getLensOrientation(&orientation);
  reference->setLensOrientation(orientation.pan, orientation.tilt, orientation.roll, orientation.zoom);
  reference->setScale(source->getScale());
  const ViewAngles view = viewer.view();
  reference->setView(view.pan, view.tilt, view.roll, view.zoom);
  reference->setSampling(sampling);
  if (sampling == Sampling::Bilinear) reference->setMipChain(buildMipChain(queryOrThrow<Bitmap>(source).get()));
  EXPECT_EQ(reference->render(), S_OK);
  const size_t bytes = static_cast<size_t>(target->stride()) * h;
  Frames frames;
  frames.expected.assign(expected->pixels(), expected->pixels() + bytes);
  LockGuard guard(target->lock());
  frames.shown.assign(target->pixels(), target->pixels() + bytes);
  return frames;
}

// The viewer shows exactly the view drawn with `sampling`, and not the other way.
void expectShownWith(ViewerSession& viewer, Sampling sampling) {
  const Sampling other = sampling == Sampling::Nearest ? Sampling::Bilinear : Sampling::Nearest;
  const Frames same = framesOf(viewer, sampling);
  const Frames different = framesOf(viewer, other);
  EXPECT_TRUE(same.shown == same.expected);
  EXPECT_FALSE(different.shown == different.expected);
}

bool waitSmooth(ViewerSession& viewer) {
  return pumpUntil([&] { return viewer.smoothSinceLastRender() > 0; }, 3000);
}

// No smooth frame follows the last one drawn, over several rest times.
bool staysNearest(ViewerSession& viewer) {
  testing::pumpFor(4 * SmoothRest::kRestMs);
  return viewer.smoothSinceLastRender() == 0;
}

TEST_F(ScreenModesTest, SmoothWhenAskedOnceTheViewRestsAndNearestWhileItMoves) {
  ViewerSession viewer(line(file(1024), "--smooth"));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());
  ASSERT_TRUE(waitSmooth(viewer));
  expectShownWith(viewer, Sampling::Bilinear);

  // Zoomed out as far as it goes, then in: each turn of the wheel is a nearest frame,
  // and the rest after it a smooth one again.
  const SIZE size = clientSize(viewer.window());
  for (const int delta : {-40 * WHEEL_DELTA, 20 * WHEEL_DELTA}) {
    SCOPED_TRACE(delta);
    const int rendered = viewer.renders();
    headless::mouseWheel(viewer.window(), delta, size.cx / 2, size.cy / 2);
    ASSERT_TRUE(pumpUntil([&] { return viewer.renders() > rendered; }, 2000));
    ASSERT_TRUE(waitSmooth(viewer));
    expectShownWith(viewer, Sampling::Bilinear);
  }

  // Further out than the window's limits let the user go (set on the renderer itself),
  // a screen pixel covers several of the picture's: the resting frame comes from the
  // half-size copies the viewer made after the load.
  const ViewAngles view = viewer.view();
  viewer.app()->renderer()->setView(view.pan, view.tilt, view.roll, 0.1f);
  ASSERT_EQ(viewer.app()->render(), S_OK);
  ASSERT_TRUE(waitSmooth(viewer));
  expectShownWith(viewer, Sampling::Bilinear);
  EXPECT_GT(viewer.app()->renderer()->lastMipLevel(), 0);
}

TEST_F(ScreenModesTest, QTurnsSmoothSamplingOnAndOff) {
  ViewerSession viewer(line(file()));  // 512 pixels in a window: nearest unless asked
  ASSERT_NE(viewer.app(), nullptr);
  const HWND window = viewer.window();
  ASSERT_TRUE(viewer.waitComplete());
  EXPECT_TRUE(staysNearest(viewer));
  expectShownWith(viewer, Sampling::Nearest);

  press(window, 'Q');
  ASSERT_TRUE(waitSmooth(viewer));
  expectShownWith(viewer, Sampling::Bilinear);

  const int rendered = viewer.renders();
  press(window, 'Q');
  ASSERT_TRUE(pumpUntil([&] { return viewer.renders() > rendered; }, 2000));
  EXPECT_TRUE(staysNearest(viewer));
  expectShownWith(viewer, Sampling::Nearest);
}

struct DefaultCase {
  const char* switches;
  int width;
  bool smooth;
};

TEST_F(ScreenModesTest, SmoothByDefaultInFullScreenAndForWidePicturesUnlessTurnedOff) {
  const DefaultCase cases[] = {
      {"-f", 512, true},          {"", 1024, false},           {"", 2048, true},
      {"--no-smooth -f", 512, false}, {"--no-smooth", 2048, false},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.switches) + " " + std::to_string(c.width));
    ViewerSession viewer(line(file(c.width), c.switches));
    ASSERT_NE(viewer.app(), nullptr);
    ASSERT_TRUE(viewer.waitComplete());
    if (c.smooth) {
      ASSERT_TRUE(waitSmooth(viewer));
      expectShownWith(viewer, Sampling::Bilinear);
    } else {
      EXPECT_TRUE(staysNearest(viewer));
      expectShownWith(viewer, Sampling::Nearest);
    }
  }
}

TEST_F(ScreenModesTest, LeavingFullScreenLeavesTheDefaultSmoothSampling) {
  ViewerSession viewer(line(file(), "-f"));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());
  ASSERT_TRUE(waitSmooth(viewer));
  // Back in the window, a picture of 512 pixels rests with nearest pixels again.
  press(viewer.window(), VK_ESCAPE);
  ASSERT_TRUE(pumpUntil([&] { return !viewer.app()->isFullScreen() && viewer.smoothSinceLastRender() == 0; }, 2000));
  EXPECT_TRUE(staysNearest(viewer));
  expectShownWith(viewer, Sampling::Nearest);
}

// Also run with ZEVO_DISPLAY_BPP=8 (see CMakeLists.txt).
TEST_F(ScreenModesTest, PaletteDisplaysKeepNearestPixels) {
  ViewerSession viewer(line(file(), "--smooth"));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());
  if (viewer.app()->getTarget()->bitsPerPixel() <= 8) {
    EXPECT_TRUE(staysNearest(viewer));
    const Frames frames = framesOf(viewer, Sampling::Nearest);
    EXPECT_TRUE(frames.shown == frames.expected);
  } else {
    EXPECT_TRUE(waitSmooth(viewer));
  }
}

}  // namespace
}  // namespace zevo
