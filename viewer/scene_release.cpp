/*
 * Runs one worker thread that stops and frees scene loads once their deadline passes. hold queues
 * loads with a deadline, go pulls the deadlines forward to the present, and run takes out what is
 * due and frees it with the mutex released. mutex_ guards the queue, the releasing_ count and
 * ending_, and a change the worker must notice is followed by a signal on wake_.
 */
#include "viewer/scene_release.h"

#include <algorithm>
#include <system_error>

#include "imagefile/decoder_interfaces.h"
#include "viewer/scene_loads.h"

namespace zevo {

SceneRelease::SceneRelease() {
  try {
    thread_ = std::thread(&SceneRelease::run, this);
  } catch (const std::system_error&) {
    // Without the thread, hold lets go at once on the caller's thread.
  }
}

SceneRelease::~SceneRelease() {
  finish();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SceneRelease::hold(std::vector<std::unique_ptr<SceneLoad>> loads) {
  if (loads.empty()) return;
  if (!thread_.joinable()) return letGo(loads);
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(kHeldAtMostMs);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& load : loads) held_.push_back({std::move(load), due});
  }
  wake_.notify_all();
}

void SceneRelease::go() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_.empty()) return;
    const Clock::time_point now = Clock::now();
    // min leaves a deadline already past as it is: with now at 400, one of 1000 becomes 400 and
    // one of 300 stays 300.
    for (Held& held : held_) held.due = std::min(held.due, now);
  }
  wake_.notify_all();
}

void SceneRelease::finish() {
  go();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) return;
  // An empty held_ is not enough: a batch being freed has left it already and counts in releasing_
  // alone.
  released_.wait(lock, [this] { return held_.empty() && releasing_ == 0; });
}

size_t SceneRelease::pending() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return held_.size() + releasing_;
}

std::vector<std::unique_ptr<SceneLoad>> SceneRelease::takeDue(Clock::time_point now) {
  std::vector<std::unique_ptr<SceneLoad>> due;
  auto kept = held_.begin();
  for (auto& held : held_) {
    if (held.due <= now) {
      due.push_back(std::move(held.load));
    } else {
      *kept++ = std::move(held);
    }
  }
  held_.erase(kept, held_.end());
  return due;
}

void SceneRelease::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::vector<std::unique_ptr<SceneLoad>> due = takeDue(Clock::now());
    if (!due.empty()) {
      const size_t count = due.size();
      releasing_ += count;
      // Stopping a decoder can take long, and hold, go and pending must not have to wait for the
      // mutex meanwhile.
      lock.unlock();
      letGo(due);
      lock.lock();
      releasing_ -= count;
      released_.notify_all();
      continue;
    }
    // Reached only with nothing due; the destructor's finish has emptied held_ before ending_ is
    // set.
    if (ending_) return;
    if (held_.empty()) {
      wake_.wait(lock);
    } else {
      // A copy: the wait lets go of the lock, and a hold meanwhile may move held_.
      const Clock::time_point soonest =
          std::min_element(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.due < b.due; })->due;
      wake_.wait_until(lock, soonest);
    }
  }
}

void SceneRelease::letGo(std::vector<std::unique_ptr<SceneLoad>>& loads) {
  for (auto& load : loads) {
    stopDecoder(load->source.get());
    load.reset();  // the decoder, its picture, observer and file
  }
  loads.clear();
}

}  // namespace zevo
