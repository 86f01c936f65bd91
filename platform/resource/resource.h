// Win32 resources and version information, provided by our own layer.
//
// A program's resources come from two places, searched in this order: the archives our
// resource compiler linked into it (zevo_add_resources), and an archive appended to its
// executable file (appended_archive.h). Both hold the resource layouts the system uses,
// so code that reads resources is the same on every platform. Only the program's own
// module has resources: null or GetModuleHandleA(nullptr).
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/win32_types.h"

// ---- Resource types ------------------------------------------------------------------------
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_FONTDIR MAKEINTRESOURCEA(7)
#define RT_FONT MAKEINTRESOURCEA(8)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEA(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0C
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))

// ---- Finding and loading ---------------------------------------------------------------------
// type and name: MAKEINTRESOURCEA ids, "#123" for id 123, or names (compared without
// regard to case). Where a resource exists in several languages, US English is preferred,
// then the neutral language, then the first found. Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_HANDLE
// (a module other than the program's).
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
// The resource's data stays in memory for the life of the process: LoadResource returns
// it, LockResource returns its address, FreeResource does nothing (and returns FALSE, as
// the system does on success).
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);

// Copies string `id` of the string table, in the ANSI code page (UTF-8), into buffer:
// at most bufferMax - 1 bytes (never a partial character) and a terminating zero.
// Returns the bytes copied without the terminator; 0 for a missing or empty string
// (buffer then holds an empty string), for a null buffer or a bufferMax below 1.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

typedef UINT* PUINT;

// ---- Version information ------------------------------------------------------------------------
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

// The version resource (RT_VERSION 1) of a file: the running program's own file reads
// its linked-in resources, any other file an archive appended to it. The size is that of
// a block holding the tree with its texts already in the ANSI code page. 0 with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the file has no version resource, or
// ERROR_FILE_NOT_FOUND. *handle is set to 0.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Fills data with that block; fails with ERROR_INSUFFICIENT_BUFFER when size is smaller
// than GetFileVersionInfoSizeA said.
BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// Looks a value up in the block: "\\" gives the VS_FIXEDFILEINFO (length in bytes),
// "\\VarFileInfo\\Translation" the language and code-page pairs (length in bytes),
// "\\StringFileInfo\\040904e4\\Key" the text (length in characters with the
// terminator). Keys compare without regard to case. FALSE when the value is missing.
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);
