// The launcher as a real Windows program: a copy of zevomail.exe gets the "EXE", "ZEVO"
// and "FLAGS" resources through the system's own resource update calls (the viewer
// compressed with our SZDD compressor), then runs with a temporary directory of its own.
// The system's FindResourceA and LZ expansion must give the stub viewer its exact bytes
// and the picture, on the command line the viewer expects, and nothing may stay behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/win32.h"
#include "tools/zvo/pack/pe_resources.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fileText(const fs::path& path) {
  const std::vector<uint8_t> bytes = fileBytes(path);
  return {bytes.begin(), bytes.end()};
}

fs::path fullPath(const char* path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  // On success the result is the length without the terminating null. Zero means failure and
  // MAX_PATH or more means the buffer was too small; both fall back to the path as given.
  return n > 0 && n < MAX_PATH ? fs::path(std::string(full, n)) : fs::path(path);
}

std::vector<uint8_t> smallPicture() {
  const int width = 64, height = 128;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  // The product is divided first and then wraps at 256: index 100 gives 233, index 110 gives 256
  // and so 0.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 / 3);
  ImageFileContents contents;
  contents.header.lensScale = 31.0f;
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 85, false);
  return writeImageFile(contents);
}

// The cast is there because UpdateResourceA takes a non-const pointer, though it only reads the
// data.
bool addResource(HANDLE update, const char* type, WORD id, const std::vector<uint8_t>& bytes) {
  return UpdateResourceA(update, type, MAKEINTRESOURCEA(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size())) != FALSE;
}

class LauncherProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers keep test runs at the same time out of each other's folders. "tmp"
    // becomes the launcher's temporary directory and "out" receives the stub viewer's report.
    folder_ = fs::temp_directory_path() / ("zevo-launcher-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_ / "tmp");
    fs::create_directories(folder_ / "out");
  }
  void TearDown() override {
    std::error_code ignored;
    // With an error code remove_all does not throw, so a file still in use does not fail the test
    // during clean-up.
    fs::remove_all(folder_, ignored);
  }

  // A launcher carrying the stub viewer (compressed unless `store`), `picture` and `flags`.
  fs::path pack(const std::vector<uint8_t>& picture, const std::string& flags, bool store) {
    const fs::path launcher = folder_ / "packed.exe";
    // The resource update changes the file in place, so it works on a copy. copy_file throws when
    // the target exists, so a test that packs repeatedly must delete packed.exe in between.
    fs::copy_file(fullPath(ZEVO_LAUNCHER_EXE), launcher);
    const std::vector<uint8_t> viewer = fileBytes(fullPath(ZEVO_STUB_VIEWER_EXE));
    const std::vector<uint8_t> carried = store ? viewer : lz::compressSzdd(viewer.data(), viewer.size());
    // FALSE keeps the resources the launcher already has and adds to them.
    HANDLE update = BeginUpdateResourceA(launcher.string().c_str(), FALSE);
    EXPECT_NE(update, nullptr);
    if (update == nullptr) return {};
    bool added = addResource(update, "EXE", 101, carried) && addResource(update, "ZEVO", 102, picture);
    // Empty flags add no "FLAGS" resource at all here, whereas packWritten() then adds one filled
    // with zeros.
    if (!flags.empty()) added = added && addResource(update, "FLAGS", 103, {flags.begin(), flags.end()});
    EXPECT_TRUE(added);
    // The last argument tells the system to discard the changes. A failed add therefore leaves the
    // copy as it was, and the update handle is ended either way.
    EXPECT_TRUE(EndUpdateResourceA(update, added ? FALSE : TRUE));
    return launcher;
  }

  // The same, with the resources written as zvo pack --target windows writes them: a new
  // resource section made on the Linux side, no system resource update calls.
  fs::path packWritten(const std::vector<uint8_t>& picture, const std::string& flags, bool store) {
    const std::vector<uint8_t> viewer = fileBytes(fullPath(ZEVO_STUB_VIEWER_EXE));
    std::vector<zvo::pe::Resource> added;
    added.push_back({zvo::pe::ResourceKey::of("EXE"), zvo::pe::ResourceKey::of(uint16_t{101}), 1033,
                     store ? viewer : lz::compressSzdd(viewer.data(), viewer.size())});
    added.push_back({zvo::pe::ResourceKey::of("ZEVO"), zvo::pe::ResourceKey::of(uint16_t{102}), 1033, picture});
    std::vector<uint8_t> padded(flags.begin(), flags.end());
    // "S" becomes one letter and 35 zero bytes; empty flags become 36 zero bytes.
    padded.resize(36, 0);
    added.push_back({zvo::pe::ResourceKey::of("FLAGS"), zvo::pe::ResourceKey::of(uint16_t{103}), 1033, padded});
    std::vector<uint8_t> packed;
    std::string reason;
    EXPECT_TRUE(zvo::pe::addResources(fileBytes(fullPath(ZEVO_LAUNCHER_EXE)), added, packed, reason)) << reason;
    if (packed.empty()) return {};
    const fs::path launcher = folder_ / "packed.exe";
    // The temporary stream closes with this statement; Windows would refuse to start a program
    // file still open for writing.
    std::ofstream(launcher, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                    static_cast<std::streamsize>(packed.size()));
    return launcher;
  }

  // Starts `program` with the scratch temporary directory, the stub's report folder and
  // the stub's time to stay (`stubSleepMs`, 0: none); false (and a failure) when it
  // cannot be started.
  bool start(const fs::path& program, PROCESS_INFORMATION& process, DWORD stubSleepMs = 0) {
    const std::string tmp = (folder_ / "tmp").string(), out = (folder_ / "out").string();
    const std::string oldTmp = variable("TMP"), oldTemp = variable("TEMP");
    SetEnvironmentVariableA("TMP", tmp.c_str());
    SetEnvironmentVariableA("TEMP", tmp.c_str());
    SetEnvironmentVariableA("ZEVO_STUB_OUT", out.c_str());
    if (stubSleepMs > 0) SetEnvironmentVariableA("ZEVO_STUB_SLEEP_MS", std::to_string(stubSleepMs).c_str());
    std::string line = "\"" + program.string() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    process = PROCESS_INFORMATION{};
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("ZEVO_STUB_SLEEP_MS", nullptr);
    SetEnvironmentVariableA("ZEVO_STUB_OUT", nullptr);
    SetEnvironmentVariableA("TMP", oldTmp.empty() ? nullptr : oldTmp.c_str());
    SetEnvironmentVariableA("TEMP", oldTemp.empty() ? nullptr : oldTemp.c_str());
    if (!started) ADD_FAILURE() << "cannot start " << line << ": error " << GetLastError();
    return started != FALSE;
  }

  // Runs `program` as start does and returns its exit code.
  DWORD run(const fs::path& program) {
    PROCESS_INFORMATION process{};
    if (!start(program, process)) return 0xDEAD;
    return waitFor(process);
  }

  // Waits for `process` to end (at most 30 s, else ends it) and returns its exit code.
  static DWORD waitFor(PROCESS_INFORMATION& process) {
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << "the launcher did not end";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  static std::string variable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(value, n) : std::string();
  }

  size_t leftInTmp() const {
    size_t n = 0;
    // Counts the direct entries of the folder, a subfolder as one. Asking exists() leaves out an
    // entry deleted since it was listed.
    for (const auto& entry : fs::directory_iterator(folder_ / "tmp")) n += entry.exists() ? 1 : 0;
    return n;
  }

  fs::path folder_;
};

