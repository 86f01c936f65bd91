// Input: mouse and key messages with their flags, auto-repeat, the stand-ins for the
// caption's help button and the system menu, the cursor and its confinement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform_user/window_fixture.h"

namespace zevo::testing {
namespace {

// Filled by inputProc on the test's own thread, where the loop dispatches. The helper threads in
// the menu tests leave it alone, so it needs no lock. SetUp empties it before the window exists.
std::vector<MSG> inputs;

// Records the input messages, then hands them to default processing, whose effects some tests
// check: the class cursor after WM_SETCURSOR and the system menu after SC_KEYMENU.
LRESULT CALLBACK inputProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || (m >= WM_KEYDOWN && m <= WM_SYSCHAR) || m == WM_SYSCOMMAND ||
      m == WM_SETCURSOR) {
    MSG msg{h, m, w, l, 0, {0, 0}};
    inputs.push_back(msg);
    // The low four bits of a system command belong to the system, so they are masked off before
    // comparing. SC_KEYMENU must go on to DefWindowProcA, or the menu would not open. Other
    // commands stop here once recorded. The appended item 16 is 0x10, which the mask leaves whole.
    if (m == WM_SYSCOMMAND && (w & 0xFFF0) != SC_KEYMENU) return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// Both ends are included and arrival order is kept, so passing the same message twice counts just
// that one.
std::vector<UINT> kinds(UINT first, UINT last) {
  std::vector<UINT> out;
  for (const MSG& m : inputs)
    if (m.message >= first && m.message <= last) out.push_back(m.message);
  return out;
}

class Input : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    inputs.clear();
    std::string name = uniqueClass("Input");
    // The arrow is the class cursor that default WM_SETCURSOR processing is expected to show.
    registerClass(name, inputProc, LoadCursorA(nullptr, IDC_ARROW));
    // The help style serves the F1 test, and WS_SYSMENU gives the window the menu that Alt+Space
    // opens.
    window = CreateWindowExA(WS_EX_CONTEXTHELP, name.c_str(), "i", WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME, 100, 100,
                             300, 200, nullptr, nullptr, testInstance(), nullptr);
    ASSERT_NE(window, nullptr);
    pump();
  }
  void TearDown() override {
    DestroyWindow(window);
    // Two tests shorten the key repeat. The setting does not belong to the window, so it is put
    // back here for the tests that follow.
    headless::setKeyRepeat(500, 33);
  }
  HWND window = nullptr;
};

// The flags describe the state after the event. A press includes its own button and a release no
// longer does, so letting go of the left button with Shift held gives MK_SHIFT alone.
TEST_F(Input, MouseMessagesCarryClientPositionAndButtonFlags) {
  headless::mouseMove(window, 10, 20);
  headless::mouseButton(window, headless::Button::Left, true, 11, 21);
  headless::key(window, VK_SHIFT, true);
  headless::mouseMove(window, 12, 22);
  headless::mouseButton(window, headless::Button::Left, false, 12, 22);
  headless::key(window, VK_SHIFT, false);
  headless::mouseButton(window, headless::Button::Right, true, 1, 2);
  // The right button is still down, so this middle release must carry MK_RBUTTON.
  headless::mouseButton(window, headless::Button::Middle, false, 1, 2);
  // The Shift messages and WM_SETCURSOR lie outside this range, so six means the mouse messages
  // alone.
  pumpUntil([] { return kinds(WM_MOUSEMOVE, WM_MBUTTONDBLCLK).size() >= 6; });
  struct Expect {
    UINT message;
    WPARAM flags;
    int x, y;
  };
  const std::vector<Expect> expected = {{WM_MOUSEMOVE, 0, 10, 20},
                                        {WM_LBUTTONDOWN, MK_LBUTTON, 11, 21},
                                        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 12, 22},
                                        {WM_LBUTTONUP, MK_SHIFT, 12, 22},
                                        {WM_RBUTTONDOWN, MK_RBUTTON, 1, 2},
                                        {WM_MBUTTONUP, MK_RBUTTON, 1, 2}};
  std::vector<MSG> mouse;
  for (const MSG& m : inputs)
    if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) mouse.push_back(m);
  // Stops the test on a wrong count, because the loop below indexes both vectors by the same i.
  ASSERT_EQ(mouse.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mouse[i].message, expected[i].message);
    EXPECT_EQ(mouse[i].wParam, expected[i].flags);
    EXPECT_EQ(GET_X_LPARAM(mouse[i].lParam), expected[i].x);
    EXPECT_EQ(GET_Y_LPARAM(mouse[i].lParam), expected[i].y);
  }
  POINT p;
  GetCursorPos(&p);
  // GetCursorPos answers in screen coordinates, so the last client position sent, 1,2, is
  // converted before comparing.
  POINT client{1, 2};
  ClientToScreen(window, &client);
  EXPECT_EQ(p.x, client.x);
  EXPECT_EQ(p.y, client.y);
  // Lets go of the button still held, so that no pressed state is left for a later test.
  headless::mouseButton(window, headless::Button::Right, false, 1, 2);
  pump();
}

