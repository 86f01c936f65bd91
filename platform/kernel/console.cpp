// Console control events on signals. The signal handler only writes the signal's number
// to a pipe; a thread of the layer reads it and calls the program's handlers there, as
// Windows calls them on a thread of its own, so that a handler may take locks, wait and
// delete files.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"

namespace {

struct EventSignal {
  DWORD event;
  int signal;
};
// The signals with a Windows event of their own.
constexpr EventSignal kEvents[] = {
    {CTRL_C_EVENT, SIGINT},
    {CTRL_BREAK_EVENT, SIGQUIT},
    {CTRL_CLOSE_EVENT, SIGHUP},
    {CTRL_SHUTDOWN_EVENT, SIGTERM},
};
// The other signals whose default action ends a process, apart from the ones a fault of
// the process itself raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS:
// a handler that returned would run into the fault again) and SIGKILL, which cannot be
// caught; the real-time signals come on top.
constexpr int kOtherSignals[] = {
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool isOtherSignal(int number) {
  return std::find(std::begin(kOtherSignals), std::end(kOtherSignals), number) != std::end(kOtherSignals) ||
         (number >= SIGRTMIN && number <= SIGRTMAX);
}

// The event a signal arrives as, or false when the layer does not catch it.
bool eventOfSignal(int number, DWORD& event) {
  for (const EventSignal& e : kEvents) {
    if (e.signal == number) {
      event = e.event;
      return true;
    }
  }
  if (!isOtherSignal(number)) return false;
  event = CTRL_SIGNAL_EVENT_BASE + static_cast<DWORD>(number);
  return true;
}

// The signal an event stands for, or 0 for none.
int signalOfEvent(DWORD event) {
  for (const EventSignal& e : kEvents) {
    if (e.event == event) return e.signal;
  }
  if (event < CTRL_SIGNAL_EVENT_BASE || event > CTRL_SIGNAL_EVENT_BASE + 255) return 0;
  const int number = static_cast<int>(event - CTRL_SIGNAL_EVENT_BASE);
  return isOtherSignal(number) ? number : 0;
}

std::mutex handlersMutex;
std::vector<PHANDLER_ROUTINE> handlers;
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Ends the process by `number` with the default action, which the signal's handler
// would otherwise have taken.
[[noreturn]] void endBySignal(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
  ::_exit(128 + number);  // not reached unless the signal is ignored from elsewhere
}

void dispatch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    DWORD event = 0;
    if (!eventOfSignal(byte, event)) continue;
    std::vector<PHANDLER_ROUTINE> current;
    {
      std::lock_guard<std::mutex> hold(handlersMutex);
      current.assign(handlers.rbegin(), handlers.rend());
    }
    bool handled = false;
    for (PHANDLER_ROUTINE handler : current) {
      if (handler(event)) {
        handled = true;
        break;
      }
    }
    if (!handled) endBySignal(byte);
  }
}

// Catches the signals and starts the dispatching thread, once.
bool startDispatching() {
  static const bool started = [] {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return false;
    std::thread(dispatch).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const EventSignal& e : kEvents) ::sigaction(e.signal, &action, nullptr);
    for (const int number : kOtherSignals) ::sigaction(number, &action, nullptr);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) ::sigaction(number, &action, nullptr);
    return true;
  }();
  return started;
}

}  // namespace

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (handler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(handlersMutex);
  if (add) {
    if (!startDispatching()) {
      platform::setLastErrorFromErrno(errno);
      return FALSE;
    }
    handlers.push_back(handler);
    return TRUE;
  }
  const auto found = std::find(handlers.rbegin(), handlers.rend(), handler);
  if (found == handlers.rend()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  handlers.erase(std::next(found).base());
  return TRUE;
}

BOOL WINAPI GenerateConsoleCtrlEvent(DWORD ctrlEvent, DWORD processGroupId) {
  const int number = signalOfEvent(ctrlEvent);
  if (number == 0 || static_cast<pid_t>(processGroupId) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (::kill(static_cast<pid_t>(processGroupId), number) != 0) {
    platform::setLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
