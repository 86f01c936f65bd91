// The viewer program in-process on the headless backend: opening a picture, the
// frames it shows, navigation by injected input, automatic turning, the logo, the
// About box and help dialog, closing during a load, and bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "display/display_interfaces.h"
#include "display/display_surface.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/progress_codes.h"
#include "platform/backend/headless/headless.h"
#include "render/accelerated_warp_renderer.h"
#include "render/memory_bitmap.h"
#include "tests/viewer/viewer_fixtures.h"
#include "tests/support/viewer_session.h"
#include "viewer/about_box.h"
#include "viewer/application.h"
#include "viewer/help_box.h"
#include "viewer/navigation_controller.h"

namespace zevo {
namespace {

using testing::instance;
using testing::pictureFile;
using testing::PictureOptions;
using testing::pumpFor;
using testing::pumpUntil;
using testing::surfaceAs32;
using testing::ViewerSession;
using testing::writeTestFile;

class ViewerAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless::use();
    headless::setKeyRepeat(500, 33);
    ASSERT_TRUE(registerViewerClass(instance()));
  }
  void SetUp() override { NavigationController::setAutoTiltStep(0.011f); }
  static std::string fileFor(const char* name, const PictureOptions& options = {}) {
    return writeTestFile(name, pictureFile(options));
  }
  static std::string line(const std::string& path, const char* switches = "") {
    return std::string("zevo ") + switches + " \"" + path + "\"";
  }
};

bool insideLogo(const RECT& client, int x, int y) {
  return x >= client.right - 55 && x < client.right - 7 && y >= client.bottom - 45 && y < client.bottom - 7;
}

TEST_F(ViewerAppTest, OpensAProgressivePictureAndShowsTheDefaultView) {
  // The file arrives over about half a second, so that its scans come one by one.
  const std::vector<uint8_t> bytes = pictureFile();
  testing::GrowingFile file("open.zvo", bytes, bytes.size() / 8, bytes.size() / 16, 30, bytes.size());
  ViewerSession viewer(line(file.path()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());

  // Every pass of rows is shown as it arrives, the first one included, and a
  // progressive file that arrives slowly shows several.
  const std::vector<int32_t> history = viewer.app()->history();
  int passes = 0;
  int shownPasses = 0;
  for (size_t i = 0; i < history.size(); ++i) {
    if (history[i] <= ViewerWindow::kRenderedMark || progressFamily(history[i]) != kProgressPass) continue;
    ++passes;
    bool shown = false;  // a render before the next progress code
    for (size_t j = i + 1; j < history.size() && !shown && history[j] <= ViewerWindow::kRenderedMark; ++j) {
      shown = history[j] == ViewerWindow::kRenderedMark;
    }
    shownPasses += shown ? 1 : 0;
    EXPECT_TRUE(shown) << "pass " << passes;
  }
  EXPECT_GE(shownPasses, 2);

  // The surface: client size rounded up to multiples of 4, at the display's depth.
  Bitmap* target = viewer.app()->getTarget();
  RECT client{};
  GetClientRect(viewer.window(), &client);
  int32_t w = 0, h = 0;
  target->size(&w, &h);
  EXPECT_EQ(w, (client.right + 3) & ~3);
  EXPECT_EQ(h, (client.bottom + 3) & ~3);
  const HDC screen = GetDC(nullptr);
  const int32_t depth = drawingBitsPerPixel(screen);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(target->bitsPerPixel(), depth);

  // It holds exactly what the renderer makes of the default view at that size.
  LensModel* source = viewer.app()->getSource();
  ViewAngles expectedView;
  source->getDefaultView(&expectedView);
  const ViewAngles shown = viewer.view();
  EXPECT_FLOAT_EQ(shown.pan, expectedView.pan);
  EXPECT_FLOAT_EQ(shown.tilt, expectedView.tilt);
  ComHolder<WarpRenderer> reference(new AcceleratedWarpRenderer());
  ComHolder<MemoryBitmap> expected(new MemoryBitmap(w, h, depth));
  ASSERT_EQ(reference->setSourceAndTarget(source, expected.get()), S_OK);
  ViewAngles orientation;
  source->getLensOrientation(&orientation);
  reference->setLensOrientation(orientation.pan, orientation.tilt, orientation.roll, orientation.zoom);
  reference->setScale(source->getScale());
  reference->setView(shown.pan, shown.tilt, shown.roll, shown.zoom);
  ASSERT_EQ(reference->render(), S_OK);
  {
    LockGuard guard(target->lock());
    ASSERT_EQ(std::memcmp(expected->pixels(), target->pixels(), static_cast<size_t>(target->stride()) * h), 0);
  }

  // The window's frame shows the surface, with the logo in the lower right corner
  // (once the last paint has been presented).
  const std::vector<uint32_t> surface = surfaceAs32(target, w, h);
  int differentOutsideLogo = -1;
  int differentInsideLogo = 0;
  auto compare = [&] {
    headless::Frame frame;
    if (!headless::frame(viewer.window(), frame) || frame.width != client.right || frame.height != client.bottom) {
      return false;
    }
    differentOutsideLogo = 0;
    differentInsideLogo = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const bool differs = frame.at(x, y) != surface[static_cast<size_t>(y) * w + x];
        (insideLogo(client, x, y) ? differentInsideLogo : differentOutsideLogo) += differs ? 1 : 0;
      }
    }
    return differentOutsideLogo == 0 && differentInsideLogo > 100;
  };
  pumpUntil(compare, 3000);
  EXPECT_EQ(differentOutsideLogo, 0);
  EXPECT_GT(differentInsideLogo, 100);  // the logo was drawn after the first paint
}

