/*
 * Settles whether a resting view gets one smooth frame: an explicit choice decides, otherwise full
 * screen or the picture's width does, and the last noted frame gives the time.
 */
#include "viewer/smooth_rest.h"

#include "viewer/command_line_scan.h"

namespace zevo {

SmoothChoice smoothChoiceOf(const char* commandLine) {
  switch (lastWordOf(commandLine, {"--smooth", "--no-smooth"})) {
    case 0:
      return SmoothChoice::On;
    case 1:
      return SmoothChoice::Off;
    default:
      return SmoothChoice::Automatic;
  }
}

bool SmoothRest::wanted(bool fullScreen, int32_t pictureWidth) const {
  switch (choice()) {
    case SmoothChoice::On:
      return true;
    case SmoothChoice::Off:
      return false;
    case SmoothChoice::Automatic:
      break;
  }
  return fullScreen || pictureWidth > kWidePicture;
}

void SmoothRest::toggle(bool fullScreen, int32_t pictureWidth) {
  const SmoothChoice next = wanted(fullScreen, pictureWidth) ? SmoothChoice::Off : SmoothChoice::On;
  choose(next);
}

void SmoothRest::noteFrame(DWORD now) {
  // The time goes in before the flag, so a due() that sees this flag never reads an older time.
  lastFrame_ = now;
  pending_ = true;
}

bool SmoothRest::due(DWORD now) {
  // The unsigned difference survives a tick wrap: 50 - 0xFFFFFFCE is 100, still below 150.
  if (!pending_.load() || now - lastFrame_.load() < kRestMs) return false;
  bool expected = true;
  return pending_.compare_exchange_strong(expected, false);
}

}  // namespace zevo
