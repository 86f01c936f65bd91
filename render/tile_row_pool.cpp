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
    const int32_t taking = std::min(helpers, static_cast<int32_t>(workers_.size()));
    draw_.store(draw, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    rowsDone_.store(0, std::memory_order_relaxed);
    rows_.store(rows, std::memory_order_relaxed);
    helpers_.store(taking, std::memory_order_relaxed);
    generation = generation_.load(std::memory_order_relaxed) + 1;
    // The runs are released after the frame's fields, for the claims; the generation
    // after them, for the workers that spin on it (those asleep see it under the mutex).
    splitIntoRuns(generation, rows, taking + 1);
    generation_.store(generation, std::memory_order_release);
  }
  if (helpers > 0) wake_.notify_all();
  drawRows(generation, 0);
  const auto done = [this, rows] { return rowsDone_.load(std::memory_order_acquire) == rows; };
  if (!spinUntil(done)) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, done);
  }
}

void TileRowPool::splitIntoRuns(uint32_t generation, int32_t rows, int32_t runs) {
  const uint64_t frame = (generation & kGenerationMask) << kGenerationShift;
  runCount_.store(runs, std::memory_order_relaxed);
  for (int32_t k = 0; k < runs; ++k) {
    const auto first = static_cast<uint64_t>(int64_t{rows} * k / runs);
    const auto end = static_cast<uint64_t>(int64_t{rows} * (k + 1) / runs);
    runs_[k].claims.store(frame | (end << kRowBits) | first, std::memory_order_release);
  }
}

int32_t TileRowPool::Run::takeFirst(uint64_t frame) {
  uint64_t word = claims.load(std::memory_order_acquire);
  do {
    if ((word >> kGenerationShift) != frame || (word & kRowMask) >= ((word >> kRowBits) & kRowMask)) return -1;
  } while (!claims.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire));
  return static_cast<int32_t>(word & kRowMask);
}

int32_t TileRowPool::Run::takeLast(uint64_t frame) {
  uint64_t word = claims.load(std::memory_order_acquire);
  do {
    if ((word >> kGenerationShift) != frame || (word & kRowMask) >= ((word >> kRowBits) & kRowMask)) return -1;
  } while (!claims.compare_exchange_weak(word, word - (uint64_t{1} << kRowBits), std::memory_order_acq_rel,
                                         std::memory_order_acquire));
  return static_cast<int32_t>((word >> kRowBits) & kRowMask) - 1;
}

void TileRowPool::drawRows(uint32_t generation, int32_t own) {
  // Claims are taken only while a run is still this frame's, each checked in the one
  // word that holds it: a thread that wakes after its frame has ended takes nothing of
  // the next one, whatever it reads of the frame's other fields meanwhile.
  const uint64_t frame = generation & kGenerationMask;
  const int32_t runs = std::clamp(runCount_.load(std::memory_order_relaxed), 1, kLargestThreadCount);
  int32_t drawn = 0;
  int32_t rows = 0;
  const auto drawRow = [&](int32_t row) {
    // While this thread holds a row it has not counted, the frame cannot end, so its
    // fields are still those of the frame the row was claimed from.
    if (drawn++ == 0) rows = rows_.load(std::memory_order_relaxed);
    draw_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), row);
  };
  if (own < runs)
    for (int32_t row; (row = runs_[own].takeFirst(frame)) >= 0;) drawRow(row);
  for (int32_t k = 1; k < runs; ++k) {
    Run& other = runs_[(own + k) % runs];
    for (int32_t row; (row = other.takeLast(frame)) >= 0;) drawRow(row);
  }
  // The thread whose rows complete the frame tells the caller, under the mutex so that
  // a caller about to wait cannot miss it.
  if (drawn > 0 && rowsDone_.fetch_add(drawn, std::memory_order_acq_rel) + drawn == rows) {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_.notify_one();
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
    if (index < helpers_.load(std::memory_order_relaxed)) drawRows(seen, index + 1);
  }
}

}  // namespace zevo
