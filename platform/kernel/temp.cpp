// Temporary directory and unique temporary file names.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/kernel/handle.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_environment.h"
#include "platform/kernel/temp_files.h"

namespace {

// Successive candidates for unique numbers, shared by the threads of the process and
// started at a random place so that processes rarely try the same names.
std::atomic<uint32_t> nextUnique{[] {
  // The process id is mixed in so that two processes start apart even if they draw the same seed.
  std::random_device seed;
  return static_cast<uint32_t>(seed()) ^ static_cast<uint32_t>(::getpid()) * 2654435761u;
}()};

// At most three characters of the prefix are used, and the low 16 bits of the number as four hex
// digits: "/tmp", "zevo" and 0x12345 give "/tmp/zev2345.tmp". A null prefix adds nothing.
std::string formName(const char* path, const char* prefix, unsigned number) {
  std::string name = path;
  if (!name.empty() && name.back() != '/') name.push_back('/');
  if (prefix != nullptr) name.append(prefix, strnlen(prefix, 3));
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%04X", number & 0xFFFFu);
  name += digits;
  name += ".tmp";
  return name;
}

}  // namespace

void platform::setNextTempFileNumber(uint32_t number) { nextUnique.store(number); }

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* directory = ::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so `path` is not empty and its first and last characters can
  // be read below.
  std::string path = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  if (path[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof(here)) == nullptr) {
      platform::setLastErrorFromErrno(errno);
      return 0;
    }
    path = std::string(here) + "/" + path;
  }
  if (path.back() != '/') path.push_back('/');
  // The size needed includes the terminating null, while the length returned on success does not:
  // for "/tmp/" that is 6 here and 5 below. The buffer is left untouched when it is too small.
  if (buffer == nullptr || bufferLength < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR fileName) {
  if (pathName == nullptr || fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // formName adds up to 12 characters (slash, prefix, four digits, ".tmp") and a null, so the
  // longest folder accepted still fits a MAX_PATH buffer, which the caller must provide.
  if (std::strlen(pathName) > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // With a number of the caller's own the name is only formed: no file is created, tested for or
  // remembered.
  if (unique != 0) {
    const std::string name = formName(pathName, prefix, unique);
    std::memcpy(fileName, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return unique;
  }
  for (unsigned attempt = 0; attempt < 0x10000u; ++attempt) {
    const unsigned number = nextUnique.fetch_add(1) & 0xFFFFu;
    // Zero is the return value for failure, so it cannot serve as a number. The loop is long
    // enough to pass through all 16-bit values once.
    if (number == 0) continue;
    const std::string name = formName(pathName, prefix, number);
    // O_EXCL makes creation itself the test for a free name, so two threads or processes cannot
    // both obtain it. An EEXIST below moves on to the next number.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat info;
      if (::fstat(fd, &info) == 0) platform::rememberTemporaryFile(name, info.st_dev, info.st_ino);
      ::close(fd);
      std::memcpy(fileName, name.c_str(), name.size() + 1);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    if (errno == EEXIST || errno == EINTR) continue;
    if (errno == ENOENT || errno == ENOTDIR) {
      platform::setLastErrorWithCause(ERROR_DIRECTORY, errno);
    } else {
      platform::setLastErrorFromErrno(errno);
    }
    return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
