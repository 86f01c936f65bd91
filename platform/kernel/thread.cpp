// Threads on POSIX threads. A thread's state outlives both the thread and its handle,
// whichever ends last, so GetExitCodeThread works after the thread has ended.
#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"

namespace {

// Owned jointly by the handle's ThreadObject and the running trampoline. CreateThread fills in the
// routine, parameter and id before the thread starts; `pendingExit` is written only by the thread
// itself and becomes visible to others when EndMarker copies it under the mutex.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable ended;
  bool running = true;
  DWORD exitCode = STILL_ACTIVE;
  DWORD pendingExit = 0;
  LPTHREAD_START_ROUTINE routine = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
};

struct ThreadObject : platform::KernelObject {
  static constexpr Kind kKind = Kind::Thread;
  explicit ThreadObject(std::shared_ptr<ThreadState> s) : KernelObject(kKind), state(std::move(s)) {}
  std::shared_ptr<ThreadState> state;
};

// Null in threads that CreateThread did not start, such as the main one. The plain pointer stays
// valid because the marker in the trampoline's frame holds a reference.
thread_local ThreadState* currentThread = nullptr;

// Small, distinct numbers, given out once per thread.
DWORD newThreadId() {
  // The first number given out is 1, which leaves 0 to mean "none yet" in currentThreadId.
  static LONG volatile next = 0;
  return static_cast<DWORD>(InterlockedIncrement(&next));
}
thread_local DWORD currentThreadId = 0;

// Marks the thread ended when the trampoline's frame goes, also during the unwinding
// that ExitThread starts.
struct EndMarker {
  std::shared_ptr<ThreadState> state;
  ~EndMarker() {
    // The lock is a local of the destructor, so it is released before the member `state` drops
    // what may be the last reference to the mutex.
    std::lock_guard<std::mutex> hold(state->mutex);
    state->exitCode = state->pendingExit;
    state->running = false;
    state->ended.notify_all();
  }
};

void* trampoline(void* argument) {
  auto* holder = static_cast<std::shared_ptr<ThreadState>*>(argument);
  // Takes over the reference made by CreateThread, so the state survives even if the handle is
  // closed before the thread gets this far.
  EndMarker marker{std::move(*holder)};
  delete holder;
  currentThread = marker.state.get();
  currentThreadId = marker.state->id;
  // Reached on a normal return only. ExitThread stores its code and unwinds past this assignment,
  // so the code is not overwritten.
  marker.state->pendingExit = marker.state->routine(marker.state->parameter);
  return nullptr;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES /*security*/, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
  if (startAddress == nullptr || (creationFlags & CREATE_SUSPENDED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->routine = startAddress;
  state->parameter = parameter;
  state->id = newThreadId();
  auto* object = new ThreadObject(state);
  // pthread_create passes a single pointer, so the thread's reference travels in a heap copy that
  // the trampoline deletes.
  auto* holder = new std::shared_ptr<ThreadState>(state);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nobody joins the thread; its end is announced through `ended` instead, and the system frees
  // its resources by itself.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize < 65536 ? 65536 : stackSize);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, trampoline, holder);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    // The trampoline never ran, so the copy meant for it is still ours to delete.
    delete holder;
    delete object;
    platform::setLastErrorFromErrno(error);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = state->id;
  return object;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto* object = platform::objectOf<ThreadObject>(thread);
  if (object == nullptr || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(object->state->mutex);
  *exitCode = object->state->running ? STILL_ACTIVE : object->state->exitCode;
  return TRUE;
}

void WINAPI ExitThread(DWORD exitCode) {
  // Without a state there is nowhere to record the code, and the thread just ends.
  if (currentThread != nullptr) currentThread->pendingExit = exitCode;
  pthread_exit(nullptr);
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // The kind is read straight from the object, so any other value must point to a live
  // KernelObject. Both handles of a child process take this way.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
      static_cast<platform::KernelObject*>(handle)->kind == platform::KernelObject::Kind::Process)
    return platform::waitForProcess(static_cast<platform::KernelObject*>(handle), milliseconds);
  auto* object = platform::objectOf<ThreadObject>(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> hold(object->state->mutex);
  // Checked before the first wait and after each wake-up: a thread that has already ended returns
  // at once, and a spurious wake-up goes back to waiting.
  auto done = [&] { return !object->state->running; };
  if (milliseconds == INFINITE) {
    object->state->ended.wait(hold, done);
    return WAIT_OBJECT_0;
  }
  return object->state->ended.wait_for(hold, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0
                                                                                             : WAIT_TIMEOUT;
}

// Small, distinct numbers, stable for the life of each thread.
DWORD WINAPI GetCurrentThreadId() {
  // Threads not started by CreateThread, the main one included, get their number on first asking;
  // the others received theirs in the trampoline.
  if (currentThreadId == 0) currentThreadId = newThreadId();
  return currentThreadId;
}
