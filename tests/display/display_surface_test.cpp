// The display surface: its DIB section, description copy, palette and the copy to a DC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/display_interfaces.h"
#include "display/display_surface.h"
#include "imagefile/bitmap.h"
#include "tests/support/dib32.h"

namespace zevo {
namespace {

// One row of the table: the device capabilities passed in, whether the system is NT, and the depth
// that must come out.
struct DepthCase {
  int bitsPixel;
  int rasterCaps;
  int sizePalette;
  bool nt;
  int32_t expected;
};

// The rows show that 16 bits give 8 on NT and 16 elsewhere, and that 32 bits give 24 on both. With
// no pixel depth reported the palette size decides: 2, 4, 16 and 256 entries give 1, 2, 4 and 8
// bits. A size of 17, or a device without RC_PALETTE, gives 0.
TEST(DisplayDepth, FollowsTheCapabilityRule) {
  const DepthCase cases[] = {
      {32, 0, 0, true, 24},          {32, 0, 0, false, 24},        {16, 0, 0, true, 8},
      {16, 0, 0, false, 16},         {24, 0, 0, true, 24},         {8, RC_PALETTE, 256, true, 8},
      {0, RC_PALETTE, 16, true, 4},  {0, RC_PALETTE, 2, true, 1},  {0, RC_PALETTE, 4, false, 2},
      {0, RC_PALETTE, 256, true, 8}, {0, RC_PALETTE, 17, true, 0}, {0, 0, 16, true, 0},
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(depthFromCapabilities(c.bitsPixel, c.rasterCaps, c.sizePalette, c.nt), c.expected)
        << "bits " << c.bitsPixel << " caps " << c.rasterCaps << " palette " << c.sizePalette << " nt " << c.nt;
  }
}

// The screen's depth as the layer reports it (32 unless ZEVO_DISPLAY_BPP says otherwise).
TEST(DisplayDepth, ScreenDcGivesTheDecodingDepth) {
  // The values are all read before ReleaseDC, and the checks come after it, so a failed
  // expectation does not leak the screen's context.
  const HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  const int32_t depth = displayBitsPerPixel(screen);
  const int32_t drawing = drawingBitsPerPixel(screen);
  ReleaseDC(nullptr, screen);
  const char* asked = std::getenv("ZEVO_DISPLAY_BPP");
  const int expectedBits = asked != nullptr ? std::atoi(asked) : 32;
  EXPECT_EQ(bits, expectedBits);
  // Our kernel reports Windows NT, so 16-bit displays decode at 8 bits.
  const int32_t expectedDepth = expectedBits == 32 ? 24 : expectedBits == 16 ? 8 : expectedBits;
  EXPECT_EQ(depth, expectedDepth);
  // The viewer draws a 32-bit display's frames at its own depth, every other as decoded.
  EXPECT_EQ(drawing, expectedBits == 32 ? 32 : expectedDepth);
}

// A description with a 256-entry colour table, as the viewer window passes it.
ImageInfo description(int32_t width, int32_t height, int bits, DWORD colorsUsed) {
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biClrUsed = colorsUsed;
  for (int i = 0; i < 256; ++i) {
    // Each channel follows its own ramp, so exchanged channels show up: entry 100 has blue 100,
    // green 155 and red 50.
    info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
  }
  return info;
}

// The result points into the argument and is valid only as long as that lives. A temporary
// description passed inside a call lasts until the full expression ends, which covers
// createSurface.
const BITMAPINFO* asInfo(const ImageInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

// Gives each test a screen context and a new, still empty surface.
class DisplaySurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = GetDC(nullptr);
    ASSERT_NE(screen_, nullptr);
    surface_ = new DisplaySurface();
  }
  void TearDown() override {
    // The surface goes first, while the screen context it was created with is still held.
    surface_.reset();
    ReleaseDC(nullptr, screen_);
  }
  // The holder keeps a Bitmap pointer, so this casts down to the concrete class for the calls
  // Bitmap lacks. It adds no reference, and the result must not outlive surface_.
  DisplaySurface* surface() { return static_cast<DisplaySurface*>(static_cast<Bitmap*>(surface_.get())); }

