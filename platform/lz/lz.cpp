// LZOpenFileA, LZCopy and LZClose over kernel file handles.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lz/lz.h"
#include "platform/lz/szdd.h"

namespace {

// Owns its file handle: once LZOpenFileA has put the handle here, each early return closes it
// through the destructor.
struct LzFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool forWriting = false;
  bool compressed = false;
  zevo::lz::SzddHeader header;
  ~LzFile() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

// Held only while a slot is looked up or changed, not during file reads and writes.
std::mutex tableMutex;
std::vector<std::unique_ptr<LzFile>> table;  // handle h is table[h]

// Fills the first empty slot before growing the table, so the number of a closed handle is used
// again: with 0 and 2 open, the next handle is 1.
INT addToTable(std::unique_ptr<LzFile> f) {
  std::lock_guard<std::mutex> hold(tableMutex);
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = std::move(f);
      return static_cast<INT>(i);
    }
  }
  table.push_back(std::move(f));
  return static_cast<INT>(table.size() - 1);
}

// Returns null for a number out of range and for a closed slot. The pointer is borrowed and the
// lock ends with the call, so the handle must stay open as long as the caller uses it.
LzFile* fileOf(INT handle) {
  std::lock_guard<std::mutex> hold(tableMutex);
  if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
  return table[static_cast<size_t>(handle)].get();
}

// Also used on failure, with the error cut to 16 bits. When realpath cannot resolve the name, as
// after a delete, the name is stored as it was given; either one is cut to 127 characters and a
// terminator.
void fillReOpen(LPOFSTRUCT reOpen, const char* fileName, DWORD error) {
  if (reOpen == nullptr) return;
  std::memset(reOpen, 0, sizeof(*reOpen));
  reOpen->cBytes = sizeof(OFSTRUCT);
  reOpen->fFixedDisk = 1;
  reOpen->nErrCode = static_cast<WORD>(error);
  if (fileName == nullptr) return;
  char full[PATH_MAX];
  const char* path = ::realpath(fileName, full) != nullptr ? full : fileName;
  const size_t n = std::min<size_t>(std::strlen(path), OFS_MAXPATHNAME - 1);
  std::memcpy(reOpen->szPathName, path, n);
  reOpen->szPathName[n] = '\0';
}

// One ReadFile call, so got may be less than n; success with got at 0 is what ends the loops in
// LZCopy.
bool readAll(HANDLE file, uint8_t* out, DWORD n, DWORD& got) {
  got = 0;
  return ReadFile(file, out, n, &got, nullptr) != FALSE;
}

// WriteFile takes a 32-bit count, so larger sizes go out in parts of 1 GiB. A short write counts
// as a failure.
bool writeAll(HANDLE file, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const DWORD part = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!WriteFile(file, bytes, part, &written, nullptr) || written != part) return false;
    bytes += part;
    n -= part;
  }
  return true;
}

}  // namespace

