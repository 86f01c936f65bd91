// Windows and messages: the order of creation and destruction, subclassing from the
// CBT hook, sent against posted messages, painting from other threads, default
// processing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform_user/window_fixture.h"

namespace zevo::testing {
namespace {

using ::testing::ElementsAreArray;

// What the recording procedure saw, in order. 0x10000 + code marks a CBT notification.
std::vector<UINT> seen;
// Keeps hook codes apart from message numbers, which overlap: HCBT_CREATEWND and WM_MOVE are both
// 3, so the hook is recorded as 0x10003.
constexpr UINT kHook = 0x10000;
// The hook that TearDown removes. A test that unhooks early stores null or its replacement here,
// so the old handle is not removed twice.
HHOOK hook = nullptr;

// Put in place by the hook and not by the class, so it records just the windows that were
// subclassed.
LRESULT CALLBACK recordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  seen.push_back(m);
  return DefWindowProcA(h, m, w, l);
}

// Subclasses every new window with the recording procedure, as the window base does.
LRESULT CALLBACK subclassingHook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND || code == HCBT_DESTROYWND) seen.push_back(kHook + static_cast<UINT>(code));
  // At this point w is the new window and l its creation data. No message has been sent yet, so
  // swapping the procedure now lets the recorder see even WM_GETMINMAXINFO and WM_NCCREATE. The
  // call returns the previous procedure, which must be the DefWindowProcA that SetUp registered.
  if (code == HCBT_CREATEWND) {
    auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(l);
    EXPECT_NE(cbt->lpcs, nullptr);
    EXPECT_EQ(SetWindowLongPtrA(reinterpret_cast<HWND>(w), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordingProc)),
              reinterpret_cast<LONG_PTR>(DefWindowProcA));
  }
  return CallNextHookEx(hook, code, w, l);
}

class MessageOrder : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    seen.clear();
    className = uniqueClass("Order");
    // Registered with the default procedure on purpose: any message found in seen proves that the
    // hook did the subclassing.
    ASSERT_NE(registerClass(className, DefWindowProcA), 0);
    // Bound to the current thread, so windows made by other threads do not pass through it.
    hook = SetWindowsHookExA(WH_CBT, subclassingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
  }
  void TearDown() override { UnhookWindowsHookEx(hook); }
  std::string className;
};

// The name labels a failure. The style decides two optional messages: WM_GETMINMAXINFO, missing
// for the plain popup, and WM_SHOWWINDOW, sent when the window is created visible.
struct CreationCase {
  const char* name;
  DWORD style;
  std::vector<UINT> expected;
};

