// The processors the process may use: its affinity mask, and the quota of its control
// group.
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/kernel/kernel.h"
#include "platform/kernel/processor_quota.h"

namespace platform {

namespace {

// Works out the processor mask in three steps: the kernel's affinity set becomes a bit mask, the
// quotas along the process's control group path give a processor count, and the mask is cut to
// that many of its lowest bits. Zero or an empty string means "nothing known" or "no limit"
// throughout, so an unreadable source leaves the mask as it was.
constexpr int kMaskBits = static_cast<int>(sizeof(DWORD_PTR) * 8);

// A file that cannot be opened gives an empty string, which the parsers below take as no entry or
// no limit.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

DWORD_PTR affinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Zero tells the caller to fall back to the system's mask.
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  DWORD_PTR mask = 0;
  for (int cpu = 0; cpu < kMaskBits; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= static_cast<DWORD_PTR>(1) << cpu;
  return mask;
}

}  // namespace

// Rounds up so that part of a processor counts as one: "150000 100000" gives 1.5, so 2. "max",
// malformed text and values not above zero give 0, no limit.
int processorsOfQuota(const std::string& cpuMax) {
  std::istringstream in(cpuMax);
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max" || !(period > 0)) return 0;
  char* end = nullptr;
  const double microseconds = std::strtod(quota.c_str(), &end);
  if (end == quota.c_str() || *end != '\0' || !(microseconds > 0)) return 0;
  const double processors = std::ceil(microseconds / period);
  // Clamped before the cast, since converting a double too large for int is undefined.
  return processors >= kMaskBits ? kMaskBits : static_cast<int>(processors);
}

// Mask 10110 with count 2 keeps 00110; a count above the number of set bits keeps them all.
DWORD_PTR lowestProcessors(DWORD_PTR mask, int count) {
  DWORD_PTR kept = 0;
  for (int bit = 0; bit < kMaskBits && count > 0; ++bit) {
    const DWORD_PTR processor = static_cast<DWORD_PTR>(1) << bit;
    if ((mask & processor) == 0) continue;
    kept |= processor;
    --count;
  }
  return kept;
}

std::string cgroup2MountOf(const std::string& mountinfo) {
  // Each line: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [FIELDS...] - FSTYPE ...
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    // The optional fields vary in number, so the type is found from the separator, not by
    // position.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream after(line.substr(dash + 3)), before(line.substr(0, dash));
    std::string type, id, parent, device, root, mountPoint;
    if (after >> type && type == "cgroup2" && before >> id >> parent >> device >> root >> mountPoint) return mountPoint;
  }
  return {};
}

std::string cgroup2PathOf(const std::string& cgroups) {
  std::istringstream lines(cgroups);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return {};
}

// An ancestor's quota binds its children too, so each level counts: "/a/b" reads the groups
// "/a/b", "/a" and then the mount itself.
int groupProcessorLimit(const std::string& mount, const std::string& path) {
  int fewest = 0;
  std::string group = path;
  for (;;) {
    const int limit = processorsOfQuota(fileText(mount + group + "/cpu.max"));
    if (limit > 0 && (fewest == 0 || limit < fewest)) fewest = limit;
    const size_t slash = group.find_last_of('/');
    // Tested after the read, so that the mount's own level is included.
    if (slash == std::string::npos || group.empty()) return fewest;
    group.resize(slash);
  }
}

}  // namespace platform

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (processMask == nullptr || systemMask == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  DWORD_PTR mask = platform::affinityMask();
  // This comes before the quota cut, so the limit also applies to the fallback mask.
  if (mask == 0) mask = system.dwActiveProcessorMask;
  const std::string mount = platform::cgroup2MountOf(platform::fileText("/proc/self/mountinfo"));
  if (!mount.empty()) {
    const int limit = platform::groupProcessorLimit(mount, platform::cgroup2PathOf(platform::fileText("/proc/self/cgroup")));
    if (limit > 0) mask = platform::lowestProcessors(mask, limit);
  }
  *processMask = mask;
  *systemMask = system.dwActiveProcessorMask | mask;
  return TRUE;
}
