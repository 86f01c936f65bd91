// Output files that appear whole or not at all. The bytes go to a new file with an
// unpredictable name in the output's folder, created exclusively (so that no planted
// file or link is written through), which is then renamed over the output.
//
// What is already at the output's name decides the rest (it is never followed):
//   nothing, a regular file: replaced by the rename (a file only when `overwrite`);
//   a symbolic link: replaced as a link, its target untouched, only when `overwrite`;
//   a character device or a FIFO: written into in place, never replaced (/dev/null,
//     a pipe to another program);
//   a folder, a block device, a socket: refused, never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result_codes.h"

namespace zevo {

// The output exists (as a file or a link) and may not be replaced.
inline constexpr HResult kFileExists = static_cast<HResult>(0x80070050u);
// The output is a folder, a block device or a socket, which is never replaced.
inline constexpr HResult kNotAFileOutput = static_cast<HResult>(0x800700A1u);

struct AtomicWriteOptions {
  bool overwrite = false;   // replace an existing file or link
  bool executable = false;  // executable by everyone who may read it (a program)
};

// Writes one output in pieces: begin, write as often as needed, commit. Destroyed
// without a successful commit, it removes its temporary file and leaves the output as
// it was.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // S_OK, kFileExists, kNotAFileOutput, or E_FILE_FAILURE when no temporary file can be
  // made in the output's folder.
  HResult begin(const std::string& path, const AtomicWriteOptions& options);
  // False when the bytes cannot be written (the commit then fails too).
  bool write(const uint8_t* bytes, size_t size);
  // Moves the finished file into place: S_OK, kFileExists (the output appeared in the
  // meantime and may not be replaced) or E_FILE_FAILURE.
  HResult commit();

 private:
  void discard();

  std::string path_;
  std::string temporary_;  // empty when writing in place
  AtomicWriteOptions options_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool failed_ = false;
};

// What begin would say of the output, without making anything: S_OK, kFileExists or
// kNotAFileOutput (for refusing before any work is done).
HResult checkOutput(const std::string& path, const AtomicWriteOptions& options);

// begin, one write and commit.
HResult writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                            const AtomicWriteOptions& options);
inline HResult writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite = false) {
  return writeFileAtomically(path, bytes, AtomicWriteOptions{overwrite, false});
}

// The words a person reads for the results above ("already exists (--force replaces
// it)", "is not a file that can be replaced", "cannot write the file").
const char* atomicWriteFailure(HResult code);

}  // namespace zevo
