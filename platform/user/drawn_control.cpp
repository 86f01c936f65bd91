// What the controls that draw their whole client area (buttons, static controls) do
// alike with their text, background and paint messages.
#include "platform/user/user_private.h"

namespace zevo::user {

LRESULT drawnControlDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            const std::function<void(HDC, const RECT&)>& paint) {
  switch (message) {
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (!dc) return 0;
      RECT client;
      GetClientRect(window, &client);
      paint(dc, client);
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace zevo::user
