/*
 * Holds one heap block behind two interfaces: allocate creates it once, resize replaces it with a
 * copy, and the destructor frees it.
 */
#include "foundation/memory_buffer.h"

#include <cstring>
#include <new>

namespace zevo {

MemoryBuffer::~MemoryBuffer() { delete[] data_; }

HResult MemoryBuffer::queryChain(const InterfaceId& id, void** out) {
  if (id == MemoryBlockAlloc::iid) return handOut(static_cast<MemoryBlockAlloc*>(this), out);
  if (id == MemoryBlock::iid) return handOut(static_cast<MemoryBlock*>(this), out);
  return ComponentBase::queryChain(id, out);
}

HResult MemoryBuffer::allocate(uint32_t n) {
  // A zero-length block is non-null too, so it also counts as allocated.
  if (data_ != nullptr) return E_UNEXPECTED;
  try {
    data_ = new uint8_t[n];
  } catch (const std::bad_alloc&) {  // CMemoryException is one
    return E_OUTOFMEMORY;
  }
  size_ = n;
  return S_OK;
}

HResult MemoryBuffer::resize(uint32_t n) {
  if (data_ == nullptr) return E_UNEXPECTED;
  uint8_t* block;
  try {
    block = new uint8_t[n];
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Copying the smaller size stays inside both blocks: 10 bytes resized to 4 copy 4, resized to 20
  // leave the last 10 uninitialised.
  std::memcpy(block, data_, n < size_ ? n : size_);
  delete[] data_;
  data_ = block;
  size_ = n;
  return S_OK;
}

}  // namespace zevo