TEST_F(MessageOrder, CreationFollowsWin32OrderWithTheHookFirst) {
  const std::vector<CreationCase> cases = {
      {"visible overlapped",
       WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME,
       {kHook + HCBT_CREATEWND, WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
        WM_SHOWWINDOW}},
      {"hidden overlapped",
       WS_OVERLAPPED,
       {kHook + HCBT_CREATEWND, WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"popup without sizing frame",
       WS_POPUP,
       {kHook + HCBT_CREATEWND, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    HWND h = CreateWindowExA(0, className.c_str(), "t", c.style, 10, 10, 200, 100, nullptr, nullptr, testInstance(),
                             nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_THAT(seen, ElementsAreArray(c.expected));
    // Emptied between creation and destruction so that each sequence is compared whole, with
    // nothing extra allowed.
    seen.clear();
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_THAT(seen, ElementsAreArray({kHook + HCBT_DESTROYWND, static_cast<UINT>(WM_DESTROY),
                                        static_cast<UINT>(WM_NCDESTROY)}));
    EXPECT_FALSE(IsWindow(h));
  }
}

TEST_F(MessageOrder, ChildrenAreDestroyedAfterTheParentsDestroyAndBeforeItsNcDestroy) {
  HWND parent = CreateWindowExA(0, className.c_str(), "p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, testInstance(), nullptr);
  HWND child = CreateWindowExA(0, className.c_str(), "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                               testInstance(), nullptr);
  ASSERT_NE(child, nullptr);
  std::vector<std::pair<HWND, UINT>> order;
  seen.clear();
  // Both windows exist by now, and Capture replaces the recorder on each, so the hook has no more
  // work here.
  UnhookWindowsHookEx(hook);
  hook = nullptr;
  struct Capture {
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_DESTROY || m == WM_NCDESTROY) log().push_back({h, m});
      return DefWindowProcA(h, m, w, l);
    }
    // A local class cannot have static data members, so the log lives as a static inside a
    // function.
    static std::vector<std::pair<HWND, UINT>>& log() {
      static std::vector<std::pair<HWND, UINT>> l;
      return l;
    }
  };
  SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Capture::proc));
  SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Capture::proc));
  DestroyWindow(parent);
  // WM_DESTROY goes from the parent down, while WM_NCDESTROY comes back up, so the parent is still
  // there while its child goes.
  std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(Capture::log(), expected);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(MessageOrder, HookReturningNonZeroCancelsCreation) {
  UnhookWindowsHookEx(hook);
  // A non-zero answer to HCBT_CREATEWND refuses the window. The new handle is kept in hook so that
  // TearDown removes it; left in place, it would refuse the windows of later tests too.
  hook = SetWindowsHookExA(
      WH_CBT, [](int code, WPARAM, LPARAM) -> LRESULT { return code == HCBT_CREATEWND ? 1 : 0; }, nullptr, 0);
  seen.clear();
  EXPECT_EQ(CreateWindowExA(0, className.c_str(), "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, testInstance(), nullptr),
            nullptr);
  EXPECT_TRUE(seen.empty());
}

TEST_F(MessageOrder, CreateReturningMinusOneDestroysTheWindow) {
  // The hook would swap this class's own procedure for recordingProc, and the -1 for WM_CREATE
  // would never be returned.
  UnhookWindowsHookEx(hook);
  hook = nullptr;
  std::string name = uniqueClass("Refuse");
  registerClass(name, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    seen.push_back(m);
    return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
  });
  seen.clear();
  EXPECT_EQ(CreateWindowExA(0, name.c_str(), "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, testInstance(), nullptr), nullptr);
  ASSERT_GE(seen.size(), 2u);
  // Only the end of the sequence is checked: a refused window still gets both destruction messages
  // before CreateWindowExA returns null.
  EXPECT_EQ(seen[seen.size() - 2], static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(seen.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(WindowClasses, AreKeptPerInstanceAndRefuseDuplicates) {
  std::string name = uniqueClass("Klass");
  ASSERT_NE(registerClass(name, DefWindowProcA), 0);
  // The same name under the same instance is refused with a zero atom, and the last error says
  // why.
  EXPECT_EQ(registerClass(name, DefWindowProcA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSA wc{};
  EXPECT_TRUE(GetClassInfoA(testInstance(), name.c_str(), &wc));
  EXPECT_EQ(wc.lpfnWndProc, DefWindowProcA);
  // The same name under another instance is not found, which shows that the instance is part of
  // the key.
  EXPECT_FALSE(GetClassInfoA(reinterpret_cast<HINSTANCE>(0x800000), name.c_str(), &wc));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, testInstance(), nullptr), nullptr);
}

// ---- Sent and posted messages -----------------------------------------------------------

std::vector<std::pair<UINT, DWORD>> handled;  // message and the thread that ran it

// Messages from WM_USER up are recorded with the thread that ran them, which keeps creation and
// other system traffic out of the counts. Returning w + 1 lets a sender prove that it got this
// procedure's result: 41 gives 42.
LRESULT CALLBACK threadRecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= WM_USER) {
    handled.push_back({m, GetCurrentThreadId()});
    return static_cast<LRESULT>(w + 1);
  }
  return DefWindowProcA(h, m, w, l);
}

class Messages : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    handled.clear();
    std::string name = uniqueClass("Msg");
    registerClass(name, threadRecordingProc);
    window = CreateWindowExA(0, name.c_str(), "m", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, testInstance(), nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { DestroyWindow(window); }
  HWND window = nullptr;
};

TEST_F(Messages, SentRunsAtOnceWhilePostedWaitsForTheLoop) {
  EXPECT_EQ(SendMessageA(window, WM_USER + 1, 41, 0), 42);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_TRUE(PostMessageA(window, WM_USER + 2, 0, 0));
  // Still one: posting only queues the message, and it runs when DispatchMessageA is called below.
  EXPECT_EQ(handled.size(), 1u);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(m.hwnd, window);
  DispatchMessageA(&m);
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(Messages, SentFromAnotherThreadRunsInTheOwnersThreadAndReturnsItsResult) {
  std::atomic<LRESULT> result{0};
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    result = SendMessageA(window, WM_USER + 5, 9, 0);
    finished = true;
  });
  // The sender is blocked until this thread handles its message, so the loop must run before the
  // join. Joining first would leave each thread waiting for the other.
  EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
  sender.join();
  EXPECT_EQ(result.load(), 10);
  ASSERT_EQ(handled.size(), 1u);
  // The recorded thread is the window's owner, not the sender.
  EXPECT_EQ(handled[0].second, GetCurrentThreadId());
}

TEST_F(Messages, PostedMessagesComeInOrderAndQuitComesAfterThem) {
  PostMessageA(window, WM_USER + 1, 0, 0);
  // The quit request is made between the two posts, yet WM_QUIT is handed out only when no posted
  // message is left. GetMessageA then returns 0, and wParam holds the exit code 3.
  PostQuitMessage(3);
  PostMessageA(window, WM_USER + 2, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Messages, ThreadMessagesReachAThreadWithAQueueOnly) {
  // No thread with a message queue has this id, so the post must fail.
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
  std::atomic<DWORD> id{0};
  std::atomic<bool> got{false};
  std::thread receiver([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // Published after the queue exists. The main thread spins until id is non-zero and posts at
    // once, so setting it earlier could make the post fail.
    id = GetCurrentThreadId();
    // Thread messages carry no window, so the check asks for a null hwnd as well as the number.
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
      if (m.message == WM_USER + 7 && m.hwnd == nullptr) {
        got = true;
        break;
      }
  });
  while (!id) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 7, 0, 0));
  receiver.join();
  EXPECT_TRUE(got);
}

TEST_F(Messages, DestroyingFromAnotherThreadIsRefused) {
  BOOL result = TRUE;
  // Joined at once, so result can be a plain variable. The window must survive, and TearDown
  // destroys it from the thread that owns it.
  std::thread([&] { result = DestroyWindow(window); }).join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(Messages, WindowLongsReportTheirValuesAndRejectBadIndexes) {
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(testInstance()));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(threadRecordingProc));
  // A return of 0 can be a real value or a failure, and only the last error tells them apart, so
  // it is cleared before the call.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(window, 64), 0);
  EXPECT_NE(GetLastError(), 0u);
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, 5), 0);
  EXPECT_EQ(GetLastError(), 0u);  // a previous value of 0 is not an error
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 5);
}

