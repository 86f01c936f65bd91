// DCs, DIB sections, palettes, stock objects and device capabilities.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform_gdi/gdi_fixture.h"

namespace zevo::testing {
namespace {

// Checks the life cycle and limits of GDI objects on the fixture's window DC and on memory DCs
// made from it: what can be created, selected, read and deleted, and in which order. A selected
// object has to be swapped out before it can be deleted, so the tests keep the handle that each
// selection returns and put it back. The display depth comes from an environment variable shared
// by the whole process, so tests that set it unset it again.
class Objects : public WindowDc {};

TEST_F(Objects, DeviceCapabilitiesFollowTheDisplayDepthVariable) {
  struct Case {
    const char* value;
    int bits, rasterPalette, sizePalette;
  };
  // Only depth 8 reports a palette, with 256 entries. The unsupported value 12 gives the same
  // answers as an unset variable: 32 bits and no palette.
  const Case cases[] = {{nullptr, 32, 0, 0}, {"8", 8, RC_PALETTE, 256}, {"16", 16, 0, 0},
                        {"24", 24, 0, 0},     {"32", 32, 0, 0},         {"12", 32, 0, 0}};
  HDC memory = CreateCompatibleDC(dc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) setenv("ZEVO_DISPLAY_BPP", c.value, 1);
    else unsetenv("ZEVO_DISPLAY_BPP");
    // Both DCs were made before the variable changed, so the depth has to be looked up at the time
    // of the call and not stored with the DC.
    for (HDC d : {dc, memory}) {
      EXPECT_EQ(GetDeviceCaps(d, BITSPIXEL), c.bits);
      EXPECT_EQ(GetDeviceCaps(d, RASTERCAPS) & RC_PALETTE, c.rasterPalette);
      EXPECT_EQ(GetDeviceCaps(d, SIZEPALETTE), c.sizePalette);
    }
  }
  unsetenv("ZEVO_DISPLAY_BPP");
  DeleteDC(memory);
  // A deleted DC answers 0 instead of its former depth.
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 0);
}

