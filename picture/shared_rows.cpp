/*
 * Hands out row numbers from one atomic counter to the caller and its helper threads, and joins
 * the helpers before answering.
 */
#include "picture/shared_rows.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/processors.h"

namespace zevo {

bool makeRowsShared(int32_t rows, const std::function<void(int32_t)>& makeRow,
                    const std::function<bool()>& keepGoing, int32_t rowsEach) {
  std::atomic<int32_t> nextRow{0};
  std::atomic<bool> stopped{false};
  const auto work = [&](bool asks) {
    for (int32_t row = nextRow++; row < rows && !stopped.load(std::memory_order_relaxed); row = nextRow++) {
      makeRow(row);
      // A refusal after the last row still makes the result false, though every row was made.
      if (asks && keepGoing && !keepGoing()) stopped.store(true);
    }
  };
  const int64_t pictureRows = static_cast<int64_t>(rows) * std::max(rowsEach, 1);
  // 100 single rows allow 100 / 32 = 3 threads; 20 rows give 0, raised to 1.
  const unsigned byRows = static_cast<unsigned>(std::clamp<int64_t>(pictureRows / kRowsPerThread, 1, kPictureThreads));
  const unsigned threads =
      std::clamp(static_cast<unsigned>(usableProcessorCount()), 1u, std::min(kPictureThreads, byRows));
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work, false);
  work(true);
  // The helpers use this call's locals by reference, so none may outlive it.
  for (std::thread& helper : helpers) helper.join();
  return !stopped.load();
}

}  // namespace zevo
