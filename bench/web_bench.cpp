// The page of zvo pack --target html, measured in headless Chromium by
// bench/web/measure.mjs, which this program runs once (node) and whose samples it
// reports as manual times: navigation start to the page's first frame (drawn, and on
// the screen two animation frames later) against a page that only decodes the same
// JPEG from the same base64 data into a canvas, for the 1024-pixel demo and the
// 4096-pixel one; and the time of one frame while the view turns (the page's own
// program at a new pan, waited for) at 1280 x 720 and 1920 x 1080. Counters: the
// ratios of the medians, frames drawn per second while a key is held, the page's size
// against the launcher packed with the same picture (both programs stripped), and the
// page of a 6000 x 3000 photo against the photo. With ZEVO_WEB_BENCH_BEFORE=ZVO (an
// earlier zvo program) the pages it packs of both demos are measured too, in the same
// runs, and compared.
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

constexpr int kRuns = 15;
const char* const kSizes[] = {"1280x720", "1920x1080"};

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

bool run(const std::string& command) { return std::system((command + " >/dev/null").c_str()) == 0; }

struct Measured {
  std::map<std::string, std::vector<double>> series;
  uintmax_t pageBytes = 0, packedBytes = 0, pictureBytes = 0, photoPageBytes = 0, photoBytes = 0;
  bool before = false;
  bool ok = false;
};

std::string planOf(const fs::path& root, bool before) {
  const auto at = [&](const char* name) { return quoted(root / name); };
  std::string turning = "\"now\": " + at("demo.html");
  std::string earlier;
  if (before) {
    turning += ", \"before\": " + at("demo-before.html");
    earlier = ", \"firstFrameBefore\": {\"demo\": " + at("demo-before.html") + ", \"large\": " + at("large-before.html") + "}";
  }
  return "{\"runs\": " + std::to_string(kRuns) + ", \"firstFrame\": {\"demo\": " + at("demo.html") +
         ", \"large\": " + at("large.html") + "}" + earlier + ", \"turning\": {" + turning +
         "}, \"sizes\": [[1280, 720], [1920, 1080]]}\n";
}

// The earlier pages of both demos, packed by the earlier zvo `before`.
bool packEarlier(const fs::path& root, const std::string& before) {
  const auto at = [&](const char* name) { return quoted(root / name); };
  return run(quoted(fs::path(before)) + " pack --target html --force --image " + at("demo.zvo") + " -o " + at("demo-before.html")) &&
         run(quoted(fs::path(before)) + " pack --target html --force --image " + at("large.zvo") + " -o " + at("large-before.html"));
}

