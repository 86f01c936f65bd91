// The processor test behind the accelerated span loops.
#pragma once

#include <cstdint>

namespace zevo {

// The processor family (3, 4, 5, 6 ...) from the system and version information, or
// a negative error: -1 not an Intel-architecture system, -2 the version query failed,
// -3 an unknown platform.
int32_t processorFamily();

// The SSE2 flag of CPUID function 1's EDX (bit 26): the accelerated loops are SSE2 code.
inline constexpr uint32_t kSse2FeatureFlag = 1u << 26;

// Whether the accelerated loops can run on a processor of `family` whose CPUID
// function 1 gave `featureFlags` in EDX: family 5 or later, with SSE2.
bool packedIntegerUnitOf(int32_t family, uint32_t featureFlags);

// Whether this processor can run the accelerated loops: false below family 5 (CPUID is
// then not executed) and on every processor that is not x86; otherwise the SSE2 flag of
// CPUID function 1.
bool hasPackedIntegerUnit();

}  // namespace zevo
