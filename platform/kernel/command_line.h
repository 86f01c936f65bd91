// Private to platform/: the Windows command-line convention, both ways.
//
// Splitting (the rule the C runtime applies to a command line):
// - The first word is the program name: up to the next space or tab outside double
//   quotes; the quotes only group. Backslashes mean nothing in it.
// - Further words are separated by spaces and tabs outside double quotes.
// - 2n backslashes followed by a double quote give n backslashes, and the quote opens or
//   closes a quoted part; 2n + 1 backslashes followed by a double quote give n
//   backslashes and a literal double quote. Other backslashes are literal.
// - Inside a quoted part, two double quotes in a row give one literal double quote.
// Joining is the inverse: a word is quoted when it is empty, starts with '/' but is not
// '/' and letters only (an absolute path, which must not look like a switch) or holds a space, a tab or a double quote;
// inside quotes the backslashes before a double quote (or before the closing quote) are
// doubled and the double quote gets one more backslash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view line);
std::string joinCommandLine(const std::vector<std::string>& words);
// The command line with its program name and the spaces after it removed, as WinMain
// receives it.
const char* skipProgramName(const char* line);

}  // namespace platform
