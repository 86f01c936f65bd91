// Message queues: sending (synchronous in the window's thread), posting, retrieval in
// Win32's order, translation and dispatch.
#include <algorithm>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// As on Win32, a filter of -1 selects messages that belong to the thread and to no window.
const HWND kThreadOnly = reinterpret_cast<HWND>(-1);

// True for descendants at any depth, but not for the window itself, which callers compare
// separately.
bool isChildOf(HWND parent, HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (Window* w = find(window); w && w->parent; w = find(w->parent))
    if (w->parent == parent) return true;
  return false;
}

// A window filter with its descendants, gathered before the queue is locked (the
// layer's lock is never taken under a queue's).
struct Filter {
  HWND window = nullptr;
  std::vector<HWND> family;
  explicit Filter(HWND w) : window(w) {
    if (!w || w == kThreadOnly) return;
    std::lock_guard<std::recursive_mutex> hold(lock());
    for (HWND h : windowsOfThread(GetCurrentThreadId()))
      if (h == w || isChildOf(w, h)) family.push_back(h);
  }
  bool matches(HWND h) const {
    if (!window) return true;
    if (window == kThreadOnly) return h == nullptr;
    return std::find(family.begin(), family.end(), h) != family.end();
  }
};

// The direct form of Filter for callers that hold the layer's lock; isChildOf takes that lock, so
// this must not be called under a queue's.
bool windowMatches(HWND filter, HWND window) {
  if (!filter) return true;
  if (filter == kThreadOnly) return window == nullptr;
  return window == filter || (window && isChildOf(filter, window));
}

bool rangeMatches(UINT min, UINT max, UINT message) {
  // As on Win32, 0 and 0 mean no range at all.
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool inputInRange(UINT min, UINT max) {
  // Raw input has no message number yet, so the test is whether the range meets the span of key
  // and mouse messages.
  return (min == 0 && max == 0) || (min <= WM_MBUTTONDBLCLK && max >= WM_KEYDOWN);
}

void stamp(MSG& m) {
  m.time = GetTickCount();
  GetCursorPos(&m.pt);
}

// A window of the thread whose update region is not empty, parents before children.
HWND windowToPaint(DWORD thread, HWND filter) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (HWND h : windowsOfThread(thread)) {
    Window* w = find(h);
    if (!w || isEmpty(w->update) || w->destroying || !windowMatches(filter, h)) continue;
    bool shown = true;
    // A hidden ancestor hides the window too, so its update region waits until the whole line of
    // parents is visible.
    for (Window* a = w; a && shown; a = a->parent ? find(a->parent) : nullptr) shown = a->visible;
    if (shown) return h;
  }
  return nullptr;
}

enum class Got { Message, Quit, Nothing, BadWindow };

