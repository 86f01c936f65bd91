/*
 * Carries a console control event from the system's handler thread to the viewer, and holds that
 * thread back until the main thread has cleaned up. The event and the viewer's id can arrive in
 * either order: whichever comes second does the passing on, under the lock.
 */
#include "launcher/interruption.h"

namespace zevo::launcher {
namespace {
constexpr DWORD kHandlerPoll = 10;  // milliseconds between the handler's looks at the cleanup
}

Interruption& Interruption::install() {
  static Interruption* instance = [] {
    auto* made = new Interruption();  // lives as long as the process, like its handler
    SetConsoleCtrlHandler(&Interruption::onControlEvent, TRUE);
    return made;
  }();
  return *instance;
}

Interruption::Interruption() { InitializeCriticalSection(&lock_); }

bool Interruption::interrupted() const {
  return InterlockedCompareExchange(const_cast<LONG volatile*>(&event_), 0, 0) != 0;
}

// The caller holds lock_, which keeps passedOn_ honest between the two threads, so one event
// reaches the viewer once. The stored value is one higher than the event because Ctrl+C is event
// 0: it is kept as 1 and sent as 0.
void Interruption::passOnLocked() {
  const LONG event = InterlockedCompareExchange(&event_, 0, 0);
  if (event == 0 || viewer_ == 0 || passedOn_) return;
  passedOn_ = true;
  GenerateConsoleCtrlEvent(static_cast<DWORD>(event - 1), viewer_);
}

void Interruption::viewerStarted(DWORD id) {
  EnterCriticalSection(&lock_);
  viewer_ = id;
  passOnLocked();
  LeaveCriticalSection(&lock_);
}

void Interruption::endIfInterrupted() {
  if (!interrupted()) return;
  // From here the handler may return and the process may end at any moment, so all cleanup must
  // come before this. Sleeping keeps the main thread from returning first with an exit code of its
  // own.
  InterlockedExchange(&cleanedUp_, 1);
  for (;;) Sleep(INFINITE);  // the handler's thread ends the process
}

BOOL WINAPI Interruption::onControlEvent(DWORD event) {
  Interruption& self = install();
  // Only the first event is kept; a later one finds event_ nonzero and leaves it alone.
  InterlockedCompareExchange(&self.event_, static_cast<LONG>(event + 1), 0);
  EnterCriticalSection(&self.lock_);
  self.passOnLocked();
  LeaveCriticalSection(&self.lock_);
  while (InterlockedCompareExchange(&self.cleanedUp_, 0, 0) == 0) Sleep(kHandlerPoll);
  return FALSE;
}

}  // namespace zevo::launcher
