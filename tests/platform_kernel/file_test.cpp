// Files: creation dispositions, reading and writing, the file pointer and the size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"

namespace {

using zevo::test::ScratchDir;

// Drives the Win32 file calls against real files in scratch directories and checks results
// together with the last error, because some calls set a meaningful error even when they succeed.
// The first test runs each creation disposition with and without an existing file. The second
// follows one handle through writing, seeking and reading, where each step depends on the file
// position the previous one left. The third covers invalid handles and paths.
TEST(File, DispositionsFollowTheSystem) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;     // the last error after the call
    size_t sizeAfter;  // of the file that held "old!"; 0 for a new one
  };
  // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file but still report
  // ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there. The size tells
  // them apart: 0 after the first, 4 after the second.
  const Case cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 4},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, 4},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 4},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so no file is left over from the case before.
    ScratchDir dir;
    const std::string path = dir.file("f");
    if (c.exists) zevo::test::writeWholeFile(path, "old!");
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read at once, since later calls such as CloseHandle may change the last error.
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(error, c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // A failed open must neither create a missing file nor remove an existing one.
    EXPECT_EQ(std::filesystem::exists(path), c.exists || c.opens);
    if (std::filesystem::exists(path)) {
      EXPECT_EQ(std::filesystem::file_size(path), c.sizeAfter);
    }
  }
}

TEST(File, ReadsWritesSeeksAndMeasures) {
  ScratchDir dir;
  const std::string path = dir.file("data");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  // Starts at 99 to show that the call writes the high half even when it is 0.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  // Four bytes before the end of ten is position 6, so the next read gets "6789".
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(h, buffer, 8, &done, nullptr));
  EXPECT_EQ(done, 4u);  // end of file: success with fewer bytes
  EXPECT_EQ(std::string(buffer, 4), "6789");
  ASSERT_TRUE(ReadFile(h, buffer, 8, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
  // From position 5, moving back 6 would give -1, so the call fails.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LONG farHigh = 1;  // 4 GiB past the start; a sparse position is fine
  // The target is 1 * 2^32 + 16: the low half is returned and the high half comes back through
  // farHigh.
  EXPECT_EQ(SetFilePointer(h, 16, &farHigh, FILE_BEGIN), 16u);
  EXPECT_EQ(farHigh, 1);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(File, BadHandlesAndNamesFail) {
  // Starts at 5 to show that a failed read sets the count to 0.
  DWORD done = 5;
  char byte;
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  ScratchDir dir;
  // The path exists but is a directory, which is reported as denied access and not as a missing
  // file.
  EXPECT_EQ(CreateFileA(dir.str().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // CREATE_ALWAYS creates the file but not its missing parent directory "a".
  EXPECT_EQ(CreateFileA(dir.file("a/b").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA(dir.file("missing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
