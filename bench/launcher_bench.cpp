// Start-up of a self-contained picture: the time from starting a packed launcher to the
// viewer's first frame that shows the picture, against starting the viewer on the same
// file directly. The viewer runs on the headless backend and writes each presented
// frame to a folder (ZEVO_DUMP_FRAMES); the time a frame file appears there is noted,
// and the first that shows the picture (not the black and grey frames before it) marks
// the end. Counters give the packed program's size against the viewer and the picture
// as two plain files. Argument stripped: 1 for the viewer and the launcher both
// stripped of symbols and debugging information, as installed programs are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/frame_check.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/resource/appended_archive.h"
#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

HANDLE start(const std::string& program, std::string line, std::vector<char>* environment, DWORD* id = nullptr) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      environment != nullptr ? environment->data() : nullptr, nullptr, &startup, &info))
    return nullptr;
  CloseHandle(info.hThread);
  if (id != nullptr) *id = info.dwProcessId;
  return info.hProcess;
}

DWORD finish(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// A folder with the picture, the packed launcher, the temporary directory and the frame
// folder, made once.
struct Setup {
  fs::path viewerPath, root, picture, packed, tmp, frames;
  uintmax_t viewerBytes = 0, pictureBytes = 0, launcherBytes = 0, packedBytes = 0;
  bool ok = false;

  Setup(const char* viewerFile, const char* launcherFile, const char* name) : viewerPath(viewerFile) {
    root = fs::temp_directory_path() /
           ("zevo-launcher-bench-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    fs::create_directories(root / "tmp");
    picture = root / "picture.zvo";
    packed = root / "packed";
    tmp = root / "tmp";
    frames = root / "frames";
    HANDLE demo = start(ZEVO_ZVO, quoted(ZEVO_ZVO) + " demo --width 1024 -o " + quoted(picture), nullptr);
    if (demo == nullptr || finish(demo) != 0) return;
    const std::vector<uint8_t> viewer = fileBytes(viewerPath);
    const std::vector<uint8_t> image = fileBytes(picture);
    using zevo::resources::ResourceId;
    const std::vector<zevo::resources::ResourceEntry> entries = {
        {ResourceId::of("EXE"), ResourceId::of(uint16_t{101}), 1033, zevo::lz::compressSzdd(viewer.data(), viewer.size())},
        {ResourceId::of("ZEVO"), ResourceId::of(uint16_t{102}), 1033, image},
        {ResourceId::of("FLAGS"), ResourceId::of(uint16_t{103}), 1033, std::vector<uint8_t>(36, 0)},
    };
    const std::vector<uint8_t> program = zevo::resources::appendArchive(fileBytes(launcherFile), entries);
    std::ofstream(packed, std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    fs::permissions(packed, fs::perms::owner_all);
    viewerBytes = viewer.size();
    pictureBytes = image.size();
    launcherBytes = fs::file_size(launcherFile);
    packedBytes = program.size();
    ok = true;
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::vector<char> environment() const {
    std::vector<std::string> entries = {"TMPDIR=" + tmp.string(), "ZEVO_BACKEND=headless",
                                        "ZEVO_DUMP_FRAMES=" + frames.string()};
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    }
    std::vector<char> block;
    for (const std::string& e : entries) {
      block.insert(block.end(), e.begin(), e.end());
      block.push_back('\0');
    }
    block.push_back('\0');
    return block;
  }

  // Waits (1 ms steps, at most 20 s) until a frame file that shows the picture has
  // appeared; the time it was first seen, or nothing.
  bool waitForPicture(Clock::time_point* shown) const {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::map<std::string, Clock::time_point> seen;  // frame files not yet read, when first seen
    std::set<std::string> read;
    std::error_code error;
    while (Clock::now() < deadline) {
      const auto now = Clock::now();
      for (const fs::directory_entry& entry : fs::directory_iterator(frames, error)) {
        const std::string path = entry.path().string();
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 && read.count(path) == 0)
          seen.emplace(path, now);
      }
      for (auto it = seen.begin(); it != seen.end(); it = seen.erase(it)) {
        read.insert(it->first);
        if (zevo::bench::pngShowsPicture(it->first)) {
          *shown = it->second;
          return true;
        }
      }
      Sleep(1);
    }
    return false;
  }

  void clearFrames() const {
    std::error_code ignored;
    fs::remove_all(frames, ignored);
    fs::create_directories(frames, ignored);
  }
};

// The viewer and the launcher as built, and the same programs stripped of their
// symbols and debugging information, as installed ones are (cmake --install --strip).
const Setup& setup(bool stripped) {
  static const Setup built(ZEVO_VIEWER, ZEVO_LAUNCHER, "built");
  static const Setup small(ZEVO_VIEWER_STRIPPED, ZEVO_LAUNCHER_STRIPPED, "stripped");
  return stripped ? small : built;
}

void sizeCounters(benchmark::State& state, const Setup& s) {
  state.counters["packed_bytes"] = static_cast<double>(s.packedBytes);
  state.counters["viewer_plus_picture_bytes"] = static_cast<double>(s.viewerBytes + s.pictureBytes);
  state.counters["packed_over_plain"] =
      static_cast<double>(s.packedBytes) / static_cast<double>(s.viewerBytes + s.pictureBytes);
  state.counters["launcher_bytes"] = static_cast<double>(s.launcherBytes);
}

// The viewer started on the picture directly, ended once it has shown the picture.
void BM_ViewerToFirstFrame(benchmark::State& state) {
  const Setup& s = setup(state.range(0) != 0);
  if (!s.ok) return state.SkipWithError("could not make the picture");
  std::vector<char> environment = s.environment();
  for (auto _ : state) {
    s.clearFrames();
    const auto began = Clock::now();
    HANDLE viewer = start(s.viewerPath.string(), quoted(s.viewerPath) + " " + quoted(s.picture), &environment);
    if (viewer == nullptr) return state.SkipWithError("the viewer did not start");
    Clock::time_point at;
    const bool shown = s.waitForPicture(&at);
    state.SetIterationTime(std::chrono::duration<double>(at - began).count());
    TerminateProcess(viewer, 0);
    finish(viewer);
    if (!shown) return state.SkipWithError("the picture was not shown");
  }
}

// The packed launcher: unpack, start the viewer, the picture shown. The viewer is then ended
// by its process id, so that the launcher sees it gone and cleans up as after a close.
void BM_PackedLauncherToFirstFrame(benchmark::State& state) {
  const Setup& s = setup(state.range(0) != 0);
  if (!s.ok) return state.SkipWithError("could not make the picture");
  std::vector<char> environment = s.environment();
  for (auto _ : state) {
    s.clearFrames();
    const auto began = Clock::now();
    DWORD launcherId = 0;
    HANDLE launcher = start(s.packed.string(), quoted(s.packed), &environment, &launcherId);
    if (launcher == nullptr) return state.SkipWithError("the launcher did not start");
    Clock::time_point at;
    const bool shown = s.waitForPicture(&at);
    state.SetIterationTime(std::chrono::duration<double>(at - began).count());
    // End the viewer: the one child of the launcher we started.
    const std::string kill = "\"/usr/bin/pkill\" -TERM -P " + std::to_string(launcherId);
    if (HANDLE killer = start("/usr/bin/pkill", kill, nullptr)) finish(killer);
    if (finish(launcher) != 0) return state.SkipWithError("the launcher failed");
    if (!shown) return state.SkipWithError("the picture was not shown");
    std::error_code error;
    if (!fs::is_empty(s.tmp, error)) return state.SkipWithError("temporary files left behind");
  }
  sizeCounters(state, s);
}

BENCHMARK(BM_ViewerToFirstFrame)->ArgName("stripped")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_PackedLauncherToFirstFrame)->ArgName("stripped")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
