// Whether a load waits for data that does not come: the file has not grown, and the
// decoder has reported nothing, for two seconds. The decoder itself keeps waiting (a
// file still being downloaded grows); this only tells the person why nothing happens.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace zevo {

class LoadStall {
 public:
  static constexpr DWORD kStallMs = 2000;

  // The load starts, or the decoder reported progress, at `now`.
  void progressed(DWORD now) { since_ = now; }
  // Whether the stream's size is worth asking at `now`: once a millisecond tick. The
  // decoder asks many times a millisecond while it decodes, and the size is a call to
  // the system each time; the two-second stall needs no finer look.
  bool lookDue(DWORD now) {
    if (looked_ && now == lookedAt_) return false;
    looked_ = true;
    lookedAt_ = now;
    return true;
  }
  // Asked while the decoder waits, with the stream's size: true once neither the size
  // nor the progress has moved for kStallMs.
  bool stalled(uint32_t size, DWORD now) {
    if (size != size_) {
      size_ = size;
      since_ = now;
    }
    return now - since_ >= kStallMs;
  }

 private:
  uint32_t size_ = 0;
  DWORD since_ = 0;
  bool looked_ = false;
  DWORD lookedAt_ = 0;
};

}  // namespace zevo
