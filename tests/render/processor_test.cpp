// The processor test behind the accelerated loops.
#include <gtest/gtest.h>

#include "render/processor.h"

namespace zevo {
namespace {

TEST(ProcessorTest, FamilyAndPackedIntegerUnitOfThisMachine) {
  const int32_t family = processorFamily();
#if defined(__i386__) || defined(__x86_64__)
  // Every x86 processor that runs this code is at least a family 6 part with the unit.
  EXPECT_GE(family, 6);
  EXPECT_TRUE(hasPackedIntegerUnit());
#else
  EXPECT_EQ(family, -1);
  EXPECT_FALSE(hasPackedIntegerUnit());
#endif
}

// The loops are SSE2 code: the SSE2 flag (EDX bit 26) chooses them, not the MMX flag
// (bit 23), and only from family 5 on.
TEST(ProcessorTest, AcceleratedLoopsNeedFamilyFiveAndTheSse2Flag) {
  constexpr uint32_t kMmx = 1u << 23, kSse2 = 1u << 26;
  struct Case {
    const char* what;
    int32_t family;
    uint32_t flags;
    bool expected;
  };
  const Case cases[] = {
      {"MMX and SSE2", 6, kMmx | kSse2, true},
      {"SSE2 alone", 15, kSse2, true},
      {"MMX without SSE2", 6, kMmx, false},
      {"no flags", 6, 0, false},
      {"family 4 with SSE2", 4, kSse2, false},
      {"an error instead of a family", -2, kMmx | kSse2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(packedIntegerUnitOf(c.family, c.flags), c.expected);
  }
}

}  // namespace
}  // namespace zevo
