// The header of a 32-bit DIB of width x height (a negative height: top row first), as
// the tests make and read pixels through the layer.
#pragma once

#include "platform/win32.h"

namespace zevo::testing {

inline BITMAPINFO dib32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace zevo::testing