  HDC screen_ = nullptr;
  ComHolder<Bitmap> surface_;
};

// Under COM's identity rule a query for IUnknown must give the same pointer from whichever
// interface it starts. The interface pointers themselves may differ, so only the IUnknown answers
// are compared.
TEST_F(DisplaySurfaceTest, AnswersItsInterfacesWithOneIdentity) {
  void* unknown = nullptr;
  ASSERT_EQ(surface_->QueryInterface(IUnknown::iid, &unknown), S_OK);
  for (const InterfaceId& id : {DisplaySurfaceInterface::iid, DibSectionInterface::iid, DibInfo::iid, Bitmap::iid}) {
    void* out = nullptr;
    ASSERT_EQ(surface_->QueryInterface(id, &out), S_OK);
    auto* asked = static_cast<IUnknown*>(out);
    void* back = nullptr;
    ASSERT_EQ(asked->QueryInterface(IUnknown::iid, &back), S_OK);
    EXPECT_EQ(back, unknown);
    // Each successful query adds a reference, so both the interface and its IUnknown are released
    // in every round.
    static_cast<IUnknown*>(back)->Release();
    asked->Release();
  }
  static_cast<IUnknown*>(unknown)->Release();
  // Starts as a non-null pointer, so the null check below proves that the failed query cleared it.
  void* none = &unknown;
  EXPECT_EQ(surface_->QueryInterface(ids::ViewerHost, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DisplaySurfaceTest, StartsEmpty) {
  EXPECT_EQ(surface_->pixels(), nullptr);
  EXPECT_EQ(surface_->bitsPerPixel(), 0);
  // LOGPALETTE already contains one entry, so this leaves room for one more than the 256 needed.
  std::vector<uint8_t> room(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  EXPECT_EQ(surface()->getPalette(reinterpret_cast<LOGPALETTE*>(room.data())), E_PENDING);
  ImageInfo out = ImageInfo::prepared();
  EXPECT_EQ(surface()->getBitmapInfo(reinterpret_cast<BITMAPINFO*>(&out)), E_UNEXPECTED);
  EXPECT_EQ(surface()->getBitmapInfo(nullptr), E_POINTER);
  // Releasing an empty surface changes nothing.
  surface()->setOrigin(3.0f, 4.0f);
  surface()->releaseSurface();
  float x = 0, y = 0;
  surface()->origin(&x, &y);
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(y, 4.0f);
  EXPECT_EQ(surface_->pixels(), nullptr);
}

TEST_F(DisplaySurfaceTest, TrueColourSurfaceHasStrideOriginAndStockPalette) {
  const ImageInfo info = description(640, 480, 24, 256);
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(info)), S_OK);
  EXPECT_NE(surface_->pixels(), nullptr);
  EXPECT_EQ(surface_->bitsPerPixel(), 24);
  // 640 pixels of three bytes make 1920, already a multiple of four, so the rows need no padding.
  EXPECT_EQ(surface_->stride(), 1920);
  int32_t w = 0, h = 0;
  surface_->size(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  float ox = 0, oy = 0;
  surface_->origin(&ox, &oy);
  // The origin is the middle measured between pixel centres: (640 - 1) / 2 = 319.5 and (480 - 1) /
  // 2 = 239.5.
  EXPECT_FLOAT_EQ(ox, 319.5f);
  EXPECT_FLOAT_EQ(oy, 239.5f);
  EXPECT_EQ(surface()->palette(), static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  EXPECT_NE(surface()->memoryDC(), nullptr);
  // The renderer writes straight into the section's memory.
  std::memset(surface_->pixels(), 0x7f, static_cast<size_t>(surface_->stride()) * 480);
}

TEST_F(DisplaySurfaceTest, PaletteSurfaceTakesTheDescriptionsColours) {
  // biClrUsed is 0 here, which for an 8-bit bitmap means the full 256 colours.
  const ImageInfo info = description(64, 32, 8, 0);
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(info)), S_OK);
  ASSERT_NE(surface()->palette(), nullptr);
  EXPECT_NE(surface()->palette(), static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  // With a null buffer GetPaletteEntries copies nothing and returns the number of entries.
  EXPECT_EQ(GetPaletteEntries(surface()->palette(), 0, 0, nullptr), 256u);
  std::vector<uint8_t> room(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(room.data());
  ASSERT_EQ(surface()->getPalette(logical), S_OK);
  EXPECT_EQ(logical->palVersion, 0x300);
  EXPECT_EQ(logical->palNumEntries, 256);
  const PALETTEENTRY* entries = logical->palPalEntry;
  // Checks both ends and two entries between them. RGBQUAD and PALETTEENTRY order their channels
  // differently, so the fields are compared by name.
  for (int i : {0, 1, 100, 255}) {
    EXPECT_EQ(entries[i].peRed, info.colors[i].rgbRed) << i;
    EXPECT_EQ(entries[i].peGreen, info.colors[i].rgbGreen) << i;
    EXPECT_EQ(entries[i].peBlue, info.colors[i].rgbBlue) << i;
    EXPECT_EQ(entries[i].peFlags, 0) << i;
  }
  EXPECT_EQ(surface()->realizePalette(screen_), S_OK);
}

TEST_F(DisplaySurfaceTest, DescriptionCopyKeepsItsColourEntries) {
  const ImageInfo info = description(20, 10, 16, 256);
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(info)), S_OK);
  ImageInfo out = ImageInfo::prepared();
  // The filler differs from the expected table, so the comparison below passes only if
  // getBitmapInfo wrote the entries.
  std::memset(out.colors, 0xEE, sizeof out.colors);
  ASSERT_EQ(surface()->getBitmapInfo(reinterpret_cast<BITMAPINFO*>(&out)), S_OK);
  EXPECT_EQ(out.header.biWidth, 20);
  EXPECT_EQ(out.header.biBitCount, 16);
  EXPECT_EQ(std::memcmp(out.colors, info.colors, sizeof out.colors), 0);
}

// The first surface has 8 bits and its own palette, the second 24 bits, so both the section and
// the palette have to be replaced.
TEST_F(DisplaySurfaceTest, SecondCreationReleasesTheFirst) {
  const ImageInfo info = description(32, 32, 8, 256);
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(info)), S_OK);
  const HBITMAP firstSection = surface()->section();
  const HPALETTE firstPalette = surface()->palette();
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(48, 16, 24, 256))), S_OK);
  EXPECT_NE(surface()->section(), nullptr);
  // The first section and palette are gone: the system no longer knows them, unless
  // it handed the same handle out again for the new ones.
  BITMAP bm{};
  if (firstSection != surface()->section()) {
    EXPECT_EQ(GetObjectA(firstSection, sizeof bm, &bm), 0);
  }
  if (firstPalette != surface()->palette()) {
    EXPECT_EQ(GetPaletteEntries(firstPalette, 0, 0, nullptr), 0u);
  }
  // Releasing deletes what the surface holds.
  const HBITMAP secondSection = surface()->section();
  // The handle is saved before the release, because afterwards the surface no longer gives it out.
  // GetObjectA returns 0 for a handle that has been deleted.
  surface()->releaseSurface();
  EXPECT_EQ(GetObjectA(secondSection, sizeof bm, &bm), 0);
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(48, 16, 24, 256))), S_OK);
  EXPECT_EQ(surface_->bitsPerPixel(), 24);
}

