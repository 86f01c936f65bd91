// The last-error value and the texts of error codes.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"

namespace {
// Keeps each thread's Win32 error code paired with the errno it came from, and turns codes into
// text. A failing POSIX call goes through setLastErrorFromErrno, which maps errno to a code and
// stores both, while SetLastError stores a bare code. FormatMessageA then picks the most exact
// text it can: the errno's own words, a fixed text, or just the number.
thread_local DWORD lastError = 0;
// The system error behind lastError when a failing call set it from one, else 0.
thread_local int lastErrno = 0;

// Texts for codes that no system error stands behind.
const char* fixedText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "Success";
    case ERROR_FILE_NOT_FOUND: return "No such file or directory";
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_INVALID_HANDLE: return "Bad file descriptor";
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_INVALID_PARAMETER: return "Invalid argument";
    case ERROR_DISK_FULL: return "No space left on device";
    case ERROR_INVALID_NAME: return "File name too long";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_BAD_EXE_FORMAT: return "Exec format error";
    case ERROR_BROKEN_PIPE: return "Broken pipe";
    case ERROR_NOT_SUPPORTED: return "Operation not supported";
    case ERROR_INSUFFICIENT_BUFFER: return "The buffer is too small";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    default: return nullptr;
  }
}
}  // namespace

DWORD WINAPI GetLastError() { return lastError; }
// Clearing lastErrno matters: an errno left from an earlier failure would otherwise supply the
// text for this unrelated code.
void WINAPI SetLastError(DWORD error) {
  lastError = error;
  lastErrno = 0;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/, LPSTR buffer,
                            DWORD size, void* /*arguments*/) {
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  // Several errno values share one code, so the errno gives the better text: EISDIR is stored as
  // ERROR_ACCESS_DENIED, yet strerror describes a directory where fixedText would say "Permission
  // denied". Any code other than the thread's current one skips this.
  if (messageId == lastError && lastErrno != 0) {
    text = std::strerror(lastErrno);
  } else if (const char* fixed = fixedText(messageId)) {
    text = fixed;
  } else {
    text = "Error " + std::to_string(messageId);
  }
  text += "\r\n";
  // size() leaves out the terminator: "Success\r\n" is 9 characters, needs a size of at least 10
  // and returns 9.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

namespace platform {

DWORD setLastErrorFromErrno(int error) {
  DWORD code;
  switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ELOOP: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_FILE_EXISTS; break;
    case EMFILE: case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    case ENOEXEC: code = ERROR_BAD_EXE_FORMAT; break;
    case EPIPE: code = ERROR_BROKEN_PIPE; break;
    // The code is coarse for an unlisted errno, but the errno is stored beside it, so
    // FormatMessageA can still name the real cause.
    default: code = ERROR_INVALID_FUNCTION; break;
  }
  setLastErrorWithCause(code, error);
  return code;
}

void setLastErrorWithCause(DWORD code, int error) {
  lastError = code;
  lastErrno = error;
}

}  // namespace platform
