// A standing set of worker threads that project the rows of mesh vertices and draw the
// rows of tiles of one frame. Workers start when a frame first asks for them and wait
// between frames (spinning briefly first, then asleep); no thread is started or ended
// per frame, and a frame allocates nothing. The rows are independent (no corner or pixel of one row is written while
// another is done), so the frame is the same whichever thread does which row.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zevo {

// The most threads one frame is drawn by (as many as a processor mask holds).
inline constexpr int32_t kLargestThreadCount = 64;

class TileRowPool {
 public:
  using RowFunction = void (*)(void* context, int32_t row);

  TileRowPool() = default;
  ~TileRowPool();
  TileRowPool(const TileRowPool&) = delete;
  TileRowPool& operator=(const TileRowPool&) = delete;

  // Calls draw(context, row) once for every row in [0, rows), on `threads` threads
  // (the caller's among them; 1 to kLargestThreadCount), and returns when all rows are
  // drawn. Rows are handed out in order, one at a time, to whichever thread is free.
  // When a worker cannot be started the caller draws the rest itself.
  void run(int32_t rows, int32_t threads, RowFunction draw, void* context);

  // The workers started so far.
  int32_t workerCount();

 private:
  void work(int32_t index);
  void drawRows();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> generation_{0};  // one per frame, advanced under the mutex
  int32_t helpers_ = 0;                  // workers that take part in the current frame
  std::atomic<int32_t> busy_{0};         // of them, those not yet done
  // The current frame, set under the mutex before the generation advances; rows are
  // claimed from nextRow_.
  RowFunction draw_ = nullptr;
  void* context_ = nullptr;
  int32_t rows_ = 0;
  std::atomic<int32_t> nextRow_{0};
};

}  // namespace zevo
