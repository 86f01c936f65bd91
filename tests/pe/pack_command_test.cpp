// zvo pack --target windows run as a command on a small Windows program made by the test:
// the written program carries the viewer (compressed, or as it is with --store), the
// picture and the flags as resources; a bad target or a damaged launcher is refused and
// leaves no output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/lz/szdd.h"
#include "tests/pe/pe_fixture.h"

namespace zvo::pe {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Runs the zvo program through the shell and checks the Windows program it packs. Each test starts
// in a fresh temporary folder with a picture made by the demo command, a minimal launcher and a
// viewer of repeated text. The pack command takes these three files and names out.exe as its
// output. The tests then judge the run by its exit status and by the files left in the folder,
// read back with the fixture's own reader.
Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PackCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("zevo-pe-pack-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_);
    ASSERT_EQ(zvo("demo --kind one --width 256 -o " + quoted(folder_ / "p.zvo")), 0);
    writeBytes(folder_ / "launcher.exe", minimalProgram());
    Bytes viewer;
    // The 12 characters repeat 250 times, so compression has much to gain and the later check for
    // a smaller carried copy can hold.
    for (int i = 0; i < 3000; ++i) viewer.push_back(static_cast<uint8_t>("viewer code "[i % 12]));
    writeBytes(folder_ / "viewer.exe", viewer);
  }
  void TearDown() override {
    // With an error code remove_all does not throw on a file system error, so a failed cleanup
    // cannot fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
  // The exit status of zvo run with `arguments`.
  int zvo(const std::string& arguments) {
    const int status = std::system((std::string("'") + ZEVO_ZVO + "' " + arguments + " >/dev/null 2>&1").c_str());
    // The low seven bits are zero after a normal exit and the exit code sits in the next byte:
    // 0x0200 gives 2. A process ended by a signal, or a command that could not be started, gives
    // -1, which matches no expected code.
    return status >= 0 && (status & 0x7F) == 0 ? (status >> 8) & 0xFF : -1;
  }
  std::string pack(const std::string& extra) {
    return "pack --target windows --image " + quoted(folder_ / "p.zvo") + " --launcher " +
           quoted(folder_ / "launcher.exe") + " --viewer " + quoted(folder_ / "viewer.exe") + " -o " +
           quoted(folder_ / "out.exe") + " " + extra;
  }
  fs::path folder_;
};

TEST_F(PackCommand, WritesTheResourcesTheLauncherLooksFor) {
  struct Case {
    const char* name;
    const char* options;
    bool stored;
    uint8_t flag;
  };
  const Case cases[] = {{"compressed", "", false, 0}, {"stored, turning", "--store --auto-turn", true, 'S'}};
  const Bytes viewer = fileBytes(folder_ / "viewer.exe"), picture = fileBytes(folder_ / "p.zvo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases write the same out.exe, so the second run has to replace the file of the first.
    ASSERT_EQ(zvo(pack(std::string(c.options) + " --force")), 0);
    const Bytes out = fileBytes(folder_ / "out.exe");
    const Reader r(out);
    EXPECT_EQ(r.sections, 2u);
    const auto carried = r.find("EXE", "#101", 1033);
    ASSERT_TRUE(carried);
    if (c.stored) {
      EXPECT_EQ(*carried, viewer);
    } else {
      Bytes expanded;
      ASSERT_TRUE(zevo::lz::expandFile(*carried, expanded)) << "the viewer is not SZDD-compressed";
      EXPECT_EQ(expanded, viewer);
      EXPECT_LT(carried->size(), viewer.size());
    }
    EXPECT_EQ(r.find("ZEVO", "#102", 1033), picture);
    // The flags resource is 36 bytes: the first is 'S' with --auto-turn and zero without, the
    // others stay zero.
    Bytes flags(36, 0);
    flags[0] = c.flag;
    EXPECT_EQ(r.find("FLAGS", "#103", 1033), flags);
    EXPECT_EQ(r.find("ZZ", "#5", 0), text("old")) << "the launcher's own resources are kept";
  }
}

TEST_F(PackCommand, RefusesBadTargetsAndLaunchersAndWritesNothing) {
  std::string otherTarget = pack("");
  // The first "windows" in the line is the value of --target, since the folder's paths come after
  // it.
  otherTarget.replace(otherTarget.find("windows"), 7, "macos");
  EXPECT_EQ(zvo(otherTarget), 2);
  Bytes damaged = minimalProgram();
  put32(damaged, kOptional + 60, kTable + 40);  // no room for another section header
  writeBytes(folder_ / "launcher.exe", damaged);
  EXPECT_EQ(zvo(pack("")), 1);
  writeBytes(folder_ / "launcher.exe", text("not a program"));
  EXPECT_EQ(zvo(pack("")), 1);
  // Checked after all three refused runs, so none of them may have created the output.
  EXPECT_FALSE(fs::exists(folder_ / "out.exe"));
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_NE(entry.path().extension(), ".part") << "a partial file stayed behind";
}

}  // namespace
}  // namespace zvo::pe
