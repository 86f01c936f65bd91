// Frame times of full-screen views of a 4096 x 8192 two-hemisphere picture, 1920 x 1080
// and 3840 x 2160, each named by what it draws:
//   nearest/1920x1080/24bit/1thread     the viewer's renderer (its fastest loop set)
//   bilinear/1920x1080/24bit/8threads   the same, sampled bilinearly
//   gather/1920x1080/24bit/1thread      the plain gather through a precomputed table
//                                       (at 32 bits from the 32-bit picture, 4 bytes a pixel)
//   nearest/1920x1080/24bit/plain       a loop set of its own on one thread (plain,
//                                       sse2, avx2; avx512 for the 16- and 24-bit
//                                       bilinear frames, that set's own loops)
// `Nthreads` draws on N threads; `allthreads` on the automatic count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/render_setup.h"
#include "bench/table_gather.h"
#include "render/mip_chain.h"

namespace {

using namespace zevo;

constexpr int32_t kSourceWidth = bench::kLargeSourceWidth;
constexpr float kScale = bench::kLargeScale;
constexpr ViewAngles kView = bench::kLargeView;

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
  static Picture pictures[4];
  Picture& p = pictures[bits / 8 - 1];
  if (p.source) return p;
  p.source = bench::noisePicture(kSourceWidth, bits, kScale);
  p.chain = buildMipChain(p.source.get());
  return p;
}

struct Frame {
  Size size;
  int32_t bits;
  int32_t threads;  // 0: the automatic count
};

void renderFrames(benchmark::State& state, Frame f, Sampling sampling, LoopSet set) {
  Picture& picture = pictureOf(f.bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(f.size.width, f.size.height, f.bits));
  ComHolder<AcceleratedWarpRenderer> renderer = bench::rendererOf(set, picture.source.get(), target.get(), kScale, kView);
  renderer->setSampling(sampling);
  renderer->setMipChain(picture.chain);
  renderer->setThreadCount(f.threads);
  bench::timeFrames(state, renderer.get(), target.get());
  state.counters["threads"] = renderer->lastThreadCount();
}

void gatherFrames(benchmark::State& state, Frame f) {
  Picture& picture = pictureOf(f.bits);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(f.size.width, f.size.height, f.bits));
  const ExactProjection exact = bench::exactProjectionOf(picture.source.get(), target.get(), kScale, kView);
  const bench::GatherTable table = bench::gatherTableOf(exact, picture.source.get(), f.size.width, f.size.height);
  TileRowPool pool;
  for (auto _ : state) {
    bench::gatherFrame(pool, f.threads, table, picture.source->pixels(), target->pixels(), target->stride());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = f.threads;
  state.SetItemsProcessed(state.iterations() * f.size.width * f.size.height);
}

std::string nameOf(const char* what, Frame f, const std::string& how) {
  return std::string(what) + "/" + std::to_string(f.size.width) + "x" + std::to_string(f.size.height) + "/" +
         std::to_string(f.bits) + "bit/" + how;
}

std::string threadsOf(int32_t threads) {
  if (threads == 0) return "allthreads";
  return std::to_string(threads) + (threads == 1 ? "thread" : "threads");
}

void add(const char* what, Frame f, Sampling sampling, LoopSet set, const std::string& how) {
  bench::registerFrames(nameOf(what, f, how), [=](benchmark::State& s) { renderFrames(s, f, sampling, set); });
}

void addGather(Frame f) {
  bench::registerFrames(nameOf("gather", f, threadsOf(f.threads)), [=](benchmark::State& s) { gatherFrames(s, f); });
}

void registerAll() {
  // Every depth and size on one thread: the renderer, its bilinear frames and the gather.
  for (const Size size : kSizes)
    for (int32_t bits : {8, 16, 24, 32}) {
      const Frame f{size, bits, 1};
      add("nearest", f, Sampling::Nearest, LoopSet::Avx512, threadsOf(1));
      if (bits != 8) add("bilinear", f, Sampling::Bilinear, LoopSet::Avx512, threadsOf(1));
      addGather(f);
    }
  // The thread counts at 3840 x 2160, against the gather's own.
  for (int32_t threads : {2, 4, 8, 0}) {
    const Frame f{kSizes[1], 24, threads};
    add("nearest", f, Sampling::Nearest, LoopSet::Avx512, threadsOf(threads));
    if (threads != 0) addGather(f);
  }
  for (int32_t bits : {16, 24})
    for (int32_t threads : {8, 0}) add("bilinear", Frame{kSizes[0], bits, threads}, Sampling::Bilinear, LoopSet::Avx512, threadsOf(threads));
  // Each loop set at 1920 x 1080.
  const struct {
    LoopSet set;
    const char* name;
  } sets[] = {{LoopSet::Plain, "plain"}, {LoopSet::Sse2, "sse2"}, {LoopSet::Avx2, "avx2"}, {LoopSet::Avx512, "avx512"}};
  for (const auto& s : sets)
    for (int32_t bits : {8, 16, 24, 32}) {
      if (s.set != LoopSet::Avx512) add("nearest", Frame{kSizes[0], bits, 1}, Sampling::Nearest, s.set, s.name);
      if (bits != 8 && s.set != LoopSet::Sse2) add("bilinear", Frame{kSizes[0], bits, 1}, Sampling::Bilinear, s.set, s.name);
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
