// Lets go of the loads of the scenes a tour has left, on a thread of its own. Letting
// go stops a decoder (waiting for its worker) and frees whole pictures: on the
// window's thread that held up the switch, and freeing that much memory while the next
// scene's decoder takes in fresh pages slowed that decode as well. So a load left is
// held until the scene shown has its first complete frame (go), or at most
// kHeldAtMostMs, or the next switch, and then let go of here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zevo {

struct SceneLoad;

class SceneRelease {
 public:
  // The longest a load left waits for the scene shown to complete.
  static constexpr int kHeldAtMostMs = 1000;

  SceneRelease();
  ~SceneRelease();  // lets go of everything first
  SceneRelease(const SceneRelease&) = delete;
  SceneRelease& operator=(const SceneRelease&) = delete;

  // Holds `loads` (their observers no longer forwarding) until go or the deadline.
  void hold(std::vector<std::unique_ptr<SceneLoad>> loads);
  // Lets go of every load held now; returns at once.
  void go();
  // Lets go of every load held and returns once all are gone. Never with the
  // window's lock held: a stop waits for a decoder's worker, which may wait for it.
  void finish();
  // The loads held or being let go of (for tests and the memory bound).
  size_t pending() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    std::unique_ptr<SceneLoad> load;
    Clock::time_point due;
  };

  void run();
  // The loads due by `now`, taken out of held_ (with mutex_ held).
  std::vector<std::unique_ptr<SceneLoad>> takeDue(Clock::time_point now);
  static void letGo(std::vector<std::unique_ptr<SceneLoad>>& loads);

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // something held, due earlier, or the end
  std::condition_variable released_;  // a batch let go of
  std::vector<Held> held_;
  size_t releasing_ = 0;
  bool ending_ = false;
  std::thread thread_;  // not joinable when none could start: loads are let go of inline
};

}  // namespace zevo
