// What the two renderer benchmarks share: a two-hemisphere picture of noise, a renderer
// bound to it and a target at a view, the exact projection of that view (for the
// gather's table), and the loop that times its frames.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "imagefile/source_image.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"

namespace zevo::bench {

// The full-screen frames' picture and view (large_render_bench and its anchors): a
// 4096 x 8192 two-hemisphere picture, lens scale 2048, a view inside one hemisphere
// at about one source pixel a screen pixel at the centre.
inline constexpr int32_t kLargeSourceWidth = 4096;
inline constexpr float kLargeScale = 2048.0f;
inline constexpr ViewAngles kLargeView{0.3f, 0.2f, 0.1f, 1.5f};

// A width x 2 width two-hemisphere picture of `bits` of seeded noise (the same pixels
// in every run), lens scale `scale`, its origin at the centre of the first square.
ComHolder<SourceImage> noisePicture(int32_t width, int32_t bits, float scale);

// A renderer of the loop set `set` drawing `source` into `target` at `view`, one
// frame drawn (false when it fails).
ComHolder<AcceleratedWarpRenderer> rendererOf(LoopSet set, SourceImage* source, MemoryBitmap* target, float scale,
                                              const ViewAngles& view);

// The exact projection of `view` into `target`'s frame.
ExactProjection exactProjectionOf(SourceImage* source, MemoryBitmap* target, float scale, const ViewAngles& view);

// Registers `run` as `name`, timed in microseconds of real time, with the minimum of
// the repetitions among its aggregates (the figure a loaded machine spoils least).
void registerFrames(const std::string& name, std::function<void(benchmark::State&)> run);

// Times the renderer's frames into `target`, counting its pixels.
void timeFrames(benchmark::State& state, WarpRenderer* renderer, MemoryBitmap* target);

}  // namespace zevo::bench
