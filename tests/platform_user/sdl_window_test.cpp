// The SDL backend on a real X server: a gradient drawn through a DIB section and BitBlt
// must reach the screen. Run under xvfb-run; without a display the case is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include <filesystem>

#include "platform/win32.h"
#include "tests/platform_user/sdl_x_session.h"

namespace {

using zevo::testing::pumpFor;
using zevo::testing::registerTestClass;
using zevo::testing::whyNoXSession;
using zevo::testing::xWindowRect;

// Runs windows on the SDL backend and checks them from outside, by asking the X server or reading
// dumped files instead of trusting the layer's own state. The window procedures here paint the
// same gradient through gradientProc, and two of them also count key presses in global counters.
// pumpFor keeps messages flowing while the X server catches up, so nearly every step is followed
// by a pause before anything is checked. The cases select the backend through the environment
// before they open a window, and skip themselves when the display or a command-line tool they need
// is missing.
constexpr int kWidth = 64, kHeight = 48;

// Gives each pixel of the window its own colour, so a shifted, flipped or cropped picture cannot
// match. The largest parts are 63 * 4 = 252 and 47 * 5 = 235, both within a byte; pixel (1, 2) is
// 0x040A40.
uint32_t gradient(int x, int y) { return (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 0x40; }

// Answers WM_PAINT by filling a 24-bit DIB section pixel by pixel and copying it to the window
// with BitBlt, which exercises the whole way from raw bits to the screen. Other messages get the
// default treatment, so further procedures can call this one after their own work.
LRESULT CALLBACK gradientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcA(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  BITMAPINFO info{};
  // A positive height makes the section bottom-up, which is why the loop below counts its rows
  // from the end.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  // Rows end on a multiple of 4 bytes. At 64 pixels the 192 bytes already do; the rounding matters
  // if kWidth changes.
  const int stride = (kWidth * 3 + 3) & ~3;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = static_cast<uint8_t*>(bits) + (kHeight - 1 - y) * stride + 3 * x;  // rows bottom-up
      uint32_t c = gradient(x, y);
      // The bytes of a 24-bit pixel lie in the order blue, green, red, so the low byte of the
      // colour goes first.
      p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
    }
  BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
  // The section has to leave the memory DC before it can be deleted, so the DC's first bitmap is
  // put back.
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  EndPaint(h, &ps);
  return 0;
}

// The screen's pixels at the top-left, read from the X server.
bool grabScreen(std::vector<uint8_t>& rgb) {
  // The process id keeps test programs that run at the same time from sharing a file.
  const std::string path = "/tmp/zevo_sdl_test_" + std::to_string(getpid()) + ".rgb";
  // Writes plain red, green and blue bytes without any header, so the file must hold exactly 64 *
  // 48 * 3 = 9216 bytes; a shorter one fails the check at the end.
  std::string command = "import -window root -crop " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                        "+0+0 -depth 8 rgb:" + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  rgb.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
  size_t n = std::fread(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  std::remove(path.c_str());
  return n == rgb.size();
}

TEST(SdlBackend, GradientThroughDibSectionReachesTheXServer) {
  if (const std::string why = whyNoXSession("import", "imagemagick's import"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlGradient", gradientProc));
  HWND h = CreateWindowExA(0, "SdlGradient", "gradient", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> rgb;
  int matching = 0;
  for (int attempt = 0; attempt < 40 && matching < kWidth * kHeight; ++attempt) {
    for (int i = 0; i < 25; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    if (attempt % 4 == 3) InvalidateRect(h, nullptr, FALSE);  // a window manager may have covered it
    if (!grabScreen(rgb)) continue;
    matching = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        uint32_t got = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        matching += got == gradient(x, y);
      }
  }
  EXPECT_EQ(matching, kWidth * kHeight);
  DestroyWindow(h);
}

// How many pixels of the PNG file are the gradient; -1 when it is no PNG of its size.
int gradientPixelsIn(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return -1;
  // Asks libpng for three bytes per pixel whatever the file itself holds, so the comparison below
  // needs to know one layout.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A file still being written fails here or above and gives -1; the caller scans the folder again
  // and meets it once it is complete.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
  // Must come before the loops, which index the buffer by kWidth and kHeight and would run past
  // the end of a smaller image.
  if (image.width != static_cast<png_uint_32>(kWidth) || image.height != static_cast<png_uint_32>(kHeight)) return -1;
  int matching = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      matching += ((static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2]) == gradient(x, y);
    }
  return matching;
}

// ZEVO_DUMP_FRAMES on the SDL backend as on the headless one: the frames the window
// presents become numbered PNG files, the painted one among them exactly as painted.
TEST(SdlBackend, DumpsEveryPresentedFrameAsPng) {
  if (const std::string why = whyNoXSession(); !why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zevo-sdl-dump-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv("ZEVO_DUMP_FRAMES", folder.c_str(), 1);
  ASSERT_TRUE(registerTestClass("SdlDumped", gradientProc));
  HWND h = CreateWindowExA(0, "SdlDumped", "dumped", WS_POPUP | WS_VISIBLE, 400, 300, kWidth, kHeight, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  bool painted = false;
  std::vector<std::string> names;
  for (int attempt = 0; attempt < 100 && !painted; ++attempt) {
    pumpFor(10);
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
      painted = painted || gradientPixelsIn(entry.path()) == kWidth * kHeight;
    }
  }
  DestroyWindow(h);
  unsetenv("ZEVO_DUMP_FRAMES");
  EXPECT_TRUE(painted) << "no frame written holds the painted gradient";
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  // Numbered by window (in the order of opening, earlier cases' windows counted) and frame.
  // (Checked by hand: std::regex trips GCC's maybe-uninitialized warning under the sanitizers.)
  const std::string& first = names.front();
  EXPECT_TRUE(first.size() == 24 && first.rfind("window", 0) == 0 && std::isdigit(static_cast<unsigned char>(first[6])) &&
              std::isdigit(static_cast<unsigned char>(first[7])) && first.substr(8) == "-frame000001.png")
      << first;
  std::filesystem::remove_all(folder);
}


// Leaves `origin` as it was when the window is not found, so the caller's starting value shows up
// in the failed comparison.
bool xWindowOrigin(const std::string& title, POINT& origin) {
  RECT r{};
  if (!xWindowRect(title, r)) return false;
  origin = POINT{r.left, r.top};
  return true;
}


// A window moved while hidden (as a dialog centres itself before it shows) and moved
// again after its first frame must be where the layer says, also after painting.
TEST(SdlBackend, NativeWindowStaysWhereTheLayerMovesIt) {
  if (const std::string why = whyNoXSession("xwininfo"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlPlaced", gradientProc));
  struct Case {
    const char* title;
    POINT created;
    POINT movedHidden;
    POINT movedShown;  // {-1, -1}: not moved after showing
  };
  const Case cases[] = {
      {"placed-before-show", {10, 10}, {200, 150}, {-1, -1}},
      {"placed-after-paint", {20, 30}, {20, 30}, {260, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HWND h = CreateWindowExA(0, "SdlPlaced", c.title, WS_POPUP, c.created.x, c.created.y, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    SetWindowPos(h, nullptr, c.movedHidden.x, c.movedHidden.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(h, SW_SHOW);
    pumpFor(300);  // the first frame reaches the native window
    POINT expected = c.movedHidden;
    if (c.movedShown.x >= 0) {
      SetWindowPos(h, nullptr, c.movedShown.x, c.movedShown.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      InvalidateRect(h, nullptr, FALSE);
      pumpFor(300);
      expected = c.movedShown;
    }
    RECT layer{};
    GetWindowRect(h, &layer);
    EXPECT_EQ(layer.left, expected.x);
    EXPECT_EQ(layer.top, expected.y);
    POINT shown{-1, -1};
    EXPECT_TRUE(xWindowOrigin(c.title, shown));
    EXPECT_EQ(shown.x, expected.x);
    EXPECT_EQ(shown.y, expected.y);
    DestroyWindow(h);
    pumpFor(50);
  }
}

// Counts the presses that reach the owner window. The front window has a different procedure and
// adds nothing, which is how the test tells who has the keyboard.
std::atomic<int> ownerKeys{0};

LRESULT CALLBACK keyCountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) ++ownerKeys;
  return gradientProc(h, m, w, l);
}

// Closing or hiding the front window (a dialog, a menu) gives the keyboard back to the
// window under it: a key typed afterwards reaches that window.
TEST(SdlBackend, KeyboardReturnsToTheWindowUnderAClosedOne) {
  if (const std::string why = whyNoXSession("xdotool"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlKeyOwner", keyCountingProc));
  ASSERT_TRUE(registerTestClass("SdlKeyOwned", gradientProc));
  HWND owner = CreateWindowExA(0, "SdlKeyOwner", "key-owner", WS_POPUP | WS_VISIBLE, 300, 20, kWidth, kHeight,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  pumpFor(120);
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    HWND front = CreateWindowExA(0, "SdlKeyOwned", "key-front", WS_POPUP | WS_VISIBLE, 320, 40, kWidth, kHeight,
                                 owner, nullptr, nullptr, nullptr);
    ASSERT_NE(front, nullptr);
    pumpFor(120);
    ownerKeys = 0;
    ASSERT_EQ(std::system("xdotool key x"), 0);
    pumpFor(120);
    EXPECT_EQ(ownerKeys.load(), 0) << "the front window has the keyboard";
    if (destroy) DestroyWindow(front);
    else ShowWindow(front, SW_HIDE);
    pumpFor(120);
    ASSERT_EQ(std::system("xdotool key x"), 0);
    pumpFor(120);
    EXPECT_EQ(ownerKeys.load(), 1);
    if (IsWindow(front)) DestroyWindow(front);
    pumpFor(100);
  }
  DestroyWindow(owner);
  pumpFor(50);
}

// Shared by both windows of the Alt test, which use the same class. The total is what matters: a
// second press reported to either of them would make it 2.
std::atomic<int> menuKeyPresses{0};

LRESULT CALLBACK altCountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Alt may arrive as WM_SYSKEYDOWN rather than WM_KEYDOWN, so both are counted, provided the key
  // is VK_MENU.
  if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && w == VK_MENU) ++menuKeyPresses;
  return gradientProc(h, m, w, l);
}

// A window that comes forward while Alt is held (the menu of Alt+Space) hears nothing
// of that Alt as a new press; the window that had it gets the press, once.
TEST(SdlBackend, ModifierHeldWhileAWindowComesForwardIsNoNewPress) {
  if (const std::string why = whyNoXSession("xdotool"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlAltCounting", altCountingProc));
  HWND first = CreateWindowExA(0, "SdlAltCounting", "alt-first", WS_POPUP | WS_VISIBLE, 300, 20, kWidth, kHeight,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  pumpFor(150);
  menuKeyPresses = 0;
  ASSERT_EQ(std::system("xdotool keydown alt"), 0);
  pumpFor(100);
  HWND second = CreateWindowExA(0, "SdlAltCounting", "alt-second", WS_POPUP | WS_VISIBLE, 320, 40, kWidth, kHeight,
                                first, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  pumpFor(200);
  ASSERT_EQ(std::system("xdotool keyup alt"), 0);
  pumpFor(100);
  EXPECT_EQ(menuKeyPresses.load(), 1);
  DestroyWindow(second);
  DestroyWindow(first);
  pumpFor(50);
}

// A window made a popup over its monitor (the way a program goes full screen) covers
// the X screen, and gets its place and size back with its frame.
TEST(SdlBackend, APopupOverTheMonitorCoversTheScreenAndComesBack) {
  if (const std::string why = whyNoXSession("xwininfo"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlFullScreen", gradientProc));
  const char* title = "full-screen";
  HWND h = CreateWindowExA(0, "SdlFullScreen", title, WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME, 60, 50, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  pumpFor(300);
  RECT before{}, shown{};
  ASSERT_TRUE(xWindowRect(title, before));

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& m = monitor.rcMonitor;
  EXPECT_EQ(m.right - m.left, GetSystemMetrics(SM_CXSCREEN));
  const LONG style = GetWindowLongA(h, GWL_STYLE);
  SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~DWORD{WS_CAPTION | WS_THICKFRAME}) | WS_POPUP));
  SetWindowPos(h, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_FRAMECHANGED);
  pumpFor(400);
  ASSERT_TRUE(xWindowRect(title, shown));
  EXPECT_EQ(shown.left, m.left);
  EXPECT_EQ(shown.top, m.top);
  EXPECT_EQ(shown.right, m.right);
  EXPECT_EQ(shown.bottom, m.bottom);

  SetWindowLongA(h, GWL_STYLE, style);
  SetWindowPos(h, nullptr, 60, 50, 300, 200, SWP_FRAMECHANGED | SWP_NOZORDER);
  pumpFor(400);
  ASSERT_TRUE(xWindowRect(title, shown));
  EXPECT_EQ(shown.left, before.left);
  EXPECT_EQ(shown.top, before.top);
  EXPECT_EQ(shown.right, before.right);
  EXPECT_EQ(shown.bottom, before.bottom);
  RECT client{};
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, shown.right - shown.left);
  EXPECT_EQ(client.bottom, shown.bottom - shown.top);
  DestroyWindow(h);
  pumpFor(50);
}

}  // namespace
