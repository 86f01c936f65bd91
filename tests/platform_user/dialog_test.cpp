// Dialogs from templates and the message box, run modally on this thread while another
// thread looks at the screen and clicks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/platform_user/window_fixture.h"
#include "tests/support/dib32.h"

namespace zevo::testing {
namespace {

// Builds a DLGTEMPLATE in memory, as a resource compiler lays it out.
class TemplateBuilder {
 public:
  // DS_SETFONT is forced on because the point size and face written below are part of a template
  // only with that style. The item count starts at 0 and item() raises it.
  TemplateBuilder(DWORD style, short x, short y, short cx, short cy, const char* face, WORD points) {
    DLGTEMPLATE t{style | DS_SETFONT, 0, 0, x, y, cx, cy};
    put(&t, sizeof t);
    word(0);  // no menu
    word(0);  // the dialog class
    word(0);  // no title
    word(points);
    text(face);
  }
  // Appends one control, made a visible child whatever style is passed. A titleOrdinal of 0 or
  // more is written as 0xFFFF and the number, and title is then not read, so it may be null;
  // otherwise title must be a string.
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classOrdinal, const char* title,
            int titleOrdinal = -1) {
    align();
    DLGITEMTEMPLATE it{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    put(&it, sizeof it);
    word(0xFFFF);
    word(classOrdinal);
    if (titleOrdinal >= 0) {
      word(0xFFFF);
      word(static_cast<WORD>(titleOrdinal));
    } else {
      text(title);
    }
    word(0);  // no creation data
    // The header is found again through bytes.data() because the appends above may have moved the
    // storage. For the same reason a pointer from get() holds only until the next item().
    ++reinterpret_cast<DLGTEMPLATE*>(bytes.data())->cdit;
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }

 private:
  void put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void word(WORD w) { put(&w, 2); }
  void text(const char* s) {
    // The cast to uint8_t stops a char above 0x7F from being sign-extended into a wrong UTF-16
    // unit.
    for (; *s; ++s) word(static_cast<uint8_t>(*s));
    word(0);
  }
  // Padding is counted from the start of the template, as the format requires. It goes before an
  // item rather than after it, so the last one gets no trailing bytes.
  void align() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  std::vector<uint8_t> bytes;
};

// An 8 x 8 DIB section of one colour, for a static bitmap control.
HBITMAP solidBitmap(COLORREF colour) {
  BITMAPINFO info = zevo::testing::dib32(8, 8);
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 64; ++i) p[i] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  return b;
}

// Set by the test before the dialog starts, then handed to the bitmap control in WM_INITDIALOG.
// The test still owns it and deletes it after the dialog has closed.
HBITMAP shownBitmap = nullptr;
// Filled by helpProc on the thread that runs the dialog and read there once it has ended, so it
// needs no lock. The clicking thread must not touch it.
std::vector<UINT> dialogSaw;

// Records each message, fills the controls at start-up and closes on the release of a mouse
// button. The 7 given to EndDialog becomes the result of the modal call. The expected parameter
// 1234 shows that the caller's value arrives with WM_INITDIALOG.
INT_PTR CALLBACK helpProc(HWND dialog, UINT message, WPARAM, LPARAM param) {
  dialogSaw.push_back(message);
  switch (message) {
    case WM_INITDIALOG:
      EXPECT_EQ(param, 1234);
      SendMessageA(GetDlgItem(dialog, 1031), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shownBitmap));
      EXPECT_TRUE(SetDlgItemTextA(dialog, 1032, "Click to close this help."));
      return FALSE;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      EndDialog(dialog, 7);
      return TRUE;
    default:
      return FALSE;
  }
}

