// How many processors this process can keep busy at once, for every pool of threads.
#pragma once

#include <cstdint>

namespace zevo {

// The processors of this process's affinity mask, within its control group's quota
// where it has one; at least 1. Asked of the system once.
int32_t usableProcessorCount();

}  // namespace zevo
