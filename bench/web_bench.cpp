// The page of zvo pack --target html, measured in headless Chromium by
// bench/web/measure.mjs, which this program runs once (node) and whose samples it
// reports as manual times: navigation start to the page's first frame (drawn, and on
// the screen two animation frames later) against a page that only decodes the same
// JPEG from the same base64 data into a canvas, and the time of one frame while the
// view turns (the page's own program at a new pan, waited for). Counters: the ratio of
// the medians, frames drawn per second while a key is held, and the page's size
// against the launcher packed with the same picture (both programs stripped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 20;

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

bool run(const std::string& command) { return std::system((command + " >/dev/null").c_str()) == 0; }

struct Measured {
  std::map<std::string, std::vector<double>> series;
  uintmax_t pageBytes = 0, packedBytes = 0, pictureBytes = 0;
  bool ok = false;
};

Measured measure() {
  Measured m;
  const fs::path root = fs::temp_directory_path() / "zevo-web-bench";
  fs::create_directories(root);
  const fs::path picture = root / "demo.zvo", page = root / "demo.html", packed = root / "demo-packed";
  const fs::path samples = root / "samples.txt";
  const std::string zvo = quoted(ZEVO_ZVO);
  if (!run(zvo + " demo --width 1024 --force -o " + quoted(picture)) ||
      !run(zvo + " pack --target html --force --image " + quoted(picture) + " -o " + quoted(page)) ||
      !run(zvo + " pack --force --image " + quoted(picture) + " --viewer " + quoted(ZEVO_VIEWER_STRIPPED) +
           " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " + quoted(packed)) ||
      !run("node " + quoted(ZEVO_MEASURE_PAGE) + " " + quoted(page) + " " + std::to_string(kRuns) + " " +
           quoted(samples)))
    return m;
  std::ifstream in(samples);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (double value; words >> value;) m.series[name].push_back(value);
  }
  m.pageBytes = fs::file_size(page);
  m.packedBytes = fs::file_size(packed);
  m.pictureBytes = fs::file_size(picture);
  m.ok = !m.series["pageShown"].empty();
  return m;
}

const Measured& measured() {
  static const Measured m = measure();
  return m;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Reports the samples of `name` (milliseconds) one per iteration.
void replay(benchmark::State& state, const std::string& name) {
  const Measured& m = measured();
  const auto found = m.series.find(name);
  if (!m.ok || found == m.series.end() || found->second.empty()) {
    state.SkipWithError("the browser measurement did not run (chromium, node, web/node_modules)");
    for (auto _ : state) {
    }
    return;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(found->second[i++ % found->second.size()] / 1000.0);
}

void BM_PageFirstFrameDrawn(benchmark::State& state) {
  replay(state, "pageDrawn");
  const Measured& m = measured();
  state.counters["vs_canvas"] = median(m.series.at("pageDrawn")) / median(m.series.at("baselineDrawn"));
}

void BM_PageFirstFrameShown(benchmark::State& state) {
  replay(state, "pageShown");
  const Measured& m = measured();
  state.counters["vs_canvas"] = median(m.series.at("pageShown")) / median(m.series.at("baselineShown"));
  state.counters["page_KB"] = static_cast<double>(m.pageBytes) / 1024.0;
  state.counters["launcher_KB"] = static_cast<double>(m.packedBytes) / 1024.0;
  state.counters["picture_KB"] = static_cast<double>(m.pictureBytes) / 1024.0;
}

void BM_CanvasFirstFrameDrawn(benchmark::State& state) { replay(state, "baselineDrawn"); }
void BM_CanvasFirstFrameShown(benchmark::State& state) { replay(state, "baselineShown"); }

void BM_PageFrameWhileTurning(benchmark::State& state) {
  replay(state, "frameWhileTurning");
  const Measured& m = measured();
  state.counters["fps_key_held"] = m.series.at("framesPerSecondWhileKeyHeld").front();
}

BENCHMARK(BM_PageFirstFrameDrawn)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFirstFrameDrawn)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstFrameShown)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFirstFrameShown)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFrameWhileTurning)->UseManualTime()->Iterations(180)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
