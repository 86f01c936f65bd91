// What the SDL backend's tests on a real X server share: why a test cannot run here,
// the message pump, a window class of its own, and where X shows a window.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32.h"

namespace zevo::testing {

// Why a test that needs X and `tool` cannot run here; empty when it can. Selects the
// SDL backend for the layer's first window.
inline std::string whyNoXSession(const std::string& tool = {}, const std::string& toolName = {}) {
  if (!std::getenv("DISPLAY")) return "no X display (run under xvfb-run)";
  const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
  if (!tool.empty() && std::system(probe.c_str()) != 0) return (toolName.empty() ? tool : toolName) + " is missing";
  setenv("ZEVO_BACKEND", "sdl", 1);
  return {};
}

inline void pumpFor(int ms) {
  const DWORD start = GetTickCount();
  while (static_cast<int>(GetTickCount() - start) < ms) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

inline bool registerTestClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

// Where X shows the window of that title, as xwininfo tells it; false when it does not.
inline bool xWindowRect(const std::string& title, RECT& rect) {
  const std::string command = "xwininfo -name '" + title + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return false;
  long x = 0, y = 0, width = 0, height = 0;
  int found = 0;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    found += std::sscanf(line, " Absolute upper-left X: %ld", &x) == 1;
    found += std::sscanf(line, " Absolute upper-left Y: %ld", &y) == 1;
    found += std::sscanf(line, " Width: %ld", &width) == 1;
    found += std::sscanf(line, " Height: %ld", &height) == 1;
  }
  pclose(out);
  rect = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width), static_cast<LONG>(y + height)};
  return found == 4;
}

inline bool xWindowExists(const std::string& title) {
  RECT ignored{};
  return xWindowRect(title, ignored);
}

}  // namespace zevo::testing
