// Shared fixtures of the renderer tests: source pictures whose pixel values encode
// their own position (so the source pixel each output pixel took can be read back),
// renderers whose internals can be inspected, and the comparison with the exact
// per-pixel projection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "imagefile/source_image.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"
#include "render/warp_renderer.h"

namespace zevo::test {

// Opens the renderer's protected parts to the tests.
template <class Base>
class Inspectable : public Base {
 public:
  using Base::Base;
  using Base::beginFrame;
  using Base::frame;
  using Base::spanLoops;
  using Base::prepare;
  using Base::setOutputSize;
  int32_t rowCrossing(int32_t y) const { return this->rowCrossings_[y]; }
  int32_t columnCrossing(int32_t x) const { return this->columnCrossings_[x]; }
  int32_t steep() const { return this->steep_; }
  int32_t slopeNonNegative() const { return this->slopeNonNegative_; }
  uint32_t uMask() const { return this->uMask_; }
  uint32_t vMask() const { return this->vMask_; }
  int32_t vShift() const { return this->vShift_; }

 protected:
  ~Inspectable() override = default;
};
using PlainRenderer = Inspectable<WarpRenderer>;
using FastRenderer = Inspectable<AcceleratedWarpRenderer>;

// The three lens kinds, named for test names.
struct NamedLensKind {
  const char* name;
  LensKind kind;
};
inline constexpr NamedLensKind kLensKinds[] = {
    {"two", LensKind::TwoHemispheres},
    {"one", LensKind::Hemisphere},
    {"mirrored", LensKind::MirroredHemisphere},
};

// A picture of width x height at `bits`, of the given kind and scale, with its origin
// placed as the decoder places it. Pixels zeroed.
ComHolder<SourceImage> makeSource(int32_t width, int32_t height, int32_t bits, LensKind kind, float scale);

// Every byte of the picture from a fixed generator, so that neighbouring pixels differ.
void fillNoise(Bitmap* picture, uint32_t seed);

// A 32-bit copy of a 24-bit picture (same kind, scale and origin): each pixel the
// colour of the 24-bit one, its fourth byte from the generator, a value the frames of
// the copy must not show.
ComHolder<SourceImage> widenedTo32(SourceImage* picture24, uint32_t seed);

// Empty when every pixel of the 32-bit frame has the colour of the 24-bit frame's pixel
// and a fourth byte of 0, else what the first pixel that does not is.
std::string coloursDiffer(MemoryBitmap* frame24, MemoryBitmap* frame32);

// The W x W block (or the two blocks of a two-hemisphere picture) of a source.
struct SourceShape {
  int32_t width = 0;
  int32_t rows = 0;  // rows per half (or of the whole picture)
  bool twoHalves = false;
};
SourceShape shapeOf(SourceImage* source);

// Where an output pixel's value came from.
struct Sample {
  bool firstPixelValue = false;  // the value of the picture's first pixel (the plain background)
  bool zero = false;             // all bits zero
  int32_t x = 0, row = 0, half = 0;
};

// Renders through `render` (called once per channel picture) and reads back, for
// every output pixel, the source position it copied. 24 bits encode x, row and half in
// one picture up to W = 1024, and wider sources in two (x and row, each with the half;
// W up to 4096); 16 bits in one (W up to 128); 8 bits need two pictures (x and row,
// each with the half; W up to 128).
template <class RenderFunction>
std::vector<Sample> renderProbe(SourceImage* source, MemoryBitmap* target, RenderFunction render);

// Fills the source with the channel picture `channel` (0: all coordinates, or x for 8
// bits; 1: row for 8 bits).
void fillProbe(SourceImage* source, int channel);
int probeChannels(int32_t bits, int32_t sourceWidth);
// Decodes one output pixel of channel `channel` into `sample`.
void decodeProbe(const uint8_t* pixel, int32_t bits, int32_t sourceWidth, int channel, Sample& sample);

template <class RenderFunction>
std::vector<Sample> renderProbe(SourceImage* source, MemoryBitmap* target, RenderFunction render) {
  int32_t width = 0, height = 0;
  target->size(&width, &height);
  const int32_t bits = target->bitsPerPixel();
  const int32_t sourceWidth = shapeOf(source).width;
  std::vector<Sample> samples(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int channel = 0; channel < probeChannels(bits, sourceWidth); ++channel) {
    fillProbe(source, channel);
    render();
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        decodeProbe(target->pixels() + static_cast<size_t>(target->stride()) * y + static_cast<size_t>(x) * (bits / 8),
                    bits, sourceWidth, channel, samples[static_cast<size_t>(y) * width + x]);
  }
  return samples;
}

// The comparison of one render with the exact projection.
struct Comparison {
  int64_t pixels = 0;
  int64_t sideMismatches = 0;      // wrong side more than one pixel away from the boundary
  int64_t nearBoundaryMismatches = 0;  // wrong side within one pixel of the boundary (allowed)
  // Distances (source pixels) between the pixel taken and the exact one, for pixels on
  // the right side: against the pixel containing the exact position (the mesh's own
  // rounding) and against the nearest pixel.
  double meanFloor = 0, p99Floor = 0, maxFloor = 0;
  double meanNearest = 0, p99Nearest = 0, maxNearest = 0;
  std::string firstMismatch;
};
// The background is expected to show the picture's first pixel.
Comparison compareWithExact(const std::vector<Sample>& samples, const ViewGeometry& view, SourceImage* source,
                            MemoryBitmap* target);

}  // namespace zevo::test
