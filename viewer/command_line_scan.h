// The viewer's command line: the program name (quoted or not), then tokens separated
// by spaces. A token starting with '-' or '/' is a switch; the switches in
// kSwitchesWithValue take the next token as their value; the first other token is the
// image path, possibly enclosed in double quotes (and then holding spaces), read by the
// Windows convention (a backslash before a double quote makes it part of the path).
#pragma once

#include <initializer_list>
#include <string>

namespace zevo {

// The longest command line that is scanned for the path; the rest is cut off.
inline constexpr size_t kCommandLineCopyLength = 1023;

// Switches followed by a value: "--kind equirect", "--fov 200".
inline constexpr const char* kSwitchesWithValue[] = {"--kind", "--fov"};

// The image path of `line`, or false when there is none (no argument, only switches,
// or a line that ends in spaces after the last switch). An unquoted path ends at its
// first space.
bool findImagePath(const char* line, std::string& path);
// True when a switch token's second character is `letter` in either case ("-s", "/S").
bool hasSwitchLetter(const char* line, char letter);
// The automatic turning switch, -s or /s.
inline bool hasAutoTurnSwitch(const char* line) { return hasSwitchLetter(line, 's'); }
// The full-screen switch, -f or /f.
inline bool hasFullScreenSwitch(const char* line) { return hasSwitchLetter(line, 'f'); }
// True when some token after the program name is exactly `word` ("--help").
bool hasWord(const char* line, const char* word);
// Which of `words` is the last one given as a token after the program name (its index
// in `words`), or -1 when none is.
int lastWordOf(const char* line, std::initializer_list<const char*> words);
// The token after the switch `name` ("--kind"): false when the switch is absent; an
// empty `value` when it is the last token.
bool switchValue(const char* line, const char* name, std::string& value);

}  // namespace zevo
