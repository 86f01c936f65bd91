/*
 * Keeps a registry, shared by all threads under one mutex, that maps a temporary file's name to
 * its device and inode. Opening a registered name copies the recorded identity, opens the file and
 * compares the two on the descriptor, so a name that now leads elsewhere is refused.
 */
#include "platform/kernel/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
};

std::mutex registryMutex;
std::map<std::string, Identity>& registry() {
  static std::map<std::string, Identity> names;
  return names;
}

}  // namespace

void rememberTemporaryFile(const std::string& name, dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> hold(registryMutex);
  registry()[name] = Identity{device, inode};
}

void forgetTemporaryFile(const std::string& name) {
  std::lock_guard<std::mutex> hold(registryMutex);
  registry().erase(name);
}

int openTemporaryFile(const std::string& name, int flags, bool& handled) {
  Identity expected{};
  {
    std::lock_guard<std::mutex> hold(registryMutex);
    const auto found = registry().find(name);
    handled = found != registry().end();
    if (!handled) return -1;
    expected = found->second;
  }
  if (flags & O_EXCL) {  // CREATE_NEW: the file exists
    errno = EEXIST;
    return -1;
  }
  // O_TRUNC is removed because open would empty the file before the check below could refuse it.
  const int fd = ::open(name.c_str(), (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  // Inode numbers are unique only within a device, so both must match.
  if (::fstat(fd, &info) != 0 || info.st_dev != expected.device || info.st_ino != expected.inode) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace platform
