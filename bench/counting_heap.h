// The C++ heap of a benchmark program, counted: linking counting_heap.cpp replaces the
// global operators new and delete with ones that keep the bytes in use and their peak.
#pragma once

#include <cstddef>

namespace zevo::bench {

// The bytes in use now; the peak starts again from here.
size_t beginHeapPeak();
// The most bytes in use since beginHeapPeak, less `start` (what it returned).
size_t heapPeakSince(size_t start);

}  // namespace zevo::bench