// A progressive file read whole shows once, complete; asked with --first-scan, its
// first scan comes first, a coarse sight of the whole picture, then the complete one.
TEST_F(ViewerAppTest, FirstScanAtOnceOnlyWhenAskedFor) {
  const std::string path = fileFor("first-scan.zvo");
  for (const auto& [switches, passes] : {std::pair<const char*, int>{"", 1}, {"--first-scan", 2}}) {
    SCOPED_TRACE(switches);
    ViewerSession viewer(line(path, switches));
    ASSERT_NE(viewer.app(), nullptr);
    ASSERT_TRUE(viewer.waitComplete());
    EXPECT_EQ(viewer.count(kProgressPass), passes);
    EXPECT_EQ(viewer.has(kProgressPass + 1), passes == 2) << "the first scan's pass";
  }
}

TEST_F(ViewerAppTest, ViewIsClampedByLensKindWindowAndPicture) {
  struct ClampCase {
    const char* name;
    int width;
    LensKind kind;
    float minimumZoom;
    float pan, tilt, zoom;
    float expectedPan, expectedTilt, expectedZoom;
  };
  // Width 512, scale 256 (g = 0.5): the window's zoom range is [max(w, h) / 640, 1.4].
  // Width 256 (g = 0.25): the window's range [max(w, h) / 320, 0.7] would be empty for
  // any window of 224 pixels or more; the limits reach down to the picture's default
  // zoom (1) instead and are never empty, so the default view is shown.
  const ClampCase cases[] = {
      {"window's zoom range empty", 256, LensKind::TwoHemispheres, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 1.0f},
      {"window's zoom range empty, zoomed in", 256, LensKind::TwoHemispheres, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f},
      {"full turn wraps", 512, LensKind::TwoHemispheres, 0.0f, 3.2f, 0.0f, 1.0f, 3.2f - kTwoPi, 0.0f, 1.0f},
      {"exactly -pi becomes pi", 512, LensKind::MirroredHemisphere, 0.0f, -kPi, 0.0f, 1.0f, kPi, 0.0f, 1.0f},
      {"hemisphere clamps", 512, LensKind::Hemisphere, 0.0f, 3.2f, 2.0f, 1.0f, kHalfPi, kHalfPi, 1.0f},
      {"zoom up to its maximum", 512, LensKind::TwoHemispheres, 0.0f, 0.0f, -2.0f, 9.0f, 0.0f, -kHalfPi, 1.4f},
      {"picture minimum wins", 512, LensKind::TwoHemispheres, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 3.0f},
  };
  for (const ClampCase& c : cases) {
    PictureOptions options;
    options.width = c.width;
    options.kind = c.kind;
    options.minimumZoom = c.minimumZoom;
    options.progressive = false;
    ViewerSession viewer(line(fileFor("clamp.zvo", options)));
    ASSERT_TRUE(viewer.waitComplete()) << c.name;
    ASSERT_EQ(viewer.app()->setView(c.pan, c.tilt, 0.0f, c.zoom), S_OK) << c.name;
    const ViewAngles v = viewer.view();
    EXPECT_FLOAT_EQ(v.pan, c.expectedPan) << c.name;
    EXPECT_FLOAT_EQ(v.tilt, c.expectedTilt) << c.name;
    EXPECT_NEAR(v.zoom, c.expectedZoom, 1e-5) << c.name;
    // Below the window's minimum the zoom is raised to it.
    if (c.minimumZoom == 0.0f && c.width == 512) {
      RECT client{};
      GetClientRect(viewer.window(), &client);
      viewer.app()->setView(0.0f, 0.0f, 0.0f, 0.01f);
      const float minimum = static_cast<float>(std::max(client.right, client.bottom)) * 0.0015625f / 1.0f;
      EXPECT_NEAR(viewer.view().zoom, minimum, 1e-5) << c.name;
    }
  }
}