TEST_F(DisplaySurfaceTest, FailuresLeaveAnEmptySurface) {
  // Starts from a working surface, so the first failure has to empty it and not merely leave it
  // unfilled.
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(16, 16, 24, 256))), S_OK);
  struct FailureCase {
    const char* what;
    ImageInfo info;
    bool nullInfo;
    HResult expected;
  };
  const FailureCase cases[] = {
      {"null description", ImageInfo::prepared(), true, E_POINTER},
      {"no pixel depth", description(16, 16, 0, 256), false, E_OUTOFMEMORY},
      {"no width", description(0, 16, 24, 256), false, E_OUTOFMEMORY},
      {"colour table beyond 256", description(16, 16, 8, 300), false, E_INVALIDARG},
  };
  for (const FailureCase& c : cases) {
    // `nullInfo` is separate from `info` because the row still needs some description to fill the
    // field; that one is ignored and a null pointer is passed.
    EXPECT_EQ(surface()->createSurface(screen_, c.nullInfo ? nullptr : asInfo(c.info)), c.expected) << c.what;
    EXPECT_EQ(surface_->pixels(), nullptr) << c.what;
    EXPECT_EQ(surface_->bitsPerPixel(), 0) << c.what;
    EXPECT_EQ(surface()->memoryDC(), nullptr) << c.what;
    EXPECT_EQ(surface()->section(), nullptr) << c.what;
    EXPECT_EQ(surface()->palette(), nullptr) << c.what;
    // Without a palette draw selects nothing and fails.
    EXPECT_EQ(surface()->draw(screen_, 0, 0, 0, 0), E_FAIL) << c.what;
  }
}

