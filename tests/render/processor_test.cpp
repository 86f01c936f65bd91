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

}  // namespace
}  // namespace zevo