// A header may hold angles and zooms that are not finite. They are drawn as zero
// angles, poles for an infinite tilt, and a zoom of 1: the picture is shown, never a
// flat frame, and the view can be turned from there.
TEST_F(ViewerAppTest, NonFiniteHeaderValuesAreDrawnAsFiniteOnes) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    ViewAngles lens, view;
    float expectedTilt, expectedZoom;
  };
  const Case cases[] = {
      {"lens angles not a number", {kNaN, kNaN, kNaN, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f},
      {"lens tilt infinite", {0.0f, kInf, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f},
      {"zoom not a number", {}, {0.0f, 0.0f, 0.0f, kNaN}, 0.0f, 1.0f},
      {"zoom infinite", {}, {0.0f, 0.0f, 0.0f, kInf}, 0.0f, 1.0f},
      {"tilt up to infinity", {}, {0.0f, kInf, 0.0f, 1.0f}, kHalfPi, 1.0f},
      {"tilt down to infinity", {}, {kNaN, -kInf, kNaN, 1.0f}, -kHalfPi, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureOptions options;
    options.progressive = false;
    ImageFileContents contents = testing::pictureContents(options);
    contents.header.lensOrientation = c.lens;
    contents.header.defaultView = c.view;
    ViewerSession viewer(line(writeTestFile("nonfinite.zvo", writeImageFile(contents))));
    ASSERT_TRUE(viewer.waitComplete());
    const ViewAngles shown = viewer.view();
    EXPECT_TRUE(std::isfinite(shown.pan));
    EXPECT_FLOAT_EQ(shown.tilt, c.expectedTilt);
    EXPECT_FLOAT_EQ(shown.zoom, c.expectedZoom);

    // The surface holds the picture through a lens pointing straight ahead.
    Bitmap* target = viewer.app()->getTarget();
    int32_t w = 0, h = 0;
    target->size(&w, &h);
    LensModel* source = viewer.app()->getSource();
    ComHolder<WarpRenderer> reference(new AcceleratedWarpRenderer());
    ComHolder<MemoryBitmap> expected(new MemoryBitmap(w, h, target->bitsPerPixel()));
    ASSERT_EQ(reference->setSourceAndTarget(source, expected.get()), S_OK);
    reference->setLensOrientation(0.0f, 0.0f, 0.0f, 1.0f);
    reference->setScale(source->getScale());
    reference->setView(viewer.view().pan, shown.tilt, shown.roll, shown.zoom);
    ASSERT_EQ(reference->render(), S_OK);
    // The reference renders before the target's lock is taken: the renderer takes the
    // source's lock before the target's, and so must everyone else.
    LockGuard guard(target->lock());
    EXPECT_EQ(std::memcmp(expected->pixels(), target->pixels(), static_cast<size_t>(target->stride()) * h), 0);
  }
}

TEST_F(ViewerAppTest, HeldKeyTurnsAndHidesThePointer) {
  ViewerSession viewer(line(fileFor("keys.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  const float start = viewer.view().pan;
  headless::key(viewer.window(), VK_RIGHT, true);
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan > start + 3.0f * kDegreesToRadians; }, 2000));
  EXPECT_EQ(viewer.nav()->mode(), Key);
  EXPECT_TRUE(headless::cursor().hidden);
  // A second key is ignored while the first is held.
  headless::key(viewer.window(), VK_UP, true);
  pumpFor(100);
  EXPECT_EQ(viewer.nav()->activeKey(), UINT(VK_RIGHT));
  EXPECT_FLOAT_EQ(viewer.view().tilt, 0.0f);
  headless::key(viewer.window(), VK_UP, false);
  headless::key(viewer.window(), VK_RIGHT, false);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Idle; }, 1000));
  pumpFor(80);
  const float stopped = viewer.view().pan;
  pumpFor(120);
  EXPECT_EQ(viewer.view().pan, stopped);
  // Space returns to the default view.
  headless::key(viewer.window(), VK_SPACE, true);
  headless::key(viewer.window(), VK_SPACE, false);
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan == 0.0f; }, 1000));
}

TEST_F(ViewerAppTest, DragTurnsWhileTheButtonIsHeldAndConfinesThePointer) {
  ViewerSession viewer(line(fileFor("drag.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  RECT client{};
  GetClientRect(viewer.window(), &client);
  const int cx = client.right / 2, cy = client.bottom / 2;
  headless::mouseMove(viewer.window(), client.right - 5, cy);
  headless::mouseButton(viewer.window(), headless::Button::Left, true, client.right - 5, cy);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Drag; }, 1000));
  EXPECT_TRUE(headless::confinement().active);
  // The pointer rests: the view keeps turning.
  const float p0 = viewer.view().pan;
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan > p0 + 0.05f; }, 2000));
  EXPECT_FLOAT_EQ(viewer.view().tilt, 0.0f);  // on the horizontal line through the centre
  headless::mouseButton(viewer.window(), headless::Button::Left, false, client.right - 5, cy);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Idle; }, 1000));
  EXPECT_FALSE(headless::confinement().active);

  // A press in the centre zooms in for the whole drag, wherever the pointer goes.
  const float z0 = viewer.view().zoom;
  headless::mouseMove(viewer.window(), cx, cy);
  headless::mouseButton(viewer.window(), headless::Button::Left, true, cx, cy);
  headless::mouseMove(viewer.window(), 5, 5);
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().zoom > z0 * 1.05f; }, 2000));
  const float pan = viewer.view().pan;
  EXPECT_FLOAT_EQ(viewer.view().pan, pan);
  headless::mouseButton(viewer.window(), headless::Button::Left, false, 5, 5);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Idle; }, 1000));

  // The right button returns to the default view.
  headless::mouseButton(viewer.window(), headless::Button::Right, true, 20, 20);
  headless::mouseButton(viewer.window(), headless::Button::Right, false, 20, 20);
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan == 0.0f && viewer.view().zoom == 1.0f; }, 1000));
}

