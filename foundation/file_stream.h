// A ByteStream over a file opened for reading. Every stream operation asks the
// operating system afresh, so remaining() grows while another program extends the
// file. Operating-system failures raise CIOException; a short read raises
// CEOFException after the bytes that were there have been consumed.
#pragma once

#include "foundation/component.h"
#include "foundation/stream.h"
#include "platform/win32.h"

namespace zevo {

class FileStream final : public ComponentBase, public ByteStream, public FileOpen {
 public:
  ZEVO_COMPONENT_UNKNOWN

  FileStream() = default;

  // ByteStream, each under the stream's lock.
  uint32_t position() override;
  uint32_t size() override;
  // Moves the file pointer with the system's origin rules (from the end adds the
  // offset to the size); seeking before the start is a system error.
  uint32_t seek(int32_t offset, SeekOrigin origin) override;
  // size() - position(), or 0 when the pointer was moved beyond the end.
  uint32_t remaining() override;
  void read(void* buffer, uint32_t count) override;

  // FileOpen: read-only, sharing reads, the file must exist. E_UNEXPECTED when
  // already open; E_PATH_TOO_LONG when the path does not fit the system's 260 bytes
  // of the ANSI code page, E_FAIL when it cannot be converted; E_FILE_FAILURE when the
  // file cannot be opened. Called before the stream is
  // shared, so it takes no lock.
  HResult open(const WCHAR* path) override;

 protected:
  ~FileStream() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  // The current file pointer after moving it; raises CIOException on failure.
  uint32_t movePointer(int32_t offset, DWORD method);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  CriticalSectionLock lock_;
};

}  // namespace zevo
