// Helpers of the decoding tests: streams over bytes, an observer that records what it
// is told and can ask to stop, and synthetic pictures.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/component.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "foundation/stream.h"

namespace zevo::testing {

// `jpeg` with the size in its frame header replaced by `width` x `height`: the scan data
// stays that of the real picture, as in a file crafted to claim a huge picture.
inline std::vector<uint8_t> withFrameSize(std::vector<uint8_t> jpeg, int width, int height) {
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

inline ComHolder<MemoryBlock> blockOf(const uint8_t* data, size_t n) {
  ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
  ComHolder<MemoryBlockAlloc> allocator = queryOrThrow<MemoryBlockAlloc>(block.get());
  if (allocator->allocate(static_cast<uint32_t>(n)) < 0) throw CMemoryException();
  if (n > 0) std::memcpy(block->data(), data, n);
  return block;
}

// A memory stream and its append side.
struct GrowingStream {
  ComHolder<ByteStream> stream;
  ComHolder<StreamAppend> appender;

  GrowingStream() {
    stream = static_cast<ByteStream*>(new MemoryStream());
    appender = queryOrThrow<StreamAppend>(stream.get());
  }
  explicit GrowingStream(const std::vector<uint8_t>& bytes) : GrowingStream() { append(bytes.data(), bytes.size()); }
  void append(const uint8_t* data, size_t n) {
    if (n == 0) return;
    ComHolder<MemoryBlock> block = blockOf(data, n);
    appender->append(block.get());
  }
  void append(const std::vector<uint8_t>& bytes) { append(bytes.data(), bytes.size()); }
};

// Records every code; answers queryContinue with E_LOAD_ABORTED once `stopNow` is set.
// `onReport` runs inside reportProgress, on the reporting thread.
class RecordingObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  HResult queryContinue() override {
    queries.fetch_add(1);
    return stopNow.load() ? E_LOAD_ABORTED : S_OK;
  }
  HResult reportProgress(int32_t code) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      codes_.push_back(code);
    }
    if (onReport) onReport(code);
    return S_OK;
  }
  std::vector<int32_t> codes() {
    std::lock_guard<std::mutex> hold(mutex_);
    return codes_;
  }
  bool saw(int32_t code) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (int32_t c : codes_)
      if (c == code) return true;
    return false;
  }

  std::atomic<bool> stopNow{false};
  std::atomic<int> queries{0};
  std::function<void(int32_t)> onReport;

 protected:
  ~RecordingObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> codes_;
};

// A smooth, photo-like picture with some detail: three bytes a pixel (the file's
// component order), top-down rows.
inline std::vector<uint8_t> syntheticPicture(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      const int ripple = ((x * 7 + y * 13) ^ (x * y)) & 31;
      p[0] = static_cast<uint8_t>((x * 255 / (width > 1 ? width - 1 : 1) + ripple) & 255);
      p[1] = static_cast<uint8_t>((y * 255 / (height > 1 ? height - 1 : 1) + ripple / 2) & 255);
      p[2] = static_cast<uint8_t>(((x + y) * 2 + ((x / 16 + y / 16) & 1) * 60) & 255);
    }
  }
  return pixels;
}

}  // namespace zevo::testing
