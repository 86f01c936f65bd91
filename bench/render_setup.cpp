/*
 * Builds what the renderer benchmarks draw from and times their frames. A noise picture and a
 * target bitmap go into either a mesh renderer or an exact projection, both given the same scale
 * and view angles so that their frames are comparable. Renderers are then timed by timeFrames,
 * while registerFrames gives each benchmark its units and statistics.
 */
#include "bench/render_setup.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace zevo::bench {

ComHolder<SourceImage> noisePicture(int32_t width, int32_t bits, float scale) {
  const int32_t height = 2 * width;
  ComHolder<SourceImage> source(new SourceImage());
  source->setLensKind(LensKind::TwoHemispheres);
  source->setLensScale(scale);
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biBitCount = static_cast<WORD>(bits);
  source->allocate(&info);
  // The centre of the upper hemisphere, in pixel-centre coordinates: a width of 1024 and height of
  // 2048 give 511.5 for both.
  source->setOrigin(static_cast<float>(width) * 0.5f - 0.5f, static_cast<float>(height) * 0.25f - 0.5f);
  uint32_t seed = 12345;
  const size_t bytes = static_cast<size_t>(source->stride()) * static_cast<size_t>(height);
  for (size_t i = 0; i < bytes; ++i) {
    // The fixed seed makes the same noise every run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    source->pixels()[i] = static_cast<uint8_t>(seed >> 24);
  }
  return source;
}

ComHolder<AcceleratedWarpRenderer> rendererOf(LoopSet set, SourceImage* source, MemoryBitmap* target, float scale,
                                              const ViewAngles& view) {
  ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer(set));
  renderer->setSourceAndTarget(source, target);
  renderer->setScale(scale);
  renderer->setView(view.pan, view.tilt, view.roll, view.zoom);
  return renderer;
}

ExactProjection exactProjectionOf(SourceImage* source, MemoryBitmap* target, float scale, const ViewAngles& view) {
  ComHolder<ViewState> viewState(new ViewState());
  viewState->setScale(scale);
  viewState->setView(view.pan, view.tilt, view.roll, view.zoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  return ExactProjection(viewState->snapshot(), source, ox, oy);
}

void registerFrames(const std::string& name, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->ComputeStatistics("min", [](const std::vector<double>& times) {
        // Computed over the repetitions of a benchmark; the smallest time is the one least
        // disturbed by other work on the machine.
        return *std::min_element(times.begin(), times.end());
      });
}

void timeFrames(benchmark::State& state, WarpRenderer* renderer, MemoryBitmap* target) {
  // One untimed frame comes first, so a failing renderer is reported instead of timed and
  // first-frame work stays out of the figures.
  if (renderer->render() != S_OK) {
    state.SkipWithError("render failed");
    return;
  }
  for (auto _ : state) {
    renderer->render();
    benchmark::DoNotOptimize(target->pixels()[0]);
    benchmark::ClobberMemory();
  }
  int32_t width = 0, height = 0;
  target->size(&width, &height);
  // Items are pixels, so a 640 x 480 target counts 307200 per iteration.
  state.SetItemsProcessed(state.iterations() * width * height);
}

}  // namespace zevo::bench
