// The viewer's rule for finding its image path in the command line, kept here as the
// viewer states it so that lines this layer builds and passes on are checked against it.
// Returns "<fail>" where the viewer gives up.
#pragma once

#include <string>

namespace zevo::test {

inline std::string viewerImagePath(const std::string& commandLine) {
  std::string copy = commandLine.substr(0, 1023);
  size_t token = 0;
  for (;;) {
    size_t end;
    if (copy[token] == '"') {
      end = copy.find("\" ", token);
    } else {
      end = copy.find(' ', token);
    }
    if (end == std::string::npos) return "<fail>";
    size_t next = end + 1;
    while (next < copy.size() && copy[next] == ' ') ++next;
    if (next >= copy.size()) return "<fail>";
    token = next;
    if (copy[token] == '-' || copy[token] == '/') continue;
    std::string path = copy.substr(token);
    if (path[0] == '"') {
      const size_t close = path.find('"', 1);
      if (close != std::string::npos) path.resize(close);
    } else {
      const size_t space = path.find(' ');
      if (space != std::string::npos) path.resize(space);
    }
    const size_t first = path.find_first_not_of('"');
    return first == std::string::npos ? "" : path.substr(first);
  }
}

}  // namespace zevo::test
