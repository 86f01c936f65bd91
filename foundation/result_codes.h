// Result codes of the system. One table gives each code its name and the words that
// a person reads ("demo.zvo: header checksum does not match (0x80000081)").
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace zevo {

using HResult = HRESULT;

// The program's own codes: severity bit set, facility 0.
inline constexpr HResult E_FILE_FAILURE = static_cast<HResult>(0x80000080u);
inline constexpr HResult E_BAD_CHECKSUM = static_cast<HResult>(0x80000081u);
inline constexpr HResult E_LOAD_ABORTED = static_cast<HResult>(0x80000083u);
inline constexpr HResult E_UNSUPPORTED_FILE = static_cast<HResult>(0x80000084u);
inline constexpr HResult E_PICTURE_TOO_LARGE = static_cast<HResult>(0x80000085u);
// A load finished successfully; travels through the progress channel.
inline constexpr HResult S_LOAD_COMPLETE = static_cast<HResult>(0x07000000u);

// X(name, value, message)
#define ZEVO_RESULT_CODES(X)                                                         \
  X(S_OK, 0x00000000u, "success")                                                    \
  X(S_LOAD_COMPLETE, 0x07000000u, "load complete")                                   \
  X(E_FILE_FAILURE, 0x80000080u, "cannot read the file")                             \
  X(E_BAD_CHECKSUM, 0x80000081u, "header checksum does not match")                   \
  X(E_LOAD_ABORTED, 0x80000083u, "loading stopped before the data was complete")     \
  X(E_UNSUPPORTED_FILE, 0x80000084u, "the file uses a feature that is not supported") \
  X(E_PICTURE_TOO_LARGE, 0x80000085u, "the picture is too large for this program")     \
  X(E_NOTIMPL, 0x80004001u, "not supported")                                         \
  X(E_NOINTERFACE, 0x80004002u, "interface not supported")                           \
  X(E_POINTER, 0x80004003u, "missing object")                                        \
  X(E_FAIL, 0x80004005u, "not a valid file of this kind")                            \
  X(E_UNEXPECTED, 0x8000FFFFu, "unexpected in this state")                           \
  X(E_PENDING, 0x8000000Au, "not yet available")                                     \
  X(E_HANDLE, 0x80070006u, "invalid handle")                                         \
  X(E_OUTOFMEMORY, 0x8007000Eu, "out of memory")                                     \
  X(E_INVALIDARG, 0x80070057u, "invalid argument")

// The code's name ("E_BAD_CHECKSUM"), or "0x...." for a code not in the table.
std::string resultName(HResult code);
// The words for a code ("header checksum does not match"), or "error 0x....".
std::string resultMessage(HResult code);
// "0x80000081"
std::string resultHex(HResult code);

}  // namespace zevo