// One pass serves sent messages first, then the queued entries in order, then a pending quit, and
// painting last. Tasks and input that yield no message start the pass again, since they may have
// sent, posted or invalidated something.
Got retrieve(MSG* out, HWND filter, UINT min, UINT max, UINT flags, bool wait) {
  auto q = currentQueue();
  if (filter && filter != kThreadOnly && !IsWindow(filter)) return Got::BadWindow;
  const bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    processSent(q);
    presentDirty(q->thread);
    QueueItem item;
    bool found = false;
    const Filter family(filter);
    {
      std::unique_lock<std::mutex> hold(q->mutex);
      // Cleared before the queue is scanned, so a signal that comes after the scan is still seen
      // by the wait below.
      q->signalled = false;
      updateRepeat(*q, Clock::now());
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        // Tasks ignore both filters: work such as a native resize must run even while the program
        // asks for one kind of message.
        bool match = it->kind == QueueItem::Kind::Task ||
                     (it->kind == QueueItem::Kind::Message && family.matches(it->msg.hwnd) &&
                      rangeMatches(min, max, it->msg.message)) ||
                     (it->kind == QueueItem::Kind::Input && inputInRange(min, max) &&
                      family.matches(it->input.window));
        if (!match) continue;
        item = std::move(*it);
        // A peek leaves a message in place, but a task or an input is taken out in any case,
        // because handling it has effects that must happen once.
        if (it->kind != QueueItem::Kind::Message || remove) q->posted.erase(it);
        found = true;
        break;
      }
    }
    if (found) {
      if (item.kind == QueueItem::Kind::Task) {
        // Run with no lock held, as the task may take the layer's lock or send messages.
        item.task();
        continue;
      }
      if (item.kind == QueueItem::Kind::Input) {
        MSG m{};
        bool deliver = false;
        handleInput(item.input, m, deliver);
        if (!deliver) continue;
        stamp(m);
        if (!remove) {
          std::lock_guard<std::mutex> hold(q->mutex);
          QueueItem again;
          again.msg = m;
          // On a peek the input goes back as the finished message, at the front. The next
          // retrieval finds it there, and the key state and the double-click test are not applied
          // a second time.
          q->posted.push_front(again);
        }
        *out = m;
        return Got::Message;
      }
      *out = item.msg;
      return Got::Message;
    }
    bool quit = false;
    int quitCode = 0;
    {
      std::lock_guard<std::mutex> hold(q->mutex);
      // Looked at only when no queued entry matched, so messages posted before the quit are
      // delivered first. A peek without removal leaves the flag set.
      quit = q->quit;
      quitCode = q->quitCode;
      if (quit && remove) q->quit = false;
    }
    if (quit) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(quitCode);
      stamp(*out);  // takes the layer's lock, so never under the queue's
      return Got::Quit;
    }
    // WM_PAINT is not queued but made up here while an update region exists, so many invalidations
    // lead to one message, and one that is never painted comes back.
    if (HWND h = windowToPaint(q->thread, filter); h && rangeMatches(min, max, WM_PAINT)) {
      *out = MSG{};
      out->hwnd = h;
      out->message = WM_PAINT;
      stamp(*out);
      return Got::Message;
    }
    if (!wait) return Got::Nothing;
    std::unique_lock<std::mutex> hold(q->mutex);
    auto ready = [&] { return q->signalled || !q->posted.empty() || !q->sent.empty() || q->quit; };
    // With a key held the wait ends when the next repeat is due, so that the following pass can
    // post it. Otherwise a pass runs at least every 250 ms.
    if (q->repeatKey)
      q->wake.wait_until(hold, q->nextRepeat, ready);
    else
      q->wake.wait_for(hold, std::chrono::milliseconds(250), ready);
  }
}

}  // namespace

void processSent(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> hold(q->mutex);
      if (q->sent.empty()) return;
      s = q->sent.front();
      // Taken off before the procedure runs, because that procedure may send or retrieve messages
      // itself and so come back into this function.
      q->sent.pop_front();
    }
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::recursive_mutex> hold(lock());
      // A window destroyed since the message was sent has no procedure; the sender then still gets
      // an answer, 0, and does not wait forever.
      if (Window* w = find(s->window)) proc = w->proc;
    }
    LRESULT result = proc ? proc(s->window, s->message, s->wParam, s->lParam) : 0;
    // The sender waits under its own queue's mutex, so the result and the done flag are written
    // under that one, result first.
    std::lock_guard<std::mutex> hold(s->sender->mutex);
    s->result = result;
    s->done = true;
    s->sender->signalled = true;
    s->sender->wake.notify_all();
  }
}

// The procedure and the queue are copied under the lock, which is released before the call, since
// the window may be destroyed by the very message it handles.
LRESULT callProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
    target = w->queue;
  }
  // Within one thread this is a plain call that bypasses the queue, so it overtakes messages
  // already posted.
  if (target->thread == GetCurrentThreadId()) return proc ? proc(window, message, wParam, lParam) : 0;
  // Another thread's window: hand the message over and wait, running what others send
  // to this thread meanwhile so that two threads sending to each other do not block.
  auto me = currentQueue();
  auto s = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam, 0, false, me});
  {
    std::lock_guard<std::mutex> hold(target->mutex);
    // Checked under the queue's mutex: a thread that has ended would never answer.
    if (!target->alive) return 0;
    target->sent.push_back(s);
    target->signalled = true;
    target->wake.notify_all();
  }
  for (;;) {
    processSent(me);
    std::unique_lock<std::mutex> hold(me->mutex);
    // Wakes for the answer or for a message to serve; in the second case the loop runs it and
    // waits again.
    me->wake.wait(hold, [&] { return s->done || !me->sent.empty(); });
    if (s->done) return s->result;
  }
}

void postTask(const std::shared_ptr<ThreadQueue>& q, std::function<void()> task) {
  std::lock_guard<std::mutex> hold(q->mutex);
  QueueItem item;
  item.kind = QueueItem::Kind::Task;
  item.task = std::move(task);
  q->posted.push_back(std::move(item));
  q->signalled = true;
  q->wake.notify_all();
}

