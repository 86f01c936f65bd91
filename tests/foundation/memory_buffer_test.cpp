/*
 * Checks the growable memory block, whose size and data are read through one interface and changed
 * through another on the same object. It has to be allocated exactly once, and only then may it be
 * resized. A refused call must leave the pointer and the size as they were.
 */
#include "foundation/memory_buffer.h"

#include <gtest/gtest.h>

namespace zevo {
namespace {

TEST(MemoryBuffer, IsEmptyUntilAllocated) {
  // The raw pointer is for calls on the concrete class; the holder owns the object and frees it.
  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlock> block(buffer);
  EXPECT_EQ(nullptr, block->data());
  EXPECT_EQ(0u, block->size());
}

TEST(MemoryBuffer, StateRules) {
  struct Case {
    const char* name;
    bool allocateFirst;
    bool resize;  // else a second allocate
    HResult expect;
  };
  const Case cases[] = {
      {"allocate twice", true, false, E_UNEXPECTED},
      {"resize before allocate", false, true, E_UNEXPECTED},
      {"resize after allocate", true, true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* buffer = new MemoryBuffer();
    ComHolder<MemoryBlockAlloc> alloc(buffer);
    if (c.allocateFirst) {
      ASSERT_EQ(S_OK, alloc->allocate(4));
    }
    // Taken after the optional first allocation, so a refused second call is compared with the
    // 4-byte block and a refused early resize with the empty one.
    uint8_t* before = buffer->data();
    const uint32_t sizeBefore = buffer->size();
    const HResult hr = c.resize ? alloc->resize(6) : alloc->allocate(6);
    EXPECT_EQ(c.expect, hr);
    // Negative results are failures.
    if (hr < 0) {
      EXPECT_EQ(before, buffer->data());
      EXPECT_EQ(sizeBefore, buffer->size());
    } else {
      EXPECT_EQ(6u, buffer->size());
    }
  }
}

TEST(MemoryBuffer, ResizeKeepsTheCommonPrefix) {
  // Covers shrinking, keeping the size, growing and emptying a block of 8.
  for (uint32_t newSize : {3u, 8u, 20u, 0u}) {
    SCOPED_TRACE(newSize);
    auto* buffer = new MemoryBuffer();
    ComHolder<MemoryBlockAlloc> alloc(buffer);
    ASSERT_EQ(S_OK, alloc->allocate(8));
    for (uint8_t k = 0; k < 8; ++k) buffer->data()[k] = static_cast<uint8_t>(0xA0 + k);
    ASSERT_EQ(S_OK, alloc->resize(newSize));
    ASSERT_EQ(newSize, buffer->size());
    // Compares only bytes that existed both before and after: 3 when shrinking to 3, but 8 when
    // growing to 20. What the added bytes hold is left open.
    for (uint32_t k = 0; k < newSize && k < 8; ++k) EXPECT_EQ(0xA0 + k, buffer->data()[k]) << k;
  }
}

TEST(MemoryBuffer, AnswersBothInterfaces) {
  ComHolder<MemoryBlockAlloc> alloc(new MemoryBuffer());
  // Queried before the allocation, so the later checks show that both interfaces see one state
  // rather than a copy.
  ComHolder<MemoryBlock> block = queryOrThrow<MemoryBlock>(alloc.get());
  ASSERT_EQ(S_OK, alloc->allocate(5));
  EXPECT_EQ(5u, block->size());
  EXPECT_NE(nullptr, block->data());
}

}  // namespace
}  // namespace zevo
