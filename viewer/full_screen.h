// Full screen the way a Win32 program makes it: the window becomes a popup without
// caption or border that covers its monitor, and leaving gives back its styles and
// its rectangle. The window's own size limits do not apply meanwhile.
#pragma once

#include <atomic>

#include "platform/win32.h"

namespace zevo {

class FullScreen {
 public:
  // Any thread may ask; only the window's thread changes it.
  bool active() const { return active_.load(); }
  // False (nothing changed) when already in that state or when the window or its
  // monitor cannot be asked.
  bool enter(HWND window);
  bool leave(HWND window);
  bool toggle(HWND window) { return active_ ? leave(window) : enter(window); }

 private:
  std::atomic<bool> active_{false};
  LONG savedStyle_ = 0;
  RECT savedRect_{};
};

}  // namespace zevo
