// System and version information, and the process's error mode.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/kernel/kernel.h"

namespace {

struct ProcessorDescription {
  WORD architecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  WORD level = 0;
  WORD revision = 0;
  DWORD type = 0;
};

ProcessorDescription describeProcessor() {
  ProcessorDescription d;
#if defined(__i386__) || defined(__x86_64__)
  // This layer stands in for a 32-bit system: every x86 processor reports the Intel
  // architecture. The level is the family (base family, plus the extended family when
  // the base is 15); the revision is model and stepping, as the system gives them.
  d.architecture = PROCESSOR_ARCHITECTURE_INTEL;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  unsigned family = 4, model = 0, stepping = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    family = (eax >> 8) & 0xF;
    model = (eax >> 4) & 0xF;
    stepping = eax & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model |= ((eax >> 16) & 0xF) << 4;
  }
  d.level = static_cast<WORD>(family);
  d.revision = static_cast<WORD>((model << 8) | stepping);
  d.type = family >= 5 ? PROCESSOR_INTEL_PENTIUM : family == 4 ? PROCESSOR_INTEL_486 : PROCESSOR_INTEL_386;
#elif defined(__aarch64__)
  d.architecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
  d.architecture = PROCESSOR_ARCHITECTURE_ARM;
#endif
  return d;
}

std::atomic<UINT> errorMode{0};

}  // namespace

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (info == nullptr) return;
  static const ProcessorDescription processor = describeProcessor();
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = processor.architecture;
  const long page = ::sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(sizeof(void*) == 4 ? static_cast<uintptr_t>(0x7FFEFFFF)
                                                  : static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (count < 1) count = 1;
  const long maskBits = static_cast<long>(sizeof(DWORD_PTR) * 8);
  if (count > maskBits) count = maskBits;
  info->dwNumberOfProcessors = static_cast<DWORD>(count);
  info->dwActiveProcessorMask =
      count == maskBits ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << count) - 1;
  info->dwProcessorType = processor.type;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = processor.level;
  info->wProcessorRevision = processor.revision;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // ZEVO_PLATFORM=windows stands in for the Windows 98 line (whose 16-bit displays get
  // 16-bit pictures); otherwise the NT version the system reports to programs that
  // declare no newer one.
  const char* platform = std::getenv("ZEVO_PLATFORM");
  if (platform != nullptr && std::strcmp(platform, "windows") == 0) {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 2222;
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  } else {
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 2;
    info->dwBuildNumber = 9200;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  }
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = 1;  // a workstation
    ex->wReserved = 0;
  }
  return TRUE;
}

UINT WINAPI SetErrorMode(UINT mode) { return errorMode.exchange(mode); }
UINT WINAPI GetErrorMode() { return errorMode.load(); }
