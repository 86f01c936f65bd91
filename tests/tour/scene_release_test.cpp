// The release of the scenes a tour has left: held until the scene shown is complete
// (go) or at most SceneRelease::kHeldAtMostMs, then let go of off the caller's
// thread; finish lets go of everything before it returns. Loads here are observers
// only: the last reference left is the test's once the release has let go.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/result_codes.h"
#include "viewer/scene_loads.h"

namespace zevo {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the test's holder is the only one left (AddRef's count, less its own).
bool onlyOurs(SceneObserver* observer) {
  observer->AddRef();
  return observer->Release() == 1;
}

class SceneReleaseTest : public ::testing::Test {
 protected:
  // Three loads handed to `release`; the test keeps a reference to each observer.
  void holdThree(SceneRelease& release) {
    std::vector<std::unique_ptr<SceneLoad>> loads;
    for (int32_t k = 0; k < 3; ++k) {
      auto load = std::make_unique<SceneLoad>();
      load->scene = k;
      load->observer = ComHolder<SceneObserver>(new SceneObserver(&lock_, nullptr));
      observers_.push_back(load->observer);
      loads.push_back(std::move(load));
    }
    release.hold(std::move(loads));
  }

  // Milliseconds until `release` holds nothing, or -1 past `limitMs`.
  static int64_t msUntilLetGo(const SceneRelease& release, int64_t limitMs) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (release.pending() == 0) return ms;
      if (ms > limitMs) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool allLetGo() const {
    for (const auto& observer : observers_) {
      if (!onlyOurs(observer.get())) return false;
    }
    return true;
  }

  CriticalSectionLock lock_;
  std::vector<ComHolder<SceneObserver>> observers_;
};

TEST_F(SceneReleaseTest, LoadsLeftAreHeldUntilGoThenLetGoOfSoon) {
  SceneRelease release;
  holdThree(release);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(release.pending(), 3u) << "held while the scene shown is not complete";
  EXPECT_FALSE(allLetGo());
  release.go();
  // Well before the deadline: let go of because of go, not of the time.
  EXPECT_GE(msUntilLetGo(release, SceneRelease::kHeldAtMostMs / 2), 0);
  EXPECT_TRUE(allLetGo());
}

TEST_F(SceneReleaseTest, LoadsLeftAreLetGoOfByTheDeadlineWithoutGo) {
  SceneRelease release;
  holdThree(release);
  const int64_t ms = msUntilLetGo(release, SceneRelease::kHeldAtMostMs * 3);
  EXPECT_GE(ms, SceneRelease::kHeldAtMostMs / 2) << "not before the deadline";
  EXPECT_GE(ms, 0) << "still held long past the deadline";
  EXPECT_TRUE(allLetGo());
}

TEST_F(SceneReleaseTest, FinishLetsGoOfEverythingBeforeItReturns) {
  SceneRelease release;
  holdThree(release);
  release.finish();
  EXPECT_EQ(release.pending(), 0u);
  EXPECT_TRUE(allLetGo());
}

TEST(SceneObserverTest, AScenesLoadIsAskedToStopOnceItIsLeft) {
  CriticalSectionLock lock;
  ComHolder<SceneObserver> observer(new SceneObserver(&lock, nullptr));
  EXPECT_EQ(observer->queryContinue(), S_OK);
  observer->leave();
  EXPECT_EQ(observer->queryContinue(), E_LOAD_ABORTED);
}

}  // namespace
}  // namespace zevo
