/*
 * Switches a window between its framed form and a borderless popup covering its monitor. enter
 * saves style and rectangle once both queries have succeeded, and leave restores them, so both
 * must get the same window.
 */
#include "viewer/full_screen.h"

namespace zevo {

bool FullScreen::enter(HWND window) {
  if (active_) return false;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
  savedStyle_ = GetWindowLongA(window, GWL_STYLE);
  savedRect_ = rect;
  active_ = true;  // before the new size arrives, so that the size limits are off
  const LONG popup = static_cast<LONG>((static_cast<DWORD>(savedStyle_) & ~DWORD{WS_CAPTION | WS_THICKFRAME}) | WS_POPUP);
  SetWindowLongA(window, GWL_STYLE, popup);
  const RECT& m = monitor.rcMonitor;
  // SWP_FRAMECHANGED makes the system apply the new style to the frame; without it the old caption
  // and border could remain.
  SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  return true;
}

bool FullScreen::leave(HWND window) {
  if (!active_) return false;
  active_ = false;
  SetWindowLongA(window, GWL_STYLE, savedStyle_);
  const RECT& r = savedRect_;
  SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
  return true;
}

}  // namespace zevo
