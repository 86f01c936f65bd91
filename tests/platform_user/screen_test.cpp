// What a full-screen program needs of the layer: monitors, a frame change to a popup
// covering the monitor and back, double clicks for classes that ask for them, and the
// mouse wheel.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform_user/window_fixture.h"

namespace zevo::testing {
namespace {

// Keeps the mouse, frame and size messages that a test window receives, so that the tests can
// compare what arrived, and in which order, with what they caused. The Screen fixture opens a
// window whose procedure is recordingProc, pumps the messages of its creation away and empties
// this list; after that a test injects input through the headless backend or changes the window
// with Win32 calls. Injected input shows up here once messages are pumped, so the input tests wait
// with pumpUntil before they look. The list is global because a window procedure takes no context
// of the test's own.
std::vector<MSG> seen;

// The range runs from the left button's press to the wheel and leaves out WM_MOUSEMOVE, which lies
// just below it, so pointer movement does not clutter the list. Recorded messages still go on to
// DefWindowProcA, so recording does not alter how the window behaves.
LRESULT CALLBACK recordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m >= WM_LBUTTONDOWN && m <= WM_MOUSEWHEEL) || m == WM_NCCALCSIZE || m == WM_SIZE) {
    seen.push_back(MSG{h, m, w, l, 0, {0, 0}});
  }
  return DefWindowProcA(h, m, w, l);
}

// Ends at WM_MBUTTONDBLCLK, one below WM_MOUSEWHEEL, and so drops the wheel, size and frame
// messages and keeps the order of the presses and releases.
std::vector<UINT> buttonMessages() {
  std::vector<UINT> out;
  for (const MSG& m : seen)
    if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) out.push_back(m.message);
  return out;
}

class Screen : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    seen.clear();
  }
  // The double-click time outlasts a window, so it is put back to its default here, even when a
  // test stopped half way through.
  void TearDown() override {
    if (window != nullptr) DestroyWindow(window);
    SetDoubleClickTime(0);
  }
  // Opens a window of 300 x 200 including its frame, under a fresh class name, so that each call
  // can choose its own class style. The list is emptied after the pump, since creation sends size
  // and frame messages too and a test must see just those it causes itself.
  void open(UINT classStyle, DWORD style = WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME) {
    const std::string name = uniqueClass("Screen");
    registerClass(name, recordingProc, nullptr, nullptr, classStyle);
    window = CreateWindowExA(0, name.c_str(), "s", style, 100, 100, 300, 200, nullptr, nullptr, testInstance(), nullptr);
    ASSERT_NE(window, nullptr);
    pump();
    seen.clear();
  }
  // Injects the press and the release without pumping; the messages are handled when the caller
  // next pumps.
  void click(int x, int y) {
    headless::mouseButton(window, headless::Button::Left, true, x, y);
    headless::mouseButton(window, headless::Button::Left, false, x, y);
  }
  // Null while no window is open. A test that destroys the window itself must reset this, or
  // TearDown would destroy it a second time.
  HWND window = nullptr;
};

TEST_F(Screen, ThePrimaryMonitorIsTheScreen) {
  open(0);
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  ASSERT_NE(monitor, nullptr);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
  EXPECT_EQ(info.rcMonitor.left, 0);
  EXPECT_EQ(info.rcMonitor.top, 0);
  EXPECT_EQ(info.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(info.rcMonitor.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));

  // A window beside every monitor: by the flags.
  SetWindowPos(window, nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The window now spans -5000 to -4700 across, so it touches no monitor and the flag alone
  // decides: null, the primary one or the nearest one.
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), monitor);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), monitor);
  EXPECT_EQ(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), monitor);

  // The structure's size tells the call which layout it is given, so one that matches no known
  // layout must be refused.
  info.cbSize = sizeof info + 1;
  EXPECT_FALSE(GetMonitorInfoA(monitor, &info));
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
  // A handle that is no window gives null even with the flag that otherwise falls back to the
  // primary monitor.
  EXPECT_EQ(MonitorFromWindow(reinterpret_cast<HWND>(0x7fff0), MONITOR_DEFAULTTOPRIMARY), nullptr);
}

