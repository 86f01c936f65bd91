#include "viewer/command_line_scan.h"

#include <cctype>
#include <cstring>

#include "platform/kernel/command_line.h"

namespace zevo {

namespace {

// From the token at `p`, the start of the next token: past the token's end (for a
// token opening with a double quote, the first double quote followed by a space;
// otherwise the first space) and the spaces after it. Null when the token has no end
// or only spaces follow.
const char* nextToken(const char* p) {
  const char* end = *p == '"' ? std::strstr(p, "\" ") : std::strchr(p, ' ');
  if (end == nullptr) return nullptr;
  ++end;
  while (*end == ' ') ++end;
  return *end == '\0' ? nullptr : end;
}

bool isSwitch(const char* p) { return *p == '-' || *p == '/'; }

// True when the token at `p` is exactly `word`.
bool tokenIs(const char* p, const char* word) {
  const size_t length = std::strlen(word);
  return std::strncmp(p, word, length) == 0 && (p[length] == ' ' || p[length] == '\0');
}

bool takesValue(const char* p) {
  for (const char* name : kSwitchesWithValue)
    if (tokenIs(p, name)) return true;
  return false;
}

}  // namespace

bool findImagePath(const char* line, std::string& path) {
  path.clear();
  if (line == nullptr) return false;
  size_t length = 0;
  while (length < kCommandLineCopyLength && line[length] != '\0') ++length;
  const std::string copy(line, length);
  const char* p = copy.c_str();
  for (;;) {
    p = nextToken(p);
    if (p == nullptr) return false;
    if (!isSwitch(p)) break;
    if (takesValue(p) && (p = nextToken(p)) == nullptr) return false;
  }
  // The path is read by the Windows convention, so that quotes and backslashes in it
  // arrive as the program that started us wrote them.
  size_t position = static_cast<size_t>(p - copy.c_str());
  path = platform::readArgument(copy, position);
  return !path.empty();
}

bool hasSwitchLetter(const char* line, char letter) {
  if (line == nullptr) return false;
  const int wanted = std::tolower(static_cast<unsigned char>(letter));
  for (const char* p = nextToken(line); p != nullptr; p = nextToken(p)) {
    if (isSwitch(p) && std::tolower(static_cast<unsigned char>(p[1])) == wanted) return true;
  }
  return false;
}

bool hasWord(const char* line, const char* word) { return lastWordOf(line, {word}) == 0; }

int lastWordOf(const char* line, std::initializer_list<const char*> words) {
  if (line == nullptr) return -1;
  int last = -1;
  for (const char* p = nextToken(line); p != nullptr; p = nextToken(p)) {
    int index = 0;
    for (const char* word : words) {
      if (tokenIs(p, word)) last = index;
      ++index;
    }
  }
  return last;
}

bool switchValue(const char* line, const char* name, std::string& value) {
  value.clear();
  if (line == nullptr) return false;
  for (const char* p = nextToken(line); p != nullptr; p = nextToken(p)) {
    if (!tokenIs(p, name)) continue;
    const char* next = nextToken(p);
    if (next != nullptr) value.assign(next, std::strcspn(next, " "));
    return true;
  }
  return false;
}

}  // namespace zevo
