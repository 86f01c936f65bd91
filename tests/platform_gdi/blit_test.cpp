// BitBlt from DIB sections of every depth to a window's frame and to other sections.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/platform_gdi/gdi_fixture.h"

namespace zevo::testing {
namespace {

struct DepthCase {
  const char* name;
  int bits;
  // Writes the pixel (x, row) of a row in memory order (row 0 is the bottom row).
  std::function<void(uint8_t* row, int x, int colourIndex)> write;
  uint32_t expected[3];  // the screen colours of indexes 0, 1, 2
};

// Colour indexes become depth-specific values: the table for 8 bits, and fixed colours
// encoded in the section's own format otherwise.
const std::vector<DepthCase>& depthCases() {
  static const std::vector<DepthCase> cases = {
      {"8-bit through the colour table", 8, [](uint8_t* row, int x, int i) { row[x] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 7 : 255); },
       {0x102030, 0xFF8000, 0x0000FF}},
      {"16-bit 5-5-5", 16,
       [](uint8_t* row, int x, int i) {
         const uint16_t v[3] = {0, (31 << 10) | (16 << 5) | 0, (1 << 10) | (2 << 5) | 31};
         std::memcpy(row + 2 * x, &v[i], 2);
       },
       {0x000000, 0xFF8400, 0x0810FF}},
      {"24-bit blue green red", 24,
       [](uint8_t* row, int x, int i) {
         const uint8_t v[3][3] = {{1, 2, 3}, {0x10, 0x20, 0x30}, {0xFF, 0x80, 0x00}};
         std::memcpy(row + 3 * x, v[i], 3);
       },
       {0x030201, 0x302010, 0x0080FF}},
      {"32-bit with its fourth byte ignored", 32,
       [](uint8_t* row, int x, int i) {
         const uint8_t v[3][4] = {{1, 2, 3, 0xAA}, {0x10, 0x20, 0x30, 0xFF}, {0xFF, 0x80, 0x00, 0x00}};
         std::memcpy(row + 4 * x, v[i], 4);
       },
       {0x030201, 0x302010, 0x0080FF}},
  };
  return cases;
}

// A 16 x 8 section: index 1 in the bottom memory row, 2 in column 3 above it, 0 elsewhere.
HBITMAP makeSection(const DepthCase& c, HDC memory) {
  Info info(16, 8, c.bits);
  info.colours[0] = RGBQUAD{0x30, 0x20, 0x10, 0};
  info.colours[7] = RGBQUAD{0x00, 0x80, 0xFF, 0};
  info.colours[255] = RGBQUAD{0xFF, 0x00, 0x00, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) return nullptr;
  const int stride = ((16 * c.bits + 31) / 32) * 4;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16; ++x) c.write(static_cast<uint8_t*>(bits) + row * stride, x, row == 0 ? 1 : (x == 3 ? 2 : 0));
  return section;
}

class Blit : public WindowDc {};

TEST_F(Blit, EachDepthReachesTheScreenWithRowsBottomUp) {
  for (const DepthCase& c : depthCases()) {
    SCOPED_TRACE(c.name);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP section = makeSection(c, memory);
    ASSERT_NE(section, nullptr);
    HGDIOBJ old = SelectObject(memory, section);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(BitBlt(dc, 4, 2, 16, 8, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(pixel(4 + 5, 2 + 7), c.expected[1]);  // bottom row of the picture
    EXPECT_EQ(pixel(4 + 3, 2 + 0), c.expected[2]);  // column 3, top row
    EXPECT_EQ(pixel(4 + 0, 2 + 0), c.expected[0]);
    EXPECT_EQ(pixel(4 + 15, 2 + 6), c.expected[0]);
    EXPECT_EQ(pixel(3, 2), 0u);  // outside the copy
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
  }
}

TEST_F(Blit, ThePresentedFrameHoldsWhatWasDrawn) {
  ShowWindow(window, SW_SHOW);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  const DepthCase& c = depthCases()[2];
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP section = makeSection(c, memory);
  HGDIOBJ old = SelectObject(memory, section);
  headless::WindowState before;
  ASSERT_TRUE(headless::window(window, before));
  BitBlt(dc, 0, 0, 16, 8, memory, 0, 0, SRCCOPY);
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the window's thread presents when it looks
  headless::Frame f;
  ASSERT_TRUE(headless::frame(window, f));
  EXPECT_GT(f.serial, before.presented);
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.height, 32);
  EXPECT_EQ(f.at(5, 7), c.expected[1]);
  EXPECT_EQ(f.at(3, 0), c.expected[2]);
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
}

TEST_F(Blit, CopiesAreClippedToBothBitmapsAndThePaintRectangle) {
  const DepthCase& c = depthCases()[3];
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP section = makeSection(c, memory);
  HGDIOBJ old = SelectObject(memory, section);
  // Partly outside the window and the section on every side.
  EXPECT_TRUE(BitBlt(dc, 60, 28, 40, 40, memory, 10, 4, SRCCOPY));
  EXPECT_EQ(pixel(63, 31), c.expected[1]);  // section (13, 7): its bottom row
  EXPECT_TRUE(BitBlt(dc, -5, -5, 20, 20, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(pixel(0, 2), c.expected[1]);  // section row 7 lands at y = 2
  // Inside BeginPaint only the update rectangle is drawn.
  ShowWindow(window, SW_SHOW);
  ValidateRect(window, nullptr);
  RECT part{20, 0, 24, 4};
  InvalidateRect(window, &part, FALSE);
  const uint32_t outside = pixel(16, 0);
  ASSERT_NE(outside, 0xFFFFFFu);
  PAINTSTRUCT ps;
  HDC paint = BeginPaint(window, &ps);
  EXPECT_TRUE(BitBlt(paint, 16, 0, 16, 8, memory, 0, 0, WHITENESS));
  EndPaint(window, &ps);
  EXPECT_EQ(pixel(20, 0), 0xFFFFFFu);
  EXPECT_EQ(pixel(23, 3), 0xFFFFFFu);
  EXPECT_EQ(pixel(16, 0), outside);
  EXPECT_EQ(pixel(24, 0), outside);
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
}

TEST_F(Blit, SectionToSectionConvertsToTheDestinationDepth) {
  HDC from = CreateCompatibleDC(dc), to = CreateCompatibleDC(dc);
  HBITMAP source = makeSection(depthCases()[0], from);
  Info info(16, -8, 16);  // top-down destination
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(to, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, target);
  ASSERT_TRUE(BitBlt(to, 0, 0, 16, 8, from, 0, 0, SRCCOPY));
  const auto* p = static_cast<const uint16_t*>(bits);
  // 0xFF8000 in 5-5-5, on the top-down section's last row.
  EXPECT_EQ(p[7 * 16 + 5], (31 << 10) | (16 << 5) | 0);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteObject(source);
  DeleteObject(target);
  DeleteDC(from);
  DeleteDC(to);
}

TEST_F(Blit, RefusesUnknownOperationsAndInvalidDcs) {
  HDC memory = CreateCompatibleDC(dc);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, memory, 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, reinterpret_cast<HDC>(0x1234), 0, 0, SRCCOPY));
  DeleteDC(memory);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, memory, 0, 0, SRCCOPY));  // deleted
}

}  // namespace
}  // namespace zevo::testing
