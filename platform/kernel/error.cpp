#include <cerrno>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"

namespace {
thread_local DWORD lastError = 0;
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

namespace platform {

DWORD setLastErrorFromErrno(int error) {
  DWORD code;
  switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES: case EPERM: case EROFS: case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_FILE_EXISTS; break;
    case EMFILE: case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    case ENOEXEC: code = ERROR_BAD_EXE_FORMAT; break;
    case EPIPE: code = ERROR_BROKEN_PIPE; break;
    default: code = ERROR_INVALID_FUNCTION; break;
  }
  SetLastError(code);
  return code;
}

}  // namespace platform