TEST_F(ViewerAppTest, CursorFollowsTheSectorAndTheZoomArea) {
  ViewerSession viewer(line(fileFor("cursor.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  RECT client{};
  GetClientRect(viewer.window(), &client);
  const int cx = client.right / 2, cy = client.bottom / 2;
  const int d = std::min(cx, cy) - 10;
  struct CursorCase {
    int dx, dy;  // from the centre, y down
    int group;
  };
  const CursorCase cases[] = {
      {d, 0, 134},  {d, -d, 137}, {0, -d, 135}, {-d, -d, 136}, {-d, 0, 133},
      {-d, d, 131}, {0, d, 130},  {d, d, 132},  {0, 0, 138},   {2, 5, 139},
  };
  for (const CursorCase& c : cases) {
    headless::mouseMove(viewer.window(), cx + c.dx, cy + c.dy);
    const bool shown = pumpUntil([&] { return headless::cursor().resourceId == c.group; }, 1000);
    EXPECT_TRUE(shown) << c.dx << "," << c.dy << " shows " << headless::cursor().resourceId;
    EXPECT_FALSE(headless::cursor().hidden);
  }
  // Hotspots of the artwork.
  headless::mouseMove(viewer.window(), cx + d, cy);
  pumpUntil([&] { return headless::cursor().resourceId == 134; }, 1000);
  EXPECT_EQ(headless::cursor().width, 32);
  EXPECT_EQ(headless::cursor().hotspot.x, 30);
  EXPECT_EQ(headless::cursor().hotspot.y, 12);
}

TEST_F(ViewerAppTest, AutomaticTurningRunsUntilTheFirstInput) {
  ViewerSession viewer(line(fileFor("auto.zvo"), "-s"));
  ASSERT_TRUE(viewer.waitComplete());
  EXPECT_EQ(viewer.nav()->mode(), AutoTurn);
  const float p0 = viewer.view().pan;
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan > p0 + 0.05f; }, 2000));
  EXPECT_NE(viewer.view().tilt, 0.0f);  // the nod
  headless::key(viewer.window(), 'Q', true);
  headless::key(viewer.window(), 'Q', false);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Idle; }, 1000));
  pumpFor(50);
  const float p1 = viewer.view().pan;
  pumpFor(150);
  EXPECT_EQ(viewer.view().pan, p1);

  PictureOptions hemisphere;
  hemisphere.kind = LensKind::Hemisphere;
  ViewerSession still(line(fileFor("auto-hemisphere.zvo", hemisphere), "/S"));
  ASSERT_TRUE(still.waitComplete());
  EXPECT_EQ(still.nav()->mode(), AutoTurn);
  pumpFor(150);
  EXPECT_EQ(still.view().pan, 0.0f);
}

TEST_F(ViewerAppTest, LogoReturnsAfterTheIdleDelay) {
  PictureOptions options;
  options.logoDelay = 1;
  options.progressive = false;
  ViewerSession viewer(line(fileFor("logo.zvo", options)));
  ASSERT_TRUE(viewer.waitComplete());
  RECT client{};
  GetClientRect(viewer.window(), &client);
  // The logo's own colours in its corner: a navy frame and lettering on white (the
  // picture has neither: its red channel is never 0 nor 255).
  auto logoShown = [&] {
    headless::Frame frame;
    if (!headless::frame(viewer.window(), frame)) return false;
    int navy = 0, white = 0;
    for (int y = client.bottom - 45; y < client.bottom - 7; ++y) {
      for (int x = client.right - 55; x < client.right - 7; ++x) {
        navy += frame.at(x, y) == 0x000080u ? 1 : 0;
        white += frame.at(x, y) == 0xFFFFFFu ? 1 : 0;
      }
    }
    return navy > 100 && white > 300;
  };
  ASSERT_TRUE(pumpUntil(logoShown, 2000));
  // A navigation render covers it; it comes back once the view has been still > 1 s.
  headless::key(viewer.window(), VK_LEFT, true);
  ASSERT_TRUE(pumpUntil([&] { return viewer.view().pan < -0.02f && !logoShown(); }, 6000));
  headless::key(viewer.window(), VK_LEFT, false);
  ASSERT_TRUE(pumpUntil([&] { return viewer.nav()->mode() == Idle; }, 1000));
  const DWORD released = GetTickCount();
  ASSERT_TRUE(pumpUntil(logoShown, 4000));
  EXPECT_GE(GetTickCount() - released, 900u);
}

