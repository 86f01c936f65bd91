// Default processing of window messages.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// An overlapped window is one with neither the popup nor the child bit. Other windows have
// tracking limits only if they have a sizing frame.
bool isOverlappedOrSizable(DWORD style) { return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)); }

// Asks the window for its tracking limits and bounds a new size by them.
void boundSize(HWND window, WINDOWPOS& wp) {
  MINMAXINFO info;
  {
    // Held only to fill in the defaults. The message below runs the window's own procedure, which
    // must not happen under the lock.
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w || !isOverlappedOrSizable(w->style)) return;
    fillMinMax(*w, info);
  }
  SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  applyTrackingLimits(window, info);
  // The minimum is applied last and so wins a conflict: with a maximum of 100 and a minimum of
  // 120, a width of 300 becomes 120.
  wp.cx = std::max<int>(std::min<int>(wp.cx, info.ptMaxTrackSize.x), info.ptMinTrackSize.x);
  wp.cy = std::max<int>(std::min<int>(wp.cy, info.ptMaxTrackSize.y), info.ptMinTrackSize.y);
}

}  // namespace
}  // namespace zevo::user

using namespace zevo::user;

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // A zero result here would make window creation fail.
      return TRUE;
    case WM_NCHITTEST:
      // The whole window counts as client area.
      return HTCLIENT;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and must be masked off
      // before comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Sent as WM_CLOSE rather than destroying at once, so the window's procedure can ask the
          // user or refuse.
          SendMessageA(window, WM_CLOSE, 0, 0);
          return 0;
        case SC_KEYMENU:
          if (lParam == ' ') openSystemMenu(window);
          return 0;
        default:
          return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is down. F10 also arrives as a system key, without that
      // bit.
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCHAR:
      if (wParam == ' ' && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return 0;
    case WM_GETMINMAXINFO:
      return 0;  // the defaults are filled in before the message is sent
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // The limits are written into the sender's structure, so the sender sees the bounded size
      // when the message returns.
      if (wp && !(wp->flags & SWP_NOSIZE)) boundSize(window, *wp);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      RECT c;
      GetClientRect(window, &c);
      POINT origin{0, 0};
      ClientToScreen(window, &origin);
      // GetParent also returns the owner of a popup, so the WS_CHILD test is needed: a child
      // reports its position relative to its parent, other windows in screen coordinates.
      if (HWND parent = GetParent(window); parent && (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &origin);
      // WM_MOVE and WM_SIZE are produced here, so a procedure that handles WM_WINDOWPOSCHANGED
      // without passing it on does not get them from this code.
      if (wp && !(wp->flags & SWP_NOMOVE)) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      // A client rectangle starts at 0, 0, so right and bottom are the width and height.
      if (wp && !(wp->flags & SWP_NOSIZE)) SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      return 0;
    }
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR cursor = nullptr;
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Window* w = find(window);
        if (!w) return FALSE;
        parent = w->parent;
        cursor = w->cls ? w->cls->info.hCursor : nullptr;
      }
      // The parent decides first, and its own default processing asks its parent in turn. A TRUE
      // from above stops this window from setting its class cursor.
      if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (static_cast<short>(LOWORD(lParam)) == HTCLIENT && cursor) {
        SetCursor(cursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Window* w = find(window);
        if (w && w->cls) brush = w->cls->info.hbrBackground;
      }
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT c;
      GetClientRect(window, &c);
      FillRect(reinterpret_cast<HDC>(wParam), &c, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The begin and end pair marks the area as painted; without it WM_PAINT would keep coming.
      if (BeginPaint(window, &ps)) EndPaint(window, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      bool native = false;
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Window* w = find(window);
        if (!w) return FALSE;
        w->text = text ? text : "";
        native = w->nativeOpen;
      }
      // The flag was copied under the lock so that the screen can be called after its release.
      if (native) screen().setTitle(window, text ? text : "");
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      std::lock_guard<std::recursive_mutex> hold(lock());
      Window* w = find(window);
      if (!w) return 0;
      // One byte is kept for the terminator: with a 5-byte buffer, "Settings" gives "Sett" and a
      // result of 4.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> hold(lock());
      Window* w = find(window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
      // The colours are set on the control's device context and the matching brush is returned;
      // staticProc fills its background with it.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_3DFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_SETFONT: {
      std::lock_guard<std::recursive_mutex> hold(lock());
      // Only the handle is stored. Whoever sent the font keeps ownership and must keep it alive
      // while the window uses it.
      if (Window* w = find(window)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard<std::recursive_mutex> hold(lock());
      Window* w = find(window);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_MOUSEWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Window* w = find(window);
        // Each child passes the wheel to its parent, so an unhandled turn climbs to the first
        // window that is not a child and ends there with 0.
        parent = w && (w->style & WS_CHILD) ? w->parent : nullptr;
      }
      return parent ? SendMessageA(parent, message, wParam, lParam) : 0;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}
