#include "foundation/file_stream.h"

namespace zevo {

FileStream::~FileStream() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

HResult FileStream::queryChain(const InterfaceId& id, void** out) {
  if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
  if (id == FileOpen::iid) return handOut(static_cast<FileOpen*>(this), out);
  return ComponentBase::queryChain(id, out);
}

HResult FileStream::open(const WCHAR* path) {
  if (file_ != INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  if (path == nullptr) return E_POINTER;
  char ansiPath[MAX_PATH];
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, ansiPath, MAX_PATH, nullptr, nullptr) == 0)
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? E_PATH_TOO_LONG : E_FAIL;
  // Writing is shared too, so that a file still being written by another program can
  // be read as it grows (Windows refuses that program otherwise).
  file_ = CreateFileA(ansiPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ == INVALID_HANDLE_VALUE ? E_FILE_FAILURE : S_OK;
}

// A return of INVALID_SET_FILE_POINTER is a failure only when the last error says so.
uint32_t FileStream::movePointer(int32_t offset, DWORD method) {
  SetLastError(NO_ERROR);
  const DWORD result = SetFilePointer(file_, offset, nullptr, method);
  if (result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) throw CIOException();
  return result;
}

uint32_t FileStream::position() {
  LockGuard guard(lock_);
  return movePointer(0, FILE_CURRENT);
}

uint32_t FileStream::size() {
  LockGuard guard(lock_);
  SetLastError(NO_ERROR);
  const DWORD result = GetFileSize(file_, nullptr);
  if (result == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) throw CIOException();
  return result;
}

uint32_t FileStream::seek(int32_t offset, SeekOrigin origin) {
  LockGuard guard(lock_);
  return movePointer(offset, static_cast<DWORD>(origin));
}

uint32_t FileStream::remaining() {
  LockGuard guard(lock_);
  // A pointer moved beyond the end leaves nothing to read, not 4 GiB.
  const uint32_t total = size();
  const uint32_t at = position();
  return at < total ? total - at : 0;
}

void FileStream::read(void* buffer, uint32_t count) {
  LockGuard guard(lock_);
  DWORD done = 0;
  if (!ReadFile(file_, buffer, count, &done, nullptr)) throw CIOException();
  if (done < count) throw CEOFException();
}

}  // namespace zevo