TEST_F(Objects, DibSectionsAcceptTheSupportedDescriptionsOnly) {
  struct Case {
    int width, height, bits;
    DWORD compression;
    bool ok;
  };
  // A negative height is a valid top-down section, while a zero width or height is refused. The
  // last case would need 100000 * 100000 * 4 bytes, about 40 GB, which does not fit in a 32-bit
  // size.
  const Case cases[] = {{640, 480, 24, BI_RGB, true},  {3, 3, 8, BI_RGB, true},     {5, -5, 16, BI_RGB, true},
                        {7, 1, 1, BI_RGB, true},       {0, 10, 24, BI_RGB, false},  {10, 0, 24, BI_RGB, false},
                        {10, 10, 15, BI_RGB, false},   {10, 10, 16, BI_BITFIELDS, false},
                        {100000, 100000, 32, BI_RGB, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    Info info(c.width, c.height, c.bits);
    info.header.biCompression = c.compression;
    // Starts as a non-null value, so the check below proves that a refused call sets the pointer
    // to null.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP b = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(b != nullptr, c.ok);
    EXPECT_EQ(bits != nullptr, c.ok);
    if (!b) continue;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // Rows are padded to whole 4-byte units: 5 pixels of 16 bits are 80 bits, (80 + 31) / 32 = 3
    // units, so 12 bytes.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, ((c.width * c.bits + 31) / 32) * 4);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_TRUE(DeleteObject(b));
  }
}

TEST_F(Objects, ABitmapIsSelectedIntoOneDcAtATimeAndNotDeletedWhileSelected) {
  HDC a = CreateCompatibleDC(dc), b = CreateCompatibleDC(dc);
  Info info(4, 4, 24);
  HBITMAP section = CreateDIBSection(a, info.get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ stock = SelectObject(a, section);
  EXPECT_NE(stock, nullptr);  // the 1 x 1 bitmap every memory DC starts with
  EXPECT_EQ(SelectObject(b, section), nullptr);
  EXPECT_FALSE(DeleteObject(section));
  // Selecting the stock bitmap back returns the section and frees it for the other DC.
  EXPECT_EQ(SelectObject(a, stock), section);
  EXPECT_NE(SelectObject(b, section), nullptr);
  DeleteDC(b);  // deleting the DC frees the selection
  EXPECT_TRUE(DeleteObject(section));
  // The second deletion fails because the handle is no longer valid.
  EXPECT_FALSE(DeleteObject(section));
  DeleteDC(a);
}

TEST_F(Objects, PalettesAreSelectedRealisedAndRead) {
  // LOGPALETTE already contains one entry, so 255 more make room for 256.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  HPALETTE stock = SelectPalette(dc, palette, FALSE);
  EXPECT_EQ(stock, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(dc), 0u);  // a 32-bit display maps nothing
  // The DC and its selected palette stay the same; the new depth alone makes RealizePalette map
  // entries.
  setenv("ZEVO_DISPLAY_BPP", "8", 1);
  EXPECT_GT(RealizePalette(dc), 0u);
  unsetenv("ZEVO_DISPLAY_BPP");
  EXPECT_EQ(RealizePalette(reinterpret_cast<HDC>(0x99)), static_cast<UINT>(GDI_ERROR));
  EXPECT_FALSE(DeleteObject(palette));  // still selected
  EXPECT_EQ(SelectPalette(dc, stock, FALSE), palette);
  PALETTEENTRY entries[256];
  EXPECT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
  EXPECT_EQ(entries[10].peRed, 10);
  EXPECT_EQ(entries[10].peBlue, 245);
  // Only entries 250 to 255 remain, so a request for 256 returns 6.
  EXPECT_EQ(GetPaletteEntries(palette, 250, 256, entries), 6u);
  EXPECT_EQ(GetPaletteEntries(stock, 0, 256, entries), 20u);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteObject(stock));  // stock objects survive
  // Deleting the stock palette reported success, yet its entries can still be read.
  EXPECT_EQ(GetPaletteEntries(stock, 0, 1, entries), 1u);
  EXPECT_EQ(SelectPalette(dc, nullptr, FALSE), nullptr);
  // The entries are still valid; the version alone makes CreatePalette refuse.
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}

TEST_F(Objects, FillRectTakesBrushesAndSystemColourValues) {
  RECT r{0, 0, 8, 8};
  // A system colour is passed in place of a brush handle as its index plus one, which keeps index
  // 0 apart from a null handle.
  EXPECT_TRUE(FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_MENU + 1)));
  EXPECT_EQ(pixel(7, 7), 0xC0C0C0u);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // The right and bottom edges are exclusive: pixels 2 and 3 turn red, while (4, 4) keeps the menu
  // colour.
  RECT inner{2, 2, 4, 4};
  EXPECT_TRUE(FillRect(dc, &inner, red));
  EXPECT_EQ(pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(pixel(4, 4), 0xC0C0C0u);
  DeleteObject(red);
  EXPECT_FALSE(FillRect(dc, &inner, red));
  EXPECT_FALSE(FillRect(dc, &inner, reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
}

TEST_F(Objects, ColourTablesOfSelectedSectionsCanBeReadAndChanged) {
  HDC memory = CreateCompatibleDC(dc);
  // The last argument sets biClrUsed to 2, so the section has two colours and the request for four
  // below returns 2.
  Info info(4, 4, 8, 2);
  info.colours[1] = RGBQUAD{1, 2, 3, 0};
  HBITMAP section = CreateDIBSection(memory, info.get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  RGBQUAD got[4]{};
  EXPECT_EQ(GetDIBColorTable(memory, 0, 4, got), 2u);
  // RGBQUAD is ordered blue, green, red, so the third value of {1, 2, 3} is the red one.
  EXPECT_EQ(got[1].rgbRed, 3);
  RGBQUAD white{255, 255, 255, 0};
  EXPECT_EQ(SetDIBColorTable(memory, 0, 1, &white), 1u);
  // Pixels are zero at creation, so the copy now shows the new colour 0.
  BitBlt(dc, 0, 0, 4, 4, memory, 0, 0, SRCCOPY);
  EXPECT_EQ(pixel(1, 1), 0xFFFFFFu);
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
}

}  // namespace
}  // namespace zevo::testing