TEST_F(LauncherProgram, StartsTheCarriedViewerOnThePictureAndCleansUp) {
  // `automatic` says whether the viewer must be started with -s. `store` and `written` choose how
  // the launcher is packed and must make no difference to what the viewer gets.
  struct Case {
    const char* name;
    std::string flags;
    bool store;
    bool automatic;
    bool written;  // resources in a section written by the packer, not by the system
  };
  // "S" is the flag that must turn the picture; "xy" shows that other letters do not. Both ways of
  // writing resources are run with a compressed and a stored viewer.
  const Case cases[] = {{"compressed, no flags", "", false, false, false},
                        {"compressed, turning", "S", false, true, false},
                        {"stored, other flags", "xy", true, false, false},
                        {"written section, compressed, turning", "S", false, true, true},
                        {"written section, stored, no flags", "", true, false, true}};
  const std::vector<uint8_t> picture = smallPicture();
  const std::vector<uint8_t> viewer = fileBytes(fullPath(ZEVO_STUB_VIEWER_EXE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path launcher = c.written ? packWritten(picture, c.flags, c.store) : pack(picture, c.flags, c.store);
    // Both pack functions return an empty path when they fail, and there is then nothing to start.
    ASSERT_FALSE(launcher.empty());
    EXPECT_EQ(run(launcher), 0u);
    const fs::path out = folder_ / "out";
    // Checked as soon as run() returns, so the launcher must not end before the viewer has
    // finished its report.
    ASSERT_TRUE(fs::exists(out / "finished")) << "the viewer did not run";
    EXPECT_EQ(fileBytes(out / "viewer"), viewer) << "the viewer was not unpacked byte for byte";
    EXPECT_EQ(fileBytes(out / "image"), picture);
    const std::string line = fileText(out / "command_line");
    // Comparing with `automatic` checks both directions: -s must be there when asked for and
    // absent otherwise. The spaces make it an argument standing alone, not part of a path.
    EXPECT_EQ(line.find(" -s ") != std::string::npos, c.automatic) << line;
    EXPECT_EQ(line.front(), '"') << line;
    EXPECT_EQ(line.back(), '"') << line;
    EXPECT_EQ(leftInTmp(), 0u) << "temporary files stayed behind";
    std::error_code ignored;
    // Clears the launcher and the report, so the next case can copy its launcher and cannot pass
    // on files left by this one.
    fs::remove(launcher, ignored);
    for (const char* name : {"finished", "viewer", "image", "command_line"}) fs::remove(out / name, ignored);
  }
}

// One string of a program file's version block (English, Windows Latin 1), or "".
std::string versionString(const fs::path& program, const char* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(program.string().c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(program.string().c_str(), 0, size, block.data())) return {};
  char* value = nullptr;
  UINT length = 0;
  // The block is keyed by language and code page in hexadecimal: 0409 is US English and 04e4 is
  // 1252.
  const std::string path = std::string("\\StringFileInfo\\040904e4\\") + name;
  if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) return {};
  // `value` points into `block`, so the text is copied before the block goes away. strnlen drops
  // the terminating null that the reported length may include.
  return std::string(value, strnlen(value, length));
}

