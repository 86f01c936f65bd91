// Cursors, icons, bitmaps and a dialog read from the program's resources, laid out as
// Win32 lays them out, in an archive this test links in at start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/resource/archive_format.h"
#include "platform/resource/linked_archive.h"
#include "tests/platform_user/window_fixture.h"

namespace zevo::testing {
namespace {

using zevo::resources::ResourceEntry;
using zevo::resources::ResourceId;

// Builds resource bytes by hand and checks what the layer's loading, drawing and dialog calls make
// of them. The builder functions append little-endian fields to byte vectors, archive() packs
// their results under numbered types and names, and the global `linked` hands that archive to the
// layer before the tests run. The tests then ask for the resources by number through the ordinary
// Win32 calls and read the outcome from the headless backend or from pixels. Sizes, hotspots and
// ids in archive() are repeated as literals in the expectations, so the two must change together.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so together with put16 the bytes come out little-endian: 0x00FFFFFF is stored as
// FF FF FF 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v));
  put16(b, static_cast<uint16_t>(v >> 16));
}

// A monochrome image as an icon or cursor resource: black where `ink`, white elsewhere
// inside the square [size/4, 3size/4), transparent outside it.
std::vector<uint8_t> monochromeImage(int size, bool cursor, int hotX, int hotY, int height = 0) {
  // Zero means square. The 48 x 38 icon passes its own height, so a loader that mixes up the two
  // sides is noticed.
  if (!height) height = size;
  std::vector<uint8_t> b;
  // A cursor image starts with its hotspot in two words, ahead of the header; an icon has no such
  // prefix. Everything after it therefore lies four bytes further on in a cursor.
  if (cursor) put16(b, static_cast<uint16_t>(hotX)), put16(b, static_cast<uint16_t>(hotY));
  // The header's height counts the colour image and the mask stacked on each other, hence twice
  // the real one: 76 for the 38-row icon. The 2 near the end is the number of palette entries
  // written below.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), size, 2 * height, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  const auto* p = reinterpret_cast<const uint8_t*>(&h);
  b.insert(b.end(), p, p + sizeof h);
  put32(b, 0x000000);
  put32(b, 0xFFFFFF);
  // Rows are padded to whole 32-bit words: 48 pixels need 6 bytes and take 8, while 16 pixels need
  // 2 and take 4.
  const int stride = ((size + 31) / 32) * 4;
  auto inside = [&](int x, int y) { return x >= size / 4 && x < 3 * size / 4 && y >= height / 4 && y < 3 * height / 4; };
  for (int pass = 0; pass < 2; ++pass)  // colour image, then the AND mask; rows bottom-up
    for (int row = height - 1; row >= 0; --row) {
      std::vector<uint8_t> line(stride, 0);
      for (int x = 0; x < size; ++x) {
        // The mask bit is set outside the square, where the destination must show through; the
        // colour bit stays 0 there, so combining it with the background changes nothing. For the
        // 48 x 38 icon the square is x 12 to 35 and y 9 to 27, black up to x 23 and white from 24.
        bool bit = pass == 0 ? (inside(x, row) && x >= size / 2) : !inside(x, row);  // right half white
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        if (bit) line[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      b.insert(b.end(), line.begin(), line.end());
    }
  return b;
}

// Builds the directory that names the images of one cursor or icon by size and id. Both kinds of
// entry take 14 bytes but differ in the first four: a cursor stores width and doubled height as
// words, an icon stores width and plain height as single bytes, then a colour count and a zero. A
// height of 0 again means square.
std::vector<uint8_t> group(bool cursor, const std::vector<std::pair<int, int>>& sizesAndIds, int height = 0) {
  std::vector<uint8_t> b;
  put16(b, 0);
  put16(b, cursor ? 2 : 1);
  put16(b, static_cast<uint16_t>(sizesAndIds.size()));
  for (auto [size, id] : sizesAndIds) {
    const int h = height ? height : size;
    if (cursor) {
      put16(b, static_cast<uint16_t>(size));
      put16(b, static_cast<uint16_t>(2 * h));
    } else {
      b.push_back(static_cast<uint8_t>(size));
      b.push_back(static_cast<uint8_t>(h));
      b.push_back(2);
      b.push_back(0);
    }
    put16(b, 1);
    put16(b, 1);
    // The image's byte count is left at zero; the id below is what ties the entry to its image.
    put32(b, 0);
    put16(b, static_cast<uint16_t>(id));
  }
  return b;
}

// A 16 x 8 monochrome bitmap: its top row black, the rest white.
std::vector<uint8_t> bitmap() {
  std::vector<uint8_t> b;
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 16, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  const auto* p = reinterpret_cast<const uint8_t*>(&h);
  b.insert(b.end(), p, p + sizeof h);
  put32(b, 0x000000);
  put32(b, 0xFFFFFF);
  for (int row = 0; row < 8; ++row) {  // bottom-up: the last row stored is the top
    uint8_t v = row == 7 ? 0x00 : 0xFF;
    b.insert(b.end(), {v, v, 0, 0});
  }
  return b;
}

// Lays out a dialog template with two static controls. The fields have no names in the data, so
// their order and widths are the format: one word too many or too few shifts everything after it.
std::vector<uint8_t> dialog() {
  std::vector<uint8_t> b;
  auto text = [&](const char* s) {
    for (; *s; ++s) put16(b, static_cast<uint8_t>(*s));
    put16(b, 0);
  };
  // Controls must start on a 4-byte boundary counted from the start of the template. The header
  // with its font name ends at byte 54, so the first control begins at 56.
  auto align = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  put32(b, WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SYSMODAL | DS_SETFONT);
  put32(b, 0);
  put16(b, 2);
  for (int v : {0, 0, 198, 183}) put16(b, static_cast<uint16_t>(v));
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  // The point size and the font name are present because DS_SETFONT is in the style; without that
  // flag these bytes would be read as the first control.
  put16(b, 8);
  text("MS Sans Serif");
  align();
  put32(b, WS_CHILD | WS_VISIBLE | SS_BITMAP);
  put32(b, 0);
  for (int v : {10, 10, 83, 65}) put16(b, static_cast<uint16_t>(v));
  put16(b, 0xFFFF);  // id -1
  // 0xFFFF says that a number follows instead of a string. It is used twice here: for the window
  // class, and then for the control's content, which is bitmap 240 of the same archive.
  put16(b, 0xFFFF);
  put16(b, 0x0082);
  put16(b, 0xFFFF);
  put16(b, 240);
  put16(b, 0);
  align();
  put32(b, WS_CHILD | WS_VISIBLE | SS_LEFT);
  put32(b, 0);
  for (int v : {10, 84, 178, 40}) put16(b, static_cast<uint16_t>(v));
  put16(b, 1032);
  put16(b, 0xFFFF);
  put16(b, 0x0082);
  text("Static text from the template");
  put16(b, 0);
  return b;
}

// The bytes are built on the first call and kept in a static, so every later call returns the same
// address. Entries refer to each other by number: cursor group 134 to images 1 and 2, icon group
// 114 to image 3, and dialog 149 to bitmap 240.
const std::vector<uint8_t>& archive() {
  static const std::vector<uint8_t> bytes = [] {
    auto entry = [](int type, int name, std::vector<uint8_t> data) {
      return ResourceEntry{ResourceId::of(static_cast<uint16_t>(type)), ResourceId::of(static_cast<uint16_t>(name)),
                           0x0409, std::move(data)};
    };
    std::vector<ResourceEntry> entries = {
        entry(1, 1, monochromeImage(32, true, 30, 12)),
        entry(1, 2, monochromeImage(16, true, 14, 6)),
        entry(12, 134, group(true, {{32, 1}, {16, 2}})),
        entry(3, 3, monochromeImage(48, false, 0, 0, 38)),
        entry(14, 114, group(false, {{48, 3}}, 38)),
        entry(2, 240, bitmap()),
        entry(5, 149, dialog()),
    };
    return zevo::resources::writeArchive(entries);
  }();
  return bytes;
}

// Its initialiser calls archive(), so the bytes exist before this object does and are destroyed
// after it; the pointer passed here stays valid throughout its life.
const platform::LinkedResourceArchive linked(archive().data(), archive().size());

HINSTANCE program() { return GetModuleHandleA(nullptr); }

class Resources : public HeadlessTest {};

TEST_F(Resources, CursorGroupsGiveTheImageOfTheWantedSizeWithItsHotspot) {
  HCURSOR big = LoadCursorA(program(), MAKEINTRESOURCEA(134));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(LoadCursorA(program(), MAKEINTRESOURCEA(134)), big);  // shared
  SetCursor(big);
  headless::CursorState c = headless::cursor();
  EXPECT_EQ(c.resourceId, 134);
  EXPECT_EQ(c.instance, program());
  EXPECT_EQ(c.width, 32);
  EXPECT_EQ(c.hotspot.x, 30);
  EXPECT_EQ(c.hotspot.y, 12);
  // Asking for 16 x 16 must pick the group's second image; its own hotspot of 14, 6 proves that it
  // is not the 32-pixel image scaled down. No sharing flag is passed, so this handle belongs to
  // the test and is destroyed below, unlike `big`.
  HCURSOR small = static_cast<HCURSOR>(LoadImageA(program(), MAKEINTRESOURCEA(134), IMAGE_CURSOR, 16, 16, 0));
  ASSERT_NE(small, nullptr);
  SetCursor(small);
  c = headless::cursor();
  EXPECT_EQ(c.width, 16);
  EXPECT_EQ(c.hotspot.x, 14);
  EXPECT_EQ(c.hotspot.y, 6);
  // Another cursor is set first, so that the small one is no longer the current cursor when it is
  // destroyed.
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_TRUE(DestroyCursor(small));
  EXPECT_EQ(LoadCursorA(program(), MAKEINTRESOURCEA(999)), nullptr);
}

TEST_F(Resources, IconsDrawThroughTheirMaskAtTheirNaturalSize) {
  // Zero for both sides without a default-size flag asks for the image's own size, here 48 x 38.
  HICON logo = static_cast<HICON>(LoadImageA(program(), MAKEINTRESOURCEA(114), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(logo, nullptr);
  std::string name = uniqueClass("Logo");
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = testInstance();
  wc.hIcon = logo;
  wc.lpszClassName = name.c_str();
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, name.c_str(), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, testInstance(), nullptr);
  headless::WindowState state;
  ASSERT_TRUE(headless::window(w, state));
  EXPECT_TRUE(state.hasIcon);  // the class icon reaches the native window
  HDC dc = GetDC(w);
  RECT all{0, 0, 100, 100};
  // A colour found nowhere in the icon, so a pixel the mask left alone can be told from one drawn
  // black or white.
  HBRUSH grey = CreateSolidBrush(RGB(50, 60, 70));
  FillRect(dc, &all, grey);
  ASSERT_TRUE(DrawIcon(dc, 10, 20, logo));
  // The 48 x 38 image: transparent outside its centre square, black left, white right.
  EXPECT_EQ(GetPixel(dc, 10 + 2, 20 + 2), RGB(50, 60, 70));
  EXPECT_EQ(GetPixel(dc, 10 + 14, 20 + 12), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10 + 30, 20 + 12), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 10 + 47, 20 + 37), RGB(50, 60, 70));
  EXPECT_EQ(GetPixel(dc, 10 + 49, 20 + 12), RGB(50, 60, 70));  // beyond its width
  ReleaseDC(w, dc);
  DeleteObject(grey);
  DestroyWindow(w);
  EXPECT_TRUE(DestroyIcon(logo));
  // The handle died with the first call, so a second one must report failure.
  EXPECT_FALSE(DestroyIcon(logo));
}

TEST_F(Resources, DamagedImagesAreRefused) {
  std::vector<uint8_t> image = monochromeImage(32, true, 1, 1);
  EXPECT_NE(CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), FALSE, 0x30000, 0, 0, 0), nullptr);
  // With its hotspot the image has 4 + 40 + 8 + 256 = 308 bytes. The cuts end inside the hotspot,
  // inside the header, and one byte short of the mask's end.
  for (size_t cut : {size_t{3}, size_t{30}, image.size() - 1})
    EXPECT_EQ(CreateIconFromResourceEx(image.data(), static_cast<DWORD>(cut), FALSE, 0x30000, 0, 0, 0), nullptr) << cut;
  // Skips the hotspot and the header's size field to reach the lowest byte of the width. 32 fits
  // in that byte, so clearing it makes the whole width 0.
  image[4 + 4] = 0;  // width 0
  EXPECT_EQ(CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), FALSE, 0x30000, 0, 0, 0), nullptr);
}

