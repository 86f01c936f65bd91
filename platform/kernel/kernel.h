// Win32 kernel services provided by our own layer: files, threads, synchronisation,
// time, code pages. Each call behaves as the Win32 documentation describes, within
// the subset the project uses; differences are noted at the declaration.
#pragma once

#include "platform/win32_types.h"

// ---- Errors ---------------------------------------------------------------------
// The calling thread's last-error value, set by failing calls as on Win32.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
// The system's text for an error code (FORMAT_MESSAGE_FROM_SYSTEM, with
// FORMAT_MESSAGE_IGNORE_INSERTS; source, language and arguments are not used), ending in
// "\r\n" as on Windows. The texts are this system's own: for the thread's last error, when
// a failing call set it from a system error, the words of that error ("No such file or
// directory"); otherwise a fixed text per code. Returns the characters written without the
// terminator, or 0 with ERROR_INSUFFICIENT_BUFFER (the text does not fit) or
// ERROR_INVALID_PARAMETER (other flags, no buffer).
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, void* arguments);

// ---- Handles and files ----------------------------------------------------------
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Opens or creates a file. Sharing is advisory here: the file may be opened by
// others whatever dwShareMode says. Paths are UTF-8 (the ANSI code page).
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
// Moves the file pointer; returns the low 32 bits of the new position, or
// INVALID_SET_FILE_POINTER with the last error set.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod);
// Returns the low 32 bits of the size (the high part through fileSizeHigh), or
// INVALID_FILE_SIZE with the last error set.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI DeleteFileA(LPCSTR fileName);

// ---- Synchronisation --------------------------------------------------------------
// A recursive lock for the threads of one process.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);

LONG WINAPI InterlockedIncrement(LONG volatile* addend);
LONG WINAPI InterlockedDecrement(LONG volatile* addend);
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
LONG WINAPI InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);

// ---- Threads ------------------------------------------------------------------------
#define STILL_ACTIVE 259
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define CREATE_SUSPENDED 0x00000004u

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Starts a thread at once (CREATE_SUSPENDED is not supported). The handle stays
// valid after the thread ends, until CloseHandle.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId);
// STILL_ACTIVE while the thread runs, then the code it returned or passed to ExitThread.
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
[[noreturn]] void WINAPI ExitThread(DWORD exitCode);
DWORD WINAPI GetCurrentThreadId();
// Waits until a thread or a process has ended: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED
// with ERROR_INVALID_HANDLE for any other handle.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- Time ---------------------------------------------------------------------------------
void WINAPI Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD WINAPI GetTickCount();

// ---- Code pages ---------------------------------------------------------------------------
// The ANSI code page of this layer is UTF-8; wide strings are UTF-16.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Returns the number of units written (or needed when the output size is 0); 0 on
// failure with ERROR_INSUFFICIENT_BUFFER or ERROR_NO_UNICODE_TRANSLATION. A source
// length of -1 converts up to and including the terminator.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wide, int wideCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

// ---- System and version information -------------------------------------------------------
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");

// x86 and x86-64 report PROCESSOR_ARCHITECTURE_INTEL with the family from CPUID in
// wProcessorLevel; other processors report their own architecture.
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
// Reports the NT platform. Fails (FALSE, ERROR_INSUFFICIENT_BUFFER) unless
// dwOSVersionInfoSize is at least 148.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

// OSVERSIONINFOA followed by the service-pack, suite and product fields; GetVersionExA
// accepts either size.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA is 156 bytes");

// ---- Processors the process may use ----------------------------------------------------------
// A pseudo-handle for the calling process ((HANDLE)-1), which needs no closing.
HANDLE WINAPI GetCurrentProcess();
// The processors the process may run on (processMask) and those of the system
// (systemMask), one bit a processor, processor 0 the lowest. Where the process's control
// group limits its processor time to a quota (cgroup v2 `cpu.max`, the smallest along
// its path), processMask keeps only as many of its processors as the quota covers,
// rounded up, the lowest first: the processors it can keep busy at once. Processors past
// the mask's width are left out. Only the current process (ERROR_INVALID_HANDLE for
// any other handle); ERROR_INVALID_PARAMETER for a null pointer.
BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// ---- Error mode ------------------------------------------------------------------------------
// The process's error mode is kept and reported; there are no system error boxes to suppress.
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u
// Sets the error mode and returns the previous one.
UINT WINAPI SetErrorMode(UINT mode);
UINT WINAPI GetErrorMode();

// ---- Modules and the command line ------------------------------------------------------------
// The program's own module: a fixed non-null handle. Named modules are not supported
// (null with ERROR_FILE_NOT_FOUND).
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// The full path of the program file (null or the program's handle). Returns the length
// without the terminator; when the buffer is too small, the name is cut to size - 1
// characters plus the terminator, the result is size and the last error is
// ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// The process's command line. A process started by CreateProcessA sees exactly the line
// its parent gave; any other sees its arguments joined by the Windows quoting convention
// (an argument with a space, a tab or a double quote is enclosed in double quotes, with a
// backslash before each inner double quote and the backslashes in front of it doubled), so
// that splitting the line by that convention gives the arguments back. An argument that
// starts with '/' is an absolute path here and is quoted as well, so that it does not
// read as a '/' switch; only '/' followed by letters alone ("/s") stays a switch.
LPSTR WINAPI GetCommandLineA();

