// One line of text shown in a window's client area, centred, in the dialog font, on a
// small grey panel over whatever the window shows: what went wrong, for a person who
// never sees standard error (a file opened from a file manager, a GUI program on
// Windows). Shown and taken away from any thread; the window repaints on a change.
#pragma once

#include <mutex>
#include <string>

#include "platform/win32.h"
#include "tour/tour_text.h"  // ansiFromUtf8

namespace zevo {

class WindowNotice {
 public:
  // Shows `text` (UTF-8, as every line of the programs is) in `window`, drawn in the
  // ANSI code page; an empty text takes the notice away.
  void show(HWND window, const std::string& text);
  // The line shown, in the ANSI code page.
  std::string text() const;
  // Draws the notice, if there is one, into `dc` whose client area is `client`.
  void draw(HDC dc, const RECT& client) const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace zevo