TEST_F(Screen, AFrameChangeToAPopupCoversTheMonitorAndBackRestoresTheFrame) {
  open(0);
  RECT before{};
  GetWindowRect(window, &before);
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  headless::WindowState native{};
  ASSERT_TRUE(headless::window(window, native));
  EXPECT_FALSE(native.borderless);
  EXPECT_TRUE(native.resizable);
  // Kept to compare after the return: the size limits must vanish for the popup and come back with
  // the frame.
  const SIZE windowedMax = native.maxClient;
  EXPECT_GT(windowedMax.cx, 0);

  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The arithmetic is done unsigned because WS_POPUP is the top bit, which is the sign of a LONG.
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~DWORD{WS_CAPTION | WS_THICKFRAME}) | WS_POPUP));
  // The styles alone change no frame.
  RECT client{};
  GetClientRect(window, &client);
  // The frame takes 4 pixels on either side, so the client area is still 292 wide although the
  // style no longer has a frame.
  EXPECT_EQ(client.right, 300 - 8);
  // SWP_FRAMECHANGED is what makes the new style count: the client area is worked out again, and
  // without a frame it fills the whole window.
  ASSERT_TRUE(SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_FRAMECHANGED | SWP_NOOWNERZORDER));
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  ASSERT_TRUE(headless::window(window, native));
  EXPECT_TRUE(native.borderless);
  EXPECT_FALSE(native.resizable);
  EXPECT_EQ(native.client.right - native.client.left, width);
  EXPECT_EQ(native.client.bottom - native.client.top, height);
  EXPECT_EQ(native.maxClient.cx, 0);  // no limits
  bool calculated = false, sized = false;
  // open() emptied the list, so a WM_NCCALCSIZE or WM_SIZE found here comes from the change of
  // style and place above.
  for (const MSG& m : seen) {
    calculated = calculated || m.message == WM_NCCALCSIZE;
    sized = sized || (m.message == WM_SIZE && LOWORD(m.lParam) == width && HIWORD(m.lParam) == height);
  }
  EXPECT_TRUE(calculated);
  EXPECT_TRUE(sized);

  // Back: the same frame, rectangle and limits as before.
  SetWindowLongA(window, GWL_STYLE, style);
  // Uses the outer rectangle saved at the start. With the frame back, the client area must again
  // be 292 x 173: 300 - 8 across, and 200 less 8 for the borders and 19 for the caption.
  ASSERT_TRUE(SetWindowPos(window, nullptr, before.left, before.top, before.right - before.left,
                           before.bottom - before.top, SWP_FRAMECHANGED | SWP_NOZORDER));
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 300 - 8);
  EXPECT_EQ(client.bottom, 200 - 8 - 19);
  ASSERT_TRUE(headless::window(window, native));
  EXPECT_FALSE(native.borderless);
  EXPECT_EQ(native.maxClient.cx, windowedMax.cx);
  EXPECT_EQ(native.client.right - native.client.left, 300 - 8);
}

// One pair of clicks and the button messages it must produce. A case differs in whether the class
// asks for double clicks, how far apart the clicks are, or how much time passes between them.
struct ClickCase {
  const char* name;
  UINT classStyle;
  int secondX;        // where the second click lands (the first is at 50, 50)
  UINT doubleClickMs; // 0: the default
  int waitMs;         // between the two clicks
  std::vector<UINT> expected;
};

TEST_F(Screen, DoubleClicks) {
  const std::vector<UINT> twoPresses = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
  const std::vector<UINT> doubleClick = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  const ClickCase cases[] = {
      {"class asks", CS_DBLCLKS, 50, 0, 0, doubleClick},
      {"within the rectangle", CS_DBLCLKS, 52, 0, 0, doubleClick},
      {"class does not ask", 0, 50, 0, 0, twoPresses},
      {"outside the rectangle", CS_DBLCLKS, 53, 0, 0, twoPresses},
      {"too slow", CS_DBLCLKS, 50, 20, 80, twoPresses},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.classStyle);
    SetDoubleClickTime(c.doubleClickMs);
    click(50, 50);
    if (c.waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
    click(c.secondX, 50);
    // Two clicks make four messages whether or not they pair, so this count ends the wait in both
    // kinds of case.
    pumpUntil([] { return buttonMessages().size() >= 4; });
    EXPECT_EQ(buttonMessages(), c.expected);
    DestroyWindow(window);  // its presses pair with no later window's
    window = nullptr;
    SetDoubleClickTime(0);
    seen.clear();
  }
}

TEST_F(Screen, TheClickAfterADoubleClickStartsAnew) {
  open(CS_DBLCLKS);
  click(50, 50);
  click(50, 50);
  // The second press already completed a pair and must not serve as the first half of another, so
  // this third press arrives as a plain WM_LBUTTONDOWN.
  click(50, 50);
  pumpUntil([] { return buttonMessages().size() >= 6; });
  EXPECT_EQ(buttonMessages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                  WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(Screen, TheWheelCarriesItsTurnKeysAndTheScreenPosition) {
  open(0);
  // Ctrl goes down before both turns and up after them, so that MK_CONTROL must appear in the
  // wheel message's key state.
  headless::key(window, VK_CONTROL, true);
  headless::mouseWheel(window, WHEEL_DELTA, 30, 40);
  headless::mouseWheel(window, -2 * WHEEL_DELTA, 31, 41);
  headless::key(window, VK_CONTROL, false);
  std::vector<MSG> wheels;
  pumpUntil([&] {
    // pumpUntil may evaluate this condition many times, and each time goes through the whole list,
    // so the earlier copies have to go first or they would be counted twice.
    wheels.clear();
    for (const MSG& m : seen)
      if (m.message == WM_MOUSEWHEEL) wheels.push_back(m);
    return wheels.size() >= 2;
  });
  ASSERT_EQ(wheels.size(), 2u);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), WHEEL_DELTA);
  // The turn is a signed value in the high word: two notches back must read as -240, not as a
  // large positive number.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -2 * WHEEL_DELTA);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheels[0].wParam), MK_CONTROL);
  // The wheel is injected at client coordinates but reports screen ones, so the client area's
  // origin is added to the expected point.
  EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), origin.x + 30);
  EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), origin.y + 40);
  EXPECT_EQ(GET_X_LPARAM(wheels[1].lParam), origin.x + 31);
}

}  // namespace
}  // namespace zevo::testing