INT WINAPI LZOpenFileA(LPSTR fileName, LPOFSTRUCT reOpen, WORD style) {
  if (fileName == nullptr) {
    fillReOpen(reOpen, nullptr, ERROR_INVALID_PARAMETER);
    return LZERROR_BADVALUE;
  }
  // The low two bits hold the access mode; 3 is none of the three modes and is refused.
  const DWORD access = style & 3;
  if (access == 3) {
    fillReOpen(reOpen, fileName, ERROR_INVALID_PARAMETER);
    return LZERROR_BADVALUE;
  }
  if (style & OF_PARSE) {
    fillReOpen(reOpen, fileName, 0);
    return 0;
  }
  if (style & OF_DELETE) {
    const BOOL deleted = DeleteFileA(fileName);
    fillReOpen(reOpen, fileName, deleted ? 0 : GetLastError());
    return deleted ? 0 : LZERROR_BADINHANDLE;
  }
  // OF_CREATE counts as writing even with OF_READ, whose value is 0; the file is then opened with
  // GENERIC_WRITE alone.
  const bool writing = (style & OF_CREATE) || access != OF_READ;
  const DWORD desired = access == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                        : writing              ? GENERIC_WRITE
                                               : GENERIC_READ;
  const DWORD disposition = (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE file = CreateFileA(fileName, desired, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fillReOpen(reOpen, fileName, GetLastError());
    return LZERROR_BADINHANDLE;
  }
  fillReOpen(reOpen, fileName, 0);
  auto f = std::make_unique<LzFile>();
  f->file = file;
  f->forWriting = writing;
  // Tested only after the open, so OF_EXIST together with OF_CREATE still creates or empties the
  // file.
  if (style & OF_EXIST) return 0;  // f closes the file
  if (!writing) {
    // A compressed file is known by its header; anything else is read as it is.
    uint8_t head[zevo::lz::kSzddHeaderSize];
    DWORD got = 0;
    if (!readAll(file, head, sizeof(head), got)) return LZERROR_READ;
    switch (zevo::lz::readSzddHeader(head, got, f->header)) {
      case zevo::lz::HeaderKind::Szdd:
        // The 14 header bytes have been consumed, which leaves the file position at the first
        // group, where LZCopy starts reading.
        f->compressed = true;
        break;
      case zevo::lz::HeaderKind::Plain:
        // The probe has consumed up to 14 bytes of real content, so go back or the copy would lack
        // them.
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return LZERROR_READ;
        break;
      case zevo::lz::HeaderKind::UnknownMode:
        return LZERROR_UNKNOWNALG;
      case zevo::lz::HeaderKind::Truncated:
        return LZERROR_READ;
    }
  }
  return addToTable(std::move(f));
}

// Reads from the source's current position and does not rewind, so a second copy from the same
// handle starts where the first one stopped.
LONG WINAPI LZCopy(INT source, INT dest) {
  LzFile* in = fileOf(source);
  if (in == nullptr || in->forWriting) return LZERROR_BADINHANDLE;
  LzFile* out = fileOf(dest);
  if (out == nullptr || !out->forWriting || out == in) return LZERROR_BADOUTHANDLE;
  constexpr DWORD kChunk = 1 << 18;
  if (!in->compressed) {
    std::vector<uint8_t> buffer(kChunk);
    uint64_t total = 0;
    for (;;) {
      DWORD got = 0;
      if (!readAll(in->file, buffer.data(), kChunk, got)) return LZERROR_READ;
      if (got == 0) break;
      if (!writeAll(out->file, buffer.data(), got)) return LZERROR_WRITE;
      total += got;
    }
    // The count is returned as a LONG, whose negative values are error codes, so larger totals are
    // reported as 0x7FFFFFFF.
    return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(total);
  }
  // The compressed data is read whole (it is at most the size of the file), then
  // expanded in pieces straight to the output.
  std::vector<uint8_t> data;
  for (;;) {
    // Grow by a chunk, read into the new part, then shrink to what arrived; the last read, of 0
    // bytes, restores the size.
    const size_t at = data.size();
    data.resize(at + kChunk);
    DWORD got = 0;
    if (!readAll(in->file, data.data() + at, kChunk, got)) return LZERROR_READ;
    data.resize(at + got);
    if (got == 0) break;
  }
  uint64_t produced = 0;
  const zevo::lz::ExpandStatus status = zevo::lz::expandSzddData(
      data.data(), data.size(), in->header.length,
      [&](const uint8_t* bytes, size_t n) { return writeAll(out->file, bytes, n); }, produced);
  switch (status) {
    case zevo::lz::ExpandStatus::Ok:
      return produced > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(produced);
    case zevo::lz::ExpandStatus::Truncated:
      return LZERROR_READ;
    case zevo::lz::ExpandStatus::SinkFailed:
      return LZERROR_WRITE;
  }
  // Each of the three statuses returns above, so only a value outside the enum gets here.
  return LZERROR_READ;
}

void WINAPI LZClose(INT handle) {
  // Declared outside the locked block so that the file is closed after the mutex is released. The
  // moved-from slot is null, which frees the number for addToTable and makes a second close do
  // nothing.
  std::unique_ptr<LzFile> closing;
  {
    std::lock_guard<std::mutex> hold(tableMutex);
    if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return;
    closing = std::move(table[static_cast<size_t>(handle)]);
  }
}
