// The pool of drawing threads: every row of a frame is drawn exactly once, with that
// frame's function and context, and never after the frame's run has returned (a
// worker that wakes late must not draw a row of a frame that has ended, nor take one
// of the next frame with the old one's context).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/tile_row_pool.h"

namespace zevo {
namespace {

struct Frame {
  std::vector<std::atomic<int32_t>> counts;
  std::atomic<bool> running{true};
  std::atomic<int32_t> lateCalls{0};
  explicit Frame(int32_t rows) : counts(static_cast<size_t>(rows)) {}
};

void countRow(void* context, int32_t row) {
  auto* frame = static_cast<Frame*>(context);
  if (!frame->running.load()) frame->lateCalls.fetch_add(1);
  frame->counts[static_cast<size_t>(row)].fetch_add(1);
}

TEST(TileRowPoolTest, EveryRowOnceForItsOwnFrameOnly) {
  TileRowPool pool;
  // Frames of many sizes and thread counts back to back, each with a context of its
  // own that is marked ended as soon as its run returns.
  std::vector<Frame*> ended;
  for (int32_t run = 0; run < 600; ++run) {
    const int32_t rows = run % 37, threads = 1 + run % 8;
    auto* frame = new Frame(rows);
    pool.run(rows, threads, &countRow, frame);
    frame->running.store(false);
    for (int32_t row = 0; row < rows; ++row) ASSERT_EQ(frame->counts[row].load(), 1) << "run " << run << " row " << row;
    ended.push_back(frame);
  }
  // Any call that came after its frame ended, or drew a row twice, shows here.
  for (Frame* frame : ended) {
    EXPECT_EQ(frame->lateCalls.load(), 0);
    for (const auto& count : frame->counts) EXPECT_EQ(count.load(), 1);
    delete frame;
  }
  EXPECT_EQ(pool.workerCount(), 7);
}

TEST(TileRowPoolTest, OneThreadIsTheCallerAlone) {
  TileRowPool pool;
  struct Seen {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int32_t> elsewhere{0};
  } seen;
  pool.run(
      20, 1,
      [](void* context, int32_t) {
        auto* s = static_cast<Seen*>(context);
        if (std::this_thread::get_id() != s->caller) s->elsewhere.fetch_add(1);
      },
      &seen);
  EXPECT_EQ(seen.elsewhere.load(), 0);
  EXPECT_EQ(pool.workerCount(), 0);
}

}  // namespace
}  // namespace zevo
