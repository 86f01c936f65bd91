// Text for dialogs: a sans font of dialog size, measured and drawn with line breaks.
#include <gtest/gtest.h>

#include "tests/platform_gdi/gdi_fixture.h"

namespace zevo::testing {
namespace {

// Checks text measuring and drawing with the font a fresh window DC has, without selecting
// another. Metrics are held to ranges and to relations between measurements, not to exact glyph
// shapes. Drawn text is judged by counting dark pixels inside and outside its rectangle, which
// needs a light background painted first.
class Text : public WindowDc {
 protected:
  int darkPixelsIn(const RECT& r) {
    int n = 0;
    // Looks at the low byte, blue, alone; that is enough for black text on white. The right and
    // bottom edges are excluded, as in GDI rectangles.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (pixel(x, y) & 0xFF) < 0x80;
    return n;
  }
};

TEST_F(Text, TheDialogFontHasDialogSizedMetrics) {
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_GE(tm.tmHeight, 11);
  EXPECT_LE(tm.tmHeight, 16);
  EXPECT_GE(tm.tmAveCharWidth, 4);
  EXPECT_LE(tm.tmAveCharWidth, 8);
  SIZE one, two;
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "Mm", 2, &one));
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "MmMm", 4, &two));
  // Holds only if character widths simply add up, with no kerning between the two pairs.
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(one.cy, tm.tmHeight);
}

TEST_F(Text, DrawTextWrapsBetweenWordsAndStaysInsideItsRectangle) {
  const char* text = "Click left mouse button and move mouse to navigate.";
  RECT wide{0, 0, 1000, 0}, narrow{0, 0, 60, 0};
  // DT_CALCRECT draws nothing: it returns the text height and enlarges the rectangle, which is why
  // both start with a bottom of 0.
  int one = DrawTextA(dc, text, -1, &wide, DT_WORDBREAK | DT_CALCRECT);
  int many = DrawTextA(dc, text, -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GT(one, 0);
  EXPECT_GE(many, 3 * one);
  EXPECT_EQ(narrow.bottom, many);
  RECT white{0, 0, 64, 32};
  FillRect(dc, &white, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  RECT box{2, 2, 40, 20};
  DrawTextA(dc, "Wide words here", -1, &box, DT_LEFT | DT_WORDBREAK);
  EXPECT_GT(darkPixelsIn(box), 10);
  // Together with the next check this covers everything right of and below the box, so neither a
  // long word nor an extra line may spill over.
  EXPECT_EQ(darkPixelsIn(RECT{40, 0, 64, 32}), 0);
  EXPECT_EQ(darkPixelsIn(RECT{0, 20, 40, 32}), 0);
}

TEST_F(Text, MnemonicPrefixesAreNotDrawn) {
  RECT a{0, 0, 500, 0}, b{0, 0, 500, 0};
  DrawTextA(dc, "&About", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawTextA(dc, "About", -1, &b, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(a.right, b.right);
  RECT c{0, 0, 500, 0};
  // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
  DrawTextA(dc, "&About", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(c.right, b.right);
}

}  // namespace
}  // namespace zevo::testing
