// The resources linked into this test program by zevo_add_resources(fixture.rc): finding,
// loading, string tables and the system's layouts of each type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tests/platform_resource/fixture_ids.h"
#include "tests/platform_resource/resource_bytes.h"

namespace {

using zevo::test::fileBytes;
using zevo::test::resourceBytes;
using zevo::test::u16;
using zevo::test::u32;

const std::string kArt = ZEVO_FIXTURE_ART;

// Each row loads one string into a buffer said to hold bufferMax bytes. The result counts the
// bytes copied without the terminator, so a full copy needs one byte more: "First" fits in 6 and
// loses its last letter in 5.
TEST(LoadString, CopiesWithTheSystemsBufferRules) {
  struct Case {
    UINT id;
    int bufferMax;
    int result;
    const char* text;
  };
  // Sizes count UTF-8 bytes, not characters. IDS_UTF8 takes 7 bytes; with bufferMax 4 there is
  // room for 3, but the third would be the first half of a two-byte character, so the copy stops
  // at 2. With 5 that character fits whole and the result is 4. Strings are stored in blocks of
  // 16, so 299 and 300 share block 300 / 16 + 1 = 19, in slots 11 and 12.
  const Case cases[] = {
      {IDS_FIRST, 256, 5, "First"},
      {IDS_SECOND, 256, 26, "Second \"quoted\" \\ tab\there"},
      {IDS_FIRST, 6, 5, "First"},
      {IDS_FIRST, 5, 4, "Firs"},  // cut to bufferMax - 1, terminated
      {IDS_FIRST, 1, 0, ""},
      {IDS_UTF8, 256, 7, "Gr\xC3\xBC\xC3\x9F" "e"},
      {IDS_UTF8, 4, 2, "Gr"},  // never half a character
      {IDS_UTF8, 5, 4, "Gr\xC3\xBC"},
      {300, 256, 5, "Alone"},
      {IDS_EMPTY_NEIGHBOUR, 256, 0, ""},  // an empty slot of a block that exists
      {299, 256, 0, ""},                  // a block that exists, another slot
      {5000, 256, 0, ""},                 // no such block
  };
  for (const Case& c : cases) {
    char buffer[300];
    // The fill makes a stray write visible. It also leaves no zero in the buffer, so the text
    // comparison depends on the terminator LoadStringA itself writes, even where the result is 0.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), c.id, buffer, c.bufferMax), c.result) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
    // The terminator stands at index result, so the next byte must still hold the fill.
    EXPECT_EQ(buffer[c.result + 1], 'x') << "wrote past the terminator for " << c.id;
  }
  // Zero size, no buffer and a handle that is the address of a local array rather than a module
  // each give 0.
  char buffer[8];
  EXPECT_EQ(LoadStringA(nullptr, IDS_FIRST, buffer, 0), 0);
  EXPECT_EQ(LoadStringA(nullptr, IDS_FIRST, nullptr, 8), 0);
  EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(buffer), IDS_FIRST, buffer, 8), 0);
}

TEST(LoadString, FillsOnAfterAnotherStringAsTheHelpDialogDoes) {
  char buffer[512];
  const int first = LoadStringA(nullptr, IDS_LONG, buffer, 512);
  ASSERT_GT(first, 0);
  // The first result leaves out the terminator, so buffer + first points at it and the second
  // string overwrites it. The room left shrinks by the same count.
  const int second = LoadStringA(nullptr, IDS_FIRST, buffer + first, 512 - first);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(std::string(buffer), "Click left mouse button and move mouse to navigate.First");
}

