// Texts from tour files are shown as text, never as markup or a command: these helpers
// make them safe to print on a terminal or in a one-line message, and decide which
// addresses a note may offer and which panoramas name the network.
#pragma once

#include <string>
#include <string_view>

namespace zevo {

// `text` with every control character (C0, DEL, C1, and the line and paragraph
// separators) replaced by a space, and cut to at most `longest` bytes (at a character
// boundary, with "..." added). Valid UTF-8 in, valid UTF-8 out.
std::string printableText(std::string_view text, size_t longest = 200);

// True for an address a note may open in the system's browser: http:// or https://
// (any case) followed by a host, with no space or control character anywhere.
bool isWebAddress(std::string_view url);

// True when `path` names something on the network rather than a file: a scheme
// ("http:", "ftp:", "data:", ...; a single drive letter "C:" is a file) or a
// network share ("//host/..." or "\\host\...").
bool isNetworkAddress(std::string_view path);

// A UTF-8 text in the ANSI code page, for the A functions (the same bytes where the
// ANSI code page is UTF-8; on Windows "360°" is two bytes in UTF-8 and one in 1252).
// A tour file's text is UTF-8, its panoramas too; files open by their ANSI names.
std::string ansiFromUtf8(const char* text);

}  // namespace zevo
