// The launcher run 200 times in a row, packed with the stub viewer: every run ends with
// 0 and leaves no temporary file. Runs only with ZEVO_SOAK set (ctest -L soak).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/lz/szdd_compressor.h"
#include "platform/resource/appended_archive.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/soak/process_probe.h"

namespace zevo {
namespace {

using resources::ResourceEntry;
using resources::ResourceId;

// Builds one program file, the launcher with a compressed stub viewer, a small picture and a flags
// block appended, and starts that same file again and again. After each run it looks at the exit
// code and at what is left in the scratch temporary directory, then empties the output directory
// so that the next run starts from the same state.
TEST(LauncherSoak, TwoHundredRunsLeaveNoTemporaryFile) {
  if (!testing::soakWanted()) GTEST_SKIP() << "soak runs only with ZEVO_SOAK set";
  test::LauncherScratch scratch;
  const std::vector<uint8_t> stub = test::fileBytes(ZEVO_STUB_VIEWER);
  const std::vector<uint8_t> viewer = lz::compressSzdd(stub.data(), stub.size());
  std::vector<uint8_t> flags(36, 0);
  flags[0] = 'S';
  const std::vector<ResourceEntry> entries = {
      {ResourceId::of("EXE"), ResourceId::of(uint16_t{101}), 1033, viewer},
      {ResourceId::of("ZEVO"), ResourceId::of(uint16_t{102}), 1033, test::smallPicture()},
      {ResourceId::of("FLAGS"), ResourceId::of(uint16_t{103}), 1033, flags},
  };
  const std::string packed = scratch.path("packed").string();
  test::writeBytes(packed, resources::appendArchive(test::fileBytes(ZEVO_LAUNCHER), entries));
  // A newly written file is normally not executable on Unix-like systems, and without this the
  // program could not be started.
  std::filesystem::permissions(packed, std::filesystem::perms::owner_all);

  const DWORD start = GetTickCount();
  int failures = 0;
  for (int run = 0; run < 200; ++run) {
    const DWORD code = test::runProgram(packed, "\"" + packed + "\"", test::environmentFor(scratch));
    const std::vector<std::string> left = scratch.leftInTmp();
    if (code != 0 || !left.empty()) {
      ++failures;
      ADD_FAILURE() << "run " << run << ": exit " << code << (left.empty() ? "" : ", left " + left.front());
      // Stops at the fourth failure, so that a launcher that is broken altogether does not fill
      // the log with the same report.
      if (failures > 3) break;
    }
    std::filesystem::remove_all(scratch.out());
    std::filesystem::create_directories(scratch.out());
  }
  std::printf("soak launcher: 200 runs in %.1f s, %d failed, %zu files left in the temporary directory\n",
              (GetTickCount() - start) / 1000.0, failures, scratch.leftInTmp().size());
}

}  // namespace
}  // namespace zevo
