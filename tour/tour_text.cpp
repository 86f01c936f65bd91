/*
 * Checks and converts texts taken from tour files, working on bytes. printableText copies a text
 * one UTF-8 sequence at a time, and sequenceLength tells it how far to step. The two address tests
 * look at the characters of a string and open nothing. ansiFromUtf8 goes through UTF-16, the form
 * Windows converts code pages from and to.
 */
#include "tour/tour_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/win32.h"

namespace zevo {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte: the
// reader has checked the encoding, so this only keeps the cut safe).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Only `text` is lowered, so the prefix must be given in lower case. The cast matters: tolower is
// undefined for most negative char values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
  }
  return true;
}

}  // namespace

std::string printableText(std::string_view text, size_t longest) {
  std::string out;
  size_t k = 0;
  while (k < text.size()) {
    const auto lead = static_cast<unsigned char>(text[k]);
    const size_t length = std::min(sequenceLength(lead), text.size() - k);
    // Tested with the source length, before a control sequence shrinks to one space. The dots come
    // on top of the limit, so a limit of 60 can give 63 bytes.
    if (out.size() + length > longest) {
      out += "...";
      break;
    }
    const std::string_view sequence = text.substr(k, length);
    const bool c0 = lead < 0x20 || lead == 0x7F;
    // C1 controls are U+0080..U+009F (C2 80..C2 9F); U+2028 and U+2029 end lines.
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
    const bool separator = sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9";
    out += (c0 || c1 || separator) ? std::string_view(" ") : sequence;
    k += length;
  }
  return out;
}

bool isWebAddress(std::string_view url) {
  size_t hostStart = 0;
  if (startsWithNoCase(url, "http://")) {
    hostStart = 7;
  } else if (startsWithNoCase(url, "https://")) {
    hostStart = 8;
  } else {
    return false;
  }
  if (url.size() <= hostStart || url[hostStart] == '/') return false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool isNetworkAddress(std::string_view path) {
  if (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) return true;
  // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  if (path.empty() || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  size_t k = 1;
  while (k < path.size()) {
    const auto c = static_cast<unsigned char>(path[k]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) break;
    ++k;
  }
  // "C:\a" stops at k = 1 and is a drive; "ftp:" stops at k = 3 and is a scheme; "hall.jpg" runs
  // to the end without a colon.
  return k < path.size() && path[k] == ':' && k >= 2;
}

std::string ansiFromUtf8(const char* text) {
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // A failed conversion returns the input bytes unchanged, here and after the second size query.
  if (wide <= 0) return text;
  std::vector<WCHAR> buffer(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer.data(), wide);
  const int narrow = WideCharToMultiByte(CP_ACP, 0, buffer.data(), -1, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return text;
  std::string out(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_ACP, 0, buffer.data(), -1, out.data(), narrow, nullptr, nullptr);
  // The size asked for with -1 includes the closing zero, which the string must not count.
  out.resize(static_cast<size_t>(narrow) - 1);
  return out;
}

}  // namespace zevo
