// The viewer on the headless backend (chosen before any window exists).
//   BM_OpenToFirstFrame: window creation to the first presented frame that shows the
//     picture (not the black and grey frames before it) and to the complete picture of
//     a 1024 x 2048 progressive file (counters first_frame_ms, complete_ms), next to
//     BM_LibjpegPlainDecode of the same JPEG.
//   BM_MotionStep: one navigation step, render, paint and present at 640 x 480.
//   peak_rss_mb: the process's peak resident memory after the run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <jpeglib.h>

#include "bench/frame_check.h"
#include "foundation/file_stream.h"
#include "imagefile/image_decoder.h"
#include "platform/backend/headless/headless.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"
#include "viewer/navigation_controller.h"

namespace {

using Clock = std::chrono::steady_clock;
using zevo::testing::PictureOptions;

HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

const zevo::ImageFileContents& contents() {
  static const zevo::ImageFileContents value = [] {
    PictureOptions options;
    options.width = 1024;
    options.progressive = true;
    return zevo::testing::pictureContents(options);
  }();
  return value;
}

const std::string& imagePath() {
  static const std::string path = zevo::testing::writeTestFile("bench-1024.zvo", zevo::writeImageFile(contents()));
  return path;
}

double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
  }
  return 0.0;
}

bool setUp() {
  static const bool ready = [] {
    zevo::headless::use();
    return zevo::registerViewerClass(instance());
  }();
  return ready;
}

// Whether the window has presented a frame that shows the picture.
bool showsPicture(zevo::Application* app) {
  zevo::headless::Frame frame;
  if (!zevo::headless::frame(app->getHandle(), frame)) return false;
  return zevo::bench::showsPicture(frame.pixels.data(), frame.pixels.size());
}
bool complete(zevo::Application* app) {
  for (int32_t e : app->history()) {
    if (e == zevo::S_LOAD_COMPLETE) return true;
  }
  return false;
}

void close(zevo::Application* app) {
  if (IsWindow(app->getHandle())) DestroyWindow(app->getHandle());
  app->shutdown();
  app->Release();
  zevo::testing::pumpFor(5);
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  const std::string line = "zevo \"" + imagePath() + "\"";
  double firstTotal = 0, completeTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
    if (app == nullptr) {
      state.SkipWithError("no window");
      return;
    }
    zevo::testing::pumpUntil([&] { return showsPicture(app); }, 20000);
    const auto t1 = Clock::now();
    zevo::testing::pumpUntil([&] { return complete(app); }, 20000);
    const auto t2 = Clock::now();
    firstTotal += std::chrono::duration<double, std::milli>(t1 - t0).count();
    completeTotal += std::chrono::duration<double, std::milli>(t2 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    close(app);
  }
  state.counters["first_frame_ms"] = firstTotal / static_cast<double>(state.iterations());
  state.counters["complete_ms"] = completeTotal / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Creating the window and its components alone: the file holds only its header, so
// the decoder waits and nothing is drawn.
void BM_WindowCreation(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  std::vector<uint8_t> headerOnly = zevo::writeImageFile(contents());
  headerOnly.resize(460);
  const std::string line = "zevo \"" + zevo::testing::writeTestFile("bench-header.zvo", headerOnly) + "\"";
  for (auto _ : state) {
    const auto t0 = Clock::now();
    zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (app == nullptr) {
      state.SkipWithError("no window");
      return;
    }
    close(app);
  }
}
BENCHMARK(BM_WindowCreation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// libjpeg decoding the same (plain) JPEG to 24-bit rows with its default settings.
void BM_LibjpegPlainDecode(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = contents().jpeg;
  std::vector<uint8_t> row;
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    row.resize(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(row.data());
  }
}
BENCHMARK(BM_LibjpegPlainDecode)->Unit(benchmark::kMillisecond);

// The image decoder alone on the same file, to its final code: what the viewer adds
// on top is the window, the surface and the render.
class CompletionObserver : public zevo::ComponentBase, public zevo::LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN
  std::atomic<bool> done{false};
  zevo::HResult queryContinue() override { return S_OK; }
  zevo::HResult reportProgress(int32_t code) override {
    if (code == zevo::S_LOAD_COMPLETE || code < 0) done = true;
    return S_OK;
  }

 protected:
  ~CompletionObserver() override = default;
  zevo::HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }
};

void BM_DecoderAlone(benchmark::State& state) {
  std::u16string widePath(imagePath().begin(), imagePath().end());
  for (auto _ : state) {
    const auto t0 = Clock::now();
    zevo::ComHolder<zevo::FileOpen> file(new zevo::FileStream());
    file->open(reinterpret_cast<const WCHAR*>(widePath.c_str()));
    zevo::ComHolder<zevo::ByteStream> stream = zevo::queryOrThrow<zevo::ByteStream>(file.get());
    zevo::ComHolder<zevo::DecoderControl> decoder(new zevo::ImageDecoder());
    zevo::ComHolder<CompletionObserver> observer(new CompletionObserver());
    decoder->start(stream.get(), 24, observer.get());
    while (!observer->done) Sleep(1);
    decoder->stop();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_DecoderAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MotionStep(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  const std::string line = "zevo \"" + imagePath() + "\"";
  zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
  if (app == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  const HWND window = app->getHandle();
  MoveWindow(window, 0, 0, 900, 700, TRUE);  // bounded to 640 x 480 by the window
  zevo::testing::pumpUntil([&] { return complete(app); }, 20000);
  RECT client{};
  GetClientRect(window, &client);
  auto* nav = static_cast<zevo::NavigationController*>(app->navigator());
  // Drive the steps here: the motion thread idles while the mode is Idle.
  for (auto _ : state) {
    zevo::ViewAngles v;
    app->getView(&v);
    app->setView(v.pan + 0.01f, v.tilt, v.roll, v.zoom);
    app->render();
    UpdateWindow(window);  // the paint, at once
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // and the present
  }
  (void)nav;
  state.counters["client_width"] = client.right;
  state.counters["client_height"] = client.bottom;
  state.counters["peak_rss_mb"] = peakMegabytes();
  close(app);
}
BENCHMARK(BM_MotionStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const double baseline = peakMegabytes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("rss_at_start_mb %.1f peak_rss_mb %.1f\n", baseline, peakMegabytes());
  return 0;
}
