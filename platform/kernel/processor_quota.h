// Private to platform/: the reading of a control group's processor quota, behind
// GetProcessAffinityMask.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace platform {

// The processors a cgroup v2 `cpu.max` text allows ("QUOTA PERIOD" in microseconds,
// rounded up to whole processors), or 0 for "max" (no limit) or text of another form.
int processorsOfQuota(const std::string& cpuMax);
// `mask` with only its lowest `count` set bits (all of them when it has no more).
DWORD_PTR lowestProcessors(DWORD_PTR mask, int count);
// The mount point of the cgroup2 file system in the text of /proc/self/mountinfo, or
// empty when there is none.
std::string cgroup2MountOf(const std::string& mountinfo);
// The process's cgroup v2 path in the text of /proc/self/cgroup (its "0::PATH" line),
// or empty.
std::string cgroup2PathOf(const std::string& cgroups);
// The fewest processors any group from `path` up to the root of the hierarchy mounted
// at `mount` allows, or 0 when none sets a quota.
int groupProcessorLimit(const std::string& mount, const std::string& path);

}  // namespace platform
