// The cost of showing one 640 x 480 frame: BitBlt from a DIB section of each depth to
// the window's frame, and that plus the headless backend's presentation of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/win32.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Owns the window, its device context and a memory context holding the filled bitmap. Both
// benchmarks build one before their loop, so none of this setup is timed.
struct Scene {
  HWND window = nullptr;
  HDC windowDc = nullptr;
  HDC memory = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;

  explicit Scene(int bits) {
    zevo::headless::use();
    // A static local registers the class once per process, because registering the same name again
    // would fail and each benchmark run builds a new Scene.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "PresentBench";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    window = CreateWindowExA(0, "PresentBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                             nullptr, nullptr);
    // Empties the queue of messages left by creating the window, so the timed loop does not start
    // with them.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    windowDc = GetDC(window);
    // The colour table must follow the header directly in memory. Only the 8-bit section looks its
    // pixels up in it.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
    auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    // RGBQUAD is ordered blue, green, red, so entry 10 is blue 10, green 245, red 128.
    for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 128, 0};
    memory = CreateCompatibleDC(windowDc);
    void* pixels = nullptr;
    section = CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels, nullptr, 0);
    // DIB rows are padded to whole 4-byte units: at 24 bits, (15360 + 31) / 32 gives 480 units, so
    // 1920 bytes a row and 921600 in all.
    const size_t bytes = static_cast<size_t>((kWidth * bits + 31) / 32 * 4) * kHeight;
    for (size_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(pixels)[i] = static_cast<uint8_t>(i * 7);
    old = SelectObject(memory, section);
  }
  ~Scene() {
    // A bitmap cannot be deleted while selected into a context, so the old one goes back first.
    // The window's context is released while the window still exists.
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    DestroyWindow(window);
  }
};

// Frames per second alongside the time per frame.
void frameCounters(benchmark::State& state) {
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void blitToWindow(benchmark::State& state, int bits) {
  Scene scene(bits);
  for (auto _ : state) BitBlt(scene.windowDc, 0, 0, kWidth, kHeight, scene.memory, 0, 0, SRCCOPY);
  frameCounters(state);
}

// Differs from blitToWindow only by the message peek, so subtracting the two times gives the cost
// of presentation.
void blitAndPresent(benchmark::State& state, int bits) {
  Scene scene(bits);
  MSG m;
  for (auto _ : state) {
    BitBlt(scene.windowDc, 0, 0, kWidth, kHeight, scene.memory, 0, 0, SRCCOPY);
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the window's thread presents the changed frame
  }
  frameCounters(state);
}

// blit/640x480/24bit/window: the BitBlt alone; blit/640x480/24bit/presented: it and
// the presentation of the window's frame.
void registerAll() {
  for (int bits : {8, 16, 24, 32}) {
    const std::string name = "blit/640x480/" + std::to_string(bits) + "bit/";
    // The lambdas run after this loop has ended, so they capture the depth by value.
    benchmark::RegisterBenchmark((name + "window").c_str(), [bits](benchmark::State& s) { blitToWindow(s, bits); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "presented").c_str(), [bits](benchmark::State& s) { blitAndPresent(s, bits); })
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Benchmarks must be registered before the run, which picks from the registered names.
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
