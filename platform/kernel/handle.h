// Private to platform/: the objects behind kernel HANDLEs.
#pragma once

#include "platform/win32_types.h"

namespace platform {

// Every kernel handle points at one of these; CloseHandle deletes it.
struct KernelObject {
  enum class Kind { File, Thread, Process };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;
  const Kind kind;
};

// The object behind a handle, or null for a null or invalid handle or another kind.
template <class T>
T* objectOf(HANDLE h) {
  if (h == nullptr || h == (HANDLE)(LONG_PTR)-1) return nullptr;
  auto* object = static_cast<KernelObject*>(h);
  return object->kind == T::kKind ? static_cast<T*>(object) : nullptr;
}

// Sets the thread's last error from errno and returns it.
DWORD setLastErrorFromErrno(int error);
// Sets the last error to `code`, with the system error behind it (for FormatMessageA).
void setLastErrorWithCause(DWORD code, int error);

// The descriptor of a file handle, or -1 for any other handle.
int fileDescriptorOf(HANDLE file);
// WaitForSingleObject for a process handle.
DWORD waitForProcess(KernelObject* process, DWORD milliseconds);

}  // namespace platform
