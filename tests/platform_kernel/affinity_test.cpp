// The processors the process may use: the affinity mask, and the control group's quota
// read from cpu.max along the group's path.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/processor_quota.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"

namespace {

// Checks the mask that GetProcessAffinityMask reports and the helpers that turn control group text
// into a processor count. The affinity tests ask the running process itself, while the quota tests
// use literal text or a scratch directory, so the machine's own groups don't affect them. Both
// processorsOfQuota and groupProcessorLimit answer 0 when no quota applies.
TEST(ProcessAffinity, IsANonEmptySubsetOfTheSystemsProcessors) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  EXPECT_NE(process, 0u);
  // A processor in the process mask but not in the system mask would leave its bit set here.
  EXPECT_EQ(process & ~system, 0u);
  // Run under `taskset -c 0` by its own test (ZEVO_EXPECTED_PROCESSORS=1).
  if (const char* expected = std::getenv("ZEVO_EXPECTED_PROCESSORS")) {
    EXPECT_EQ(std::popcount(static_cast<uint64_t>(process)), std::atoi(expected));
  }
}

TEST(ProcessAffinity, RefusesOtherHandlesAndNullPointers) {
  DWORD_PTR process = 0, system = 0;
  SetLastError(0);
  EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), &process, nullptr));
}

TEST(ProcessorQuota, CpuMaxTextGivesWholeProcessorsRoundedUp) {
  struct Case {
    const char* text;
    int processors;
  };
  // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, 50000 / 100000 gives 1.
  // Text without a positive quota and period gives 0, just as "max" does.
  const Case cases[] = {
      {"max 100000\n", 0}, {"150000 100000\n", 2}, {"100000 100000", 1}, {"50000 100000", 1},
      {"800000 100000", 8}, {"", 0},                 {"abc 100000", 0},    {"100000 0", 0},
      {"-5 100000", 0},     {"100000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::processorsOfQuota(c.text), c.processors) << c.text;
}

TEST(ProcessorQuota, KeepsTheLowestProcessorsOfTheMask) {
  // The mask has bits 1, 2, 4, 5 and 7 set: two processors keep bits 1 and 2, four keep all but
  // bit 7, and nine exceed the five there are, so the mask stays whole. A count of 0 clears it.
  EXPECT_EQ(platform::lowestProcessors(0b1011'0110, 2), 0b0000'0110u);
  EXPECT_EQ(platform::lowestProcessors(0b1011'0110, 4), 0b0011'0110u);
  EXPECT_EQ(platform::lowestProcessors(0b1011'0110, 9), 0b1011'0110u);
  EXPECT_EQ(platform::lowestProcessors(0b1011'0110, 0), 0u);
}

TEST(ProcessorQuota, FindsTheUnifiedHierarchyAndTheProcessesGroup) {
  // The older cgroup mount comes first, so the filesystem type after the dash has to decide, not
  // the first cgroup line.
  const std::string mountinfo =
      "25 30 0:22 / /sys/fs/cgroup/cpu rw,nosuid shared:9 - cgroup cgroup rw,cpu\n"
      "26 30 0:23 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(platform::cgroup2MountOf(mountinfo), "/sys/fs/cgroup/unified");
  EXPECT_EQ(platform::cgroup2MountOf("25 30 0:22 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw\n"), "");
  EXPECT_EQ(platform::cgroup2PathOf("4:memory:/a\n0::/user.slice/session-2.scope\n"), "/user.slice/session-2.scope");
  EXPECT_EQ(platform::cgroup2PathOf("4:memory:/a\n"), "");
}

TEST(ProcessorQuota, TheSmallestQuotaAlongThePathApplies) {
  zevo::test::ScratchDir root;
  // The temporary stream closes at the end of the statement, so the text is on disk before a limit
  // is read, and a second write to a group replaces its quota.
  const auto write = [&](const std::string& group, const char* text) {
    std::filesystem::create_directories(root.path() / group);
    std::ofstream(root.path() / group / "cpu.max") << text;
  };
  write("outer", "300000 100000\n");
  write("outer/inner", "max 100000\n");
  write("outer/inner/leaf", "max 100000\n");
  // Only "outer" limits here: 300000 / 100000 gives 3. Once "inner" has 120000, its 1.2 rounds up
  // to 2 and is the smaller.
  EXPECT_EQ(platform::groupProcessorLimit(root.str(), "/outer/inner/leaf"), 3);
  write("outer/inner", "120000 100000\n");
  EXPECT_EQ(platform::groupProcessorLimit(root.str(), "/outer/inner/leaf"), 2);
  EXPECT_EQ(platform::groupProcessorLimit(root.str(), "/elsewhere"), 0);
  EXPECT_EQ(platform::groupProcessorLimit(root.str(), "/"), 0);
}

}  // namespace
