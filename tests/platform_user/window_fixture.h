// Helpers for the window tests: the headless backend, pumping a thread's queue, and a
// log of the messages a window procedure saw.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/win32.h"

namespace zevo::testing {

// Runs every message that is ready, then returns.
inline void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Pumps until `done` holds or the time is up; true when it held.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Pumps for a while (for things that must not happen).
inline void pumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A class name no other test uses.
inline std::string uniqueClass(const char* base) {
  static int n = 0;
  return std::string(base) + std::to_string(++n);
}

inline HINSTANCE testInstance() { return reinterpret_cast<HINSTANCE>(0x400000); }

inline ATOM registerClass(const std::string& name, WNDPROC proc, HCURSOR cursor = nullptr, HBRUSH brush = nullptr,
                          UINT style = 0) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = testInstance();
  wc.hCursor = cursor;
  wc.hbrBackground = brush;
  wc.lpszClassName = name.c_str();
  return RegisterClassA(&wc);
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zevo::headless::use()); }
};

}  // namespace zevo::testing
