// The processor test behind the accelerated span loops.
#pragma once

#include <cstdint>

namespace zevo {

// The processor family (3, 4, 5, 6 ...) from the system and version information, or
// a negative error: -1 not an Intel-architecture system, -2 the version query failed,
// -3 an unknown platform.
int32_t processorFamily();

// Whether the processor has the packed-integer unit: false below family 5 (CPUID is
// then not executed) and on every processor that is not x86; otherwise the feature
// flag of CPUID function 1.
bool hasPackedIntegerUnit();

}  // namespace zevo
