// The viewer on the headless backend (chosen before any window exists), on complete
// progressive files of the photo-like picture at 1024 x 2048, 2048 x 4096 and 4096 x 8192
// (argument "width"):
//   BM_OpenToPicture: window creation to the presented frame that shows the complete
//     picture (the frame that stays once the load has ended; smoothing at rest is off,
//     so that it stays), with the counter first_frame_ms: to the first presented frame
//     that shows the picture at all (not the black and grey frames before it). The
//     window's thread waits for nothing but its messages: it takes them as they come,
//     waiting for each as the viewer's own loop does.
//   BM_Djpeg: libjpeg-turbo's djpeg run as a process on the same plain JPEG, to
//     /dev/null, with its default settings (skipped where there is no /usr/bin/djpeg).
//   BM_LibjpegPlainDecode: libjpeg in this process on the same JPEG, default settings,
//     row by row into one row.
//   BM_DecoderAlone: the image decoder alone on the same file, to its final code.
//   BM_WindowCreation: creating the window and its components alone.
//   BM_MotionStep: one navigation step, render, paint and present at 640 x 480.
//   peak_rss_mb: the process's peak resident memory after the run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/frame_check.h"
#include "bench/photo_like_picture.h"
#include "foundation/file_stream.h"
#include "imagefile/image_decoder.h"
#include "platform/backend/headless/headless.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"
#include "viewer/navigation_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long the viewer takes to open a picture file and to draw one navigation step, with
// the decoding also timed on its own for comparison. One generated picture, built at first use, is
// the source for all the benchmarks. Those that open a window call setUp first and close the
// application after use; where they need a picture, they pump messages until the application's
// history holds the code they wait for. Peak memory belongs to the whole process, so a figure
// includes whatever ran before it.
HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

constexpr int kWidths[] = {1024, 2048, 4096};

// One width's file and its plain JPEG, written once.
struct Picture {
  zevo::ImageFileContents contents;
  std::string path;      // the image file
  std::string jpegPath;  // the plain JPEG
};

const Picture& picture(int width) {
  static std::map<int, Picture> pictures;
  auto found = pictures.find(width);
  if (found != pictures.end()) return found->second;
  Picture p;
  const std::vector<uint8_t> pixels = zevo::bench::photoLikePicture(width);
  p.contents.header.twoHemispheres = true;
  p.contents.header.lensScale = static_cast<float>(width / 2 - 1);
  p.contents.jpeg = zevo::encodeJpeg(pixels.data(), width, 2 * width, width * 3, 3, 85, true);
  const std::string name = "bench-" + std::to_string(width);
  p.path = zevo::testing::writeTestFile(name + ".zvo", zevo::writeImageFile(p.contents));
  p.jpegPath = zevo::testing::writeTestFile(name + ".jpg", p.contents.jpeg);
  return pictures.emplace(width, std::move(p)).first->second;
}

const Picture& picture(const benchmark::State& state) { return picture(static_cast<int>(state.range(0))); }

// Reads the status file word by word up to VmHWM, the resident high-water mark in kB: 51200
// becomes 50.0. The mark does not fall when memory is freed. Returns 0 where the file or the key
// is absent.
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

// The static makes the backend choice and the class registration happen once, in that order. A
// failed registration is remembered, so later callers are turned down too.
bool setUp() {
  static const bool ready = [] {
    zevo::headless::use();
    return zevo::registerViewerClass(instance());
  }();
  return ready;
}

bool complete(zevo::Application* app) {
  for (int32_t e : app->history()) {
    if (e == zevo::S_LOAD_COMPLETE) return true;
  }
  return false;
}

// Takes the window's messages as they come, until `done` says so; false after 20 s.
// Between messages the thread waits for the next as the viewer's own loop does (a
// repaint asked from the decoder's thread wakes it), not spinning: a spinning thread
// competes with the decoder's for the processors, and the viewer's never does.
template <class Done>
bool takeMessagesUntil(Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  MSG msg;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    bool any = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!any && !done()) WaitMessage();
  }
  return true;
}

// Ends one viewer. The window may already be gone, hence the IsWindow test. Release gives up the
// caller's reference, so app must not be used afterwards. The short pump handles leftover messages
// before the next window is made.
void close(zevo::Application* app) {
  if (IsWindow(app->getHandle())) DestroyWindow(app->getHandle());
  app->shutdown();
  app->Release();
  zevo::testing::pumpFor(5);
}

std::string viewerLine(const Picture& p, bool firstScan = false) {
  return std::string("zevo --no-smooth ") + (firstScan ? "--first-scan " : "") + "\"" + p.path + "\"";
}

// The frame the window keeps once the load has ended: the complete picture.
const std::vector<uint32_t>& finalFrame(const Picture& p) {
  static std::map<const Picture*, std::vector<uint32_t>> frames;
  auto found = frames.find(&p);
  if (found != frames.end()) return found->second;
  std::vector<uint32_t>& pixels = frames[&p];
  zevo::Application* app = zevo::createViewerWindow(instance(), viewerLine(p).c_str());
  if (app == nullptr) return pixels;
  if (takeMessagesUntil([&] { return complete(app); })) {
    zevo::testing::pumpFor(300);
    zevo::headless::Frame frame;
    if (zevo::headless::frame(app->getHandle(), frame)) pixels = frame.pixels;
  }
  close(app);
  return pixels;
}