TEST(FindResource, FindsByIdNameAndTypeName) {
  struct Case {
    LPCSTR name;
    LPCSTR type;
    bool found;
    DWORD error;
  };
  // An id may be written as "#240", and names and types match in either case. A type that exists
  // without the wanted name gives a different error from a type that is absent altogether, and "#"
  // with no digits is an invalid parameter rather than a name not found.
  const Case cases[] = {
      {MAKEINTRESOURCEA(IDB_PICTURE), RT_BITMAP, true, 0},
      {"#240", RT_BITMAP, true, 0},
      {"NamedBitmap", RT_BITMAP, true, 0},
      {"namedbitmap", MAKEINTRESOURCEA(2), true, 0},
      {MAKEINTRESOURCEA(ID_PAYLOAD), "EXE", true, 0},
      {MAKEINTRESOURCEA(ID_PAYLOAD), "exe", true, 0},
      {MAKEINTRESOURCEA(102), "ZEVO", true, 0},
      {MAKEINTRESOURCEA(999), RT_BITMAP, false, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"#", RT_BITMAP, false, ERROR_INVALID_PARAMETER},
      {MAKEINTRESOURCEA(1), "NOSUCHTYPE", false, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEA(1), RT_MENU, false, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Clearing the error first keeps a code left by an earlier row from satisfying this one.
    SetLastError(0);
    HRSRC r = FindResourceA(nullptr, c.name, c.type);
    // An integer id travels in the pointer argument itself, so streaming it as text would read
    // from a tiny address. IS_INTRESOURCE picks a fixed label for those rows.
    EXPECT_EQ(r != nullptr, c.found) << (IS_INTRESOURCE(c.name) ? "#id" : c.name);
    if (!c.found) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(1), MAKEINTRESOURCEA(IDB_PICTURE), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FindResource, PrefersUsEnglishAndFindsOtherLanguagesOnRequest) {
  char buffer[32];
  EXPECT_EQ(LoadStringA(nullptr, IDS_FIRST, buffer, 32), 5);
  EXPECT_STREQ(buffer, "First");
  const WORD german = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
  // IDS_FIRST is 101, so its block is 101 / 16 + 1 = 7 and its slot is 101 % 16 = 5.
  // FindResourceExA takes the type before the name, the reverse of FindResourceA.
  HRSRC block = FindResourceExA(nullptr, RT_STRING, MAKEINTRESOURCEA(IDS_FIRST / 16 + 1), german);
  ASSERT_NE(block, nullptr);
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, block)));
  // A string block holds 16 entries, each a length word followed by that many UTF-16 units. An
  // empty entry is just its zero length word, so five of them take 10 bytes. The step is valid
  // because the slots before this one are empty in the German block.
  p += 2 * (IDS_FIRST % 16);  // the empty slots before it
  ASSERT_EQ(u16(p), 5);
  p += 2;
  // Block strings have no terminator, so wideAt runs on until it meets a zero word, which may lie
  // beyond this entry. Cutting to the length checked above leaves the string itself.
  EXPECT_EQ(zevo::test::wideAt(p).substr(0, 5), "Erste");
  // A request for an explicit language does not fall back to the picture's other language.
  EXPECT_EQ(FindResourceExA(nullptr, RT_BITMAP, MAKEINTRESOURCEA(IDB_PICTURE), german), nullptr);
}

TEST(Layouts, DataAndFilesAreCopiedExactly) {
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(ID_PAYLOAD), "EXE"), fileBytes(kArt + "/payload.bin"));
  // Numbers in inline data are stored low byte first and without padding: 0x34, 0x12 is the word
  // 0x1234, and the next four bytes are 0x56789ABC.
  const std::vector<uint8_t> inline_ = {'a', 'b', 0x34, 0x12, 0xBC, 0x9A, 0x78, 0x56, 0xE9, 0x00, 0x01, 0x00};
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(102), "ZEVO"), inline_);
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(401), RT_RCDATA), (std::vector<uint8_t>{'c', 'h', 'o', 's', 'e', 'n'}));
  const std::vector<uint8_t> bmp = fileBytes(kArt + "/picture.bmp");
  // A bitmap resource starts at the BITMAPINFOHEADER; the 14-byte file header is dropped.
  EXPECT_EQ(resourceBytes(MAKEINTRESOURCEA(IDB_PICTURE), RT_BITMAP), std::vector<uint8_t>(bmp.begin() + 14, bmp.end()));
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(IDB_PICTURE), RT_BITMAP);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LockResource(LoadResource(nullptr, r))) % 4, 0u) << "aligned data";
  EXPECT_FALSE(FreeResource(LoadResource(nullptr, r)));
}

