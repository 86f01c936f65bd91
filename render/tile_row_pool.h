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
  // drawn. Rows are handed out in order, one at a time, to whichever thread is free;
  // a worker that wakes late finds them taken, and the frame does not wait for it.
  // When a worker cannot be started the caller draws the rest itself.
  void run(int32_t rows, int32_t threads, RowFunction draw, void* context);

  // The workers started so far.
  int32_t workerCount();

 private:
  void work(int32_t index);
  // Claims and draws rows of the frame of `generation` until none is left.
  void drawRows(uint32_t generation);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> generation_{0};  // one per frame, advanced under the mutex
  std::atomic<int32_t> helpers_{0};      // workers that take part in the current frame
  // The current frame, written before its generation is released. Rows are claimed
  // from claims_: the low 24 bits of the frame's generation, its row count and the
  // next row, 20 bits each; rowsDone_ counts those drawn, and the caller returns when
  // all are.
  static constexpr int kRowBits = 20;
  static constexpr int kGenerationShift = 2 * kRowBits;
  static constexpr uint64_t kRowMask = (uint64_t{1} << kRowBits) - 1;
  static constexpr uint64_t kGenerationMask = (uint64_t{1} << (64 - kGenerationShift)) - 1;
  static constexpr int32_t kLargestRowCount = static_cast<int32_t>(kRowMask) - 1;
  std::atomic<RowFunction> draw_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<uint64_t> claims_{0};
  std::atomic<int32_t> rowsDone_{0};
};

}  // namespace zevo