TEST_F(ViewerAppTest, AboutTextComesFromTheVersionBlock) {
  VersionStrings strings;
  ASSERT_EQ(readVersionStrings(instance(), strings), S_OK);
  EXPECT_EQ(strings.productName, "ZEVO Viewer");
  EXPECT_EQ(strings.productVersion, "1.003");
  EXPECT_EQ(aboutText(strings), "ZEVO Viewer v1.003 - Copyright (C) 2026 the ZEVO team");

  // The system menu carries the About item.
  ViewerSession viewer(line(fileFor("about.zvo")));
  ASSERT_NE(viewer.app(), nullptr);
  const HMENU menu = GetSystemMenu(viewer.window(), FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 2);  // Close and About
  // Choosing it shows a box captioned "About..."; Enter closes it.
  std::atomic<bool> seen{false};
  std::thread closer([&] {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
      for (const headless::WindowState& w : headless::windows()) {
        if (w.title == "About..." && w.visible) {
          seen = true;
          headless::key(w.window, VK_RETURN, true);
          headless::key(w.window, VK_RETURN, false);
          return;
        }
      }
      Sleep(5);
    }
  });
  VersionStrings fromWindow;
  EXPECT_EQ(readVersionStrings(viewer.app()->getInstance(), fromWindow), S_OK);
  SendMessageA(viewer.window(), WM_SYSCOMMAND, kAboutCommand, 0);
  closer.join();
  EXPECT_TRUE(seen);
}

// Waits (on a helper thread) for a visible top-level window other than `except` whose
// title is `title`; null after `timeoutMs`.
HWND waitForWindow(HWND except, const std::string& title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    for (const headless::WindowState& w : headless::windows()) {
      if (w.window != except && w.visible && w.title == title && IsWindow(w.window)) return w.window;
    }
    Sleep(5);
  }
  return nullptr;
}