TEST_F(Resources, DialogFromAResourceTemplateShowsItsBitmapSizedToTheImage) {
  std::string name = uniqueClass("Owner");
  registerClass(name, DefWindowProcA);
  HWND owner = CreateWindowExA(0, name.c_str(), "", WS_VISIBLE | WS_SYSMENU, 0, 0, 500, 500, nullptr, nullptr,
                               testInstance(), nullptr);
  pump();
  // The windows open before the dialog are noted, so that the thread can recognise the dialog as
  // the visible window missing from this list.
  std::vector<HWND> known;
  for (const auto& w : headless::windows()) known.push_back(w.window);
  std::atomic<bool> sawBitmap{false};
  std::atomic<int> controlWidth{0};
  // DialogBoxParamA returns only when the dialog has ended, so a second thread has to play the
  // user: find the dialog, look at its frames, measure the control and click.
  std::thread user([&] {
    HWND dialog = nullptr;
    for (int i = 0; i < 3000 && !dialog; ++i) {
      for (const auto& w : headless::windows())
        if (w.visible && std::find(known.begin(), known.end(), w.window) == known.end()) dialog = w.window;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!dialog) return;
    headless::Frame f;
    // The bitmap control's corner in dialog units, as in the template; MapDialogRect turns it into
    // the pixels in which the frame is read.
    RECT at{10, 10, 0, 0};
    MapDialogRect(dialog, &at);
    for (int i = 0; i < 100 && !sawBitmap; ++i) {
      headless::waitForPresent(dialog, f.serial, 50);
      if (!headless::frame(dialog, f)) continue;
      // Top row of the bitmap black, the row below it white.
      sawBitmap = f.at(at.left + 3, at.top) == 0 && f.at(at.left + 3, at.top + 1) == 0xFFFFFFu &&
                  f.at(at.left + 16, at.top + 1) != 0xFFFFFFu;
    }
    HWND control = nullptr;
    // The template stores the id as the word 0xFFFF, which may come back as 65535 or,
    // sign-extended, as -1; either is accepted.
    for (int id : {0xFFFF, -1})
      if (!control) control = GetDlgItem(dialog, id);
    RECT r{};
    if (control) GetClientRect(control, &r);
    controlWidth = r.right;
    // The release makes the dialog procedure call EndDialog with 3, which unblocks the main thread
    // and is the result checked there.
    headless::mouseButton(dialog, headless::Button::Right, true, 5, 5);
    headless::mouseButton(dialog, headless::Button::Right, false, 5, 5);
  });
  INT_PTR result = DialogBoxParamA(program(), MAKEINTRESOURCEA(149), owner,
                                   [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                     if (m == WM_RBUTTONUP) EndDialog(d, 3);
                                     return m == WM_INITDIALOG ? TRUE : FALSE;
                                   },
                                   0);
  // The thread uses this function's locals by reference, so it must finish before they are checked
  // or go out of scope.
  user.join();
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(sawBitmap);
  EXPECT_EQ(controlWidth.load(), 16);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace zevo::testing
