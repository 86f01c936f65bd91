// A ByteStream over a chain of memory blocks, in the order they were appended. One
// thread may append while another reads; remaining() reflects an append at once.
// A block's size is taken when it is appended and must not change afterwards.
#pragma once

#include <cstdint>
#include <list>

#include "foundation/component.h"
#include "foundation/stream.h"

namespace zevo {

class MemoryStream final : public ComponentBase, public ByteStream, public StreamAppend {
 public:
  ZEVO_COMPONENT_UNKNOWN

  MemoryStream() = default;

  // StreamAppend: E_POINTER for a null block.
  HResult append(MemoryBlock* block) override;

  // ByteStream, each under the stream's lock.
  uint32_t position() override;
  uint32_t size() override;
  // From the start, from the current position, or from the end (size + offset).
  // A position beyond the end raises CEOFException and is kept; reads from there
  // raise CEOFException too.
  uint32_t seek(int32_t offset, SeekOrigin origin) override;
  uint32_t remaining() override;
  // Copies what is there up to `count`; raises CEOFException when nothing is left,
  // or after copying when fewer than `count` bytes were left. A block that broke
  // (empty, or shrunk since it was appended) raises CIOException.
  void read(void* buffer, uint32_t count) override;

 protected:
  ~MemoryStream() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  struct Node {
    ComHolder<MemoryBlock> block;
    uint32_t size;  // as appended
  };

  std::list<Node> blocks_;
  uint32_t totalSize_ = 0;
  uint32_t position_ = 0;
  CriticalSectionLock lock_;
};

}  // namespace zevo
