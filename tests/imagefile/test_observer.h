// Test helpers for loads: an observer that records what it is told and can be asked
// to stop, and a memory stream made from bytes.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "foundation/stream.h"

namespace zevo::testing {

class RecordingObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  HResult queryContinue() override {
    // A wait that should not happen ends after `stopAfter` questions, not never.
    if (++queries > stopAfter.load()) stop = true;
    return stop.load() ? E_LOAD_ABORTED : S_OK;
  }
  HResult reportProgress(int32_t code) override {
    std::lock_guard<std::mutex> guard(mutex_);
    reports_.push_back(code);
    return S_OK;
  }
  std::vector<int32_t> reports() {
    std::lock_guard<std::mutex> guard(mutex_);
    return reports_;
  }

  std::atomic<bool> stop{false};
  std::atomic<int> queries{0};
  std::atomic<int> stopAfter{1000};

 protected:
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> reports_;
};

inline ComHolder<MemoryBlock> memoryBlockOf(const uint8_t* bytes, size_t n) {
  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlock> block(buffer);
  static_cast<MemoryBlockAlloc*>(buffer)->allocate(static_cast<uint32_t>(n));
  if (n > 0) std::memcpy(buffer->data(), bytes, n);
  return block;
}

inline void appendBytes(MemoryStream* stream, const uint8_t* bytes, size_t n) {
  stream->append(memoryBlockOf(bytes, n).get());
}

}  // namespace zevo::testing
