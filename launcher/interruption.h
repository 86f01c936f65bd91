// What the launcher does with a console control event (Ctrl+C, Ctrl+Break, a closed
// terminal, a request to end; on Linux every signal that would end it but SIGKILL and the
// signals of a fault of its own). The system calls the handler on a thread of its own while the launcher
// unpacks, starts or waits for the viewer. The handler passes the event on to the viewer
// once it runs (or the main thread does so as soon as it starts it), then waits until the
// main thread has deleted both temporary files and reports the event unhandled, so that
// the system ends the launcher the way the event asks.
#pragma once

#include "platform/win32.h"

namespace zevo::launcher {

class Interruption {
 public:
  // The process's one instance, its handler registered.
  static Interruption& install();

  // True once an event has arrived.
  bool interrupted() const;
  // The viewer runs as process `id`: an event that has arrived already is passed on now.
  void viewerStarted(DWORD id);
  // Called once the temporary files are gone: when an event has arrived, lets the
  // handler end the process and does not return; otherwise returns at once.
  void endIfInterrupted();

 private:
  Interruption();
  static BOOL WINAPI onControlEvent(DWORD event);
  void passOnLocked();

  CRITICAL_SECTION lock_;
  LONG volatile event_ = 0;  // the event + 1; 0 while none has arrived
  LONG volatile cleanedUp_ = 0;
  DWORD viewer_ = 0;
  bool passedOn_ = false;
};

}  // namespace zevo::launcher
