// The one header through which the project reaches the operating system.
//
// On Windows it is the system's own API. Everywhere else it is our own subset of
// Win32, with the same names, types, constants and documented behaviour, provided by
// the libraries under platform/ (kernel, user, gdi, resource, lz, shell and the backends).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <lzexpand.h>
#include <winver.h>
#include <shellapi.h>
#else
#include "platform/win32_types.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"
#include "platform/lz/lz.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "platform/shell/shell.h"
#endif
