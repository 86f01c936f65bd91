// Smooth sampling when the view rests: while the view moves, frames are drawn with
// nearest pixels (the fast loops); once no frame has been drawn for kRestMs, one more
// is drawn with smooth sampling. This holds who wants that (the command line, the Q
// key, full screen and wide pictures) and when it is due.
//
// Threads: frames are noted on whichever thread renders, due() is asked on the
// navigation's thread and the choice changes on the window's thread; every field is
// atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

namespace zevo {

// --smooth and --no-smooth (the last one given wins); Automatic without either.
enum class SmoothChoice : int32_t { Automatic, On, Off };
SmoothChoice smoothChoiceOf(const char* commandLine);

class SmoothRest {
 public:
  static constexpr DWORD kRestMs = 150;
  // Pictures wider than this are smooth by default.
  static constexpr int32_t kWidePicture = 1024;

  explicit SmoothRest(SmoothChoice choice = SmoothChoice::Automatic) : choice_(static_cast<int32_t>(choice)) {}

  // Automatic: in full screen or for a picture wider than kWidePicture.
  bool wanted(bool fullScreen, int32_t pictureWidth) const;
  // The Q key: from now on the opposite of what is wanted in this state.
  void toggle(bool fullScreen, int32_t pictureWidth);
  SmoothChoice choice() const { return static_cast<SmoothChoice>(choice_.load()); }
  void choose(SmoothChoice choice) { choice_ = static_cast<int32_t>(choice); }

  // A frame with nearest pixels was drawn at `now` (a GetTickCount value).
  void noteFrame(DWORD now);
  // True once per rest: when kRestMs have passed since the last frame noted.
  bool due(DWORD now);

 private:
  std::atomic<int32_t> choice_;
  std::atomic<DWORD> lastFrame_{0};
  std::atomic<bool> pending_{false};
};

}  // namespace zevo
