// Stopping the SDL backend on a real X server: the pump thread ends, SDL lets go of its
// windows and the display, and the layer's calls afterwards return without effect. A
// program of its own, since nothing shows on SDL after it. Run under xvfb-run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/win32.h"

namespace {

// Threads of this process, as the kernel lists them.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool xWindowExists(const std::string& title) {
  const std::string command = "xwininfo -name '" + title + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void pumpFor(int ms) {
  const DWORD start = GetTickCount();
  while (static_cast<int>(GetTickCount() - start) < ms) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

TEST(SdlBackendStop, EndsThePumpThreadAndLetsGoOfTheDisplay) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
  if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xwininfo is missing";
  setenv("ZEVO_BACKEND", "sdl", 1);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "SdlStopProbe";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND h = CreateWindowExA(0, "SdlStopProbe", "stop-probe", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_STREQ(zevo::backend::current().name, "sdl");
  for (int i = 0; i < 50 && !xWindowExists("stop-probe"); ++i) pumpFor(20);
  ASSERT_TRUE(xWindowExists("stop-probe"));
  const int before = threadCount();

  zevo::backend::stop();
  EXPECT_LT(threadCount(), before) << "the pump thread is still running";
  EXPECT_FALSE(xWindowExists("stop-probe")) << "SDL still shows the window";

  // The layer's calls still return; a second stop does nothing.
  SetWindowTextA(h, "renamed");
  InvalidateRect(h, nullptr, FALSE);
  pumpFor(50);
  EXPECT_TRUE(DestroyWindow(h));
  zevo::backend::stop();
  EXPECT_FALSE(xWindowExists("renamed"));
}

}  // namespace
