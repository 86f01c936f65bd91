// The shell's one call the viewer makes: ShellExecuteA with the "open" verb, which
// hands a web address to the system's browser.
//
// Here "open" starts the desktop's opener (xdg-open, or the program named by
// ZEVO_BROWSER) with the address as its one argument, through CreateProcessA: no
// shell reads the address. Like Windows, it returns at once; a value above 32 means
// the program was started, SE_ERR_FNF (2) that it was not found, SE_ERR_NOASSOC (31)
// a verb other than "open" (or none).
#pragma once

#include "platform/win32_types.h"

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCommand);