TEST_F(ViewerAppTest, AltSpaceOpensTheSystemMenuWithTheAboutItem) {
  ViewerSession viewer(line(fileFor("menu.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  std::atomic<bool> menuSeen{false}, aboutSeen{false}, done{false};
  std::thread helper([&] {
    // The menu (a pop-up without a title); its About item is chosen by its mnemonic.
    if (HWND menu = waitForWindow(viewer.window(), "", 3000)) {
      menuSeen = true;
      headless::key(menu, 'A', true);
      headless::key(menu, 'A', false);
    }
    if (HWND box = waitForWindow(viewer.window(), "About...", 3000)) {
      aboutSeen = true;
      headless::key(box, VK_RETURN, true);
      headless::key(box, VK_RETURN, false);
    }
    done = true;
  });
  headless::key(viewer.window(), VK_MENU, true);
  headless::key(viewer.window(), VK_SPACE, true);
  headless::key(viewer.window(), VK_SPACE, false);
  headless::key(viewer.window(), VK_MENU, false);
  pumpUntil([&] { return done.load(); }, 7000);
  helper.join();
  EXPECT_TRUE(menuSeen);
  EXPECT_TRUE(aboutSeen);
  pumpFor(50);
  EXPECT_TRUE(IsWindow(viewer.window()));
}

// The centre of a dialog's control, in the dialog's client coordinates.
POINT controlCentre(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(dialog, &centre);
  return centre;
}

void click(HWND window, POINT at) {
  headless::mouseButton(window, headless::Button::Left, true, at.x, at.y);
  headless::mouseButton(window, headless::Button::Left, false, at.x, at.y);
}

void press(HWND window, int key) {
  headless::key(window, key, true);
  headless::key(window, key, false);
}

// F1 opens the help box, titled and centred on the window; a key that is none of its
// own leaves it open; each way of closing it closes it.
TEST_F(ViewerAppTest, HelpOpensCentredWithATitleAndClosesOnAClickEnterEscapeAndOk) {
  struct Closing {
    const char* name;
    std::function<void(HWND)> close;
  };
  const Closing closings[] = {
      {"a mouse release", [](HWND dialog) { click(dialog, POINT{10, 10}); }},
      {"Enter", [](HWND dialog) { press(dialog, VK_RETURN); }},
      {"Escape", [](HWND dialog) { press(dialog, VK_ESCAPE); }},
      {"the OK button", [](HWND dialog) { click(dialog, controlCentre(dialog, IDOK)); }},
      {"its close box", [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }},
  };
  ViewerSession viewer(line(fileFor("help.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  RECT owner{};
  GetWindowRect(viewer.window(), &owner);
  for (const Closing& closing : closings) {
    SCOPED_TRACE(closing.name);
    std::atomic<HWND> opened{nullptr};
    std::atomic<bool> stayedOnKey{false};
    std::atomic<int> offsetX{1000}, offsetY{1000};
    std::string title;
    std::thread helper([&] {
      const HWND dialog = waitForWindow(viewer.window(), "ZEVO Help", 4000);
      if (dialog == nullptr) return;
      opened = dialog;
      RECT box{};
      GetWindowRect(dialog, &box);
      offsetX = (box.left + box.right) / 2 - (owner.left + owner.right) / 2;
      offsetY = (box.top + box.bottom) / 2 - (owner.top + owner.bottom) / 2;
      press(dialog, VK_SPACE);
      Sleep(150);
      stayedOnKey = IsWindow(dialog) != 0;
      closing.close(dialog);
    });
    press(viewer.window(), VK_F1);
    pumpUntil([&] { return opened.load() != nullptr; }, 3000);
    helper.join();
    ASSERT_NE(opened.load(), nullptr) << "no help box titled ZEVO Help";
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(opened.load()); }, 2000));
    EXPECT_TRUE(stayedOnKey);
    EXPECT_LE(std::abs(offsetX.load()), 1);
    EXPECT_LE(std::abs(offsetY.load()), 1);
  }
  for (const headless::WindowState& w : headless::windows()) {
    if (w.window != viewer.window()) {
      EXPECT_FALSE(w.visible && IsWindow(w.window)) << w.title;
    }
  }
}

// Where the system menu cannot be opened (a window manager keeps Alt+Space), the help
// box's About button shows the About box; closing it leaves the help box open.
TEST_F(ViewerAppTest, TheHelpBoxLeadsToTheAboutBox) {
  ViewerSession viewer(line(fileFor("help-about.zvo")));
  ASSERT_TRUE(viewer.waitComplete());
  std::atomic<bool> aboutSeen{false}, helpStayed{false}, helpClosed{false};
  std::thread helper([&] {
    const HWND help = waitForWindow(viewer.window(), "ZEVO Help", 4000);
    if (help == nullptr) return;
    click(help, controlCentre(help, kHelpAboutButtonId));
    const HWND about = waitForWindow(help, "About...", 3000);
    aboutSeen = about != nullptr;
    if (about != nullptr) press(about, VK_RETURN);
    const DWORD start = GetTickCount();
    while (about != nullptr && IsWindow(about) && GetTickCount() - start < 2000) Sleep(5);
    Sleep(100);
    helpStayed = IsWindow(help) != 0;
    press(help, VK_ESCAPE);
    const DWORD closing = GetTickCount();
    while (IsWindow(help) && GetTickCount() - closing < 2000) Sleep(5);
    helpClosed = !IsWindow(help);
  });
  press(viewer.window(), VK_F1);
  pumpUntil([&] { return helpClosed.load(); }, 8000);
  helper.join();
  EXPECT_TRUE(aboutSeen);
  EXPECT_TRUE(helpStayed);
  EXPECT_TRUE(helpClosed);
}

TEST_F(ViewerAppTest, WindowSizeStaysWithinItsLimits) {
  ViewerSession viewer(line(fileFor("size.zvo")));
  ASSERT_NE(viewer.app(), nullptr);
  headless::WindowState state;
  ASSERT_TRUE(headless::window(viewer.window(), state));
  RECT frame{}, client{};
  GetWindowRect(viewer.window(), &frame);
  GetClientRect(viewer.window(), &client);
  const int extraW = (frame.right - frame.left) - client.right;
  const int extraH = (frame.bottom - frame.top) - client.bottom;
  EXPECT_EQ(state.maxClient.cx, 640 - extraW);
  EXPECT_EQ(state.maxClient.cy, 480 - extraH);
  EXPECT_EQ(state.minClient.cx, 175 - extraW);
  EXPECT_EQ(state.minClient.cy, 175 - extraH);
  // The limits hold the whole window, frame included: inside this layer's frame the
  // picture is drawn from 167 x 148 up to 632 x 453, the size a window opens at (the
  // figures the README and zvo thumbnail use).
  EXPECT_EQ(state.minClient.cx, 167);
  EXPECT_EQ(state.minClient.cy, 148);
  EXPECT_EQ(client.right, 632);
  EXPECT_EQ(client.bottom, 453);
  // Growing the window rebuilds the surface at once.
  headless::resize(viewer.window(), 300, 201);
  ASSERT_TRUE(viewer.waitComplete());
  ASSERT_TRUE(pumpUntil(
      [&] {
        int32_t w = 0, h = 0;
        viewer.app()->getTarget()->size(&w, &h);
        return w == 300 && h == 204;
      },
      2000));
}

TEST_F(ViewerAppTest, ClosingDuringALoadStopsTheThreadsFirst) {
  PictureOptions big;
  big.width = 1024;
  const std::vector<uint8_t> bytes = pictureFile(big);
  // Arrives slowly and never completely.
  testing::GrowingFile file("arriving.zvo", bytes, bytes.size() / 4, bytes.size() / 50, 20, bytes.size() * 9 / 10);
  ViewerSession viewer(line(file.path()));
  ASSERT_NE(viewer.app(), nullptr);
  const bool rendered = pumpUntil([&] { return viewer.renders() > 0; }, 10000);
  std::string seen;
  for (int32_t e : viewer.app()->history()) seen += resultHex(e) + " ";
  ASSERT_TRUE(rendered) << seen;
  EXPECT_FALSE(viewer.has(S_LOAD_COMPLETE));
  EXPECT_FALSE(file.finished());
  NavigationController* nav = viewer.nav();
  nav->AddRef();
  bool quit = false;
  headless::close(viewer.window());
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(viewer.window()); }, 3000, &quit));
  pumpUntil([&] { return quit; }, 500, &quit);
  EXPECT_TRUE(quit);  // WM_DESTROY posted the quit message
  EXPECT_FALSE(nav->motionThreadRunning());
  EXPECT_EQ(viewer.app()->getSource(), nullptr);  // released after the threads ended
  EXPECT_EQ(viewer.app()->getTarget(), nullptr);
  EXPECT_FALSE(viewer.app()->failureReported());  // an abort on closing is no failure
  nav->Release();
}

