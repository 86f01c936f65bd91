#include "render/tile_row_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zevo {

namespace {

// How long a thread that has finished its part looks for the next piece of work
// before it sleeps: one frame's projection and drawing are two runs a few
// microseconds apart, and a wake-up from sleep costs tens of microseconds.
constexpr std::chrono::microseconds kSpin{100};

inline void pauseBriefly() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Spins until done() or kSpin has passed; true when done() held.
template <class Done>
bool spinUntil(Done done) {
  const auto limit = std::chrono::steady_clock::now() + kSpin;
  for (int32_t i = 0;; ++i) {
    if (done()) return true;
    pauseBriefly();
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > limit) return false;
  }
}

}  // namespace

TileRowPool::~TileRowPool() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int32_t TileRowPool::workerCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int32_t>(workers_.size());
}

void TileRowPool::run(int32_t rows, int32_t threads, RowFunction draw, void* context) {
  const int32_t helpers = std::clamp(threads, 1, kLargestThreadCount) - 1;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (static_cast<int32_t>(workers_.size()) < helpers) {
      try {
        const auto index = static_cast<int32_t>(workers_.size());
        workers_.emplace_back([this, index] { work(index); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    draw_ = draw;
    context_ = context;
    rows_ = rows;
    nextRow_.store(0, std::memory_order_relaxed);
    helpers_ = std::min(helpers, static_cast<int32_t>(workers_.size()));
    busy_.store(helpers_, std::memory_order_relaxed);
    // Released for the workers that spin on it; those asleep see it under the mutex.
    generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  if (helpers > 0) wake_.notify_all();
  drawRows();
  const auto done = [this] { return busy_.load(std::memory_order_acquire) == 0; };
  if (!spinUntil(done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, done);
  }
}

void TileRowPool::drawRows() {
  // The frame's fields were published (under the mutex, or by the generation's
  // release) before any thread got here.
  for (int32_t row = nextRow_.fetch_add(1, std::memory_order_relaxed); row < rows_;
       row = nextRow_.fetch_add(1, std::memory_order_relaxed))
    draw_(context_, row);
}

void TileRowPool::work(int32_t index) {
  uint64_t seen = 0;
  for (;;) {
    // A new frame that starts soon after the last is taken without sleeping.
    spinUntil([&] {
      return stopping_.load(std::memory_order_relaxed) || generation_.load(std::memory_order_acquire) != seen;
    });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] {
      return stopping_.load(std::memory_order_relaxed) ||
             (generation_.load(std::memory_order_relaxed) != seen && index < helpers_);
    });
    if (stopping_.load(std::memory_order_relaxed)) return;
    seen = generation_.load(std::memory_order_relaxed);
    lock.unlock();
    drawRows();
    // The last to finish tells the caller, under the mutex so that a caller about to
    // wait cannot miss it.
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      lock.lock();
      finished_.notify_one();
    }
  }
}

}  // namespace zevo
