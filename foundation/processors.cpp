/*
 * Asks the system once for the process's processors and the vector instruction sets, keeping each
 * answer in a function-local static that the first call fills while concurrent callers wait.
 */
#include "foundation/processors.h"

#include <bit>

#include "platform/win32.h"

namespace zevo {

int32_t usableProcessorCount() {
  static const int32_t count = [] {
    DWORD_PTR process = 0, system = 0;
    // A failed call or an empty mask counts as one processor, so the result is never 0.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    // Each set bit is one processor: a mask of 0x0F gives 4.
    return static_cast<int32_t>(std::popcount(static_cast<uint64_t>(process)));
  }();
  return count;
}

const InstructionSets& instructionSets() {
  static const InstructionSets sets = [] {
    InstructionSets found;
#if defined(__i386__) || defined(__x86_64__)
    // Needed before the queries below in case a static initializer gets here before the runtime
    // has filled in its processor data.
    __builtin_cpu_init();
    found.avx2 = __builtin_cpu_supports("avx2");
    found.avx512ByteWords = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    found.avx512ByteShuffles = __builtin_cpu_supports("avx512vbmi");
#endif
    return found;
  }();
  return sets;
}

}  // namespace zevo
