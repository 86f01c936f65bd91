// Frame times of the renderers: 640 x 480 frames from a 1024 x 2048 two-hemisphere
// picture, each named by what it draws, at which depth, of which view (`inside` one
// hemisphere, or with the `boundary` across the frame):
//   nearest/640x480/24bit/inside/avx2   the mesh renderer with a loop set (plain, sse2,
//                                       avx2)
//   gather/640x480/24bit/inside         the plain gather through a precomputed table
//   exact/640x480/24bit/inside          the exact per-pixel projection
//   gather/640x480/32bit/inside         the 24-bit gather from and into 4-byte pixels
// The 32-bit frames of the mesh renderer (nearest/640x480/32bit/...) are what a 32-bit
// display is drawn in; scripts/bench-figures sets them and their blit against the
// 24-bit frames and theirs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/render_setup.h"
#include "bench/table_gather.h"
#include "foundation/geometry.h"

namespace {

using namespace zevo;

constexpr int32_t kSourceWidth = 1024;
constexpr int32_t kOutWidth = 640, kOutHeight = 480;
// Half of kSourceWidth; the picture's lens and the renderers' views are given the same value.
constexpr float kScale = 512.0f;

const ViewAngles kViews[] = {
    {0.3f, 0.2f, 0.1f, 1.0f},              // well inside one hemisphere
    {kHalfPi + 0.05f, 0.1f, 0.35f, 0.8f},  // the boundary crosses the frame
};
const char* const kViewNames[] = {"inside", "boundary"};

struct Frame {
  int32_t bits;
  int32_t view;  // into kViews
};

void renderFrames(benchmark::State& state, Frame f, LoopSet set) {
  ComHolder<SourceImage> source = bench::noisePicture(kSourceWidth, f.bits, kScale);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  ComHolder<AcceleratedWarpRenderer> renderer =
      bench::rendererOf(set, source.get(), target.get(), kScale, kViews[f.view]);
  bench::timeFrames(state, renderer.get(), target.get());
}

void exactFrames(benchmark::State& state, Frame f) {
  ComHolder<SourceImage> source = bench::noisePicture(kSourceWidth, f.bits, kScale);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  ExactProjection exact = bench::exactProjectionOf(source.get(), target.get(), kScale, kViews[f.view]);
  for (auto _ : state) {
    exact.render(target.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

void gatherFrames(benchmark::State& state, Frame f) {
  ComHolder<SourceImage> source = bench::noisePicture(kSourceWidth, f.bits, kScale);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, f.bits));
  const ExactProjection exact = bench::exactProjectionOf(source.get(), target.get(), kScale, kViews[f.view]);
  const bench::GatherTable table = bench::gatherTableOf(exact, source.get(), kOutWidth, kOutHeight);
  for (auto _ : state) {
    bench::gatherLines(table, source->pixels(), target->pixels(), target->stride(), 0, kOutHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

// The 24-bit frame's gather from the picture in 4-byte pixels, into a 32-bit frame:
// the anchor of the 32-bit frames, reading the same kind of memory as they do.
void gatherFrames32(benchmark::State& state, Frame f) {
  ComHolder<SourceImage> source = bench::noisePicture(kSourceWidth, 24, kScale);
  ComHolder<SourceImage> picture = bench::noisePicture(kSourceWidth, 32, kScale);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, 24));
  ComHolder<MemoryBitmap> frame(new MemoryBitmap(kOutWidth, kOutHeight, 32));
  const ExactProjection exact = bench::exactProjectionOf(source.get(), target.get(), kScale, kViews[f.view]);
  const bench::GatherTable table =
      bench::asFourBytePixels(bench::gatherTableOf(exact, source.get(), kOutWidth, kOutHeight));
  for (auto _ : state) {
    bench::gatherLines(table, picture->pixels(), frame->pixels(), frame->stride(), 0, kOutHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

template <class Run>
void add(const char* what, Frame f, const char* how, Run run) {
  std::string name = std::string(what) + "/640x480/" + std::to_string(f.bits) + "bit/" + kViewNames[f.view];
  if (how[0] != '\0') name += std::string("/") + how;
  bench::registerFrames(name, [=](benchmark::State& s) { run(s, f); });
}

void registerAll() {
  const struct {
    LoopSet set;
    const char* name;
  } sets[] = {{LoopSet::Plain, "plain"}, {LoopSet::Sse2, "sse2"}, {LoopSet::Avx2, "avx2"}};
  for (int32_t bits : {8, 16, 24, 32})
    for (int32_t view : {0, 1}) {
      const Frame f{bits, view};
      for (const auto& s : sets)
        add("nearest", f, s.name, [set = s.set](benchmark::State& st, Frame fr) { renderFrames(st, fr, set); });
      add("gather", f, "", bits == 32 ? gatherFrames32 : gatherFrames);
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
