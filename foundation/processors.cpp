#include "foundation/processors.h"

#include <bit>

#include "platform/win32.h"

namespace zevo {

int32_t usableProcessorCount() {
  static const int32_t count = [] {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    return static_cast<int32_t>(std::popcount(static_cast<uint64_t>(process)));
  }();
  return count;
}

}  // namespace zevo
