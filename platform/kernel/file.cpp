// Files on POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/temp_files.h"

namespace {

// Implements the Win32 file calls on POSIX descriptors. CreateFileA wraps an open descriptor in a
// heap object and returns its address as the HANDLE; the read, write, seek and size calls turn
// that handle back into the object and use its descriptor. CloseHandle deletes the object, and its
// destructor closes the descriptor, so the object is the descriptor's sole owner. POSIX failures
// become last-error values through setLastErrorFromErrno.
struct FileObject : platform::KernelObject {
  static constexpr Kind kKind = Kind::File;
  explicit FileObject(int d) : KernelObject(kKind), fd(d) {}
  ~FileObject() override { ::close(fd); }
  int fd;
};

// Sets the last error itself, so callers only return their own failure value. A thread or process
// handle fails here too, because objectOf compares the kind.
FileObject* fileOf(HANDLE h) {
  FileObject* file = platform::objectOf<FileObject>(h);
  if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Returns -1 for an unknown disposition, which CreateFileA rejects. Access with neither generic
// bit opens read-only. GENERIC_WRITE with CREATE_ALWAYS gives O_CLOEXEC | O_WRONLY | O_CREAT |
// O_TRUNC.
int openFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return -1;
  }
  return flags;
}

}  // namespace

// Leaves the last error alone, unlike fileOf. The descriptor still belongs to the handle, so the
// caller must not close it.
int platform::fileDescriptorOf(HANDLE file) {
  FileObject* f = platform::objectOf<FileObject>(file);
  return f != nullptr ? f->fd : -1;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                          LPSECURITY_ATTRIBUTES /*security*/, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  const int flags = openFlags(desiredAccess, creationDisposition);
  if (fileName == nullptr || flags < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Temporary files are private to their owner; others get the usual mode.
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600 : 0666;
  // OPEN_ALWAYS and CREATE_ALWAYS report whether the file was there before: try to create
  // it first, and open the existing one when that fails because it exists.
  const bool reportsExisting = creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS;
  bool existed = false;
  bool temporary = false;
  int fd = platform::openTemporaryFile(fileName, flags, temporary);
  if (temporary) {
    // The file GetTempFileNameA made: it exists, and truncation waits for the check.
    existed = reportsExisting;
    if (fd >= 0 && (flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
      // close may overwrite errno, which the common failure path below still has to report.
      const int error = errno;
      ::close(fd);
      fd = -1;
      errno = error;
    }
  }
  // Skipped for a temporary name even when its open failed, so that failure is final and the path
  // is not opened a second way.
  for (; !temporary;) {
    if (!reportsExisting) {
      fd = ::open(fileName, flags, mode);
      break;
    }
    // O_EXCL makes success prove that this call created the file. O_TRUNC is left out because a
    // new file is already empty.
    fd = ::open(fileName, (flags & ~O_TRUNC) | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) break;
    // Without O_CREAT, success proves the file was already there. O_TRUNC stays in flags for
    // CREATE_ALWAYS, so the old content goes here.
    fd = ::open(fileName, flags & ~O_CREAT, mode);
    if (fd >= 0) {
      existed = true;
      break;
    }
    if (errno != ENOENT) break;  // removed in between: try again
  }
  if (fd < 0) {
    platform::setLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  // POSIX lets a directory be opened for reading, so it is refused here with the same code that
  // EISDIR maps to.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The last error is set on success too: it is how a caller learns whether OPEN_ALWAYS or
  // CREATE_ALWAYS found an existing file.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return new FileObject(fd);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED /*overlapped*/) {
  if (bytesRead != nullptr) *bytesRead = 0;
  FileObject* f = fileOf(file);
  if (f == nullptr) return FALSE;
  DWORD done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // One read may return less than asked, so it repeats until the buffer is full or the file ends.
  // Asking for 100 bytes of a 60-byte file reads 60, then 0, and succeeds with 60.
  while (done < bytesToRead) {
    const ssize_t n = ::read(f->fd, out + done, bytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::setLastErrorFromErrno(errno);
      // Bytes already read before the failure are still reported.
      if (bytesRead != nullptr) *bytesRead = done;
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (bytesRead != nullptr) *bytesRead = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED /*overlapped*/) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  FileObject* f = fileOf(file);
  if (f == nullptr) return FALSE;
  DWORD done = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < bytesToWrite) {
    // A short write continues where it stopped: if 4 of 10 bytes are taken, the next call offers 6
    // from in + 4.
    const ssize_t n = ::write(f->fd, in + done, bytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::setLastErrorFromErrno(errno);
      if (bytesWritten != nullptr) *bytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod) {
  FileObject* f = fileOf(file);
  if (f == nullptr) return INVALID_SET_FILE_POINTER;
  // The low half is widened as unsigned so that its sign bits do not overwrite the high half: high
  // 1 and low -1 give 0x1FFFFFFFF. Without a high half, the low one keeps its sign, so -1 moves
  // back one byte.
  int64_t distance = distanceToMoveHigh != nullptr
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceToMoveHigh)) << 32) |
                                                static_cast<uint32_t>(distanceToMove))
                         : static_cast<int64_t>(distanceToMove);
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  const off_t result = ::lseek(f->fd, static_cast<off_t>(distance), whence);
  if (result < 0) {
    // whence is already known to be valid, so EINVAL here means the resulting position would be
    // negative.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : platform::setLastErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh != nullptr) *distanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
  // Position 0xFFFFFFFF has the same low half as INVALID_SET_FILE_POINTER; only the cleared last
  // error tells the caller that the seek succeeded.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(result));
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  FileObject* f = fileOf(file);
  if (f == nullptr) return INVALID_FILE_SIZE;
  struct stat info;
  if (::fstat(f->fd, &info) != 0) {
    platform::setLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  // As in SetFilePointer, a size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE unless
  // the last error is cleared.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL WINAPI CloseHandle(HANDLE object) {
  if (object == nullptr || object == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Works for every kind of handle through the virtual destructor. The handle dangles afterwards
  // and must not be used or closed again.
  delete static_cast<platform::KernelObject*>(object);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr || ::unlink(fileName) != 0) {
    platform::setLastErrorFromErrno(fileName == nullptr ? EINVAL : errno);
    return FALSE;
  }
  // Runs only after a successful unlink, so a failed delete does not forget a temporary file that
  // still exists.
  platform::forgetTemporaryFile(fileName);
  return TRUE;
}
