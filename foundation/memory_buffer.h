// A component that owns one heap block. Filled by one thread before it is shared and
// read-only afterwards, so it has no lock.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/stream.h"

namespace zevo {

class MemoryBuffer final : public ComponentBase, public MemoryBlockAlloc, public MemoryBlock {
 public:
  ZEVO_COMPONENT_UNKNOWN

  MemoryBuffer() = default;

  // MemoryBlockAlloc. allocate: E_UNEXPECTED when a block exists; contents undefined.
  // resize: E_UNEXPECTED before allocate; keeps min(old, new) bytes. Both give
  // E_OUTOFMEMORY with the buffer unchanged when the allocation fails.
  HResult allocate(uint32_t n) override;
  HResult resize(uint32_t n) override;

  // MemoryBlock: null and 0 until allocated.
  uint8_t* data() override { return data_; }
  uint32_t size() override { return size_; }

 protected:
  ~MemoryBuffer() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
};

}  // namespace zevo