// ---- Painting -------------------------------------------------------------------------

std::vector<RECT> paints;

LRESULT CALLBACK paintingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as valid. Without it the window would stay invalid and
    // WM_PAINT would keep coming.
    BeginPaint(h, &ps);
    paints.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// RECT has no comparison of its own. Where it is used, the comparison stands in extra parentheses,
// because the commas inside RECT{...} would otherwise split the macro's arguments.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Painting : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    std::string name = uniqueClass("Paint");
    registerClass(name, paintingProc);
    window = CreateWindowExA(0, name.c_str(), "p", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr, testInstance(),
                             nullptr);
    ASSERT_NE(window, nullptr);
    pump();  // the first paint of the new window
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE((paints[0] == RECT{0, 0, 120, 80}));
    // Drops the first paint, so each test counts from zero.
    paints.clear();
  }
  void TearDown() override {
    DestroyWindow(window);
    paints.clear();
  }
  HWND window = nullptr;
};

TEST_F(Painting, InvalidationFromAnotherThreadGivesExactlyOnePaintWithItsRectangle) {
  std::thread([&] {
    RECT r{10, 20, 30, 40};
    InvalidateRect(window, &r, FALSE);
  }).join();
  // Pumps for a fixed time instead of stopping at the first paint, so a second one would be
  // caught.
  pumpFor(50);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_TRUE((paints[0] == RECT{10, 20, 30, 40}));
}