Measured measure() {
  Measured m;
  const fs::path root = fs::temp_directory_path() / "zevo-web-bench";
  fs::create_directories(root);
  const auto at = [&](const char* name) { return quoted(root / name); };
  const std::string zvo = quoted(ZEVO_ZVO);
  const char* before = std::getenv("ZEVO_WEB_BENCH_BEFORE");
  std::ofstream(root / "plan.json") << planOf(root, before != nullptr);
  if (!run(zvo + " demo --width 1024 --force -o " + at("demo.zvo")) ||
      !run(zvo + " demo --width 4096 --force -o " + at("large.zvo")) ||
      !run(quoted(ZEVO_VIEWER_FACTS) + " photo 6000 3000 " + at("photo.jpg")) ||
      !run(zvo + " pack --target html --force --image " + at("demo.zvo") + " -o " + at("demo.html")) ||
      !run(zvo + " pack --target html --force --image " + at("large.zvo") + " -o " + at("large.html")) ||
      !run(zvo + " pack --target html --force --image " + at("photo.jpg") + " -o " + at("photo.html")) ||
      !run(zvo + " pack --force --image " + at("demo.zvo") + " --viewer " + quoted(ZEVO_VIEWER_STRIPPED) +
           " --launcher " + quoted(ZEVO_LAUNCHER) + " -o " + at("demo-packed")) ||
      (before != nullptr && !packEarlier(root, before)) ||
      !run("node " + quoted(ZEVO_MEASURE_PAGE) + " " + at("plan.json") + " " + at("samples.txt")))
    return m;
  std::ifstream in(root / "samples.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (double value; words >> value;) m.series[name].push_back(value);
  }
  m.pageBytes = fs::file_size(root / "demo.html");
  m.packedBytes = fs::file_size(root / "demo-packed");
  m.pictureBytes = fs::file_size(root / "demo.zvo");
  m.photoPageBytes = fs::file_size(root / "photo.html");
  m.photoBytes = fs::file_size(root / "photo.jpg");
  m.before = before != nullptr;
  m.ok = !m.series["firstFrame.demo.page.shown"].empty();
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

double medianOf(const std::string& name) {
  const auto found = measured().series.find(name);
  return found == measured().series.end() ? 0.0 : median(found->second);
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

// First frames: label demo or large, moment drawn or shown, of the page or the canvas.
void BM_FirstFrame(benchmark::State& state, const std::string& label, const std::string& moment) {
  replay(state, "firstFrame." + label + ".page." + moment);
  state.counters["vs_canvas"] =
      medianOf("firstFrame." + label + ".page." + moment) / medianOf("firstFrame." + label + ".canvas." + moment);
  if (measured().before) {
    state.counters["vs_before"] =
        medianOf("firstFrame." + label + ".page." + moment) / medianOf("firstFrame." + label + ".before." + moment);
    state.counters["before_vs_canvas"] =
        medianOf("firstFrame." + label + ".before." + moment) / medianOf("firstFrame." + label + ".canvas." + moment);
  }
}

void BM_CanvasFirstFrame(benchmark::State& state, const std::string& label, const std::string& moment) {
  replay(state, "firstFrame." + label + ".canvas." + moment);
}

void BM_FrameWhileTurning(benchmark::State& state, const std::string& size) {
  replay(state, "turning.now." + size);
  const Measured& m = measured();
  if (m.before) state.counters["vs_before"] = medianOf("turning.now." + size) / medianOf("turning.before." + size);
  state.counters["fps_key_held"] = medianOf("keyHeld.now");
}

void BM_EarlierPageFrameWhileTurning(benchmark::State& state, const std::string& size) {
  if (!measured().before) {
    state.SkipWithError("no earlier page (ZEVO_WEB_BENCH_BEFORE)");
    for (auto _ : state) {
    }
    return;
  }
  replay(state, "turning.before." + size);
}

void BM_PageSize(benchmark::State& state) {
  const Measured& m = measured();
  for (auto _ : state) state.SetIterationTime(0.0);
  state.counters["page_KB"] = static_cast<double>(m.pageBytes) / 1024.0;
  state.counters["launcher_KB"] = static_cast<double>(m.packedBytes) / 1024.0;
  state.counters["picture_KB"] = static_cast<double>(m.pictureBytes) / 1024.0;
  state.counters["photo_page_KB"] = static_cast<double>(m.photoPageBytes) / 1024.0;
  state.counters["photo_KB"] = static_cast<double>(m.photoBytes) / 1024.0;
  // Against the goal of 1.34 x the photo plus 60 KB.
  state.counters["photo_page_vs_bound"] =
      static_cast<double>(m.photoPageBytes) / (static_cast<double>(m.photoBytes) * 1.34 + 60.0 * 1024.0);
}

void registerAll() {
  for (const char* label : {"demo", "large"}) {
    for (const char* moment : {"drawn", "shown"}) {
      const std::string suffix = std::string(label) + "/" + moment;
      benchmark::RegisterBenchmark(("BM_PageFirstFrame/" + suffix).c_str(), BM_FirstFrame, label, moment)
          ->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_CanvasFirstFrame/" + suffix).c_str(), BM_CanvasFirstFrame, label, moment)
          ->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
    }
  }
  for (const char* size : kSizes) {
    benchmark::RegisterBenchmark((std::string("BM_PageFrameWhileTurning/") + size).c_str(), BM_FrameWhileTurning, size)
        ->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_EarlierPageFrameWhileTurning/") + size).c_str(),
                                 BM_EarlierPageFrameWhileTurning, size)
        ->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_PageSize", BM_PageSize)->UseManualTime()->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
