// MessageBoxA: a modal window of the layer with the text and a row of buttons.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Lays out, shows and runs a modal message box, returning the id of the chosen button. MessageBoxA
// fills a Box on its own stack, hands its address to the new window, and loops until the Box is
// marked done. messageBoxProc reads that Box to paint and hit-test, and records the choice in it
// through finish. The layout must be complete before the window is created, because the procedure
// indexes buttonRects by button number.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 8;
constexpr int kMargin = 12;

struct Button {
  int id;
  const char* label;
};

struct Box {
  std::string text;
  std::vector<Button> buttons;
  int escapeId = IDOK;
  RECT textRect{};
  std::vector<RECT> buttonRects;
  bool done = false;
  int result = 0;
};

std::vector<Button> buttonsFor(UINT type, int* escape) {
  // Only the low four bits choose the buttons, so icon and modality flags have no effect here:
  // MB_YESNO | MB_ICONQUESTION is 0x24, which gives 4, Yes and No. Unknown values fall back to a
  // lone OK.
  switch (type & 0xF) {
    case MB_OKCANCEL: *escape = IDCANCEL; return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: *escape = IDABORT; return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: *escape = IDCANCEL; return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: *escape = IDNO; return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: *escape = IDCANCEL; return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: *escape = IDOK; return {{IDOK, "OK"}};
  }
}

// Null until WM_NCCREATE has stored the pointer, hence the checks in messageBoxProc.
Box* boxOf(HWND window) { return reinterpret_cast<Box*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Leaves the window alive; the modal loop in MessageBoxA sees done and ends.
void finish(Box* box, int id) {
  box->result = id;
  box->done = true;
}

}  // namespace

LRESULT CALLBACK messageBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Box* box = boxOf(window);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Runs even without a Box, since BeginPaint validates the window and an unvalidated one
      // would keep getting WM_PAINT.
      HDC dc = BeginPaint(window, &ps);
      if (dc && box) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT t = box->textRect;
        DrawTextA(dc, box->text.c_str(), -1, &t, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        for (size_t i = 0; i < box->buttons.size(); ++i)
          drawPushButton(dc, box->buttonRects[i], box->buttons[i].label, false, false);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
      if (box) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (size_t i = 0; i < box->buttons.size(); ++i) {
          const RECT& r = box->buttonRects[i];
          // Right and bottom edges are exclusive: a button starting at x = 12 takes 12 to 86.
          if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) finish(box, box->buttons[i].id);
        }
      }
      return 0;
    case WM_KEYDOWN:
      // buttonsFor returns at least one button, so front() is valid.
      if (box && (wParam == VK_RETURN || wParam == VK_SPACE)) finish(box, box->buttons.front().id);
      else if (box && wParam == VK_ESCAPE) finish(box, box->escapeId);
      return 0;
    case WM_CLOSE:
      // Not passed to DefWindowProcA, which would destroy the window before MessageBoxA has
      // enabled the owner again.
      if (box) finish(box, box->escapeId);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace zevo::user

using namespace zevo::user;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The window holds a raw pointer to this local, so it must be gone before the function returns.
  Box box;
  box.text = text ? text : "";
  box.buttons = buttonsFor(type, &box.escapeId);
  HFONT font = gdi::defaultGuiFont();
  // The last button has no gap after it: two buttons take 2 * 83 - 8 = 158 pixels.
  const int buttonsWidth = static_cast<int>(box.buttons.size()) * (kButtonWidth + kGap) - kGap;
  RECT measure{0, 0, 400, 0};
  HDC screenDc = GetDC(nullptr);
  SelectObject(screenDc, font);
  DrawTextA(screenDc, box.text.c_str(), -1, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  int widest = 0;
  // Finds the widest unwrapped line. With "ab\ncd", start goes 0, 3, 6 and the loop ends; empty
  // text makes one pass.
  for (size_t start = 0; start <= box.text.size();) {
    size_t end = box.text.find('\n', start);
    if (end == std::string::npos) end = box.text.size();
    widest = std::max(widest, gdi::textWidth(font, box.text.c_str() + start, static_cast<int>(end - start)));
    start = end + 1;
  }
  ReleaseDC(nullptr, screenDc);
  // Short text narrows the box; longer lines wrap at the 400 pixels used for measuring.
  const int textWidth = std::min(400, widest), textHeight = measure.bottom;
  const int clientWidth = std::max(textWidth, buttonsWidth) + 2 * kMargin;
  const int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
  box.textRect = RECT{kMargin, kMargin, kMargin + textWidth, kMargin + textHeight};
  int x = (clientWidth - buttonsWidth) / 2, y = clientHeight - kMargin - kButtonHeight;
  for (size_t i = 0; i < box.buttons.size(); ++i, x += kButtonWidth + kGap)
    box.buttonRects.push_back(RECT{x, y, x + kButtonWidth, y + kButtonHeight});
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
  // The frame pushes left and top below zero, so the size comes from differences.
  int w = r.right - r.left, h = r.bottom - r.top;
  RECT around{0, 0, gdi::screenSize().cx, gdi::screenSize().cy};
  if (owner) GetWindowRect(owner, &around);
  int left = around.left + ((around.right - around.left) - w) / 2, top = around.top + ((around.bottom - around.top) - h) / 2;
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, "ZevoMessageBox", caption ? caption : "Error", style, left, top, w,
                                h, owner, nullptr, nullptr, &box);
  if (!window) return 0;
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // An owner that was already disabled must stay so afterwards.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  if (type & MB_SETFOREGROUND) SetForegroundWindow(window);
  // Also ends if the window is destroyed without a choice, in which case the result is 0.
  modalLoop([&] { return box.done || !IsWindow(window); });
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(window)) DestroyWindow(window);
  return box.done ? box.result : 0;
}
