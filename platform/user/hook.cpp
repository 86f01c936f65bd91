// WH_CBT hooks, kept per thread, newest first; each hook passes on with CallNextHookEx.
#include <algorithm>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

struct HookRecord {
  HOOKPROC proc;
  DWORD thread;
};

std::map<HHOOK, HookRecord>& hooks() {
  // The table is allocated once and never deleted, so it stays usable while other static objects
  // are being destroyed at exit.
  static auto* table = new std::map<HHOOK, HookRecord>();
  return *table;
}

// The hooks of the calling thread after `after` (null: from the newest).
HOOKPROC nextHook(HHOOK after, HHOOK* which) {
  auto q = currentQueue();
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto& chain = q->hooks;
  size_t start = 0;
  if (after) {
    auto it = std::find_if(chain.begin(), chain.end(), [&](auto& e) { return e.first == after; });
    // A hook that removed itself before calling CallNextHookEx is no longer found here, so the
    // chain ends at that point and the caller returns 0.
    if (it == chain.end()) return nullptr;
    start = static_cast<size_t>(it - chain.begin()) + 1;
  }
  if (start >= chain.size()) return nullptr;
  *which = chain[start].first;
  return chain[start].second;
}

}  // namespace

LRESULT callCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK which = nullptr;
  HOOKPROC proc = nextHook(nullptr, &which);
  // nextHook has released its hold on the lock by now, so the procedure may itself add, remove or
  // pass on hooks. Without a hook the result is 0, which for CBT codes means "allow".
  return proc ? proc(code, wParam, lParam) : 0;
}

}  // namespace zevo::user

using namespace zevo::user;

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  auto q = currentQueue();
  // Thread 0 and the caller's own id mean the same here: the hook lands on the calling thread's
  // chain.
  if (hookId != WH_CBT || !proc || (threadId != 0 && threadId != q->thread)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static uintptr_t next = 0x20000;
  std::lock_guard<std::recursive_mutex> hold(lock());
  next += 4;
  auto h = reinterpret_cast<HHOOK>(next);
  hooks()[h] = HookRecord{proc, q->thread};
  q->hooks.insert(q->hooks.begin(), {h, proc});
  return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto found = hooks().find(hook);
  if (found == hooks().end()) {
    SetLastError(1404);  // ERROR_INVALID_HOOK_HANDLE
    return FALSE;
  }
  // Another thread than the one that set the hook may remove it, so the record supplies the thread
  // to look in. If that thread has no queue any more, just the table entry goes.
  if (auto q = queueOf(found->second.thread)) {
    auto& chain = q->hooks;
    chain.erase(std::remove_if(chain.begin(), chain.end(), [&](auto& e) { return e.first == hook; }), chain.end());
  }
  hooks().erase(found);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HHOOK which = nullptr;
  HOOKPROC proc = nextHook(hook, &which);
  return proc ? proc(code, wParam, lParam) : 0;
}