// Whether the window's last frame shows a line of text centred in the client area: on
// the row just inside the top of its panel, a run of the panel's grey centred on the
// client's centre, and inside the run's columns, dark text pixels centred the same way.
bool showsCentredLine(HWND window) {
  headless::Frame frame;
  if (!headless::frame(window, frame)) return false;
  const uint32_t grey = 0xC0C0C0;
  const int cx = frame.width / 2, cy = frame.height / 2;
  const int row = cy - 10;
  if (row < 0 || frame.at(cx, row) != grey) return false;
  int left = cx, right = cx;
  while (left > 0 && frame.at(left - 1, row) == grey) --left;
  while (right + 1 < frame.width && frame.at(right + 1, row) == grey) ++right;
  if (std::abs((left + right) / 2 - cx) > 2) return false;
  int darkLeft = frame.width, darkRight = -1;
  for (int y = cy - 8; y <= cy + 8; ++y)
    for (int x = left; x <= right; ++x) {
      const uint32_t p = frame.at(x, y);
      if (((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50) {
        darkLeft = std::min(darkLeft, x);
        darkRight = std::max(darkRight, x);
      }
    }
  return darkRight - darkLeft > 40 && std::abs((darkLeft + darkRight) / 2 - cx) <= 6;
}

struct BadInput {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;  // null: the file does not exist
  std::string expected;  // the whole output, "<path>" standing for the path; "*" any reason
};

// One line "<path>: reason (0x8.......)" with any reason, or exactly `expected`.
bool matches(const std::string& output, std::string expected, const std::string& path) {
  const size_t at = expected.find("<path>");
  if (at != std::string::npos) expected.replace(at, 6, path);
  const size_t star = expected.find('*');
  if (star == std::string::npos) return output == expected;
  const std::string prefix = expected.substr(0, star);
  if (output.compare(0, prefix.size(), prefix) != 0 || output.size() < prefix.size() + 14) return false;
  if (std::count(output.begin(), output.end(), '\n') != 1 || output.back() != '\n') return false;
  const std::string tail = output.substr(output.size() - 14);  // " (0x8xxxxxxx)\n"
  return tail.compare(0, 5, " (0x8") == 0 && tail.compare(12, 2, ")\n") == 0;
}

std::vector<uint8_t> withHeaderByte(size_t offset, uint8_t value, bool fixChecksum) {
  std::vector<uint8_t> file = pictureFile(PictureOptions{256});
  file[offset] = value;
  if (fixChecksum) {
    const size_t headerLength = file[2] | (file[3] << 8);
    const uint16_t sum = headerChecksum(&file[8], headerLength - 8);
    file[4] = static_cast<uint8_t>(sum);
    file[5] = static_cast<uint8_t>(sum >> 8);
  }
  return file;
}

TEST_F(ViewerAppTest, BadInputPrintsOneLineAndTheWindowStays) {
  const BadInput cases[] = {
      {"no argument", nullptr, "no image given: usage: zevo [-s] FILE\n"},
      {"missing file", nullptr, "<path>: no such file\n"},
      {"not an image file", [] { return std::vector<uint8_t>(600, 'x'); }, "<path>: *"},
      {"bad checksum", [] { return withHeaderByte(14, 0x5A, false); },
       "<path>: header checksum does not match (0x80000081)\n"},
      {"unsupported flags", [] { return withHeaderByte(9, 1, true); },
       "<path>: the file uses a feature that is not supported (0x80000084)\n"},
      {"corrupt payload",
       [] {
         ImageFileContents contents = testing::pictureContents(PictureOptions{256});
         for (size_t i = 2; i < 200 && i < contents.jpeg.size(); ++i) contents.jpeg[i] = static_cast<uint8_t>(i * 37);
         return writeImageFile(contents);
       },
       "<path>: *"},
      {"still growing", [] { auto f = pictureFile(PictureOptions{256}); f.resize(f.size() / 3); return f; }, ""},
  };
  for (const BadInput& c : cases) {
    std::string path = std::string("/nonexistent-folder/") + c.name + ".zvo";
    if (c.bytes) path = writeTestFile(std::string("bad-") + std::to_string(&c - cases) + ".zvo", c.bytes());
    const std::string commandLine = std::string(c.name) == "no argument" ? "zevo" : line(path);
    ::testing::internal::CaptureStderr();
    std::string output;
    {
      ViewerSession viewer(commandLine);
      ASSERT_NE(viewer.app(), nullptr) << c.name;
      if (!c.expected.empty()) pumpUntil([&] { return viewer.app()->failureReported(); }, 3000);
      pumpFor(c.expected.empty() ? 300 : 30);
      // The window stays, empty or with what arrived, and takes input.
      EXPECT_TRUE(IsWindow(viewer.window())) << c.name;
      headless::key(viewer.window(), VK_RIGHT, true);
      headless::key(viewer.window(), VK_RIGHT, false);
      headless::mouseMove(viewer.window(), 30, 30);
      pumpFor(50);
      EXPECT_TRUE(IsWindow(viewer.window())) << c.name;
      // The window says it too, for whoever sees no standard error, until it closes.
      if (!c.expected.empty()) {
        std::string shown = c.expected.substr(0, c.expected.find('*'));
        if (shown.back() == '\n') shown.pop_back();
        const size_t at = shown.find("<path>");
        if (at != std::string::npos) shown.replace(at, 6, path);
        EXPECT_EQ(viewer.app()->notice().compare(0, shown.size(), shown), 0)
            << c.name << ": the window says \"" << viewer.app()->notice() << "\"";
        EXPECT_TRUE(pumpUntil([&] { return showsCentredLine(viewer.window()); }, 2000)) << c.name;
      }
      if (viewer.app()->getTarget()->pixels() == nullptr) {
        EXPECT_TRUE(headless::cursor().system) << c.name;  // the arrow until a surface exists
      }
    }
    output = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(matches(output, c.expected, path)) << c.name << ": got \"" << output << "\"";
  }
}

// A file cut short: the decoder keeps waiting for it, and after two seconds without
// growth the window says so; the line goes away when the rest arrives, and the picture
// completes.
TEST_F(ViewerAppTest, AStalledFileSaysTheWindowWaitsUntilTheRestArrives) {
  const std::vector<uint8_t> bytes = pictureFile(PictureOptions{256});
  const std::string path = writeTestFile("stalled.zvo", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  ViewerSession viewer(line(path));
  ASSERT_NE(viewer.app(), nullptr);
  const std::string waiting = kWaitingLine;
  pumpFor(300);
  EXPECT_EQ(viewer.app()->notice(), "") << "too early";
  ASSERT_TRUE(pumpUntil([&] { return viewer.app()->notice() == waiting; }, 5000));
  EXPECT_TRUE(pumpUntil([&] { return showsCentredLine(viewer.window()); }, 2000));
  EXPECT_FALSE(viewer.has(S_LOAD_COMPLETE));
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + bytes.size() / 2),
              static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
  }
  ASSERT_TRUE(viewer.waitComplete());
  EXPECT_EQ(viewer.app()->notice(), "");
  EXPECT_FALSE(viewer.app()->failureReported());
  pumpFor(100);
  EXPECT_FALSE(showsCentredLine(viewer.window())) << "the line is still drawn";
}

// Run by CTest once per display setting (ZEVO_DISPLAY_BPP, ZEVO_PLATFORM), with the depth
// the picture must be decoded and rendered at: a 16-bit display gets 8-bit pictures
// under NT and dithered 16-bit ones under Windows. Skipped without the expectation.
TEST_F(ViewerAppTest, SurfaceTakesTheDepthTheDisplaySettingsAskFor) {
  const char* expected = std::getenv("ZEVO_EXPECTED_SURFACE_BITS");
  if (expected == nullptr) GTEST_SKIP() << "run by CTest with ZEVO_EXPECTED_SURFACE_BITS";
  ViewerSession viewer(line(fileFor("depth.zvo")));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());
  EXPECT_EQ(viewer.app()->getTarget()->bitsPerPixel(), std::atoi(expected));
  // The picture reaches the window through the layer's conversion of that depth (the
  // test pictures carry no palette for 8 bits).
  if (std::atoi(expected) < 16) return;
  const auto colourCount = [&] {
    headless::Frame frame;
    if (!headless::frame(viewer.window(), frame)) return 0L;
    std::sort(frame.pixels.begin(), frame.pixels.end());
    return static_cast<long>(std::unique(frame.pixels.begin(), frame.pixels.end()) - frame.pixels.begin());
  };
  EXPECT_TRUE(pumpUntil([&] { return colourCount() > 100; }, 3000)) << colourCount() << " colours shown";
}

}  // namespace
}  // namespace zevo
