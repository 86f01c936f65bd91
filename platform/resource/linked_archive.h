// Registration of a resource archive linked into the program. The resource compiler
// generates one static object of this type per script; the archive's bytes must stay
// valid for the life of the process.
#pragma once

#include <cstddef>

namespace platform {

struct LinkedResourceArchive {
  LinkedResourceArchive(const unsigned char* bytes, size_t size);
};

}  // namespace platform
