// Threads, their exit codes and ids; critical sections and interlocked counting.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/win32.h"

namespace {

// Runs until the test lets it end (a sleep alone may be over before a loaded machine
// lets the test look), then returns 17.
LONG volatile mayEnd = 0;
// Comparing with 0 and exchanging for 0 never changes the value; it serves as an atomic read. The
// flag is not reset, so once set it would let any later thread end at once.
DWORD WINAPI returnsSeventeenWhenLet(LPVOID) {
  while (InterlockedCompareExchange(&mayEnd, 0, 0) == 0) Sleep(1);
  return 17;
}

// Counts the guards destroyed in exitsEarly; it is read only after that thread has been waited
// for.
LONG volatile unwound = 0;

// ExitThread has to leave by unwinding the stack, so that the guard's destructor runs, and must
// not return, as no return value follows it.
DWORD WINAPI exitsEarly(LPVOID) {
  struct Guard {
    ~Guard() { InterlockedIncrement(&unwound); }
  };
  Guard guard;
  ExitThread(41);
}

TEST(Thread, ReportsStillActiveThenItsExitCode) {
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, returnsSeventeenWhenLet, nullptr, 0, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  // Set only after the checks above, which need the thread still running.
  InterlockedExchange(&mayEnd, 1);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 17u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Thread, ExitThreadUnwindsAndSetsTheCode) {
  HANDLE h = CreateThread(nullptr, 0, exitsEarly, nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 41u);
  EXPECT_EQ(unwound, 1) << "the thread's objects were destroyed";
  EXPECT_TRUE(CloseHandle(h));
}

// Writes into the caller's slot, which must stay in place until the thread has been waited for.
DWORD WINAPI reportsItsId(LPVOID out) {
  *static_cast<DWORD*>(out) = GetCurrentThreadId();
  return 0;
}

TEST(Thread, TheIdGivenAtCreationIsTheThreadsOwn) {
  // Sized in advance, so the element addresses given to the threads stay valid, and each thread
  // writes only its own slot, without a lock.
  std::vector<DWORD> seen(6), given(6);
  std::vector<HANDLE> handles;
  for (size_t i = 0; i < seen.size(); ++i)
    handles.push_back(CreateThread(nullptr, 0, reportsItsId, &seen[i], 0, &given[i]));
  for (HANDLE h : handles) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    CloseHandle(h);
  }
  EXPECT_EQ(seen, given);
  EXPECT_EQ(std::set<DWORD>(seen.begin(), seen.end()).size(), seen.size());
}

TEST(Thread, RefusesWhatItCannotDo) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 0, returnsSeventeenWhenLet, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// plain is guarded by section alone, counted only by interlocked calls, so a failure points at one
// mechanism.
struct Shared {
  CRITICAL_SECTION section;
  long plain = 0;
  LONG volatile counted = 0;
};

// Another thread can enter only after both leaves, since the section counts its owner's entries.
DWORD WINAPI addMany(LPVOID p) {
  auto* shared = static_cast<Shared*>(p);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&shared->section);
    EnterCriticalSection(&shared->section);  // recursive for its owner
    ++shared->plain;
    LeaveCriticalSection(&shared->section);
    LeaveCriticalSection(&shared->section);
    InterlockedIncrement(&shared->counted);
  }
  return 0;
}

TEST(Sync, CriticalSectionsAndInterlockedCountsExcludeEachOther) {
  Shared shared;
  InitializeCriticalSection(&shared.section);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, addMany, &shared, 0, nullptr));
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  // Four threads of 20000 rounds each; a lost update would leave less than 80000.
  EXPECT_EQ(shared.plain, 80000);
  EXPECT_EQ(shared.counted, 80000);
  // Succeeds only if the threads left the section as often as they entered it.
  EXPECT_TRUE(TryEnterCriticalSection(&shared.section));
  LeaveCriticalSection(&shared.section);
  DeleteCriticalSection(&shared.section);

  LONG volatile value = 5;
  // Decrement returns the new value, the other two the old one.
  EXPECT_EQ(InterlockedDecrement(&value), 4);
  EXPECT_EQ(InterlockedExchange(&value, 9), 4);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);
}

TEST(Time, TickCountAdvancesAcrossASleep) {
  const DWORD before = GetTickCount();
  Sleep(30);
  // Unsigned subtraction stays right even if the tick count wraps to 0 in between.
  const DWORD elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 29u);
}

}  // namespace
