/*
 * Presents a chain of appended blocks as one continuous run of bytes. append adds each block's
 * size to a running total, and read walks the chain from the front to find the block under the
 * current position. One lock guards chain, total and position.
 */
#include "foundation/memory_stream.h"

#include <cstring>

namespace zevo {

HResult MemoryStream::queryChain(const InterfaceId& id, void** out) {
  if (id == StreamAppend::iid) return handOut(static_cast<StreamAppend*>(this), out);
  if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
  return ComponentBase::queryChain(id, out);
}

HResult MemoryStream::append(MemoryBlock* block) {
  if (block == nullptr) return E_POINTER;
  LockGuard guard(lock_);
  const uint32_t blockSize = block->size();
  blocks_.push_back(Node{ComHolder<MemoryBlock>(block), blockSize});
  totalSize_ += blockSize;
  return S_OK;
}

uint32_t MemoryStream::position() {
  LockGuard guard(lock_);
  return position_;
}

uint32_t MemoryStream::size() {
  LockGuard guard(lock_);
  return totalSize_;
}

uint32_t MemoryStream::remaining() {
  LockGuard guard(lock_);
  return position_ < totalSize_ ? totalSize_ - position_ : 0;
}

uint32_t MemoryStream::seek(int32_t offset, SeekOrigin origin) {
  LockGuard guard(lock_);
  // As unsigned arithmetic wraps, a negative offset subtracts: from position 10, -4 gives 6, while
  // -11 gives 4294967295, which fails the range check below.
  const auto delta = static_cast<uint32_t>(offset);
  switch (origin) {
    case SeekFromStart: position_ = delta; break;
    case SeekFromCurrent: position_ += delta; break;
    case SeekFromEnd: position_ = totalSize_ + delta; break;
    default: break;
  }
  if (position_ > totalSize_) throw CEOFException();
  return position_;
}

void MemoryStream::read(void* buffer, uint32_t count) {
  LockGuard guard(lock_);
  const uint32_t left = position_ < totalSize_ ? totalSize_ - position_ : 0;
  const uint32_t n = left < count ? left : count;
  if (n == 0) throw CEOFException();
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t copied = 0;
  uint32_t blockStart = 0;
  try {
    for (const Node& node : blocks_) {
      if (copied == n) break;
      const uint32_t blockEnd = blockStart + node.size;
      // Blocks wholly before the position are skipped. With blocks of 4 and 6 bytes, position 3
      // and count 5, the first gives 1 byte and the second 4.
      if (blockEnd > position_) {
        if (node.block->size() < node.size) throw CIOException();
        const uint32_t want = n - copied;
        const uint32_t take = blockEnd - position_ < want ? blockEnd - position_ : want;
        std::memcpy(out + copied, node.block->data() + (position_ - blockStart), take);
        position_ += take;
        copied += take;
      }
      blockStart = blockEnd;
    }
  } catch (const CComError&) {
    // A call through an empty holder thus reaches the reader as a CFileException, like other
    // stream failures.
    throw CIOException();
  }
  if (n < count) throw CEOFException();
}

}  // namespace zevo
