// A program with an archive appended to its file, as `zvo pack` makes the launcher:
// started for real, it finds the resources through FindResourceA.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/resource/appended_archive.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"
#include "tests/platform_resource/resource_bytes.h"

namespace {

using namespace zevo::resources;

// Returns the child's exit code, or 1000 plus the system error when it could not be started, so
// that a failed start cannot be taken for the exit codes 0 and 2 that the test expects.
DWORD runPacked(const std::string& program, const std::string& expectedFile) {
  std::string line = "\"" + program + "\" " + expectedFile;
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &info))
    return 1000 + GetLastError();
  // Waiting first makes the code read below the final one; a process that is still running would
  // report STILL_ACTIVE.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

TEST(AppendedArchive, APackedProgramFindsItsResources) {
  zevo::test::ScratchDir dir;
  const std::vector<uint8_t> program = zevo::test::fileBytes(ZEVO_RESOURCE_CHILD);
  ASSERT_FALSE(program.empty());
  std::vector<uint8_t> exe(5000);
  // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 138, 13 and
  // so on.
  for (size_t i = 0; i < exe.size(); ++i) exe[i] = static_cast<uint8_t>(i * 131 + 7);
  // The same bytes go into the EXE resource and into a file whose path is the child's argument.
  zevo::test::writeWholeFile(dir.file("expected"), std::string(exe.begin(), exe.end()));
  std::vector<uint8_t> flags(36, 0);
  flags[0] = 'S';
  const std::vector<ResourceEntry> entries = {
      {ResourceId::of("EXE"), ResourceId::of(uint16_t{101}), 1033, exe},
      {ResourceId::of("ZEVO"), ResourceId::of(uint16_t{102}), 1033, {1, 2, 3}},
      {ResourceId::of("FLAGS"), ResourceId::of(uint16_t{103}), 1033, flags},
  };
  struct Case {
    const char* what;
    size_t flip;  // offset of a byte to change from the end of the program, or 0
    DWORD exit;
  };
  // The flip column has two special values: 0 leaves the packed file as it is, and SIZE_MAX uses
  // the program with no archive appended at all.
  const Case cases[] = {{"intact", 0, 0}, {"a data byte changed", 100, 2}, {"not packed", SIZE_MAX, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> packed = c.flip == SIZE_MAX ? program : appendArchive(program, entries);
    // The changed bit lies 100 bytes past the program's own end, so the program itself still
    // starts and only the archive is damaged.
    if (c.flip != 0 && c.flip != SIZE_MAX) packed[program.size() + c.flip] ^= 0x40;
    const std::string path = dir.file("packed");
    // All cases share one path. Removing it first makes the write below create a new file and not
    // rewrite the executable that has just run.
    std::filesystem::remove(path);
    zevo::test::writeWholeFile(path, std::string(packed.begin(), packed.end()));
    // A newly written file has no execute permission of its own accord, and the start would fail
    // without it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // A changed archive and a missing one end with the same exit code: damage makes the resources
    // unavailable, not partly readable.
    EXPECT_EQ(runPacked(path, dir.file("expected")), c.exit) << c.what;
  }
}

}  // namespace
