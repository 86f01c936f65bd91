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
#include "tests/platform_user/sdl_x_session.h"

namespace {

using zevo::testing::pumpFor;
using zevo::testing::registerTestClass;
using zevo::testing::whyNoXSession;
using zevo::testing::xWindowExists;

// Threads of this process, as the kernel lists them.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}



TEST(SdlBackendStop, EndsThePumpThreadAndLetsGoOfTheDisplay) {
  if (const std::string why = whyNoXSession("xwininfo"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(registerTestClass("SdlStopProbe", DefWindowProcA));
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
