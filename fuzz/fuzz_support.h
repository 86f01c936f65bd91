// Helpers shared by the fuzz targets: a stream over the input bytes and an observer that
// gives up as soon as a load starts waiting for bytes that will never come (a fuzz
// input is always a complete file).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/component.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zevo::fuzz {

// A memory stream that holds `size` bytes of `data` (and nothing, for size 0).
inline ComHolder<ByteStream> streamOf(const uint8_t* data, size_t size) {
  ComHolder<ByteStream> stream(static_cast<ByteStream*>(new MemoryStream()));
  if (size == 0) return stream;
  ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
  ComHolder<MemoryBlockAlloc> allocator = queryOrThrow<MemoryBlockAlloc>(block.get());
  if (allocator->allocate(static_cast<uint32_t>(size)) < 0) throw CMemoryException();
  std::memcpy(block->data(), data, size);
  queryOrThrow<StreamAppend>(stream.get())->append(block.get());
  return stream;
}

// Stops a load once it polls: two questions at least `kWaitGap` apart with no byte of
// the stream consumed in between can only be a wait (the loaders sleep 10 ms between
// checks), while a working decode asks many times a millisecond.
class StallObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  explicit StallObserver(ByteStream* stream) : stream_(stream) {}

  HResult queryContinue() override {
    const auto now = std::chrono::steady_clock::now();
    const uint32_t remaining = stream_->remaining();
    if (asked_ && remaining == lastRemaining_ && now - lastAsked_ >= kWaitGap) stalled_ = true;
    asked_ = true;
    lastRemaining_ = remaining;
    lastAsked_ = now;
    return stalled_ ? E_LOAD_ABORTED : S_OK;
  }
  HResult reportProgress(int32_t) override { return S_OK; }

 protected:
  ~StallObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  static constexpr std::chrono::milliseconds kWaitGap{8};
  ComHolder<ByteStream> stream_;
  bool asked_ = false;
  bool stalled_ = false;
  uint32_t lastRemaining_ = 0;
  std::chrono::steady_clock::time_point lastAsked_{};
};

}  // namespace zevo::fuzz