// ---- Program entry -----------------------------------------------------------------------------
// How a window is shown: WinMain's last argument and ShowWindow's command (user.h).
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

// A GUI program defines WinMain and links zevo_winmain, whose main calls it with the
// program's module, no previous instance, the command line after the program name and
// SW_SHOWDEFAULT, and returns its result as the exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// ---- Temporary files ----------------------------------------------------------------------------
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

// The directory for temporary files: $TMPDIR, else /tmp, as an absolute path ending in
// '/'. Returns its length without the terminator, or, when the buffer is too small, the
// size needed including the terminator (the buffer is left alone).
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Forms pathName/PREFXXXX.tmp (the first three characters of prefix, four upper-case hex
// digits) in fileName (MAX_PATH characters). With unique 0 it picks a number whose name
// does not exist yet and creates that file, empty, with mode 0600, exclusively (so no two
// callers in any threads or processes get the same name); it fails with ERROR_FILE_EXISTS
// when all 65535 names are taken. With unique non-zero it only forms the name from its
// low 16 bits. Returns the number used, or 0 with the last error set; a pathName longer
// than MAX_PATH - 14 gives ERROR_BUFFER_OVERFLOW.
UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR fileName);

// ---- Processes ----------------------------------------------------------------------------------
#define DEBUG_PROCESS 0x00000001u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESIZE 0x00000002u
#define STARTF_USEPOSITION 0x00000004u
#define STARTF_USESTDHANDLES 0x00000100u

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// This process's start-up information: cb set, no flags, everything else zero.
void WINAPI GetStartupInfoA(LPSTARTUPINFOA startupInfo);
// Starts a program directly (never through a shell). applicationName is the file to run
// (a relative name is taken from the current directory); when it is null, the first word
// of commandLine is, searched along $PATH when it has no '/'. commandLine is split into
// the new program's arguments by the Windows convention, and the program sees exactly
// this line through GetCommandLineA. environment is null (this process's) or a block of
// "NAME=value" strings ending with an empty one; currentDirectory null keeps this one.
// STARTF_USESTDHANDLES passes the three given file handles as standard input, output and
// error. Priority classes are accepted and have no effect; CREATE_SUSPENDED and
// CREATE_UNICODE_ENVIRONMENT are not supported (ERROR_NOT_SUPPORTED). A program that cannot
// be started fails (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT ...)
// and leaves no process behind. Unlike Windows, a program file needs its execute
// permission (ERROR_ACCESS_DENIED without it). The process and thread handles both
// stand for the new process; close each with CloseHandle.
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the process runs; afterwards its exit status (0-255), 128 + the
// signal number when a signal ended it, or the code given to TerminateProcess. The first
// call that sees the process ended collects it, so no defunct process stays behind.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Ends the process at once; its exit code becomes exitCode.
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);
DWORD WINAPI GetCurrentProcessId();

// ---- Console control ----------------------------------------------------------------------------
// The signals that ask a program to end arrive as console control events: SIGINT as
// CTRL_C_EVENT, SIGQUIT (Ctrl+\, the terminal's Ctrl+Break) as CTRL_BREAK_EVENT, SIGHUP
// (the terminal closed) as CTRL_CLOSE_EVENT, SIGTERM as CTRL_SHUTDOWN_EVENT. Every other
// signal whose default action ends a process and that no fault of the process raises
// (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ,
// SIGSTKFLT and the real-time signals) arrives as an event of this layer's own,
// CTRL_SIGNAL_EVENT_BASE + the signal's number, which Windows never sends. SIGKILL cannot
// be caught, and SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and SIGSYS are left to
// end the process at once.
#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
#define CTRL_LOGOFF_EVENT 5
#define CTRL_SHUTDOWN_EVENT 6
#define CTRL_SIGNAL_EVENT_BASE 0x100

typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD ctrlType);
// Adds (add TRUE) or removes a handler. As on Windows, each event is handed to the
// handlers on a thread of the system's own, the last added first, until one returns
// TRUE; when none does, the process ends as the event asks: here by the signal itself, so
// that its parent sees 128 + the signal's number. A null handler is not supported
// (ERROR_INVALID_PARAMETER).
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
// Sends an event to the process with id processGroupId (one CreateProcessA started, for
// instance), or with 0 to every process of this one's group, as the signal it stands for.
// Unlike Windows, any event above but CTRL_LOGOFF_EVENT can be sent and the process need
// not lead a group; the others fail with ERROR_INVALID_PARAMETER.
BOOL WINAPI GenerateConsoleCtrlEvent(DWORD ctrlEvent, DWORD processGroupId);
