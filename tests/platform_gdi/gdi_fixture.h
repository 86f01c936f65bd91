// A headless window to draw into, and DIB sections of every depth.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/win32.h"

namespace zevo::testing {

// Gives each test a 64 x 32 popup window and its DC, made in SetUp and released in TearDown, so
// that a test draws through dc and reads the result back with pixel(). Info supplies the header
// and colour table that CreateDIBSection takes.
class WindowDc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(headless::use());
    // A static initialiser runs once per process; registering the same class name again for the
    // next test would fail.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "GdiTestWindow";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    window = CreateWindowExA(0, "GdiTestWindow", "", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override {
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
  // The window's pixel, 0x00RRGGBB.
  uint32_t pixel(int x, int y) {
    COLORREF c = GetPixel(dc, x, y);
    // A COLORREF keeps red in its low byte, so the channels are reordered: 0x000080FF becomes
    // 0xFF8000.
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  HWND window = nullptr;
  HDC dc = nullptr;
};

// A BITMAPINFO with room for 256 colours.
struct Info {
  BITMAPINFOHEADER header{};
  // Must directly follow the header: get() passes the whole struct as a BITMAPINFO, whose colours
  // start there.
  RGBQUAD colours[256]{};
  Info(int width, int height, int bits, int used = 0) {
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biClrUsed = static_cast<DWORD>(used);
  }
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

}  // namespace zevo::testing
