// Critical sections and interlocked counting.
#include <mutex>
#include <new>

#include "platform/kernel/kernel.h"

namespace {
// The section's bytes hold a mutex built by InitializeCriticalSection; before that call, or after
// DeleteCriticalSection, there is no object here to use. The mutex is recursive because a thread
// may enter a section it already holds, leaving it once per entry.
std::recursive_mutex* mutexOf(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));
}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->opaque) std::recursive_mutex();
}
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) { mutexOf(section)->~recursive_mutex(); }
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) { mutexOf(section)->lock(); }
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) { mutexOf(section)->unlock(); }
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return mutexOf(section)->try_lock() ? TRUE : FALSE;
}

LONG WINAPI InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
LONG WINAPI InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value found before the call. On a mismatch the builtin writes that value into
// `comparand`; on a match `comparand` already equals it. With 5 stored and a comparand of 3,
// nothing is written and 5 is returned.
LONG WINAPI InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
