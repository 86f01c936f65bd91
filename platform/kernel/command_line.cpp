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
    words.push_back(readArgument(line, i));
  }
  return words;
}

std::string readArgument(std::string_view line, size_t& position) {
  size_t i = position;
  const size_t n = line.size();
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
  position = i;
  return word;
}

std::string quoteArgument(std::string_view word) {
  std::string quoted = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are doubled only in front of a double quote, which gets one more.
    quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    quoted.push_back(c);
  }
  quoted.append(slashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string quoteProgramName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name)
    if (c != '"') quoted.push_back(c);
  quoted.push_back('"');
  return quoted;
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
    if (!needsQuotes) {
      line += word;
    } else {
      line += w == 0 ? quoteProgramName(word) : quoteArgument(word);
    }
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