TEST_F(Input, EachPointerMoveIsPrecededBySetCursorWhoseDefaultShowsTheClassCursor) {
  // With no cursor set beforehand, the arrow found below must have come from the default handling
  // of WM_SETCURSOR.
  SetCursor(nullptr);
  headless::mouseMove(window, 5, 5);
  pumpUntil([] { return !kinds(WM_MOUSEMOVE, WM_MOUSEMOVE).empty(); });
  ASSERT_GE(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].message, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(reinterpret_cast<HWND>(inputs[0].wParam), window);
  // The low word holds the hit-test result and the high word the mouse message that caused the
  // query.
  EXPECT_EQ(LOWORD(inputs[0].lParam), HTCLIENT);
  EXPECT_EQ(HIWORD(inputs[0].lParam), WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  headless::CursorState c = headless::cursor();
  EXPECT_FALSE(c.hidden);
  EXPECT_TRUE(c.system);
  EXPECT_EQ(c.systemId, 32512);
}

// ShowCursor returns the new count, here 0, -1, -2, -1, 0. One TRUE after two FALSE is not enough
// to bring the pointer back. The calls balance, so the count ends where it began.
TEST_F(Input, ShowCursorCountsAndTheBackendHidesThePointerBelowZero) {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_FALSE(headless::cursor().hidden);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_TRUE(headless::cursor().hidden);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_TRUE(headless::cursor().hidden);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_FALSE(headless::cursor().hidden);
}

TEST_F(Input, ClipCursorConfinesThePointerUntilReleased) {
  RECT client;
  GetClientRect(window, &client);
  POINT o{0, 0};
  ClientToScreen(window, &o);
  // ClipCursor takes screen coordinates, so the client size is added to the converted client
  // origin.
  RECT clip{o.x, o.y, o.x + client.right, o.y + client.bottom};
  ASSERT_TRUE(ClipCursor(&clip));
  headless::Confinement c = headless::confinement();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.screen.left, clip.left);
  EXPECT_EQ(c.screen.bottom, clip.bottom);
  RECT got;
  GetClipCursor(&got);
  EXPECT_EQ(got.right, clip.right);
  // A pointer that would leave the rectangle stays at its edge.
  headless::mouseMove(window, client.right + 50, -30);
  pumpUntil([] { return !kinds(WM_MOUSEMOVE, WM_MOUSEMOVE).empty(); });
  ASSERT_FALSE(inputs.empty());
  // The right and bottom edges of a rectangle lie outside it. A move to right + 50, -30 therefore
  // ends at right - 1, 0.
  EXPECT_EQ(GET_X_LPARAM(inputs.back().lParam), client.right - 1);
  EXPECT_EQ(GET_Y_LPARAM(inputs.back().lParam), 0);
  // A null rectangle ends the confinement, which would otherwise outlive this window's test.
  ClipCursor(nullptr);
  EXPECT_FALSE(headless::confinement().active);
}