// Polls up to 3000 times, a millisecond or more apart, for a visible window that is not in known,
// and gives null when none appears. Any window opened before the dialog must be in known, or it
// would be taken for the dialog.
HWND waitForNewWindow(const std::vector<HWND>& known) {
  for (int i = 0; i < 3000; ++i) {
    for (const auto& w : headless::windows())
      if (w.visible && std::find(known.begin(), known.end(), w.window) == known.end()) return w.window;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

class Dialogs : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    std::string name = uniqueClass("Owner");
    registerClass(name, DefWindowProcA, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    owner = CreateWindowExA(0, name.c_str(), "owner", WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME, 50, 50, 400, 400,
                            nullptr, nullptr, testInstance(), nullptr);
    ASSERT_NE(owner, nullptr);
    pump();
    // Taken after the owner exists, so that the owner is not mistaken for a new window.
    for (const auto& w : headless::windows()) known.push_back(w.window);
  }
  void TearDown() override { DestroyWindow(owner); }
  HWND owner = nullptr;
  std::vector<HWND> known;
};

TEST_F(Dialogs, TemplateDialogShowsItsBitmapAndTextAndClosesOnAButtonRelease) {
  shownBitmap = solidBitmap(RGB(200, 0, 0));
  dialogSaw.clear();
  TemplateBuilder t(WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SYSMODAL, 0, 0, 120, 90, "MS Sans Serif", 8);
  t.item(SS_BITMAP, 10, 10, 20, 20, 1031, 0x0082, nullptr, 0);
  t.item(SS_LEFT, 10, 40, 100, 40, 1032, 0x0082, "template text");
  // Written by the helper thread and read by this one, hence atomic.
  std::atomic<bool> sawBitmap{false}, sawText{false}, ownerDisabled{false}, ownerRepainted{false};
  // The helper starts first because the modal call below does not return until something closes
  // the dialog.
  std::thread user([&] {
    HWND dialog = waitForNewWindow(known);
    if (!dialog) return;
    ownerDisabled = !IsWindowEnabled(owner);
    headless::Frame f;
    for (int i = 0; i < 200 && !(sawBitmap && sawText); ++i) {
      // Waits up to 50 ms for a frame newer than the last one seen. The first frames may come
      // before the controls are painted, so up to 200 rounds are tried until both have shown.
      headless::waitForPresent(dialog, f.serial, 50);
      if (!headless::frame(dialog, f)) continue;
      // The bitmap control sits at dialog units (10, 10).
      RECT at{10, 10, 40, 80};
      MapDialogRect(dialog, &at);
      // Three pixels in from the corner lies inside the 8 x 8 bitmap. The value is RGB(200, 0, 0)
      // as a 0xRRGGBB pixel.
      sawBitmap = f.at(at.left + 3, at.top + 3) == 0xC80000u;
      // The text control at (10, 40), 100 x 40 units.
      RECT text{10, 40, 110, 80};
      MapDialogRect(dialog, &text);
      int dark = 0;
      // The mapped rectangle is clipped to the frame so that no pixel outside it is read.
      for (int y = text.top; y < std::min<int>(f.height, text.bottom); ++y)
        for (int x = text.left; x < std::min<int>(f.width, text.right); ++x) dark += (f.at(x, y) & 0xFF) < 0x60;
      sawText = dark > 20;
    }
    // The modal loop keeps the owner painted.
    headless::WindowState before;
    // The count of presented frames is taken before the invalidation; taken afterwards, it could
    // already include the repaint and the wait would miss it.
    headless::window(owner, before);
    InvalidateRect(owner, nullptr, TRUE);
    ownerRepainted = headless::waitForPresent(owner, before.presented, 2000);
    headless::key(dialog, VK_SPACE, true);  // keys do not close it
    headless::key(dialog, VK_SPACE, false);
    headless::mouseButton(dialog, headless::Button::Left, true, 5, 5);
    // The release, not the press, reaches the case in helpProc that ends the dialog.
    headless::mouseButton(dialog, headless::Button::Left, false, 5, 5);
  });
  INT_PTR result = DialogBoxIndirectParamA(testInstance(), t.get(), owner, helpProc, 1234);
  // Joined before the flags are checked, so the helper has finished with them and with the locals
  // it captured by reference.
  user.join();
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(sawBitmap);
  EXPECT_TRUE(sawText);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(ownerRepainted);
  EXPECT_TRUE(IsWindowEnabled(owner));
  ASSERT_FALSE(dialogSaw.empty());
  EXPECT_NE(std::find(dialogSaw.begin(), dialogSaw.end(), static_cast<UINT>(WM_INITDIALOG)), dialogSaw.end());
  // Exactly one key press reached the procedure, so the space bar was delivered and still did not
  // end the dialog.
  EXPECT_EQ(std::count(dialogSaw.begin(), dialogSaw.end(), static_cast<UINT>(WM_KEYDOWN)), 1);
  EXPECT_EQ(headless::windows().size(), known.size());
  DeleteObject(shownBitmap);
}

// The commands a dialog with push buttons receives, and how it ends.
std::vector<WPARAM> commandsSaw;
INT_PTR CALLBACK buttonsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_LBUTTONUP) {
    EndDialog(dialog, 99);  // a click that no button took
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  commandsSaw.push_back(wParam);
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
  return TRUE;
}

