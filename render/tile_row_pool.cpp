/*
 * Shares the tile rows of a frame between the calling thread and standing helpers. run publishes
 * the frame under the mutex and wakes the helpers, and each participant then claims rows through
 * drawRows until none is left. One run must return before the next begins, because the fields
 * describe a single frame.
 */
#include "render/tile_row_pool.h"

#include <algorithm>
#include <system_error>

namespace zevo {

TileRowPool::~TileRowPool() {
  {
    // Setting the flag under the mutex keeps a worker that is about to wait from missing the
    // wake-up.
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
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
    nextRow_ = 0;
    // Counts the threads that really started, so run does not wait for one that failed.
    helpers_ = std::min(helpers, static_cast<int32_t>(workers_.size()));
    busy_ = helpers_;
    ++generation_;
  }
  if (helpers > 0) wake_.notify_all();
  drawRows();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return busy_ == 0; });
  draw_ = nullptr;
  context_ = nullptr;
}

void TileRowPool::drawRows() {
  for (;;) {
    int32_t row;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (nextRow_ >= rows_) return;
      row = nextRow_++;
    }
    draw_(context_, row);
  }
}

void TileRowPool::work(int32_t index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && index < helpers_); });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    drawRows();
    lock.lock();
    // A helper that found no row left must still count itself out, or run would not return.
    if (--busy_ == 0) finished_.notify_one();
  }
}

}  // namespace zevo
