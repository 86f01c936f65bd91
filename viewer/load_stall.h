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
};

}  // namespace zevo
