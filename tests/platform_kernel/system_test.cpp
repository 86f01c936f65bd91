// System, version and module information, and the error mode.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"

namespace {

// Checks the queries a program makes about its surroundings: processor, system version, error mode
// and its own module. Output records and buffers are often filled with a known pattern first, so
// that an unset field or a write past the given size shows. The error mode and ZEVO_PLATFORM are
// shared by the whole process, so the tests that change them reset them at the end.
TEST(SystemInfo, DescribesTheProcessorConsistently) {
  SYSTEM_INFO info;
  std::memset(&info, 0xCD, sizeof(info));
  GetSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  // The mask has one bit for each active processor, so its bit count must equal the reported
  // number.
  EXPECT_EQ(static_cast<DWORD>(std::popcount(static_cast<uint64_t>(info.dwActiveProcessorMask))),
            info.dwNumberOfProcessors);
  EXPECT_GE(info.dwPageSize, 4096u);
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0.
  EXPECT_EQ(info.dwPageSize & (info.dwPageSize - 1), 0u);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  EXPECT_LT(info.lpMinimumApplicationAddress, info.lpMaximumApplicationAddress);
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  // Any processor this code runs on is at least a Pentium-class family 5 or later.
  EXPECT_GE(info.wProcessorLevel, 5);
  EXPECT_EQ(info.dwProcessorType, static_cast<DWORD>(PROCESSOR_INTEL_PENTIUM));
#else
  EXPECT_NE(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
#endif
}

TEST(VersionInfo, AcceptsOnlyTheTwoDocumentedSizes) {
  struct Case {
    DWORD size;
    BOOL ok;
  };
  // 148 is the plain record: five 4-byte fields and 128 characters. The extended one adds 8 bytes,
  // giving 156. The neighbours 147, 149 and 157 show that the size must match exactly.
  const Case cases[] = {{0, FALSE}, {147, FALSE}, {148, TRUE}, {149, FALSE}, {156, TRUE}, {157, FALSE}};
  for (const Case& c : cases) {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0xCD, sizeof(info));
    info.dwOSVersionInfoSize = c.size;
    SetLastError(0);
    EXPECT_EQ(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)), c.ok) << c.size;
    if (c.ok) {
      EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
      EXPECT_GE(info.dwMajorVersion, 5u);
      EXPECT_EQ(info.szCSDVersion[0], '\0');
      if (c.size == 148) {
        // This field starts at byte 148, just behind the short record, so it must still hold the
        // fill pattern.
        EXPECT_EQ(info.wServicePackMajor, 0xCDCD) << "wrote past the short record";
      }
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
  }
}

// ZEVO_PLATFORM chooses the system line the version query reports: the NT line unless
// "windows" asks for the Windows 98 one (where a 16-bit display gets 16-bit pictures).
TEST(VersionInfo, PlatformSettingChoosesTheSystemLine) {
  struct Case {
    const char* setting;  // null: not set
    DWORD platform;
    DWORD major;
  };
  // A value that is not recognised, such as "os/2", behaves like no setting at all.
  const Case cases[] = {
      {nullptr, VER_PLATFORM_WIN32_NT, 6},
      {"nt", VER_PLATFORM_WIN32_NT, 6},
      {"windows", VER_PLATFORM_WIN32_WINDOWS, 4},
      {"os/2", VER_PLATFORM_WIN32_NT, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(not set)");
    if (c.setting) setenv("ZEVO_PLATFORM", c.setting, 1);
    else unsetenv("ZEVO_PLATFORM");
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(info.dwMajorVersion, c.major);
  }
  unsetenv("ZEVO_PLATFORM");
}

TEST(ErrorMode, SetReturnsThePreviousModeSoFlagsCanBeAdded) {
  const UINT original = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  // The inner call clears the mode and returns the 2 set above; or-ing in 1 and 0x8000 gives
  // 0x8003. The outer call returns 0 because the inner one has just cleared the mode.
  EXPECT_EQ(SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), 0u);
  EXPECT_EQ(GetErrorMode(), 0x8003u);
  SetErrorMode(original);
}

TEST(ModuleFileName, NamesThisProgramAndTruncatesLikeTheSystem) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(std::strlen(path), n);
  EXPECT_TRUE(std::filesystem::path(path).is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  // The program's own handle and null must name the same file.
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, MAX_PATH), n);

  char small[6];
  std::memset(small, 'x', sizeof(small));
  // A size of 5 leaves room for four characters and the terminator, and the return value is the
  // size itself. The sixth byte lies outside that size and must keep its 'x'.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(path, 4));
  EXPECT_EQ(small[5], 'x');
}

TEST(ModuleHandle, TheProgramHasAHandleAndNamedModulesFail) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
  EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
  char path[MAX_PATH];
  // An address that belongs to no module must be refused, not taken for the program.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(path), path, MAX_PATH), 0u);
}

}  // namespace