TEST_F(Input, HeldKeysRepeatWithThePreviousStateBitUntilReleased) {
  headless::setKeyRepeat(40, 10);
  headless::key(window, VK_RIGHT, true);
  pumpUntil([] { return kinds(WM_KEYDOWN, WM_KEYDOWN).size() >= 4; });
  headless::key(window, VK_RIGHT, false);
  pumpUntil([] { return !kinds(WM_KEYUP, WM_KEYUP).empty(); });
  std::vector<MSG> downs;
  for (const MSG& m : inputs)
    if (m.message == WM_KEYDOWN) downs.push_back(m);
  ASSERT_GE(downs.size(), 4u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_RIGHT));
  // Bit 30 of lParam tells whether the key was already down. It is clear on the first press and
  // set on each repeat.
  EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
  for (size_t i = 1; i < downs.size(); ++i) EXPECT_NE(downs[i].lParam & (1 << 30), 0);
  const size_t count = kinds(WM_KEYDOWN, WM_KEYDOWN).size();
  // Pumps for longer than either repeat value, 40 or 10, so a repeat that survived the release
  // would raise the count.
  pumpFor(60);
  EXPECT_EQ(kinds(WM_KEYDOWN, WM_KEYDOWN).size(), count);
  EXPECT_EQ(GetKeyState(VK_RIGHT) & 0x8000, 0);
}

