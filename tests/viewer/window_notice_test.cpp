// The line a window shows when something went wrong: drawn centred in the client area
// in the dialog font, and shown by the viewer for a file it cannot open, here and as a
// Windows program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "platform/backend/headless/headless.h"
#endif
#include "tests/support/dib32.h"
#include "viewer/application.h"
#include "viewer/window_notice.h"

namespace zevo {
namespace {

// A 32-bit top-down picture of `width` x `height` drawn by `paint` on white.
template <class Paint>
std::vector<uint32_t> drawnPixels(int width, int height, HDC source, Paint paint) {
  const HDC dc = CreateCompatibleDC(source);
  BITMAPINFO info = zevo::testing::dib32(width, -height);
  void* bits = nullptr;
  const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(dc, section);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  paint(dc);
#if defined(_WIN32)
  GdiFlush();  // the system may batch drawing calls
#endif
  std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  SelectObject(dc, previous);
  DeleteObject(section);
  DeleteDC(dc);
  return out;
}

bool dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

// The bounding box of the text's dark pixels; right < left when there are none.
RECT darkBox(const std::vector<uint32_t>& pixels, int width, int height) {
  RECT box{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dark(pixels[static_cast<size_t>(y) * width + x])) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x);
        box.bottom = std::max<LONG>(box.bottom, y);
      }
  return box;
}

TEST(WindowNotice, DrawsTheLineCentredOnAGreyPanel) {
  struct Case {
    const char* what;
    const char* text;
    int width, height;
    int minimumLines;  // text height as a count of lines
  };
  const Case cases[] = {
      {"short line", "demo.zvo: no such file", 320, 200, 1},
      {"line wider than the window wraps inside it",
       "/a/rather/long/folder/name/for/a/picture/file/demo.zvo: header checksum does not match (0x80000081)", 240,
       200, 2},
  };
  const HDC screen = GetDC(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowNotice notice;
    notice.show(nullptr, c.text);
    const RECT client{0, 0, c.width, c.height};
    const std::vector<uint32_t> pixels = drawnPixels(c.width, c.height, screen, [&](HDC dc) { notice.draw(dc, client); });
    const RECT box = darkBox(pixels, c.width, c.height);
    ASSERT_GT(box.right, box.left) << "no text drawn";
    EXPECT_LE(std::abs((box.left + box.right) / 2 - c.width / 2), 6);
    EXPECT_LE(std::abs((box.top + box.bottom) / 2 - c.height / 2), 6);
    EXPECT_GE(box.left, 0 + 8);
    EXPECT_LE(box.right, c.width - 8);
    // The panel behind the text is the dialogs' colour; around it the window stays as it was.
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const uint32_t panel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(pixels[static_cast<size_t>(box.top - 2) * c.width + (box.left + box.right) / 2], panel);
    EXPECT_EQ(pixels[0], 0xFFFFFFu);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, old);
    EXPECT_GE(box.bottom - box.top + 1, (c.minimumLines - 1) * metrics.tmHeight + metrics.tmAscent / 2);
  }
  // No line: nothing drawn.
  WindowNotice empty;
  const RECT client{0, 0, 64, 32};
  const std::vector<uint32_t> pixels = drawnPixels(64, 32, screen, [&](HDC dc) { empty.draw(dc, client); });
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0xFFFFFFu; }));
  ReleaseDC(nullptr, screen);
}

// The width of `text` in the dialog font as DrawTextA measures it.
int textWidth(HDC screen, const std::string& text) {
  const HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
  RECT r{0, 0, 1000, 0};
  DrawTextA(screen, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  SelectObject(screen, old);
  return r.right - r.left;
}

// The programs' lines are UTF-8; the window draws them in the ANSI code page, where a
// degree sign is one character ("360\xB0" in 1252), not two ("360\xC3\xB0", drawn as
// "360Â°").
TEST(WindowNotice, AUtf8LineIsDrawnInTheAnsiCodePage) {
  const std::string line = "photo.jpg: not a 360\u00b0 or fisheye picture";
  WCHAR wide[128] = {};
  ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide, 128), 0);
  char ansi[128] = {};
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, 128, nullptr, nullptr), 0);
  WindowNotice notice;
  notice.show(nullptr, line);
  EXPECT_EQ(notice.text(), std::string(ansi));

  const int width = 400, height = 100;
  const HDC screen = GetDC(nullptr);
  const RECT client{0, 0, width, height};
  const std::vector<uint32_t> pixels = drawnPixels(width, height, screen, [&](HDC dc) { notice.draw(dc, client); });
  const RECT box = darkBox(pixels, width, height);
  ASSERT_GT(box.right, box.left) << "no text drawn";
  const int drawn = box.right - box.left + 1;
  const int asAnsi = textWidth(screen, ansi);
  const int asUtf8 = textWidth(screen, line);
  ReleaseDC(nullptr, screen);
  EXPECT_NEAR(drawn, asAnsi, 3) << "drawn " << drawn << " pixels wide; in ANSI " << asAnsi << ", as UTF-8 " << asUtf8;
#if defined(_WIN32)
  // Here the two spellings differ, and the drawn line is not the UTF-8 one.
  ASSERT_GE(asUtf8 - asAnsi, 4);
  EXPECT_GT(std::abs(drawn - asUtf8), 3);
#endif
}

// The viewer, given a file that does not exist, keeps its window and says why inside it
// (on Windows nobody sees a GUI program's standard error).
TEST(WindowNotice, ViewerShowsWhyItCannotOpenAFile) {
#if !defined(_WIN32)
  headless::use();
#endif
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
  ASSERT_TRUE(registerViewerClass(instance));
  Application* app = createViewerWindow(instance, "zevo \"no-such-folder/missing.zvo\"");
  ASSERT_NE(app, nullptr);
  const HWND window = app->getHandle();
  EXPECT_EQ(app->notice(), "no-such-folder/missing.zvo: no such file");
  UpdateWindow(window);
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  // What the window's client area holds: the line, centred.
  RECT client{};
  GetClientRect(window, &client);
  const HDC windowDc = GetDC(window);
  const std::vector<uint32_t> pixels = drawnPixels(client.right, client.bottom, windowDc, [&](HDC dc) {
    BitBlt(dc, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
  });
  ReleaseDC(window, windowDc);
  const RECT box = darkBox(pixels, client.right, client.bottom);
  ASSERT_GT(box.right, box.left) << "the window shows no line";
  EXPECT_LE(std::abs((box.left + box.right) / 2 - client.right / 2), 6);
  EXPECT_LE(std::abs((box.top + box.bottom) / 2 - client.bottom / 2), 6);
  DestroyWindow(window);
  for (int i = 0; i < 5; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  app->shutdown();
  app->Release();
}

}  // namespace
}  // namespace zevo
