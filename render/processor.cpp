/*
 * Decides whether the packed integer code may run, from the processor family Windows reports and
 * the CPUID feature flags. hasPackedIntegerUnit gathers both and packedIntegerUnitOf makes the
 * decision from plain values.
 */
#include "render/processor.h"

#include "platform/win32.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define ZEVO_HAVE_CPUID 1
#elif defined(_M_IX86) || defined(_M_X64)
#include <intrin.h>
#define ZEVO_HAVE_CPUID 1
#endif

namespace zevo {

namespace {

// CPUID function 1: the feature flags in EDX.
uint32_t cpuidFeatureFlags() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // A zero return means function 1 is unsupported; returning no flags then makes the feature test
  // fail.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return edx;
#elif defined(_M_IX86) || defined(_M_X64)
  int registers[4] = {0, 0, 0, 0};
  __cpuid(registers, 1);
  return static_cast<uint32_t>(registers[3]);
#else
  return 0;
#endif
}

}  // namespace

// Failures come back as negative numbers, which the callers' test for at least 5 rejects along
// with old families.
int32_t processorFamily() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (system.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL) return -1;
  OSVERSIONINFOA version{};
  // GetVersionExA needs the structure's size set beforehand: five 4-byte fields and 128 characters
  // make 148.
  version.dwOSVersionInfoSize = 148;
  if (!GetVersionExA(&version)) return -2;
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
    case VER_PLATFORM_WIN32_WINDOWS:
      switch (system.dwProcessorType) {
        case 386: return 3;
        case 486: return 4;
        case 586: return 5;
        // The hundreds digit serves as the family, so 686 gives 6.
        default: return static_cast<int32_t>(system.dwProcessorType / 100u);
      }
    case VER_PLATFORM_WIN32_NT:
      return system.wProcessorLevel;
    default:
      return -3;
  }
}

bool packedIntegerUnitOf(int32_t family, uint32_t featureFlags) {
  return family >= 5 && (featureFlags & kSse2FeatureFlag) != 0;
}

bool hasPackedIntegerUnit() {
  const int32_t family = processorFamily();
  // Tested before CPUID is executed, since early processors lack that instruction.
  if (family < 5) return false;
#ifdef ZEVO_HAVE_CPUID
  return packedIntegerUnitOf(family, cpuidFeatureFlags());
#else
  return false;
#endif
}

}  // namespace zevo