TEST_F(Input, NoRepeatFollowsAReleaseThatWasWaiting) {
  headless::setKeyRepeat(20, 5);
  headless::key(window, VK_LEFT, true);
  pumpUntil([] { return !kinds(WM_KEYDOWN, WM_KEYDOWN).empty(); });
  // The release waits in the queue past the time of the next repeats.
  headless::key(window, VK_LEFT, false);
  // Nothing is dispatched during this sleep, so the release stays queued while several repeats
  // fall due. A repeat made late would be recorded after WM_KEYUP and become the last message.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  pumpFor(40);
  ASSERT_FALSE(inputs.empty());
  const MSG& last = inputs.back();
  EXPECT_EQ(last.message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(last.wParam, static_cast<WPARAM>(VK_LEFT));
}

TEST_F(Input, TranslatedKeysGiveCharacters) {
  headless::key(window, 'A', true);
  headless::key(window, 'A', false);
  pumpUntil([] { return !kinds(WM_KEYUP, WM_KEYUP).empty(); });
  // WM_CHAR is made from the key-down when it is translated, so it lands between press and
  // release. The letter is lower case because Shift is not held.
  EXPECT_THAT(kinds(WM_KEYDOWN, WM_CHAR), ::testing::ElementsAre(WM_KEYDOWN, WM_CHAR, WM_KEYUP));
  for (const MSG& m : inputs) {
    if (m.message == WM_CHAR) { EXPECT_EQ(m.wParam, static_cast<WPARAM>('a')); }
  }
}

TEST_F(Input, F1StandsInForTheHelpButton) {
  headless::key(window, VK_F1, true);
  headless::key(window, VK_F1, false);
  pumpUntil([] { return !kinds(WM_SYSCOMMAND, WM_SYSCOMMAND).empty(); });
  // Keeps pumping after the first command, so that a second one, or a key message that slipped
  // through, would be seen below.
  pumpFor(20);
  ASSERT_EQ(kinds(WM_SYSCOMMAND, WM_SYSCOMMAND).size(), 1u);
  for (const MSG& m : inputs) {
    if (m.message == WM_SYSCOMMAND) { EXPECT_EQ(m.wParam, static_cast<WPARAM>(SC_CONTEXTHELP)); }
  }
  EXPECT_TRUE(kinds(WM_KEYDOWN, WM_KEYUP).empty());
}

// Waits for a window other than `known` to appear in the backend and returns it.
HWND waitForNewWindow(const std::vector<HWND>& known) {
  // Tries 2000 times, 1 ms apart, and returns null if nothing appears, so a menu that never opens
  // cannot hang the helper thread.
  for (int i = 0; i < 2000; ++i) {
    for (const auto& w : headless::windows())
      if (w.visible && std::find(known.begin(), known.end(), w.window) == known.end()) return w.window;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

TEST_F(Input, AltSpaceOpensTheSystemMenuWithCloseAndTheAppendedItems) {
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 1);  // Close
  // The id is what WM_SYSCOMMAND later carries in wParam when the item is chosen.
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 16, "&About ZEVO..."));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  // Taken before the menu opens, so the helper can tell the popup from the windows already there.
  // Its size is also the count expected once the menu has closed.
  std::vector<HWND> known;
  for (const auto& w : headless::windows()) known.push_back(w.window);
  // The menu runs its own loop on this thread; another thread plays the user.
  std::thread user([&] {
    HWND popup = waitForNewWindow(known);
    if (!popup) return;
    EXPECT_TRUE(headless::waitForPresent(popup, 0, 2000));
    // Its edge is drawn all round, in the shadow colour, so it stands out from the picture.
    // The first frame presented may still be the erased background: look until the
    // menu has painted (its text and edge come in one paint), for two seconds at most.
    const COLORREF c = GetSysColor(COLOR_BTNSHADOW);
    // A COLORREF keeps red in its lowest byte, while the frame's pixels keep it in the third.
    // RGB(1, 2, 3) is 0x030201 as a COLORREF and becomes 0x010203 here.
    const uint32_t edge = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
    // -1 means no usable frame yet, 0 a complete edge, and more than 0 the number of mismatches.
    // Corners are counted twice, which does no harm since only zero ends the search.
    int wrong = -1;
    for (int attempt = 0; attempt < 400 && wrong != 0; ++attempt) {
      headless::Frame shown;
      if (headless::frame(popup, shown) && shown.width > 2 && shown.height > 2) {
        wrong = 0;
        for (int x = 0; x < shown.width; ++x) wrong += (shown.at(x, 0) != edge) + (shown.at(x, shown.height - 1) != edge);
        for (int y = 0; y < shown.height; ++y) wrong += (shown.at(0, y) != edge) + (shown.at(shown.width - 1, y) != edge);
      }
      if (wrong != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(wrong, 0) << (wrong < 0 ? "the menu presented no frame" : "the menu's edge is not drawn");
    headless::key(popup, VK_DOWN, true);
    headless::key(popup, VK_DOWN, false);
    headless::key(popup, VK_RETURN, true);
    headless::key(popup, VK_RETURN, false);
  });
  // These keys are only queued. The menu opens inside pumpUntil below, when the loop reaches them.
  headless::key(window, VK_MENU, true);
  headless::key(window, VK_SPACE, true);
  headless::key(window, VK_SPACE, false);
  headless::key(window, VK_MENU, false);
  bool chosen = pumpUntil([] {
    for (const MSG& m : inputs)
      if (m.message == WM_SYSCOMMAND && m.wParam == 16) return true;
    return false;
  });
  // Joined before the checks, since the thread uses this function's locals. An ASSERT between
  // start and join could return early and destroy a running thread object, which ends the program.
  user.join();
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(IsWindowEnabled(window));
  EXPECT_EQ(headless::windows().size(), known.size());  // the menu has gone
}

// A click on the window under the open menu closes the menu without choosing, and is
// not delivered to that window either.
TEST_F(Input, ClickOutsideTheSystemMenuClosesIt) {
  std::vector<HWND> known;
  for (const auto& w : headless::windows()) known.push_back(w.window);
  // Set by the helper thread and read on the test's thread, hence atomic.
  std::atomic<bool> opened{false}, stayed{false};
  std::thread user([&] {
    HWND popup = waitForNewWindow(known);
    if (!popup) return;
    opened = true;
    headless::waitForPresent(popup, 0, 2000);
    // Sent to the window beneath, not to the popup, so the menu has to catch a click aimed
    // elsewhere.
    headless::mouseButton(window, headless::Button::Left, true, 150, 100);
    headless::mouseButton(window, headless::Button::Left, false, 150, 100);
    // A menu that stays is closed with Escape, so the test ends (and fails).
    for (int i = 0; i < 200 && IsWindow(popup); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (IsWindow(popup)) {
      stayed = true;
      headless::key(popup, VK_ESCAPE, true);
      headless::key(popup, VK_ESCAPE, false);
    }
  });
  headless::key(window, VK_MENU, true);
  headless::key(window, VK_SPACE, true);
  headless::key(window, VK_SPACE, false);
  headless::key(window, VK_MENU, false);
  // The window count also equals known.size() before the menu appears, so opened must be true for
  // it to mean closed.
  const bool closed = pumpUntil([&] { return opened && headless::windows().size() == known.size(); });
  user.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(stayed);
  EXPECT_TRUE(IsWindowEnabled(window));
  pumpFor(30);
  for (const MSG& m : inputs) {
    // SC_KEYMENU is allowed because it is the command that opened the menu.
    EXPECT_FALSE(m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) != SC_KEYMENU) << "nothing was chosen";
    EXPECT_NE(m.message, WM_LBUTTONDOWN) << "the closing click stays with the menu";
  }
}

}  // namespace
}  // namespace zevo::testing
