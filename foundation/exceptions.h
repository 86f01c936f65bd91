// The exception family through which failures travel inside an operation. Each
// component operation catches what its work can raise and returns a result code.
#pragma once

#include <exception>
#include <new>

#include "foundation/result_codes.h"

namespace zevo {

// Never raised directly; catching it catches both stream exceptions.
class CFileException : public std::exception {
 public:
  const char* what() const noexcept override { return "file exception"; }
};
// A stream read or seek went past the data that exists.
class CEOFException : public CFileException {
 public:
  const char* what() const noexcept override { return "end of data"; }
};
// The operating system failed a file call, or a memory stream met a broken block.
class CIOException : public CFileException {
 public:
  const char* what() const noexcept override { return "input/output failure"; }
};
// An allocation failed. Derives from std::bad_alloc (itself a std::exception) so that
// the allocation-failure handler may raise it from operator new.
class CMemoryException : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "out of memory"; }
};
// A call through an empty holder (E_POINTER) or a failed query (its code).
class CComError : public std::exception {
 public:
  explicit CComError(HResult c) : code(c) {}
  const char* what() const noexcept override { return "component error"; }
  HResult code;
};
// A failure that unwinds through foreign code (libjpeg's callbacks).
class CHResultException : public std::exception {
 public:
  explicit CHResultException(HResult c) : code(c) {}
  const char* what() const noexcept override { return "result exception"; }
  HResult code;
};

// Installs the process's allocation-failure handler, which raises CMemoryException,
// so that `new` never returns null. Runs before main in every program and test that
// links the foundation; calling it again is harmless.
void installAllocationFailureHandler();

}  // namespace zevo
