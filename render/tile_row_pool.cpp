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
  if (rows > kLargestRowCount) {  // more than a claim can count: the caller draws them alone
    for (int32_t row = 0; row < rows; ++row) draw(context, row);
    return;
  }
  rows = std::max(rows, 0);
  const int32_t helpers = std::clamp(threads, 1, kLargestThreadCount) - 1;
  uint32_t generation;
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
    draw_.store(draw, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    rowsDone_.store(0, std::memory_order_relaxed);
    helpers_.store(std::min(helpers, static_cast<int32_t>(workers_.size())), std::memory_order_relaxed);
    generation = generation_.load(std::memory_order_relaxed) + 1;
    // Released after the frame's fields, for the claims and for the workers that spin
    // on the generation; those asleep see it under the mutex.
    claims_.store(((generation & kGenerationMask) << kGenerationShift) | (static_cast<uint64_t>(rows) << kRowBits),
                  std::memory_order_release);
    generation_.store(generation, std::memory_order_release);
  }
  if (helpers > 0) wake_.notify_all();
  drawRows(generation);
  const auto done = [this, rows] { return rowsDone_.load(std::memory_order_acquire) == rows; };
  if (!spinUntil(done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, done);
  }
}

void TileRowPool::drawRows(uint32_t generation) {
  const uint64_t frame = generation & kGenerationMask;
  for (;;) {
    // A row is claimed only while the claims are still this frame's and one is left,
    // both read from the one word: a thread that wakes after its frame has ended takes
    // nothing of the next one.
    uint64_t claims = claims_.load(std::memory_order_acquire);
    do {
      if ((claims >> kGenerationShift) != frame || (claims & kRowMask) >= ((claims >> kRowBits) & kRowMask)) return;
    } while (!claims_.compare_exchange_weak(claims, claims + 1, std::memory_order_acq_rel, std::memory_order_acquire));
    const auto row = static_cast<int32_t>(claims & kRowMask);
    const auto rows = static_cast<int32_t>((claims >> kRowBits) & kRowMask);
    draw_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), row);
    // The thread that finishes the last row tells the caller, under the mutex so that
    // a caller about to wait cannot miss it.
    if (rowsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == rows) {
      std::lock_guard<std::mutex> guard(mutex_);
      finished_.notify_one();
    }
  }
}

void TileRowPool::work(int32_t index) {
  uint32_t seen = 0;
  for (;;) {
    // A frame that starts soon after the last is taken without sleeping.
    const bool started = spinUntil([&] {
      return stopping_.load(std::memory_order_relaxed) || generation_.load(std::memory_order_acquire) != seen;
    });
    if (!started) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] {
        return stopping_.load(std::memory_order_relaxed) || generation_.load(std::memory_order_relaxed) != seen;
      });
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    seen = generation_.load(std::memory_order_acquire);
    if (index < helpers_.load(std::memory_order_relaxed)) drawRows(seen);
  }
}

}  // namespace zevo
