// Beyond Win32: file modes, which Windows does not have. A program that writes another
// program to a file calls this before starting it, so that the file needs no fix-up
// (and no failed first start) when CreateProcessA runs it. Not built on Windows.
#pragma once

namespace platform {

// Gives the file mode 0700: read, write and execute for its owner, nothing for anyone
// else. False when the file cannot be changed, is not a regular file, is a symbolic link,
// or is a name GetTempFileNameA made that no longer holds the file it created.
bool makeExecutableByOwner(const char* path);

}  // namespace platform