// Needs the window to be still registered, since its queue is found through it. Tasks stay, as
// they carry no window in the queue.
void purgeMessages(HWND window) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return;
    q = w->queue;
  }
  std::lock_guard<std::mutex> hold(q->mutex);
  auto& items = q->posted;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const QueueItem& i) {
                               return (i.kind == QueueItem::Kind::Message && i.msg.hwnd == window) ||
                                      (i.kind == QueueItem::Kind::Input && i.input.window == window);
                             }),
              items.end());
  // Otherwise updateRepeat would go on posting key messages for the destroyed window.
  if (q->repeatWindow == window) q->repeatKey = 0;
}

void modalLoop(const std::function<bool()>& done) {
  MSG m;
  // The condition is checked between messages, so whatever makes it true must happen while one is
  // being handled here.
  while (!done()) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      // WM_QUIT was consumed by this inner loop, so it is posted again with the same code for the
      // loop outside to end as well.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace zevo::user

using namespace zevo::user;

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return callProc(window, message, wParam, lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  if (!window) {
    // Without a window the message goes to the calling thread's own queue; DispatchMessageA does
    // nothing with it, so the program's loop has to act on it.
    q = currentQueue();
  } else {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  }
  std::lock_guard<std::mutex> hold(q->mutex);
  if (!q->alive) return FALSE;
  QueueItem item;
  item.msg = MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
  q->posted.push_back(std::move(item));
  q->signalled = true;
  q->wake.notify_all();
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = queueOf(threadId);
  if (!q) {
    SetLastError(1444);  // ERROR_INVALID_THREAD_ID
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(q->mutex);
  if (!q->alive) return FALSE;
  QueueItem item;
  item.msg = MSG{nullptr, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
  q->posted.push_back(std::move(item));
  q->signalled = true;
  q->wake.notify_all();
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  auto q = currentQueue();
  std::lock_guard<std::mutex> hold(q->mutex);
  // A flag and not a queue entry, which is why retrieve can hold it back until the posted messages
  // are done. A second call before that replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
  q->signalled = true;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  switch (retrieve(msg, window, filterMin, filterMax, PM_REMOVE, true)) {
    case Got::Message: return TRUE;
    case Got::Quit: return FALSE;
    default:
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      // GetMessageA has three results, and -1 counts as true in a plain while condition; here it
      // stands for a null msg or a filter window that does not exist.
      return -1;
  }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  Got got = retrieve(msg, window, filterMin, filterMax, removeMsg, false);
  // WM_QUIT counts as a message here, so the caller has to look at msg->message to notice it.
  return got == Got::Message || got == Got::Quit;
}

BOOL WINAPI WaitMessage() {
  auto q = currentQueue();
  processSent(q);
  presentDirty(q->thread);
  std::unique_lock<std::mutex> hold(q->mutex);
  // Returns after 250 ms even if nothing came, so callers must be ready to find no message.
  q->wake.wait_for(hold, std::chrono::milliseconds(250),
                   [&] { return q->signalled || !q->posted.empty() || !q->sent.empty() || q->quit; });
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const int vk = static_cast<int>(msg->wParam);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  int c = 0;
  // Virtual-key codes of letters are capitals; adding 32 gives the small letter, 65 'A' becoming
  // 97 'a'.
  if (vk >= 'A' && vk <= 'Z') c = shift ? vk : vk + 32;
  else if (vk >= '0' && vk <= '9' && !shift) c = vk;
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) c = '0' + (vk - VK_NUMPAD0);
  else {
    switch (vk) {
      case VK_SPACE: c = ' '; break;
      case VK_RETURN: c = '\r'; break;
      case VK_ESCAPE: c = 27; break;
      case VK_BACK: c = 8; break;
      case VK_TAB: c = 9; break;
      case VK_ADD: c = '+'; break;
      case VK_SUBTRACT: c = '-'; break;
      case VK_MULTIPLY: c = '*'; break;
      case VK_DIVIDE: c = '/'; break;
      case VK_OEM_PLUS: c = shift ? '+' : '='; break;
      case VK_OEM_MINUS: c = shift ? '_' : '-'; break;
      default: break;
    }
  }
  if (!c) return FALSE;
  std::shared_ptr<ThreadQueue> q = currentQueue();
  std::lock_guard<std::mutex> hold(q->mutex);
  QueueItem item;
  // The character message keeps the window, time and lParam of the key press it comes from.
  item.msg = *msg;
  item.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  item.msg.wParam = static_cast<WPARAM>(c);
  q->posted.push_front(std::move(item));  // the character comes next
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(msg->hwnd);
    // Only the thread that owns the window may run its procedure through here; other threads have
    // to send or post.
    if (!w || w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}
