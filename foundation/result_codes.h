// Result codes of the system. One table gives each code its name and the words that
// a person reads ("demo.zvo: header checksum does not match (0x80000081)").
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace zevo {

using HResult = HRESULT;

// X(name, value, message). The program's own codes (severity bit set, facility 0, and
// the success code of a finished load, which travels through the progress channel):
#define ZEVO_OWN_RESULT_CODES(X)                                                      \
  X(S_LOAD_COMPLETE, 0x07000000u, "load complete")                                   \
  X(E_FILE_FAILURE, 0x80000080u, "cannot read the file")                             \
  X(E_BAD_CHECKSUM, 0x80000081u, "header checksum does not match")                   \
  X(E_LOAD_ABORTED, 0x80000083u, "loading stopped before the data was complete")     \
  X(E_UNSUPPORTED_FILE, 0x80000084u, "the file uses a feature that is not supported") \
  X(E_PICTURE_TOO_LARGE, 0x80000085u, "the picture is too large for this program")     \
  X(E_PATH_TOO_LONG, 0x800700CEu, "the path is too long")

// The system's codes that the program returns (their constants come from win32.h):
#define ZEVO_SYSTEM_RESULT_CODES(X)                            \
  X(S_OK, 0x00000000u, "success")                              \
  X(E_NOTIMPL, 0x80004001u, "not supported")                   \
  X(E_NOINTERFACE, 0x80004002u, "interface not supported")     \
  X(E_POINTER, 0x80004003u, "missing object")                  \
  X(E_FAIL, 0x80004005u, "not a valid file of this kind")      \
  X(E_UNEXPECTED, 0x8000FFFFu, "unexpected in this state")     \
  X(E_PENDING, 0x8000000Au, "not yet available")               \
  X(E_HANDLE, 0x80070006u, "invalid handle")                   \
  X(E_OUTOFMEMORY, 0x8007000Eu, "out of memory")               \
  X(E_INVALIDARG, 0x80070057u, "invalid argument")

#define ZEVO_RESULT_CODES(X) ZEVO_SYSTEM_RESULT_CODES(X) ZEVO_OWN_RESULT_CODES(X)

#define ZEVO_DEFINE_RESULT_CODE(name, value, message) inline constexpr HResult name = static_cast<HResult>(value);
ZEVO_OWN_RESULT_CODES(ZEVO_DEFINE_RESULT_CODE)
#undef ZEVO_DEFINE_RESULT_CODE

// The table's values of the system's codes are the system's own.
#define ZEVO_CHECK_SYSTEM_CODE(name, value, message) \
  static_assert(static_cast<uint32_t>(name) == (value), #name " differs from the system's value");
ZEVO_SYSTEM_RESULT_CODES(ZEVO_CHECK_SYSTEM_CODE)
#undef ZEVO_CHECK_SYSTEM_CODE

// The code's name ("E_BAD_CHECKSUM"), or "0x...." for a code not in the table.
std::string resultName(HResult code);
// The words for a code ("header checksum does not match"), or "error 0x....".
std::string resultMessage(HResult code);
// "0x80000081"
std::string resultHex(HResult code);

}  // namespace zevo
