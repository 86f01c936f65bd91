// The layer's tables: windows, thread queues, and what happens when a thread ends.
#include <algorithm>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Keeps the process-wide record of which windows and thread queues exist, guarded by lock(). A
// thread enters through currentQueue, which registers its queue and ties it to a thread-local
// guard; when the thread ends, that guard removes its windows and answers senders still waiting.
// Lookups come in two kinds: find returns a bare pointer for use while lock() is held, and
// findShared a reference that outlives it. The list functions return copies of handles, so callers
// may add or remove windows while walking them.
struct Tables {
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Tables& tables() {
  // Never freed, so a thread that ends late in shutdown can still reach the tables.
  static auto* t = new Tables();
  return *t;
}

// Ends a thread's part in the layer: its windows go (without messages, as the thread
// can no longer run them), senders waiting on it are released, its queue is dropped.
struct ThreadExit {
  std::shared_ptr<ThreadQueue> queue;
  ~ThreadExit() {
    if (!queue) return;
    // Keeps the windows alive after removal, so native ones can be closed once lock() is released.
    std::vector<std::shared_ptr<Window>> gone;
    {
      std::lock_guard<std::recursive_mutex> hold(lock());
      for (HWND h : windowsOfThread(queue->thread)) {
        gone.push_back(findShared(h));
        removeWindow(h);
      }
      tables().queues.erase(queue->thread);
    }
    for (auto& w : gone)
      if (w && w->nativeOpen) screen().closeWindow(w->handle);
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> hold(queue->mutex);
      // Marked dead and emptied in one hold, so a sender that checks alive under this mutex either
      // is in pending or sees a dead queue.
      queue->alive = false;
      pending.swap(queue->sent);
    }
    for (auto& s : pending) {
      // This queue's own mutex is already free here, so two ending threads cannot block each
      // other.
      std::lock_guard<std::mutex> hold(s->sender->mutex);
      s->done = true;
      s->sender->signalled = true;
      s->sender->wake.notify_all();
    }
  }
};

thread_local ThreadExit threadExit;

}  // namespace

void ThreadQueue::signal() {
  std::lock_guard<std::mutex> hold(mutex);
  signalled = true;
  wake.notify_all();
}

std::recursive_mutex& lock() {
  // Recursive because holders call functions that lock again, as windowDc does with topLevelOf.
  static auto* m = new std::recursive_mutex();
  return *m;
}

std::shared_ptr<ThreadQueue> currentQueue() {
  if (threadExit.queue) return threadExit.queue;
  auto q = std::make_shared<ThreadQueue>();
  q->thread = GetCurrentThreadId();
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    tables().queues[q->thread] = q;
  }
  // From here the destructor has work to do; without a queue it returns at once.
  threadExit.queue = q;
  return q;
}

std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto found = tables().queues.find(thread);
  return found == tables().queues.end() ? nullptr : found->second;
}

Window* find(HWND handle) {
  auto found = tables().windows.find(handle);
  return found == tables().windows.end() ? nullptr : found->second.get();
}

std::shared_ptr<Window> findShared(HWND handle) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto found = tables().windows.find(handle);
  return found == tables().windows.end() ? nullptr : found->second;
}

HWND addWindow(std::shared_ptr<Window> w) {
  static uintptr_t next = 0x10000;
  std::lock_guard<std::recursive_mutex> hold(lock());
  next += 4;
  w->handle = reinterpret_cast<HWND>(next);
  tables().windows[w->handle] = std::move(w);
  // w has been moved from, so the handle is rebuilt from next.
  return reinterpret_cast<HWND>(next);
}

void removeWindow(HWND handle) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  tables().windows.erase(handle);
}

std::vector<HWND> windowsOfThread(DWORD thread) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::vector<HWND> out;
  for (auto& entry : tables().windows)
    if (entry.second->thread == thread) out.push_back(entry.first);
  return out;
}

std::vector<HWND> childrenOf(HWND parent) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::vector<HWND> out;
  for (auto& entry : tables().windows)
    if (entry.second->parent == parent) out.push_back(entry.first);
  return out;
}

std::vector<HWND> ownedBy(HWND owner) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::vector<HWND> out;
  for (auto& entry : tables().windows)
    if (entry.second->owner == owner) out.push_back(entry.first);
  return out;
}

std::vector<HWND> topLevelWindows() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::vector<HWND> out;
  for (auto& entry : tables().windows)
    if (!entry.second->parent) out.push_back(entry.first);
  return out;
}

HWND topLevelOf(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  while (w && w->parent) {
    Window* p = find(w->parent);
    // A parent that is no longer in the table ends the walk at its child.
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

RECT unite(const RECT& a, const RECT& b) {
  // An empty rectangle must not pull the result to the origin: (0,0,0,0) with (50,50,60,60) gives
  // (50,50,60,60).
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Disjoint input would give inverted sides; one fixed empty value is returned instead.
  if (isEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

}  // namespace zevo::user
