#include "imagefile/page_touch.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "foundation/processors.h"

namespace zevo {

namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kSmallestTouched = size_t{1} << 20;
// Each helper takes at least this much, so that a small block costs one thread.
constexpr size_t kBytesPerHelper = size_t{8} << 20;
constexpr size_t kMostHelpers = 4;

void touchPages(uint8_t* begin, uint8_t* end) {
  // One write per page: the page comes in writable at once (a read first would map
  // the shared zero page and fault again on the pass's write).
  for (uint8_t* p = begin; p < end; p += kPageBytes) std::atomic_ref<uint8_t>(*p).fetch_or(0, std::memory_order_relaxed);
}

}  // namespace

void PageTouch::start(uint8_t* block, size_t bytes) {
  wait();
  if (block == nullptr || bytes < kSmallestTouched) return;
  const auto cores = static_cast<size_t>(usableProcessorCount());
  const size_t helpers = std::clamp(bytes / kBytesPerHelper, size_t{1}, std::min(kMostHelpers, cores));
  const size_t share = (bytes / helpers + kPageBytes - 1) & ~(kPageBytes - 1);
  try {
    for (size_t i = 0; i < helpers; ++i) {
      uint8_t* begin = block + std::min(bytes, i * share);
      uint8_t* end = block + std::min(bytes, (i + 1) * share);
      helpers_.emplace_back(touchPages, begin, end);
    }
  } catch (const std::system_error&) {
    // The pass takes the rest of the pages in itself.
  }
}

void PageTouch::wait() {
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

}  // namespace zevo
