#include "platform/kernel/file_mode.h"

#include <sys/stat.h>

bool platform::makeExecutableByOwner(const char* path) {
  return path != nullptr && ::chmod(path, S_IRWXU) == 0;
}