// Push buttons take their clicks (and tell the dialog with BN_CLICKED); a click beside
// them and over a static control reaches the dialog; Enter chooses the default button
// and Escape cancels, as the dialog manager does.
TEST_F(Dialogs, PushButtonsTakeClicksAndEnterAndEscapeEndTheDialog) {
  constexpr WORD kOther = 1040, kDefault = 1041;
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    INT_PTR result;
    std::vector<WPARAM> commands;
  };
  auto centreOf = [](HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(dialog, &p);
    return p;
  };
  auto click = [](HWND dialog, POINT p) {
    headless::mouseButton(dialog, headless::Button::Left, true, p.x, p.y);
    headless::mouseButton(dialog, headless::Button::Left, false, p.x, p.y);
  };
  auto press = [](HWND dialog, int key) {
    headless::key(dialog, key, true);
    headless::key(dialog, key, false);
  };
  const Case cases[] = {
      {"Enter chooses the default button", [&](HWND d) { press(d, VK_RETURN); }, 0,
       {MAKEWPARAM(kDefault, BN_CLICKED)}},
      {"Escape cancels", [&](HWND d) { press(d, VK_ESCAPE); }, IDCANCEL, {IDCANCEL}},
      {"a button's click is its command, then a click on the static text ends it",
       [&](HWND d) {
         click(d, centreOf(d, kOther));
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         click(d, centreOf(d, 1032));
       },
       99, {MAKEWPARAM(kOther, BN_CLICKED)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commandsSaw.clear();
    TemplateBuilder t(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, 0, 160, 90, "MS Sans Serif", 8);
    t.item(SS_LEFT, 10, 10, 140, 30, 1032, 0x0082, "a text");
    t.item(BS_PUSHBUTTON, 10, 60, 60, 14, kOther, 0x0080, "&Other");
    t.item(BS_DEFPUSHBUTTON, 90, 60, 60, 14, kDefault, 0x0080, "Default");
    std::thread user([&] {
      HWND dialog = waitForNewWindow(known);
      if (!dialog) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.act(dialog);
      // A default button that ends nothing: Escape ends the dialog after it.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (IsWindow(dialog)) press(dialog, VK_ESCAPE);
    });
    const INT_PTR result = DialogBoxIndirectParamA(testInstance(), t.get(), owner, buttonsProc, 0);
    user.join();
    std::vector<WPARAM> expected = c.commands;
    if (c.result == 0) expected.push_back(IDCANCEL);
    EXPECT_EQ(result, c.result == 0 ? IDCANCEL : c.result);
    EXPECT_EQ(commandsSaw, expected);
  }
}

TEST_F(Dialogs, DialogUnitsFollowTheTemplateFont) {
  // Static because the dialog procedure below must convert to a plain function pointer, which a
  // lambda with captures cannot do.
  static SIZE client{};
  TemplateBuilder t(WS_POPUP | DS_MODALFRAME, 0, 0, 198, 183, "MS Sans Serif", 8);
  DialogBoxIndirectParamA(testInstance(), t.get(), owner,
                          [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
                            if (m != WM_INITDIALOG) return FALSE;
                            RECT c;
                            GetClientRect(d, &c);
                            client = SIZE{c.right, c.bottom};
                            // The template's own size in dialog units must map to exactly the
                            // client area, which shows that the window was sized with the same
                            // font units that MapDialogRect uses.
                            RECT units{0, 0, 198, 183};
                            MapDialogRect(d, &units);
                            EXPECT_EQ(units.right, c.right);
                            EXPECT_EQ(units.bottom, c.bottom);
                            EndDialog(d, 0);
                            return FALSE;
                          },
                          0);
  // An 8-point sans font gives about 6 x 13 pixel base units: some 300 pixels each way.
  EXPECT_GT(client.cx, 240);
  // With 6 x 13 base units, 198 units across are 198 * 6 / 4 = 297 pixels and 183 down are 183 *
  // 13 / 8, about 297. The wide limits allow for a font with slightly different metrics.
  EXPECT_LT(client.cx, 400);
  EXPECT_GT(client.cy, 240);
  EXPECT_LT(client.cy, 400);
}

TEST_F(Dialogs, BrokenTemplateOrMissingResourceGivesMinusOne) {
  EXPECT_EQ(DialogBoxParamA(testInstance(), MAKEINTRESOURCEA(149), owner, helpProc, 0), -1);
  // Stored low word first, this style reads as the words 1 and 0xFFFF, the mark of an extended
  // template, but the fields after it are those of a plain one. The call must fail without
  // creating a dialog.
  DLGTEMPLATE extended{0xFFFF0001u, 0, 0, 0, 0, 10, 10};
  EXPECT_EQ(DialogBoxIndirectParamA(testInstance(), &extended, owner, helpProc, 0), -1);
}

TEST_F(Dialogs, MessageBoxIsModalAndReturnsTheButtonChosen) {
  struct Case {
    UINT type;
    int key;
    int expected;
  };
  // Return presses the default button, which is OK in the first row and Yes in the last. Escape
  // stands for Cancel.
  for (const Case& c : {Case{MB_OK | MB_SETFOREGROUND, VK_RETURN, IDOK}, Case{MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
                        Case{MB_YESNO, VK_RETURN, IDYES}}) {
    SCOPED_TRACE(c.type);
    std::atomic<bool> disabled{false};
    std::atomic<bool> titled{false};
    std::thread user([&] {
      HWND box = waitForNewWindow(known);
      if (!box) return;
      disabled = !IsWindowEnabled(owner);
      headless::WindowState state;
      // The title is compared only after the window's state was read.
      titled = headless::window(box, state) && state.title == "About...";
      // Waits for the box's first frame, up to 2 seconds, before sending keys.
      headless::waitForPresent(box, 0, 2000);
      headless::key(box, c.key, true);
      headless::key(box, c.key, false);
    });
    int result = MessageBoxA(owner, "ZEVO Viewer v1.003 - text", "About...", c.type);
    user.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(titled);
    // The owner has to be usable again before the next row opens its box.
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

TEST_F(Dialogs, MessageBoxShowsItsTextAndClosesOnItsButton) {
  std::atomic<int> textPixels{0};
  std::thread user([&] {
    HWND box = waitForNewWindow(known);
    if (!box) return;
    headless::waitForPresent(box, 0, 2000);
    headless::Frame f;
    headless::frame(box, f);
    int dark = 0;  // the text sits above the button row
    // Leaving out the bottom 40 rows keeps the button's label from counting as text.
    for (int y = 0; y < f.height - 40; ++y)
      for (int x = 0; x < f.width; ++x) dark += (f.at(x, y) & 0xFF) < 0x60;
    textPixels = dark;
    // The OK button is centred at the bottom.
    headless::mouseButton(box, headless::Button::Left, true, f.width / 2, f.height - 20);
    // Press and release land on the same point, 20 pixels above the bottom edge, which makes a
    // complete click on the button.
    headless::mouseButton(box, headless::Button::Left, false, f.width / 2, f.height - 20);
  });
  EXPECT_EQ(MessageBoxA(owner, "A line of text\nand a second one", "caption", MB_OK), IDOK);
  user.join();
  EXPECT_GT(textPixels.load(), 40);
}

}  // namespace
}  // namespace zevo::testing