// Looks at each frame the window presents: when the first shows the picture, and when
// one shows the complete picture.
class FrameWatch {
 public:
  FrameWatch(HWND window, const std::vector<uint32_t>& complete) : window_(window), complete_(complete) {}
  // True once the complete picture has been presented.
  bool look() {
    zevo::headless::WindowState state;
    if (!zevo::headless::window(window_, state) || state.presented == seen_) return false;
    seen_ = state.presented;
    const auto now = Clock::now();
    zevo::headless::Frame frame;
    if (!zevo::headless::frame(window_, frame)) return false;
    if (!shown_ && zevo::bench::showsPicture(frame.pixels.data(), frame.pixels.size())) {
      shown_ = true;
      firstAt = now;
    }
    if (frame.pixels != complete_) return false;
    completeAt = now;
    return true;
  }
  Clock::time_point firstAt, completeAt;

 private:
  HWND window_;
  const std::vector<uint32_t>& complete_;
  uint64_t seen_ = 0;
  bool shown_ = false;
};

void BM_OpenToPicture(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  const Picture& p = picture(state);
  const std::vector<uint32_t>& complete = finalFrame(p);
  if (complete.empty()) {
    state.SkipWithError("no complete frame");
    return;
  }
  const std::string line = viewerLine(p, state.range(1) != 0);
  double firstTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
    if (app == nullptr) {
      state.SkipWithError("no window");
      return;
    }
    FrameWatch watch(app->getHandle(), complete);
    const bool shown = takeMessagesUntil([&] { return watch.look(); });
    close(app);
    if (!shown) {
      state.SkipWithError("the complete picture was not shown");
      return;
    }
    firstTotal += std::chrono::duration<double, std::milli>(watch.firstAt - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(watch.completeAt - t0).count());
  }
  state.counters["first_frame_ms"] = firstTotal / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = peakMegabytes();
}

void widths(benchmark::internal::Benchmark* b) {
  b->ArgName("width");
  for (int width : kWidths) b->Arg(width);
  b->Unit(benchmark::kMillisecond);
}

// The viewer as it opens a file by default, and asked to show the first scan at once.
BENCHMARK(BM_OpenToPicture)
    ->ArgNames({"width", "first_scan"})
    ->ArgsProduct({{kWidths[0], kWidths[1], kWidths[2]}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// djpeg as a process on the plain JPEG, its pixels written to /dev/null.
void BM_Djpeg(benchmark::State& state) {
  const char* program = "/usr/bin/djpeg";
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("no djpeg (scripts/setup installs it)");
    return;
  }
  const std::string jpegPath = picture(state).jpegPath;
  for (auto _ : state) {
    std::string line = std::string("djpeg -outfile /dev/null \"") + jpegPath + "\"";
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    const auto t0 = Clock::now();
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &info)) {
      state.SkipWithError("djpeg did not start");
      return;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (code != 0) {
      state.SkipWithError("djpeg failed");
      return;
    }
  }
}
BENCHMARK(BM_Djpeg)->Apply(widths)->UseManualTime()->Iterations(10);

// Creating the window and its components alone: the file holds only its header, so
// the decoder waits and nothing is drawn.
void BM_WindowCreation(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  std::vector<uint8_t> headerOnly = zevo::writeImageFile(picture(1024).contents);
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
  const std::vector<uint8_t>& jpeg = picture(state).contents.jpeg;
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
BENCHMARK(BM_LibjpegPlainDecode)->Apply(widths);

// The image decoder alone on the same file, to its final code: what the viewer adds
// on top is the window, the surface and the render.
class CompletionObserver : public zevo::ComponentBase, public zevo::LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN
  std::atomic<bool> done{false};
  zevo::HResult queryContinue() override { return S_OK; }
  zevo::HResult reportProgress(int32_t code) override {
    // A negative code is a failure and must end the wait too, or the loop in BM_DecoderAlone would
    // never finish.
    if (code == zevo::S_LOAD_COMPLETE || code < 0) done = true;
    return S_OK;
  }

 protected:
  // Protected, so the object can end only through its reference count, not by a direct delete or
  // as a local variable.
  ~CompletionObserver() override = default;
  zevo::HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }
};

void BM_DecoderAlone(benchmark::State& state) {
  const std::string& path = picture(state).path;
  std::u16string widePath(path.begin(), path.end());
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
BENCHMARK(BM_DecoderAlone)->Apply(widths)->UseManualTime()->Iterations(5);

void BM_MotionStep(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no window class");
    return;
  }
  const std::string line = "zevo \"" + picture(1024).path + "\"";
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
  // Read before the benchmark library starts. Both printed numbers are high-water marks, so their
  // difference is what the run added to the peak.
  const double baseline = peakMegabytes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("rss_at_start_mb %.1f peak_rss_mb %.1f\n", baseline, peakMegabytes());
  return 0;
}
