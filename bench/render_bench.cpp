// Frame times of the renderers. Each benchmark renders 640 x 480 frames from a
// 1024 x 2048 two-hemisphere picture; arguments: bits per pixel, view (0: no boundary
// in sight, 1: the boundary across the view).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "imagefile/source_image.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"
#include "render/warp_renderer.h"

namespace {

using namespace zevo;

// Renders the same still view over and over into a memory bitmap and reports the time per frame
// and the pixels per second. A noise picture of two stacked 1024 x 1024 hemispheres is the common
// source. The mesh benchmarks share one routine and differ only in the loop set they ask for. The
// exact projection is timed on its own, and it also fills the offset table for the gather
// benchmark, which then times the copies alone. Setup stays outside the timed loops.
constexpr int32_t kSourceWidth = 1024, kSourceHeight = 2048;
constexpr int32_t kOutWidth = 640, kOutHeight = 480;
// Half of kSourceWidth; the picture's lens and the renderers' views are given the same value.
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
  // The centre of the first 1024 x 1024 half, counted in pixel centres: 1024 * 0.5 - 0.5 and 2048
  // * 0.25 - 0.5 both give 511.5.
  source->setOrigin(kSourceWidth * 0.5f - 0.5f, kSourceHeight * 0.25f - 0.5f);
  // The fixed seed gives the same noise in each run, so timings stay comparable. The top byte is
  // used because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  const size_t bytes = static_cast<size_t>(source->stride()) * kSourceHeight;
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    source->pixels()[i] = static_cast<uint8_t>(seed >> 24);
  }
  return source;
}

// Prepares picture, target and renderer for one depth and view, then times render() alone.
// range(0) is the depth and range(1) the index into kViews.
void renderFrames(benchmark::State& state, LoopSet set) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const View& view = kViews[state.range(1)];
  ComHolder<SourceImage> source = makePicture(bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, bits));
  ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer(set));
  renderer->setSourceAndTarget(source.get(), target.get());
  renderer->setScale(kScale);
  renderer->setView(view.pan, view.tilt, view.roll, view.zoom);
  // One untimed frame keeps any first-call work out of the measurement and shows a failure early:
  // after SkipWithError the loop below runs no iterations.
  if (renderer->render() != S_OK) state.SkipWithError("render failed");
  for (auto _ : state) {
    renderer->render();
    benchmark::DoNotOptimize(target->pixels()[0]);
    benchmark::ClobberMemory();
  }
  // Items are pixels, 640 * 480 = 307200 a frame, so the item rate reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

void BM_MeshPlain(benchmark::State& state) { renderFrames(state, LoopSet::Plain); }
void BM_MeshSse2(benchmark::State& state) { renderFrames(state, LoopSet::Sse2); }
void BM_MeshAccelerated(benchmark::State& state) { renderFrames(state, LoopSet::Avx2); }

void BM_Exact(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const View& view = kViews[state.range(1)];
  ComHolder<SourceImage> source = makePicture(bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, bits));
  ComHolder<ViewState> viewState(new ViewState());
  viewState->setScale(kScale);
  viewState->setView(view.pan, view.tilt, view.roll, view.zoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  // The projection is built from a snapshot of the view and from the target's origin, so both have
  // to be set before this line.
  ExactProjection exact(viewState->snapshot(), source.get(), ox, oy);
  for (auto _ : state) {
    exact.render(target.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

// The practical limit of nearest-neighbour sampling: one table read and one copy
// per pixel, the source offsets precomputed (by the exact projection) outside the loop.
template <int Bytes>
void gather(const uint32_t* table, const uint8_t* source, uint8_t* target, int32_t stride) {
  // The table is packed at 640 entries a row, while the target advances by its own stride. Bytes
  // is a compile-time constant, so each memcpy has a fixed size and needs no call.
  for (int32_t y = 0; y < kOutHeight; ++y) {
    uint8_t* row = target + static_cast<size_t>(stride) * y;
    const uint32_t* offsets = table + static_cast<size_t>(y) * kOutWidth;
    for (int32_t x = 0; x < kOutWidth; ++x) std::memcpy(row + x * Bytes, source + offsets[x], Bytes);
  }
}

void BM_PrecomputedGather(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const int32_t bytes = bits / 8;
  const View& view = kViews[state.range(1)];
  ComHolder<SourceImage> source = makePicture(bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kOutWidth, kOutHeight, bits));
  ComHolder<ViewState> viewState(new ViewState());
  viewState->setScale(kScale);
  viewState->setView(view.pan, view.tilt, view.roll, view.zoom);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  const ExactProjection exact(viewState->snapshot(), source.get(), ox, oy);
  std::vector<uint32_t> table(static_cast<size_t>(kOutWidth) * kOutHeight);
  // Byte offset of the second hemisphere, which starts 1024 rows down.
  const uint32_t half = static_cast<uint32_t>(kSourceHeight / 2) * static_cast<uint32_t>(source->stride());
  for (int32_t y = 0; y < kOutHeight; ++y)
    for (int32_t x = 0; x < kOutWidth; ++x) {
      const ExactProjection::Point p = exact.map(x, y);
      // Truncate to a whole pixel, then wrap into 0 to 1023 so that an offset cannot leave its
      // half: 1024 becomes 0 and -1 becomes 1023. A half is also 1024 rows high, so the row takes
      // the same mask.
      const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(p.x)) & (kSourceWidth - 1);
      const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(p.y)) & (kSourceWidth - 1);
      // Rows are taken as unpadded, which fits because 1024 pixels of 1, 2 or 3 bytes are a
      // multiple of four. At 24 bits, column 10 of row 2 lies at (2 * 1024 + 10) * 3 = 6174, and
      // on the secondary side at 3145728 + 6174 = 3151902.
      table[static_cast<size_t>(y) * kOutWidth + x] =
          (p.side == ExactProjection::Side::Secondary ? half : 0u) + (row * kSourceWidth + column) * bytes;
    }
  for (auto _ : state) {
    // The copy size is a template argument, so the depth is chosen once a frame and not once a
    // pixel.
    switch (bytes) {
      case 1: gather<1>(table.data(), source->pixels(), target->pixels(), target->stride()); break;
      case 2: gather<2>(table.data(), source->pixels(), target->pixels(), target->stride()); break;
      default: gather<3>(table.data(), source->pixels(), target->pixels(), target->stride()); break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
}

// Three depths times two views give six runs of each benchmark.
void depthsAndViews(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "boundary"});
  for (int bits : {8, 16, 24})
    for (int view : {0, 1}) b->Args({bits, view});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MeshPlain)->Apply(depthsAndViews);
BENCHMARK(BM_MeshSse2)->Apply(depthsAndViews);
BENCHMARK(BM_MeshAccelerated)->Apply(depthsAndViews);
BENCHMARK(BM_PrecomputedGather)->Apply(depthsAndViews);
BENCHMARK(BM_Exact)->Apply(depthsAndViews);

}  // namespace

BENCHMARK_MAIN();
