// The pool of drawing threads: every row of a frame is drawn exactly once, with that
// frame's function and context, and never after the frame's run has returned (a
// worker that wakes late must not draw a row of a frame that has ended, nor take one
// of the next frame with the old one's context); each thread draws a run of
// consecutive rows of its own, and the others take over what a stalled one has left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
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

// Waits until `ready` holds or a few seconds have passed (a fault shows as a failed
// expectation, not a hung test); true when it held.
template <class Ready>
bool waitBriefly(Ready ready) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// One row's drawing stops until every other row of the frame is drawn: the rows that
// thread would have drawn next must be taken over by the others.
struct Stall {
  int32_t row;
  std::atomic<int32_t> others{0};
  std::atomic<bool> timedOut{false};
  int32_t rows;
};

void drawStalling(void* context, int32_t row) {
  auto* stall = static_cast<Stall*>(context);
  if (row != stall->row) {
    stall->others.fetch_add(1);
    return;
  }
  if (!waitBriefly([&] { return stall->others.load() == stall->rows - 1; })) stall->timedOut.store(true);
}

TEST(TileRowPoolTest, RowsLeftByAStalledThreadAreDrawnByTheOthers) {
  constexpr int32_t kRows = 40;
  TileRowPool pool;
  for (int32_t threads : {2, 4, 8}) {
    // The first row of the caller's run, the first of the last thread's run, the last.
    for (int32_t stalled : {0, kRows * (threads - 1) / threads, kRows - 1}) {
      Stall stall{stalled, {}, {}, kRows};
      pool.run(kRows, threads, &drawStalling, &stall);
      EXPECT_FALSE(stall.timedOut.load()) << threads << " threads, row " << stalled << " stalled";
      EXPECT_EQ(stall.others.load(), kRows - 1) << threads << " threads, row " << stalled << " stalled";
    }
  }
}

TEST(TileRowPoolTest, TheCallerDrawsItsOwnRunInOrder) {
  // The workers stop in the first row they take until the caller has drawn a run's
  // worth: rows handed out to whichever thread asks next would give the caller rows
  // far apart, its own run gives it the first rows in order.
  constexpr int32_t kRows = 40, kThreads = 4, kRun = kRows / kThreads;
  struct Order {
    std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int32_t> callerRows;
    std::atomic<int32_t> callerCount{0};
    std::atomic<bool> timedOut{false};
  } order;
  TileRowPool pool;
  pool.run(
      kRows, kThreads,
      [](void* context, int32_t row) {
        auto* o = static_cast<Order*>(context);
        if (std::this_thread::get_id() == o->caller) {
          {
            std::lock_guard<std::mutex> guard(o->mutex);
            o->callerRows.push_back(row);
          }
          o->callerCount.fetch_add(1);
        } else if (!waitBriefly([&] { return o->callerCount.load() >= kRun; })) {
          o->timedOut.store(true);
        }
      },
      &order);
  EXPECT_FALSE(order.timedOut.load());
  ASSERT_GE(order.callerRows.size(), static_cast<size_t>(kRun));
  for (int32_t i = 0; i < kRun; ++i) EXPECT_EQ(order.callerRows[i], i);
}

}  // namespace
}  // namespace zevo
