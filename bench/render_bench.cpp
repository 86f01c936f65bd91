// Frame times of the renderers: 640 x 480 frames from a 1024 x 2048 two-hemisphere
// picture, each named by what it draws, at which depth, of which view (`inside` one
// hemisphere, or with the `boundary` across the frame):
//   nearest/640x480/24bit/inside/avx2   the mesh renderer with a loop set (plain, sse2,
//                                       avx2)
//   gather/640x480/24bit/inside         the plain gather through a precomputed table
//   exact/640x480/24bit/inside          the exact per-pixel projection
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/table_gather.h"
#include "foundation/component.h"
#include "foundation/geometry.h"
#include "imagefile/source_image.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"
#include "render/warp_renderer.h"

namespace {

using namespace zevo;

constexpr int32_t kSourceWidth = 1024, kSourceHeight = 2048;
constexpr int32_t kOutWidth = 640, kOutHeight = 480;
constexpr float kScale = 512.0f;

struct View {
  float pan, tilt, roll, zoom;
};
const View kViews[] = {
    {0.3f, 0.2f, 0.1f, 1.0f},                  // well inside one hemisphere
    {kHalfPi + 0.05f, 0.1f, 0.35f, 0.8f},      // the boundary crosses the frame
};

ComHolder<SourceImage> makePicture(int32_t bits) {
  ComHolder<SourceImage> source(new SourceImage());
  source->setLensKind(LensKind::TwoHemispheres);
  source->setLensScale(kScale);
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = kSourceWidth;
  info.header.biHeight = kSourceHeight;
  info.header.biBitCount = static_cast<WORD>(bits);
  source->allocate(&info);
  source->setOrigin(kSourceWidth * 0.5f - 0.5f, kSourceHeight * 0.25f - 0.5f);
  uint32_t seed = 12345;
  const size_t bytes = static_cast<size_t>(source->stride()) * kSourceHeight;
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    source->pixels()[i] = static_cast<uint8_t>(seed >> 24);
  }
  return source;
}

struct Frame {
  int32_t bits;
  int32_t view;  // into kViews
};
const char* const kViewNames[] = {"inside", "boundary"};

void renderFrames(benchmark::State& state, Frame f, LoopSet set) {
  const View& view = kViews[f.view];
  ComHolder<SourceImage> source = makePicture(f.bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer(set));
  renderer->setSourceAndTarget(source.get(), target.get());
  renderer->setScale(kScale);
  renderer->setView(view.pan, view.tilt, view.roll, view.zoom);
  if (renderer->render() != S_OK) state.SkipWithError("render failed");
  for (auto _ : state) {
    renderer->render();
    benchmark::DoNotOptimize(target->pixels()[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

ExactProjection projectionOf(const View& view, SourceImage* source, MemoryBitmap* target) {
  ComHolder<ViewState> viewState(new ViewState());
  viewState->setScale(kScale);
  viewState->setView(view.pan, view.tilt, view.roll, view.zoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  return ExactProjection(viewState->snapshot(), source, ox, oy);
}

void exactFrames(benchmark::State& state, Frame f) {
  ComHolder<SourceImage> source = makePicture(f.bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  ExactProjection exact = projectionOf(kViews[f.view], source.get(), target.get());
  for (auto _ : state) {
    exact.render(target.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

void gatherFrames(benchmark::State& state, Frame f) {
  ComHolder<SourceImage> source = makePicture(f.bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  const ExactProjection exact = projectionOf(kViews[f.view], source.get(), target.get());
  const bench::GatherTable table = bench::gatherTableOf(exact, source.get(), kOutWidth, kOutHeight);
  for (auto _ : state) {
    bench::gatherLines(table, source->pixels(), target->pixels(), target->stride(), 0, kOutHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

template <class Run>
void add(const char* what, Frame f, const char* how, Run run) {
  std::string name = std::string(what) + "/640x480/" + std::to_string(f.bits) + "bit/" + kViewNames[f.view];
  if (how[0] != '\0') name += std::string("/") + how;
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, f); })->Unit(benchmark::kMicrosecond);
}

void registerAll() {
  const struct {
    LoopSet set;
    const char* name;
  } sets[] = {{LoopSet::Plain, "plain"}, {LoopSet::Sse2, "sse2"}, {LoopSet::Avx2, "avx2"}};
  for (int32_t bits : {8, 16, 24})
    for (int32_t view : {0, 1}) {
      const Frame f{bits, view};
      for (const auto& s : sets)
        add("nearest", f, s.name, [set = s.set](benchmark::State& st, Frame fr) { renderFrames(st, fr, set); });
      add("gather", f, "", gatherFrames);
      add("exact", f, "", exactFrames);
    }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
