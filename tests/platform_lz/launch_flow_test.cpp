// The services the launcher combines, end to end: a compressed program and a data file
// written to fresh temporary files, expanded with LZCopy, the program started on the
// data file with a quoted command line, waited for by polling, and both files deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/file_mode.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"
#include "tests/platform_kernel/viewer_command_line.h"

namespace {

// The temporary directory, as the launcher finds it.
std::string systemTempDir() {
  char tempDir[MAX_PATH];
  return GetTempPathA(MAX_PATH, tempDir) == 0 ? std::string() : std::string(tempDir);
}

// One carried file to one temporary file in `tempDir`: the raw bytes first, then
// expanded (a plain file is copied unchanged). Empty on failure, with nothing left behind.
std::string extract(const std::vector<uint8_t>& carried, const std::string& tempDir = systemTempDir()) {
  if (tempDir.empty()) return {};
  char raw[MAX_PATH];
  if (GetTempFileNameA(tempDir.c_str(), "zvo", 0, raw) == 0) return {};
  HANDLE file = CreateFileA(raw, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  DWORD written = 0;
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  WriteFile(file, carried.data(), static_cast<DWORD>(carried.size()), &written, nullptr) &&
                  written == carried.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  char out[MAX_PATH];
  if (!ok || GetTempFileNameA(tempDir.c_str(), "zvo", 0, out) == 0) {
    DeleteFileA(raw);
    return {};
  }
  OFSTRUCT a, b;
  const INT source = LZOpenFileA(raw, &a, OF_SHARE_DENY_WRITE);
  const INT dest = LZOpenFileA(out, &b, OF_CREATE | OF_WRITE);
  const LONG copied = source >= 0 && dest >= 0 ? LZCopy(source, dest) : -1;
  if (source >= 0) LZClose(source);
  if (dest >= 0) LZClose(dest);
  DeleteFileA(raw);
  if (copied < 0) {
    DeleteFileA(out);
    return {};
  }
  return out;
}

// A file that cannot be opened gives an empty vector, not an error, which is why the test asserts
// that the program's bytes are not empty.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LaunchFlow, ExtractsStartsWaitsAndCleansUp) {
  const std::vector<uint8_t> program = fileBytes(ZEVO_KERNEL_CHILD);
  ASSERT_FALSE(program.empty());
  const std::vector<uint8_t> packed = zevo::lz::compressSzdd(program.data(), program.size());
  // The bytes do not start with the SZDD magic, so this file takes the plain copy path while the
  // program takes the expanding one. The 0 and 0xFF would expose any handling as text.
  const std::vector<uint8_t> image = {'Z', 'E', 'V', 'O', 1, 2, 3, 0, 0xFF};

  const std::string viewerPath = extract(packed);
  ASSERT_FALSE(viewerPath.empty());
  const std::string imagePath = extract(image);
  ASSERT_FALSE(imagePath.empty());
  EXPECT_EQ(fileBytes(viewerPath), program);
  EXPECT_EQ(fileBytes(imagePath), image);

  // The expanded copy is an ordinary data file, so its owner needs execute permission before
  // CreateProcessA can start it.
  ASSERT_TRUE(platform::makeExecutableByOwner(viewerPath.c_str()));
  zevo::test::ScratchDir dir;
  const std::string report = dir.file("report");
  // Traced through viewerImagePath: the first token ends at the quote followed by a space, -s is
  // skipped for its dash, and the third token is cut at its closing quote and loses its opening
  // one, leaving imagePath.
  std::string line = "\"" + viewerPath + "\" -s \"" + imagePath + "\"";
  std::string environment = "ZEVO_CHILD_REPORT=" + report;
  // An environment block ends with two zero bytes. The one pushed here ends the variable, and the
  // string's own terminator ends the block.
  environment.push_back('\0');
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  SECURITY_ATTRIBUTES inherit{12, nullptr, TRUE};
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(viewerPath.c_str(), line.data(), &inherit, &inherit, TRUE, NORMAL_PRIORITY_CLASS,
                             environment.data(), nullptr, &startup, &info))
      << GetLastError();
  // The loop also ends if GetExitCodeProcess fails. The code then keeps its starting value
  // STILL_ACTIVE, and the check for 0 below fails.
  DWORD code = STILL_ACTIVE;
  while (GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE) Sleep(5);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(code, 0u);

  std::istringstream seen(zevo::test::readWholeFile(report));
  std::string commandLine;
  std::getline(seen, commandLine);
  EXPECT_EQ(commandLine, line);
  EXPECT_EQ(zevo::test::viewerImagePath(commandLine), imagePath);

  EXPECT_TRUE(DeleteFileA(viewerPath.c_str()));
  EXPECT_TRUE(DeleteFileA(imagePath.c_str()));
  EXPECT_FALSE(std::filesystem::exists(viewerPath));
  EXPECT_FALSE(std::filesystem::exists(imagePath));
}

TEST(LaunchFlow, ADamagedCarriedFileLeavesNothingBehind) {
  const std::vector<uint8_t> data(5000, 'x');
  std::vector<uint8_t> packed = zevo::lz::compressSzdd(data.data(), data.size());
  packed.erase(packed.end() - 2, packed.end());  // its last two bytes lost
  // A temporary directory of its own: tests running beside this one make temporary
  // files of the same names in the system's.
  zevo::test::ScratchDir dir;
  EXPECT_TRUE(extract(packed, dir.str() + "/").empty());
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    ADD_FAILURE() << e.path().filename().string() << " was left behind";
}

}  // namespace
