// Long runs of the viewer on the headless backend: 500 pictures opened and closed in a
// row, and random navigation input at full speed for ZEVO_SOAK_SECONDS (600 by default).
// Memory must be flat at the end and no thread may be left. They run only with
// ZEVO_SOAK set (ctest -L soak); the figures are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/soak/process_probe.h"
#include "tests/support/viewer_session.h"

namespace zevo {
namespace {

using namespace testing;

// Drives whole viewer sessions for a long time and compares resident memory and the number of
// threads before and after. The tests share the picture files from soakPictures and the same
// pattern: count threads, take a memory reading once the viewer has warmed up, work on, close the
// session and compare. The warm reading is the baseline because first-time allocations would
// otherwise look like growth; when it is 0 the memory check is left out.
class ViewerSoak : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test body from running.
  void SetUp() override {
    if (!soakWanted()) GTEST_SKIP() << "soak runs only with ZEVO_SOAK set";
    ASSERT_TRUE(prepareViewer());
  }
};

// Six files: the widths alternate, the kinds repeat after three, and the first three are
// progressive. Each kind thus appears once progressive and once not, in both widths.
std::vector<std::string> soakPictures() {
  std::vector<std::string> paths;
  const LensKind kinds[] = {LensKind::TwoHemispheres, LensKind::Hemisphere, LensKind::MirroredHemisphere};
  for (int i = 0; i < 6; ++i) {
    PictureOptions options;
    options.width = i % 2 == 0 ? 128 : 256;
    options.kind = kinds[i % 3];
    options.progressive = i < 3;
    paths.push_back(writeTestFile("soak-" + std::to_string(i) + ".zvo", pictureFile(options)));
  }
  return paths;
}

TEST_F(ViewerSoak, FiveHundredPicturesOpenedAndClosedInARow) {
  const std::vector<std::string> pictures = soakPictures();
  const int threadsBefore = threadCount();
  uint64_t warm = 0;
  const DWORD start = GetTickCount();
  for (int i = 0; i < 500; ++i) {
    // Every seventh session gets the extra option; as 7 and 6 share no factor, each of the six
    // pictures gets it in turn.
    ViewerSession viewer(viewerLine(pictures[i % pictures.size()], i % 7 == 0 ? "-s" : ""));
    ASSERT_NE(viewer.app(), nullptr) << i;
    ASSERT_TRUE(viewer.waitComplete(10000)) << i;
    viewer.close();
    if (i == 49) warm = residentBytes();
  }
  const DWORD elapsed = GetTickCount() - start;
  const uint64_t end = residentBytes();
  const int threadsAfter = threadCount();
  std::printf("soak open/close: 500 pictures in %.1f s; resident after 50: %.1f MB, after 500: %.1f MB; threads %d -> %d\n",
              elapsed / 1000.0, warm / 1048576.0, end / 1048576.0, threadsBefore, threadsAfter);
  EXPECT_EQ(threadsAfter, threadsBefore);
  if (warm != 0) {
    // Allows 8 MB of growth over the 450 sessions after the warm reading.
    EXPECT_LT(end, warm + (8u << 20)) << "memory grew by " << (end - warm) / 1048576.0 << " MB";
  }
}

TEST_F(ViewerSoak, RandomNavigationAtFullSpeed) {
  const std::vector<std::string> pictures = soakPictures();
  const int threadsBefore = threadCount();
  // The fixed seed repeats the same sequence of choices, though how far a run gets in it depends
  // on speed.
  std::mt19937 random(20261222);
  const int keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_ADD, VK_SUBTRACT, VK_SPACE, '1', '5', '9', VK_OEM_PLUS, VK_OEM_MINUS};
  const int seconds = soakSeconds();
  uint64_t warm = 0, end = 0;
  unsigned long events = 0;
  {
    // The session lives in its own block so that it is destroyed before the threads are counted;
    // inside it, the viewer's own threads could still be running.
    ViewerSession viewer(viewerLine(pictures[1]));
    ASSERT_NE(viewer.app(), nullptr);
    ASSERT_TRUE(viewer.waitComplete(10000));
    const HWND window = viewer.window();
    const DWORD start = GetTickCount();
    bool buttonDown = false;
    // The unsigned difference stays right even if the tick count wraps to 0 during the run.
    while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
      RECT client{};
      GetClientRect(window, &client);
      const int x = static_cast<int>(random() % static_cast<unsigned>(client.right + 1));
      const int y = static_cast<int>(random() % static_cast<unsigned>(client.bottom + 1));
      switch (random() % 8) {
        case 0: case 1: headless::mouseMove(window, x, y); break;
        case 2:
          buttonDown = !buttonDown;
          headless::mouseButton(window, headless::Button::Left, buttonDown, x, y);
          break;
        case 3: headless::mouseButton(window, headless::Button::Right, random() % 2 == 0, x, y); break;
        // Press and release are drawn independently, so repeated presses and releases without a
        // press occur as well.
        case 4: case 5: headless::key(window, keys[random() % std::size(keys)], random() % 2 == 0); break;
        case 6:
          // One event in 128 resizes, to 175..640 by 175..480.
          if (random() % 16 == 0) headless::resize(window, 175 + static_cast<int>(random() % 466), 175 + static_cast<int>(random() % 306));
          break;
        default: break;
      }
      ++events;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // A tenth of the run in milliseconds: 60 seconds of the default 600.
      if (warm == 0 && GetTickCount() - start > static_cast<DWORD>(seconds) * 100) warm = residentBytes();
    }
    ASSERT_TRUE(IsWindow(window));
    // Lets go of everything the random input may have left pressed, then gives the viewer a moment
    // to settle before memory is read.
    for (int k : keys) headless::key(window, k, false);
    headless::mouseButton(window, headless::Button::Left, false, 0, 0);
    pumpFor(50);
    end = residentBytes();
  }
  const int threadsAfter = threadCount();
  std::printf("soak navigation: %d s, %lu input events; resident at 10%%: %.1f MB, at the end: %.1f MB; threads %d -> %d\n",
              seconds, events, warm / 1048576.0, end / 1048576.0, threadsBefore, threadsAfter);
  EXPECT_EQ(threadsAfter, threadsBefore);
  if (warm != 0) {
    EXPECT_LT(end, warm + (8u << 20)) << "memory grew by " << (end - warm) / 1048576.0 << " MB";
  }
}

}  // namespace
}  // namespace zevo