TEST_F(Painting, InvalidationsBeforeThePaintJoinIntoOneClippedToTheClientArea) {
  RECT a{5, 5, 10, 10}, b{100, 60, 500, 500};
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, FALSE);
  pumpFor(20);
  ASSERT_EQ(paints.size(), 1u);
  // The two areas join into their bounding rectangle, 5,5 to 500,500, which is then cut to the 120
  // by 80 client area.
  EXPECT_TRUE((paints[0] == RECT{5, 5, 120, 80}));
}

TEST_F(Painting, UpdateWindowPaintsAtOnceAndOnlyWhenInvalid) {
  // Nothing is invalid yet, so no paint may follow. After the invalidation below, the paint
  // arrives without any message loop.
  UpdateWindow(window);
  EXPECT_TRUE(paints.empty());
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(paints.size(), 1u);
}

TEST_F(Painting, EraseSendsEraseBackgroundInsideBeginPaint) {
  std::string name = uniqueClass("Erase");
  // Static because a window procedure must be a lambda without captures, which can still reach a
  // local static.
  static int erased = 0;
  erased = 0;
  registerClass(name, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_ERASEBKGND) ++erased;
    return DefWindowProcA(h, m, w, l);
  }, nullptr, reinterpret_cast<HBRUSH>(COLOR_MENU + 1));
  HWND w = CreateWindowExA(0, name.c_str(), "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, testInstance(), nullptr);
  pump();
  EXPECT_EQ(erased, 1);
  // FALSE asks for a repaint without erasing, so the count must stay at 1.
  InvalidateRect(w, nullptr, FALSE);
  pump();
  EXPECT_EQ(erased, 1);
  HDC dc = GetDC(w);
  // Default erasing fills with the class brush, so a pixel of the untouched background has the
  // menu colour.
  EXPECT_EQ(GetPixel(dc, 3, 3), GetSysColor(COLOR_MENU));
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

// ---- Default processing ------------------------------------------------------------------

LRESULT CALLBACK boundedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The limits are for the whole window, frame included, and returning 0 keeps default processing
  // from changing them.
  if (m == WM_GETMINMAXINFO) {
    auto* info = reinterpret_cast<MINMAXINFO*>(l);
    info->ptMinTrackSize = POINT{175, 175};
    info->ptMaxTrackSize = POINT{640, 480};
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(Messages, MinMaxInfoBoundsCreationAndBackendResizes) {
  std::string name = uniqueClass("Bounded");
  registerClass(name, boundedProc);
  HWND h = CreateWindowExA(0, name.c_str(), "b", WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, testInstance(), nullptr);
  ASSERT_NE(h, nullptr);
  RECT r, frame = {0, 0, 0, 0};
  // Starting from an empty client area, the adjusted rectangle is the frame alone, so its width
  // and height are what the frame adds to any client size.
  AdjustWindowRectEx(&frame, WS_SYSMENU | WS_THICKFRAME, FALSE, 0);
  const int fx = frame.right - frame.left, fy = frame.bottom - frame.top;
  struct Case {
    int askW, askH, wantW, wantH;
  };
  // The size asked for is the client area, while the limits apply to the whole window. 300x200
  // lies within them and gains the frame. 2000x2000 is cut to a 640x480 window, leaving a client
  // area of 640 - fx by 480 - fy.
  for (const Case& c : {Case{2000, 2000, 640, 480}, Case{10, 10, 175, 175}, Case{300, 200, 300 + fx, 200 + fy}}) {
    headless::resize(h, c.askW, c.askH);
    headless::WindowState state;
    EXPECT_TRUE(pumpUntil([&] {
      GetWindowRect(h, &r);
      headless::window(h, state);
      return r.right - r.left == c.wantW && r.bottom - r.top == c.wantH &&
             state.client.right - state.client.left == c.wantW - fx &&
             state.client.bottom - state.client.top == c.wantH - fy;
    })) << c.askW << "x" << c.askH << " gave " << r.right - r.left << "x" << r.bottom - r.top << ", native "
        << state.client.right - state.client.left << "x" << state.client.bottom - state.client.top;
  }
  headless::WindowState state;
  headless::window(h, state);
  // The backend holds the limits as client sizes, so the frame is taken off each of them.
  EXPECT_EQ(state.maxClient.cx, 640 - fx);
  EXPECT_EQ(state.minClient.cy, 175 - fy);
  DestroyWindow(h);
}

std::vector<std::pair<HWND, MSG>> paletteNews;

LRESULT CALLBACK paletteProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_QUERYNEWPALETTE || m == WM_PALETTECHANGED) paletteNews.push_back({h, MSG{h, m, w, l, 0, {0, 0}}});
  return DefWindowProcA(h, m, w, l);
}

