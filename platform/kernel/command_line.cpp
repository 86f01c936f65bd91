// The Windows command-line convention (see command_line.h).
#include "platform/kernel/command_line.h"

namespace platform {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool looksLikeSwitch(const std::string& word) {
  if (word.size() < 2) return false;
  for (size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}
}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  const size_t n = line.size();
  // The program name: quotes group, nothing escapes.
  if (n > 0) {
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        word.push_back(line[i++]);
      }
    }
    words.push_back(std::move(word));
  }
  for (;;) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') ++slashes, ++i;
        if (i < n && line[i] == '"') {
          word.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            word.push_back('"');
            ++i;
          }
          // An even count leaves the quote for the next round, which toggles quoting.
        } else {
          word.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word.push_back(line[i++]);
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string joinCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (w > 0) line.push_back(' ');
    // A word that starts with '/' is quoted too, unless it is a switch ('/' and letters):
    // here it is an absolute path, and a program that takes '/' as the mark of a switch
    // must not read it as one.
    const bool needsQuotes = word.empty() || (word[0] == '/' && !looksLikeSwitch(word)) ||
                             word.find_first_of(" \t\"") != std::string::npos;
    if (w == 0) {
      // The program name has no escapes; it cannot hold a double quote at all.
      if (needsQuotes) line.push_back('"');
      for (char c : word)
        if (c != '"') line.push_back(c);
      if (needsQuotes) line.push_back('"');
      continue;
    }
    if (!needsQuotes) {
      line += word;
      continue;
    }
    line.push_back('"');
    size_t slashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') {
        line.append(slashes * 2 + 1, '\\');
      } else {
        line.append(slashes, '\\');
      }
      slashes = 0;
      line.push_back(c);
    }
    line.append(slashes * 2, '\\');
    line.push_back('"');
  }
  return line;
}

const char* skipProgramName(const char* line) {
  bool quoted = false;
  while (*line != '\0' && (quoted || !isBlank(*line))) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (isBlank(*line)) ++line;
  return line;
}

}  // namespace platform