TEST(Layouts, IconGroupNamesEachImageOfTheFile) {
  const std::vector<uint8_t> ico = fileBytes(kArt + "/icon.ico");
  const std::vector<uint8_t> group = resourceBytes(MAKEINTRESOURCEA(IDI_PROGRAM), RT_GROUP_ICON);
  // A group is a 6-byte header and 14 bytes for each image, here 34 bytes in all.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(u16(&group[0]), 0);
  EXPECT_EQ(u16(&group[2]), 1);
  EXPECT_EQ(u16(&group[4]), 2);
  for (int i = 0; i < 2; ++i) {
    const uint8_t* g = &group[6 + 14 * i];
    // File entries are 16 bytes and group entries 14. They agree in the first 12; after that the
    // file has a 32-bit offset to the image and the group a 16-bit id of a separate RT_ICON
    // resource. Hence the different strides, and the lookup by id below.
    const uint8_t* f = &ico[6 + 16 * i];
    EXPECT_EQ(std::vector<uint8_t>(g, g + 12), std::vector<uint8_t>(f, f + 12)) << "entry " << i;
    const uint16_t id = u16(g + 12);
    const std::vector<uint8_t> image = resourceBytes(MAKEINTRESOURCEA(id), RT_ICON);
    const uint32_t size = u32(f + 8), offset = u32(f + 12);
    EXPECT_EQ(image, std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + size)) << "image " << i;
  }
  EXPECT_EQ(group[6], 16);
  EXPECT_EQ(group[6 + 14], 32);
}

TEST(Layouts, CursorsCarryTheirHotspot) {
  const std::vector<uint8_t> cur = fileBytes(kArt + "/arrow.cur");
  const std::vector<uint8_t> group = resourceBytes(MAKEINTRESOURCEA(IDC_ARROW_TEST), RT_GROUP_CURSOR);
  ASSERT_EQ(group.size(), 6u + 14);
  EXPECT_EQ(u16(&group[2]), 2);
  EXPECT_EQ(u16(&group[4]), 1);
  const uint8_t* g = &group[6];
  // A cursor group entry uses words for width and height where the file has single bytes, so it is
  // checked field by field instead of being compared with the file.
  EXPECT_EQ(u16(g), 32);      // width
  EXPECT_EQ(u16(g + 2), 64);  // image and mask
  EXPECT_EQ(u16(g + 4), 1);   // planes
  EXPECT_EQ(u16(g + 6), 1);   // bits
  const uint32_t size = u32(&cur[6 + 8]), offset = u32(&cur[6 + 12]);
  // The hotspot moves from the file's directory entry to two words in front of the image, and the
  // recorded size includes them. This 32x32 monochrome image is 40 + 8 + 128 + 128 = 304 bytes in
  // the file, so the resource has 308.
  EXPECT_EQ(u32(g + 8), size + 4);
  const std::vector<uint8_t> image = resourceBytes(MAKEINTRESOURCEA(u16(g + 12)), RT_CURSOR);
  ASSERT_EQ(image.size(), size + 4);
  EXPECT_EQ(u16(&image[0]), 5);
  EXPECT_EQ(u16(&image[2]), 7);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.end()),
            std::vector<uint8_t>(cur.begin() + offset, cur.begin() + offset + size));
}

