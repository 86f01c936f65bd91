// Private to platform/: the files GetTempFileNameA created, by name and identity.
//
// GetTempFileNameA creates its file exclusively and closes it, and the caller opens it
// again by name. In a folder others may write, the name could be swapped in between for a
// link or another file. So the name is remembered with the file's device and inode, and
// every later open of that name (CreateFileA, makeExecutableByOwner) follows no symbolic
// link and succeeds only on the very file that was created. DeleteFileA forgets the name.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

void rememberTemporaryFile(const std::string& name, dev_t device, ino_t inode);
void forgetTemporaryFile(const std::string& name);

// For a name GetTempFileNameA created: opens it with `flags` plus O_NOFOLLOW (and without
// O_CREAT, O_EXCL and O_TRUNC) and checks that it is still that file. Sets `handled` and
// returns the descriptor, or -1 with errno set (ELOOP for a link, EACCES for another
// file, EEXIST when `flags` ask for a new file). For any other name `handled` is false and nothing is opened.
int openTemporaryFile(const std::string& name, int flags, bool& handled);

}  // namespace platform
