// Conversion between the ANSI code page (UTF-8 here) and UTF-16.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

// Converts strings between UTF-8 and UTF-16 in both directions, using the usual two calls: the
// first with no buffer to learn the size, the second to fill it. The second test covers malformed
// input, buffers that are too small and an unsupported code page, each with its last error.
TEST(CodePage, ConvertsBothWaysAndCountsUnits) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // The cases take one to four UTF-8 bytes per character. The last one becomes a surrogate pair,
  // so it needs 2 units plus the terminator, 3 in all. The literal is split after \x9F because the
  // following e would otherwise be read as a hex digit.
  const Case cases[] = {
      {"plain", u"plain"},
      {"C:\\Bilder\\Gr\xC3\xBC\xC3\x9F" "e.zvo", u"C:\\Bilder\\Gr\u00FC\u00DFe.zvo"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    // A length of -1 means the input ends at its zero, and the terminator is then converted and
    // counted too.
    const int units = MultiByteToWideChar(CP_ACP, 0, c.utf8.c_str(), -1, nullptr, 0);
    EXPECT_EQ(units, static_cast<int>(c.utf16.size()) + 1);
    std::u16string wide(units, u'?');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, c.utf8.c_str(), -1, wide.data(), units), units);
    EXPECT_EQ(wide, c.utf16 + u'\0');
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, c.utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(bytes, static_cast<int>(c.utf8.size()) + 1);
    std::string narrow(bytes, '?');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.utf16.c_str(), -1, narrow.data(), bytes, nullptr, nullptr), bytes);
    EXPECT_EQ(narrow, c.utf8 + '\0');
  }
}

TEST(CodePage, InvalidInputAndShortBuffers) {
  struct Case {
    const char* bytes;
    int length;
  };
  // Truncated, overlong, surrogate and out-of-range sequences.
  const Case invalid[] = {{"\xC3", 1}, {"\xE2\x82", 2}, {"\xC0\xAF", 2}, {"\xED\xA0\x80", 3}, {"\xF4\x90\x80\x80", 4}};
  for (const Case& c : invalid) {
    char16_t out[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, c.bytes, c.length, out, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // Without the strict flag the same bytes convert, with U+FFFD in place of the bad sequence.
    EXPECT_GT(MultiByteToWideChar(CP_ACP, 0, c.bytes, c.length, out, 8), 0);
    EXPECT_EQ(out[0], u'\uFFFD');
  }
  // "four" needs 5 units with its terminator, so 3 are too few.
  char16_t small[3];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "four", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "four", 4, nullptr, 0), 4);  // no terminator counted
  // 0xD800 is a high surrogate that needs a low one after it, but u'b' follows.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, lone, -1, narrow, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "x", 1, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