// The packed program is the launcher: its version block names the product and version of
// the viewer it carries, and what the launcher is.
TEST_F(LauncherProgram, APackedProgramKeepsTheLaunchersVersionBlock) {
  const fs::path packed = packWritten(smallPicture(), "S", false);
  ASSERT_FALSE(packed.empty());
  const fs::path viewer = fullPath(ZEVO_VIEWER_EXE);
  EXPECT_EQ(versionString(packed, "ProductName"), versionString(viewer, "ProductName"));
  EXPECT_EQ(versionString(packed, "ProductVersion"), versionString(viewer, "ProductVersion"));
  // versionString() gives "" on failure, and two failures would compare equal above; this shows
  // that a version was really read.
  EXPECT_FALSE(versionString(viewer, "ProductVersion").empty());
  EXPECT_NE(versionString(packed, "FileDescription").find("ZEVO picture"), std::string::npos)
      << versionString(packed, "FileDescription");
  // The file on disk is called packed.exe by now; the block still carries the launcher's own name.
  EXPECT_EQ(versionString(packed, "OriginalFilename"), "zevomail.exe");
}

// Ctrl+C in the console while the viewer runs: the launcher is not ended there and then
// but removes both temporary files first (once the viewer has ended: under Wine the
// event ends the viewer as well; on Windows a viewer without a console of its own runs
// on to its end). Wine ends a program by Ctrl+C with 0, so the exit code tells nothing
// here; Wine sends no Ctrl+Break to a whole console (error 6), and a console closed
// under a running program cannot be made from here.
BOOL WINAPI keepRunning(DWORD) { return TRUE; }  // the test itself stays

TEST_F(LauncherProgram, CtrlCInTheConsoleLeavesTheTemporaryFolderEmpty) {
  // A console of the test's own, which the launcher shares: the one a program run from
  // outside has cannot be sent events.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  ASSERT_TRUE(SetConsoleCtrlHandler(&keepRunning, TRUE));
  const fs::path launcher = packWritten(smallPicture(), "", false);
  ASSERT_FALSE(launcher.empty());
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(start(launcher, process, 3000));
  for (int i = 0; i < 1000 && !fs::exists(folder_ / "out" / "image"); ++i) Sleep(10);
  EXPECT_TRUE(fs::exists(folder_ / "out" / "image")) << "the viewer did not start";
  EXPECT_EQ(leftInTmp(), 2u) << "the viewer and the picture";
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
  waitFor(process);
  EXPECT_EQ(leftInTmp(), 0u) << "temporary files stayed behind";
  SetConsoleCtrlHandler(&keepRunning, FALSE);
  FreeConsole();
}

TEST_F(LauncherProgram, AnEmptyLauncherEndsWithMinusOneAndLeavesNothing) {
  // Exit codes are unsigned, so -1 arrives as 0xFFFFFFFF. The launcher is run where it was built,
  // with no resources added.
  EXPECT_EQ(run(fullPath(ZEVO_LAUNCHER_EXE)), static_cast<DWORD>(-1));
  EXPECT_FALSE(fs::exists(folder_ / "out" / "finished"));
  EXPECT_EQ(leftInTmp(), 0u);
}

}  // namespace
}  // namespace zevo
