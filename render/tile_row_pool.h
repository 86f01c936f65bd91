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
  // drawn. The rows are split into one run of consecutive rows a thread, the caller's
  // first: each thread draws its own run in order (neighbouring rows read neighbouring
  // parts of the picture and write neighbouring lines, which its caches then hold),
  // and one that has finished its run takes rows one at a time from the far end of
  // the others'. A worker that wakes late finds its run taken by the others, and the
  // frame does not wait for it. When a worker cannot be started the others draw its
  // share.
  void run(int32_t rows, int32_t threads, RowFunction draw, void* context);

  // The workers started so far.
  int32_t workerCount();

 private:
  void work(int32_t index);
  // Claims and draws rows of the frame of `generation` until none is left: those of
  // run `own` from its start, then those of the other runs from their ends.
  void drawRows(uint32_t generation, int32_t own);
  // The rows of the current frame, the caller's run first and one run for each worker
  // that takes part.
  void splitIntoRuns(uint32_t generation, int32_t rows, int32_t runs);

  // One run of the current frame's rows, on a cache line of its own (the thread that
  // draws it claims from it while the others claim from theirs). `claims` holds the
  // low 24 bits of the frame's generation, the end of the run and its next row, 20
  // bits each: a row is taken from the start by adding 1, from the end by taking 1
  // from the end, and only while the run is still this frame's and not empty.
  struct alignas(64) Run {
    std::atomic<uint64_t> claims{0};
    // The next row from the start, or from the end; -1 when the run is empty or no
    // longer of the frame `frame` (a generation's low 24 bits).
    int32_t takeFirst(uint64_t frame);
    int32_t takeLast(uint64_t frame);
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> generation_{0};  // one per frame, advanced under the mutex
  std::atomic<int32_t> helpers_{0};      // workers that take part in the current frame
  // The current frame, written before its generation is released: its runs, and
  // rowsDone_, which counts the rows drawn (each thread adds its own when it has
  // found no more); the caller returns when all are.
  static constexpr int kRowBits = 20;
  static constexpr int kGenerationShift = 2 * kRowBits;
  static constexpr uint64_t kRowMask = (uint64_t{1} << kRowBits) - 1;
  static constexpr uint64_t kGenerationMask = (uint64_t{1} << (64 - kGenerationShift)) - 1;
  static constexpr int32_t kLargestRowCount = static_cast<int32_t>(kRowMask) - 1;
  std::atomic<RowFunction> draw_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int32_t> rows_{0};
  std::atomic<int32_t> runCount_{0};
  Run runs_[kLargestThreadCount];
  std::atomic<int32_t> rowsDone_{0};
};

}  // namespace zevo
