// Tours in the viewer on the headless backend, pictures of 1024 and 4096 pixels (the
// range argument), progressive files of the tests' own writer.
//   BM_FollowDecodedAhead/W: following a link to a scene decoded ahead: from the click
//     to the first complete frame of the target scene presented (the scene switch; the
//     0.3 s transition is off and counted apart as with_transition_ms).
//   BM_FollowNotAhead/W: the same to a scene that was not decoded ahead (the fourth
//     link of a scene; its load starts at the click), next to BM_OpenAlone/W: a window
//     opening the same picture alone, to its first complete frame. Both start from the
//     same heap: the tour opened and its three neighbours decoded (the alone window
//     opens beside it), so neither reuses pages that the other must take in fresh.
//     min_ms: the fastest run (on a loaded machine the fairest comparison of the two).
//   BM_FollowNotAheadOnward/W: the same when the scene followed links to three more,
//     whose decodes ahead start once it is complete.
//   BM_TourHeap: the heap peak of a ten-scene tour walked scene by scene against one of
//     its scenes opened alone (tour_over_one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/counting_heap.h"
#include "imagefile/progress_codes.h"
#include "platform/backend/headless/headless.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"

namespace {

using Clock = std::chrono::steady_clock;

HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

bool setUp() {
  static const bool ready = [] {
    zevo::headless::use();
    return zevo::registerViewerClass(instance());
  }();
  return ready;
}

const std::string& picturePath(int width) {
  static std::string paths[2];
  std::string& path = paths[width > 1024 ? 1 : 0];
  if (path.empty()) {
    zevo::testing::PictureOptions options;
    options.width = width;
    path = zevo::testing::writeTestFile("tour-bench-" + std::to_string(width) + ".zvo", zevo::testing::pictureFile(options));
  }
  return path;
}

// `count` scenes of the picture `width` wide; scene k links to the scenes `links(k)`.
template <class Links>
std::string tourOf(const std::string& name, int width, int count, Links links) {
  std::string text = "{\"scenes\": {";
  for (int k = 0; k < count; ++k) {
    text += std::string(k ? ", " : "") + "\"s" + std::to_string(k) + "\": {\"panorama\": \"" + picturePath(width) +
            "\", \"hotSpots\": [";
    const std::vector<int> targets = links(k);
    for (size_t t = 0; t < targets.size(); ++t) {
      text += std::string(t ? ", " : "") + "{\"type\": \"scene\", \"yaw\": " + std::to_string(10 * t) +
              ", \"pitch\": 0, \"sceneId\": \"s" + std::to_string(targets[t]) + "\"}";
    }
    text += "]}";
  }
  text += "}}";
  return zevo::testing::writeTestFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The history from `from` on holds the end of a load and a frame drawn after it.
bool completeSince(zevo::Application* app, size_t from) {
  const std::vector<int32_t> history = app->history();
  bool complete = false;
  for (size_t k = from; k < history.size(); ++k) {
    if (history[k] == zevo::S_LOAD_COMPLETE) complete = true;
    if (complete && history[k] == zevo::ViewerWindow::kRenderedMark) return true;
  }
  return false;
}

// Waits until the window has presented a frame after `serial`.
void waitPresented(zevo::Application* app, uint64_t serial) {
  zevo::headless::Frame frame;
  zevo::testing::pumpUntil([&] { return zevo::headless::frame(app->getHandle(), frame) && frame.serial > serial; }, 20000);
}

uint64_t presented(zevo::Application* app) {
  zevo::headless::Frame frame;
  return zevo::headless::frame(app->getHandle(), frame) ? frame.serial : 0;
}

zevo::Application* open(const std::string& path) {
  const std::string line = "zevo \"" + path + "\"";
  zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
  if (app != nullptr) zevo::testing::pumpUntil([&] { return completeSince(app, 0); }, 60000);
  return app;
}

void close(zevo::Application* app) {
  if (IsWindow(app->getHandle())) DestroyWindow(app->getHandle());
  app->shutdown();
  app->Release();
  zevo::testing::pumpFor(5);
}

// From the click (activateHotSpot) to the first complete frame of the target presented.
double follow(zevo::Application* app, int32_t spot) {
  const size_t from = app->history().size();
  const uint64_t serial = presented(app);
  const auto t0 = Clock::now();
  app->activateHotSpot(spot);
  zevo::testing::pumpUntil([&] { return completeSince(app, from); }, 60000);
  waitPresented(app, serial);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FollowDecodedAhead(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError("no window class");
  const int width = static_cast<int>(state.range(0));
  // Two scenes linked both ways: each is the other's neighbour.
  zevo::Application* app = open(tourOf("pair-" + std::to_string(width) + ".json", width, 2, [](int k) {
    return std::vector<int>{1 - k};
  }));
  if (app == nullptr) return state.SkipWithError("no window");
  zevo::testing::pumpFor(width > 1024 ? 3000 : 500);  // the neighbour decoded ahead
  double withTransition = follow(app, 0);
  zevo::testing::pumpFor(width > 1024 ? 3000 : 500);
  app->setTransitions(false);
  for (auto _ : state) state.SetIterationTime(follow(app, 0));
  state.counters["with_transition_ms"] = withTransition * 1000.0;
  close(app);
}
BENCHMARK(BM_FollowDecodedAhead)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// A hub with four links; with `onward`, the fourth links to three scenes of its own.
std::string hubTour(int width, bool onward) {
  const std::string name = (onward ? "hub-onward-" : "hub-") + std::to_string(width) + ".json";
  return tourOf(name, width, onward ? 8 : 5, [onward](int k) {
    if (k == 0) return std::vector<int>{1, 2, 3, 4};
    if (k == 4 && onward) return std::vector<int>{5, 6, 7};
    return std::vector<int>{0};
  });
}

// The hub's tour opened, its first three links decoded ahead and the machine quiet: the
// state the clock starts from on both sides of the comparison.
zevo::Application* openHub(int width, bool onward) {
  zevo::Application* app = open(hubTour(width, onward));
  if (app == nullptr) return nullptr;
  app->setTransitions(false);
  zevo::testing::pumpFor(width > 1024 ? 4000 : 600);
  return app;
}

// From the hub to its fourth link (not decoded ahead).
void followNotAhead(benchmark::State& state, bool onward) {
  if (!setUp()) return state.SkipWithError("no window class");
  const int width = static_cast<int>(state.range(0));
  double fastest = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    zevo::Application* app = openHub(width, onward);
    if (app == nullptr) return state.SkipWithError("no window");
    state.ResumeTiming();
    const double took = follow(app, 3);
    state.SetIterationTime(took);
    fastest = std::min(fastest, took);
    close(app);
  }
  state.counters["min_ms"] = fastest * 1000.0;
}

void BM_FollowNotAhead(benchmark::State& state) { followNotAhead(state, false); }
BENCHMARK(BM_FollowNotAhead)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FollowNotAheadOnward(benchmark::State& state) { followNotAhead(state, true); }
BENCHMARK(BM_FollowNotAheadOnward)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenAlone(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError("no window class");
  const int width = static_cast<int>(state.range(0));
  const std::string& path = picturePath(width);
  double fastest = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    zevo::Application* hub = openHub(width, false);
    if (hub == nullptr) return state.SkipWithError("no window");
    state.ResumeTiming();
    const auto t0 = Clock::now();
    zevo::Application* app = open(path);
    if (app == nullptr) return state.SkipWithError("no window");
    waitPresented(app, 0);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(took);
    fastest = std::min(fastest, took);
    close(app);
    close(hub);
  }
  state.counters["min_ms"] = fastest * 1000.0;
}
BENCHMARK(BM_OpenAlone)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TourHeap(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError("no window class");
  // Ten scenes in a row, each linked to the next and the one before.
  const std::string tour = tourOf("row.json", 1024, 10, [](int k) {
    std::vector<int> links;
    if (k < 9) links.push_back(k + 1);
    if (k > 0) links.push_back(k - 1);
    return links;
  });
  double one = 0, ten = 0;
  for (auto _ : state) {
    size_t start = zevo::bench::beginHeapPeak();
    zevo::Application* alone = open(picturePath(1024));
    if (alone == nullptr) return state.SkipWithError("no window");
    close(alone);
    one = static_cast<double>(zevo::bench::heapPeakSince(start));
    start = zevo::bench::beginHeapPeak();
    zevo::Application* app = open(tour);
    if (app == nullptr) return state.SkipWithError("no window");
    app->setTransitions(false);
    for (int k = 0; k < 9; ++k) {
      zevo::testing::pumpFor(300);
      follow(app, 0);
    }
    close(app);
    ten = static_cast<double>(zevo::bench::heapPeakSince(start));
  }
  state.counters["one_scene_mb"] = one / 1048576.0;
  state.counters["ten_scenes_mb"] = ten / 1048576.0;
  state.counters["tour_over_one"] = ten / one;
}
BENCHMARK(BM_TourHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