TEST_F(DisplaySurfaceTest, PaletteCreationFailures) {
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(8, 8, 8, 256))), S_OK);
  // The failed call still drops the palette that createSurface made, while the section and its
  // pixels stay.
  EXPECT_EQ(surface()->createPalette(nullptr, 16), E_POINTER);
  EXPECT_EQ(surface()->palette(), nullptr);  // the previous palette is gone
  // A section without palette stays usable for rendering but does not draw.
  EXPECT_NE(surface_->pixels(), nullptr);
  EXPECT_EQ(surface()->draw(screen_, 0, 0, 0, 0), E_FAIL);
  EXPECT_EQ(surface()->realizePalette(screen_), E_FAIL);
  EXPECT_EQ(surface()->forceBackground(), 0);
  surface()->setForceBackground(1);
  EXPECT_EQ(surface()->forceBackground(), 1);
}

// Reads one pixel of a 32-bit top-down section.
struct Target {
  HDC dc = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;

  Target(HDC screen, int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(screen);
    // The negative height asks for a top-down section, so bits[0] is the top left pixel and at()
    // needs no flip.
    BITMAPINFO info = zevo::testing::dib32(w, -h);
    void* memory = nullptr;
    section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    bits = static_cast<uint32_t*>(memory);
    // The bitmap that was selected before is kept so that the destructor can put it back.
    previous = SelectObject(dc, section);
  }
  ~Target() {
    // The order matters: GDI does not delete a bitmap that is still selected into a device
    // context, so the old one is selected back first and the section is deleted last.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(section);
  }
  // Pixels of four bytes need no row padding, so the width serves as the pitch. The mask drops the
  // unused top byte and leaves red, green and blue from high to low.
  uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

TEST_F(DisplaySurfaceTest, DrawCopiesTheRectangleOrTheWholeSurface) {
  const int w = 16, h = 8;
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(w, h, 24, 256))), S_OK);
  // Source pixel (x, row) = blue x, green row (memory rows are bottom-up).
  uint8_t* pixels = surface_->pixels();
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by the stride and not by the width, and the three bytes of a 24-bit pixel
      // are blue, green and red.
      uint8_t* p = pixels + row * surface_->stride() + x * 3;
      p[0] = static_cast<uint8_t>(10 + x);
      p[1] = static_cast<uint8_t>(100 + row);
      p[2] = 200;
    }
  }
  auto expected = [&](int x, int y) -> uint32_t {
    // Memory row 0 is the bottom of the picture. Screen pixel (0, 0) therefore comes from row 7
    // and must read 0xC86B0A: red 200, green 107, blue 10.
    const int row = h - 1 - y;
    return (200u << 16) | (static_cast<uint32_t>(100 + row) << 8) | static_cast<uint32_t>(10 + x);
  };
  {
    Target all(screen_, w, h);
    ASSERT_NE(all.bits, nullptr);
    // A width and height of 0 stand for the whole surface.
    ASSERT_EQ(surface()->draw(all.dc, 0, 0, 0, 0), S_OK);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(all.at(x, y), expected(x, y)) << x << "," << y;
    }
  }
  {
    Target part(screen_, w, h);
    // Five by three pixels at (4, 2), so x runs from 4 to 8 and y from 2 to 4. The copy takes the
    // same position in the source, and the rest keeps the zeros a new section starts with.
    ASSERT_EQ(surface()->draw(part.dc, 5, 3, 4, 2), S_OK);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= 4 && x < 9 && y >= 2 && y < 5;
        ASSERT_EQ(part.at(x, y), inside ? expected(x, y) : 0u) << x << "," << y;
      }
    }
  }
}

TEST_F(DisplaySurfaceTest, ReleaseEmptiesButKeepsTheOrigin) {
  ASSERT_EQ(surface()->createSurface(screen_, asInfo(description(10, 6, 24, 256))), S_OK);
  surface()->releaseSurface();
  EXPECT_EQ(surface_->pixels(), nullptr);
  EXPECT_EQ(surface_->bitsPerPixel(), 0);
  // Started at -1 so that the zeros below must have been written by size().
  int32_t w = -1, h = -1;
  surface_->size(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  float ox = 0, oy = 0;
  surface_->origin(&ox, &oy);
  // Still the centre of the released 10 by 6 surface, (10 - 1) / 2 and (6 - 1) / 2, although its
  // size now reads 0.
  EXPECT_FLOAT_EQ(ox, 4.5f);
  EXPECT_FLOAT_EQ(oy, 2.5f);
  EXPECT_EQ(surface()->palette(), nullptr);
  EXPECT_EQ(surface()->memoryDC(), nullptr);
}

}  // namespace
}  // namespace zevo
