#include "platform/kernel/file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/temp_files.h"

bool platform::makeExecutableByOwner(const char* path) {
  if (path == nullptr) return false;
  // The mode is set on an open descriptor of the file itself: a link is not followed, and
  // a name GetTempFileNameA made must still be that file.
  bool temporary = false;
  int fd = openTemporaryFile(path, O_RDONLY | O_NONBLOCK, temporary);
  if (!temporary) fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool changed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, S_IRWXU) == 0;
  ::close(fd);
  return changed;
}
