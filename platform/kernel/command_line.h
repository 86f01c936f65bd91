// The Windows command-line convention, both ways: plain string code with no system call,
// built for Windows too. The layer's CreateProcessA and GetCommandLineA use it, and so do
// the programs that build a command line (the launcher) or read one (the viewer), so that
// every path reaches the started program unchanged.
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
// The argument word that starts at `position` (a word after the program name), read by
// the rules above; `position` moves past it.
std::string readArgument(std::string_view line, size_t& position);
std::string joinCommandLine(const std::vector<std::string>& words);
// One argument word in double quotes, written so that readArgument gives it back.
std::string quoteArgument(std::string_view word);
// A program name in double quotes. It has no escapes, so a double quote in it is left out
// (the name is then not the file's, but the words after it stay apart).
std::string quoteProgramName(std::string_view name);
// The command line with its program name and the spaces after it removed, as WinMain
// receives it.
const char* skipProgramName(const char* line);

}  // namespace platform
