// Push buttons: the "BUTTON" class of dialogs, and the face every push button here is
// drawn with (the message box draws its own buttons with it too).
#include "platform/user/user_private.h"

namespace zevo::user {

void drawPushButton(HDC dc, const RECT& r, const char* label, bool pressed, bool isDefault) {
  RECT outer = r;
  if (isDefault) {
    FillRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWTEXT));
    outer = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  FillRect(dc, &outer, GetSysColorBrush(pressed ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  RECT light{outer.left, outer.top, outer.right - 1, outer.bottom - 1};
  FillRect(dc, &light, GetSysColorBrush(pressed ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
  RECT face{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  FillRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT inner{outer.left + 1, outer.top + 1, outer.right - 2, outer.bottom - 2};
  FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT text = outer;
  if (pressed) text = RECT{outer.left + 1, outer.top + 1, outer.right + 1, outer.bottom + 1};
  DrawTextA(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

namespace {

// The button is held down: pressed inside and not yet released.
bool pressedOf(HWND button) { return GetWindowLongPtrA(button, GWLP_USERDATA) != 0; }
void setPressed(HWND button, bool pressed) {
  SetWindowLongPtrA(button, GWLP_USERDATA, pressed ? 1 : 0);
  InvalidateRect(button, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
  switch (message) {
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      setPressed(window, true);
      return 0;
    case WM_LBUTTONUP: {
      if (!pressedOf(window)) return 0;
      setPressed(window, false);
      const HWND parent = GetParent(window);
      const auto id = static_cast<WORD>(GetWindowLongPtrA(window, GWLP_ID));
      if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(window));
      return 0;
    }
    case WM_MOUSEMOVE:
      // The pointer left the button with the mouse button held (or came back without it).
      if (pressedOf(window) && !(wParam & MK_LBUTTON)) setPressed(window, false);
      return 0;
    default:
      return drawnControlDefault(window, message, wParam, lParam, [&](HDC dc, const RECT& client) {
        char text[256];
        GetWindowTextA(window, text, sizeof text);
        drawPushButton(dc, client, text, pressedOf(window), (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      });
  }
}

}  // namespace zevo::user