TEST_F(Messages, PaletteDisplaysAskForAndAnnouncePalettes) {
  std::string name = uniqueClass("Palette");
  registerClass(name, paletteProc);
  // LOGPALETTE already contains one entry, so 15 more make room for 16.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 15 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 16;
  HPALETTE palette = CreatePalette(lp);
  for (int bits : {8, 32}) {
    SCOPED_TRACE(bits);
    // Set before the windows are created, so both of them and the device context work at this
    // depth.
    setenv("ZEVO_DISPLAY_BPP", std::to_string(bits).c_str(), 1);
    paletteNews.clear();
    HWND a = CreateWindowExA(0, name.c_str(), "a", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, testInstance(), nullptr);
    HWND b = CreateWindowExA(0, name.c_str(), "b", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, testInstance(), nullptr);
    // Counted before any palette is realized, so it holds only what creating and showing the
    // windows caused.
    const size_t asked = paletteNews.size();
    HDC dc = GetDC(a);
    SelectPalette(dc, palette, FALSE);
    const UINT mapped = RealizePalette(dc);
    ReleaseDC(a, dc);
    pump();
    int announcedToB = 0;
    // WM_PALETTECHANGED names in wParam the window that realized its palette. Only news to b about
    // a counts, since the other window is the one that has to react.
    for (auto& [h, m] : paletteNews)
      if (h == b && m.message == WM_PALETTECHANGED && reinterpret_cast<HWND>(m.wParam) == a) ++announcedToB;
    if (bits == 8) {
      EXPECT_EQ(asked, 2u);  // each window as it came forward
      // All 16 entries are mapped on the 8-bit display. At 32 bits there is no palette to change,
      // so nothing is mapped or announced.
      EXPECT_EQ(mapped, 16u);
      EXPECT_EQ(announcedToB, 1);
    } else {
      EXPECT_EQ(asked, 0u);
      EXPECT_EQ(mapped, 0u);
      EXPECT_EQ(announcedToB, 0);
    }
    DestroyWindow(a);
    DestroyWindow(b);
  }
  // Taken away again so that later tests do not run at the last depth tried.
  unsetenv("ZEVO_DISPLAY_BPP");
  DeleteObject(palette);
}

TEST_F(Messages, CloseButtonSendsScCloseWhoseDefaultDestroysTheWindow) {
  static std::vector<UINT> got;
  got.clear();
  std::string name = uniqueClass("Close");
  registerClass(name, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_SYSCOMMAND || m == WM_CLOSE || m == WM_DESTROY) got.push_back(m);
    return DefWindowProcA(h, m, w, l);
  });
  HWND h = CreateWindowExA(0, name.c_str(), "c", WS_VISIBLE | WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr, testInstance(),
                           nullptr);
  // Only the request comes from here. DefWindowProcA turns the system command into WM_CLOSE, and
  // that into the destruction of the window.
  headless::close(h);
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(h); }));
  EXPECT_THAT(got, ElementsAreArray({static_cast<UINT>(WM_SYSCOMMAND), static_cast<UINT>(WM_CLOSE),
                                     static_cast<UINT>(WM_DESTROY)}));
  headless::WindowState state;
  // The backend must have dropped its own record too, not just the window handle.
  EXPECT_FALSE(headless::window(h, state));
}

}  // namespace
}  // namespace zevo::testing
