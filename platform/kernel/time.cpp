/*
 * Millisecond sleep and tick count over the POSIX nanosleep and monotonic clock.
 */
#include <time.h>

#include <cerrno>

#include "platform/kernel/kernel.h"

void WINAPI Sleep(DWORD milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep leaves the unslept time in wait, so the retry sleeps only that.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

DWORD WINAPI GetTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Keeping the low 32 bits makes the count wrap after about 49.7 days.
  return static_cast<DWORD>(ms);
}