TEST(Layouts, DialogTemplate) {
  const std::vector<uint8_t> d = resourceBytes(MAKEINTRESOURCEA(IDD_HELP), RT_DIALOG);
  ASSERT_GT(d.size(), 18u);
  const uint8_t* p = d.data();
  EXPECT_EQ(u32(p), 0x900000C2u);  // the style with DS_SETFONT added by FONT
  EXPECT_EQ(u32(p + 4), 0u);
  EXPECT_EQ(u16(p + 8), 4);
  // Position and size are signed words, so each is widened through int16_t before the comparison.
  EXPECT_EQ(std::vector<int>({static_cast<int16_t>(u16(p + 10)), static_cast<int16_t>(u16(p + 12)),
                              static_cast<int16_t>(u16(p + 14)), static_cast<int16_t>(u16(p + 16))}),
            (std::vector<int>{0, 0, 198, 183}));
  p += 18;
  EXPECT_EQ(u16(p), 0);  // no menu
  EXPECT_EQ(u16(p + 2), 0);  // the default class
  p += 4;
  // wideAt takes p by reference and leaves it behind the terminator, so these reads must stay in
  // the order of the template's fields.
  EXPECT_EQ(zevo::test::wideAt(p), "");  // no caption
  EXPECT_EQ(u16(p), 8);
  p += 2;
  EXPECT_EQ(zevo::test::wideAt(p), "MS Sans Serif");
  struct Item {
    uint32_t style, exStyle;
    int x, y, cx, cy;
    uint16_t id, classAtom;
    bool textIsOrdinal;
    uint16_t ordinal;
    const char* text;
  };
  // In stream order; the count of 4 was checked in the header. Class 0x82 is the static control
  // and 0x80 the button. The last style, 0x40000000, has WS_CHILD without WS_VISIBLE.
  const Item items[] = {
      {0x5000000E, 0, 10, 10, 83, 65, 0xFFFF, 0x82, true, IDB_PICTURE, ""},
      {0x50020000, 0, 10, 84, 178, 40, IDC_TEXT1, 0x82, false, 0, ""},
      {0x50000080, 0, 10, 133, 178, 40, 1033, 0x82, false, 0, "Plain"},
      {0x40000000, 0x200, 1, 2, 3, 4, 7, 0x80, false, 0, "Press"},
  };
  // Items start at multiples of 4 from the start of the template. The header, its empty caption
  // and the font end at 18 + 4 + 2 + 2 + 28 = 54, so the first item is at 56.
  for (const Item& item : items) {
    while ((p - d.data()) % 4 != 0) ++p;
    EXPECT_EQ(u32(p), item.style) << item.id;
    EXPECT_EQ(u32(p + 4), item.exStyle);
    EXPECT_EQ(static_cast<int16_t>(u16(p + 8)), item.x);
    EXPECT_EQ(static_cast<int16_t>(u16(p + 10)), item.y);
    EXPECT_EQ(static_cast<int16_t>(u16(p + 12)), item.cx);
    EXPECT_EQ(static_cast<int16_t>(u16(p + 14)), item.cy);
    EXPECT_EQ(u16(p + 16), item.id);
    p += 18;
    EXPECT_EQ(u16(p), 0xFFFF);
    EXPECT_EQ(u16(p + 2), item.classAtom);
    p += 4;
    // A title is either 0xFFFF and a resource id, 4 bytes together, or terminated text. The branch
    // decides how far p moves, and with it where the next item is looked for.
    if (item.textIsOrdinal) {
      EXPECT_EQ(u16(p), 0xFFFF);
      EXPECT_EQ(u16(p + 2), item.ordinal);
      p += 4;
    } else {
      EXPECT_EQ(zevo::test::wideAt(p), item.text);
    }
    EXPECT_EQ(u16(p), 0);  // no creation data
    p += 2;
  }
  // The last item ends the resource, with no padding after it.
  EXPECT_EQ(static_cast<size_t>(p - d.data()), d.size());
}

TEST(Layouts, ExtendedDialogTemplate) {
  const std::vector<uint8_t> d = resourceBytes(MAKEINTRESOURCEA(150), RT_DIALOG);
  ASSERT_GT(d.size(), 26u);
  const uint8_t* p = d.data();
  // A version word of 1 and then 0xFFFF mark the extended layout. Its header is 26 bytes instead
  // of 18, and the style comes after the help id and the extended style.
  EXPECT_EQ(u16(p), 1);
  EXPECT_EQ(u16(p + 2), 0xFFFF);
  EXPECT_EQ(u32(p + 4), 77u);                                // help id
  EXPECT_EQ(u32(p + 8), 0x400u);                             // extended style
  EXPECT_EQ(u32(p + 12), 0x80000040u | 0x00C00000u);         // CAPTION adds WS_CAPTION
  EXPECT_EQ(u16(p + 16), 1);
  EXPECT_EQ(u16(p + 18), 1);
  EXPECT_EQ(u16(p + 24), 40);
  p += 26;
  p += 4;  // menu, class
  EXPECT_EQ(zevo::test::wideAt(p), "\xC3\x9C" "ber");
  // The extended font record adds weight, italic and character set to the point size, 6 bytes
  // before the face name.
  EXPECT_EQ(u16(p), 9);
  EXPECT_EQ(u16(p + 2), 700);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[5], 0);
  p += 6;
  EXPECT_EQ(zevo::test::wideAt(p), "Sans");
  while ((p - d.data()) % 4 != 0) ++p;
  EXPECT_EQ(u32(p), 0u);                       // help id
  EXPECT_EQ(u32(p + 4), 0u);                   // extended style
  EXPECT_EQ(u32(p + 8), 0x50020001u);          // CTEXT: SS_CENTER | WS_GROUP, child, visible
  // The extended item has a 32-bit id, and 70000 would not fit in the 16 bits of the plain layout.
  // It also moves the class to offset 24.
  EXPECT_EQ(u32(p + 20), 70000u);              // a DWORD id
  EXPECT_EQ(u16(p + 24), 0xFFFF);
  EXPECT_EQ(u16(p + 26), 0x82);
}

}  // namespace
