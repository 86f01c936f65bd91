// Code-page conversion. The ANSI and OEM code pages are UTF-8 here, so these convert
// between UTF-8 and UTF-16 exactly.
#include <string>

#include "platform/kernel/kernel.h"

namespace {

// Converts text between UTF-8 and UTF-16, treating the ANSI, OEM and UTF-8 code pages alike. Both
// directions build the whole result in a local string first, then either return its length, for a
// caller that passes a zero-sized buffer, or copy it out if it fits. Malformed input becomes
// U+FFFD, or fails the call when the caller's flags ask for that.
bool supportedCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

// Decodes one UTF-8 sequence at s[i]; returns false for a malformed one.
bool decodeUtf8(const unsigned char* s, int n, int& i, char32_t& out) {
  // The index moves only on success, so after a false return the caller decides how far to skip.
  const unsigned char c = s[i];
  int extra;
  char32_t value;
  if (c < 0x80) { out = c; ++i; return true; }
  if ((c & 0xE0) == 0xC0) { extra = 1; value = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; value = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; value = c & 0x07; }
  else return false;
  // The last byte of the sequence sits at i + extra and must lie inside the input.
  if (i + extra >= n) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return false;
    value = (value << 6) | (s[i + k] & 0x3F);
  }
  // Smallest value that needs each length, indexed by extra. It rejects overlong forms: C0 AF
  // decodes to 0x2F, below 0x80. Surrogate values and those past 0x10FFFF are refused as well.
  static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
  if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  i += extra + 1;
  out = value;
  return true;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wide, int wideCount) {
  if (!supportedCodePage(codePage) || multiByte == nullptr || wideCount < 0 || multiByteCount == 0 ||
      multiByteCount < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminating NUL is converted and counted too, so "hi" gives 3. With an explicit
  // count no terminator is added.
  const int n = multiByteCount == -1 ? static_cast<int>(std::char_traits<char>::length(multiByte)) + 1 : multiByteCount;
  const auto* s = reinterpret_cast<const unsigned char*>(multiByte);
  std::u16string units;
  for (int i = 0; i < n;) {
    char32_t c;
    if (!decodeUtf8(s, n, i, c)) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // Each bad byte is replaced singly and decoding resumes at the next: E2 82 41 gives U+FFFD,
      // U+FFFD and 'A'.
      c = 0xFFFD;
      ++i;
    }
    if (c >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give D83D and lower
      // ten bits DE00.
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  const int needed = static_cast<int>(units.size());
  if (wideCount == 0) return needed;
  // Nothing is written on a short buffer; there is no partial result.
  if (wide == nullptr || needed > wideCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  units.copy(wide, units.size());
  return needed;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR /*defaultChar*/,
                               LPBOOL usedDefaultChar) {
  if (!supportedCodePage(codePage) || wide == nullptr || multiByteCount < 0 || wideCount == 0 ||
      wideCount < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 can hold every code point, so the default character is not used.
  if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
  const int n = wideCount == -1 ? static_cast<int>(std::char_traits<char16_t>::length(wide)) + 1 : wideCount;
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      // Joins the pair, so D83D DE00 gives 0x1F600; the extra increment steps over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // A surrogate without its partner; it is then written as the three bytes EF BF BD.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Four, six and six bits: 0x20AC becomes E2 82 AC.
      bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  const int needed = static_cast<int>(bytes.size());
  if (multiByteCount == 0) return needed;
  if (multiByte == nullptr || needed > multiByteCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  bytes.copy(multiByte, bytes.size());
  return needed;
}
