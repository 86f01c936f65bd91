// The LZ expansion interface (LZ32) over SZDD files, provided by our own layer.
//
// LZOpenFileA opens a file for reading (a compressed file is recognised by its SZDD
// header and expanded while it is read) or creates one for writing; LZCopy expands or
// copies the whole of one into the other. Handles are small non-negative numbers;
// failures are the negative LZERROR_* codes.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/win32_types.h"

#define OF_READ 0x00000000u
#define OF_WRITE 0x00000001u
#define OF_READWRITE 0x00000002u
#define OF_SHARE_COMPAT 0x00000000u
#define OF_SHARE_EXCLUSIVE 0x00000010u
#define OF_SHARE_DENY_WRITE 0x00000020u
#define OF_SHARE_DENY_READ 0x00000030u
#define OF_SHARE_DENY_NONE 0x00000040u
#define OF_PARSE 0x00000100u
#define OF_DELETE 0x00000200u
#define OF_VERIFY 0x00000400u
#define OF_CANCEL 0x00000800u
#define OF_CREATE 0x00001000u
#define OF_PROMPT 0x00002000u
#define OF_EXIST 0x00004000u
#define OF_REOPEN 0x00008000u

#define OFS_MAXPATHNAME 128
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[OFS_MAXPATHNAME];
};
typedef OFSTRUCT* LPOFSTRUCT;

#define LZERROR_BADINHANDLE (-1)
#define LZERROR_BADOUTHANDLE (-2)
#define LZERROR_READ (-3)
#define LZERROR_WRITE (-4)
#define LZERROR_GLOBALLOC (-5)
#define LZERROR_GLOBLOCK (-6)
#define LZERROR_BADVALUE (-7)
#define LZERROR_UNKNOWNALG (-8)

// Opens fileName as style says: OF_READ (sharing flags are accepted; sharing is
// advisory here) for reading, OF_CREATE with OF_WRITE or OF_READWRITE to create or empty
// a file for writing, OF_WRITE or OF_READWRITE alone for an existing file. OF_EXIST,
// OF_DELETE and OF_PARSE do their work and return 0 without a handle. reOpen (may be
// null) receives the full path and, on failure, the error in nErrCode.
// Returns a handle, LZERROR_BADINHANDLE when the file cannot be opened,
// LZERROR_UNKNOWNALG for an SZDD file of another mode, LZERROR_READ for a cut header,
// LZERROR_BADVALUE for a bad style.
INT WINAPI LZOpenFileA(LPSTR fileName, LPOFSTRUCT reOpen, WORD style);
// Expands a compressed source (or copies a plain one) to the end, writing it to dest.
// Returns the bytes written, or LZERROR_BADINHANDLE / LZERROR_BADOUTHANDLE for bad
// handles, LZERROR_READ when the source cannot be read or its compressed data ends
// before the length its header announces (what was expanded so far has been written),
// LZERROR_WRITE when dest cannot be written. A compressed source expands to exactly the
// announced length.
LONG WINAPI LZCopy(INT source, INT dest);
void WINAPI LZClose(INT file);
