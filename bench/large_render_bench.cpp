// Frame times of full-screen views of a 4096 x 8192 two-hemisphere picture (24 bits
// unless the benchmark says): 1920 x 1080 and 3840 x 2160 frames, nearest and
// bilinear, on one thread and on the automatic count; a pure gather through a
// precomputed table of the same frame, the bound of nearest sampling; each loop set at
// every depth; and the frame time against the thread count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "imagefile/source_image.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"
#include "render/mip_chain.h"

namespace {

using namespace zevo;

constexpr int32_t kSourceWidth = 4096, kSourceHeight = 8192;
constexpr float kScale = 2048.0f;
// Inside one hemisphere, about one source pixel a screen pixel at the centre.
constexpr float kPan = 0.3f, kTilt = 0.2f, kRoll = 0.1f, kZoom = 1.5f;

struct Size {
  int32_t width, height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// One picture per depth for the whole run, with its mip chain.
struct Picture {
  ComHolder<SourceImage> source;
  std::shared_ptr<const MipChain> chain;
};

Picture& pictureOf(int32_t bits) {
  static Picture pictures[3];
  Picture& p = pictures[bits / 8 - 1];
  if (p.source) return p;
  p.source = new SourceImage();
  p.source->setLensKind(LensKind::TwoHemispheres);
  p.source->setLensScale(kScale);
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = kSourceWidth;
  info.header.biHeight = kSourceHeight;
  info.header.biBitCount = static_cast<WORD>(bits);
  p.source->allocate(&info);
  p.source->setOrigin(kSourceWidth * 0.5f - 0.5f, kSourceHeight * 0.25f - 0.5f);
  uint32_t seed = 12345;
  const size_t bytes = static_cast<size_t>(p.source->stride()) * kSourceHeight;
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p.source->pixels()[i] = static_cast<uint8_t>(seed >> 24);
  }
  p.chain = buildMipChain(p.source.get());
  return p;
}

void renderFrames(benchmark::State& state, int32_t bits, Size size, Sampling sampling, int32_t threads, LoopSet set) {
  Picture& picture = pictureOf(bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(size.width, size.height, bits));
  ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer(set));
  renderer->setSourceAndTarget(picture.source.get(), target.get());
  renderer->setScale(kScale);
  renderer->setView(kPan, kTilt, kRoll, kZoom);
  renderer->setSampling(sampling);
  renderer->setMipChain(picture.chain);
  renderer->setThreadCount(threads);
  if (renderer->render() != S_OK) state.SkipWithError("render failed");
  for (auto _ : state) {
    renderer->render();
    benchmark::DoNotOptimize(target->pixels()[0]);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = renderer->lastThreadCount();
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

// Arguments: size (0: 1920 x 1080, 1: 3840 x 2160), bilinear (0 or 1), threads (0: the
// automatic count).
void BM_FullScreen(benchmark::State& state) {
  renderFrames(state, 24, kSizes[state.range(0)], state.range(1) ? Sampling::Bilinear : Sampling::Nearest,
               static_cast<int32_t>(state.range(2)), LoopSet::Avx2);
}

// The practical limit of nearest sampling: one table read and one copy a pixel, the
// source offsets precomputed (by the exact projection) outside the loop.
void BM_FullScreenTableGather(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  Picture& picture = pictureOf(24);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(size.width, size.height, 24));
  ComHolder<ViewState> view(new ViewState());
  view->setScale(kScale);
  view->setView(kPan, kTilt, kRoll, kZoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  const ExactProjection exact(view->snapshot(), picture.source.get(), ox, oy);
  std::vector<uint32_t> table(static_cast<size_t>(size.width) * size.height);
  const uint32_t half = static_cast<uint32_t>(kSourceHeight / 2) * static_cast<uint32_t>(picture.source->stride());
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x) {
      const ExactProjection::Point p = exact.map(x, y);
      const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(p.x)) & (kSourceWidth - 1);
      const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(p.y)) & (kSourceWidth - 1);
      table[static_cast<size_t>(y) * size.width + x] =
          (p.side == ExactProjection::Side::Secondary ? half : 0u) + (row * kSourceWidth + column) * 3u;
    }
  const uint8_t* source = picture.source->pixels();
  for (auto _ : state) {
    for (int32_t y = 0; y < size.height; ++y) {
      uint8_t* out = target->pixels() + static_cast<size_t>(target->stride()) * y;
      const uint32_t* offsets = table.data() + static_cast<size_t>(y) * size.width;
      for (int32_t x = 0; x < size.width; ++x) std::memcpy(out + x * 3, source + offsets[x], 3);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

// Arguments: bits, loop set (0 plain, 1 pairs, 2 gathers), bilinear; 1920 x 1080 on one thread.
void BM_LoopSets(benchmark::State& state) {
  renderFrames(state, static_cast<int32_t>(state.range(0)), kSizes[0],
               state.range(2) ? Sampling::Bilinear : Sampling::Nearest, 1, static_cast<LoopSet>(state.range(1)));
}

// Argument: threads; 3840 x 2160, nearest.
void BM_ThreadScaling(benchmark::State& state) {
  renderFrames(state, 24, kSizes[1], Sampling::Nearest, static_cast<int32_t>(state.range(0)), LoopSet::Avx2);
}

BENCHMARK(BM_FullScreen)
    ->ArgNames({"size", "bilinear", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_FullScreenTableGather)->ArgNames({"size"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopSets)
    ->ArgNames({"bits", "set", "bilinear"})
    ->ArgsProduct({{8, 16, 24}, {0, 1, 2}, {0}})
    ->ArgsProduct({{16, 24}, {0, 2}, {1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadScaling)->ArgNames({"threads"})->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
