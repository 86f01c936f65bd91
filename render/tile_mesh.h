// The records of the warp mesh: projected points, the per-tile data, and the
// fixed-point walks that the span loops follow.
//
// Source positions are fixed point: u = X * 4096 and v = Y * W * 4096 for a source
// W pixels wide (a power of two) up to 1024, so that ((u & uMask) | (v & vMask)) >> 12
// is the row-major index of the pixel at (floor(X) mod W, floor(Y) mod W). Wider
// sources would need more than 32 bits of v; there v = Y * 2^(32 - log2 W), which
// keeps floor(Y) mod W in v's top bits and 20 or 21 bits of its fraction, and the
// index is ((u & uMask) >> 12) | ((v & vMask) >> vIndexShift) (vIndexShift is 12 up
// to 1024, so both forms give the same index there).
#pragma once

#include <cstdint>

namespace zevo {

inline constexpr int32_t kTileSize = 32;
inline constexpr int32_t kTileShift = 5;

// Bits of TileRecord::flags before set-up: the tile edges the boundary crosses.
inline constexpr int32_t kTopEdge = 0x20;
inline constexpr int32_t kBottomEdge = 0x10;
inline constexpr int32_t kLeftEdge = 0x08;
inline constexpr int32_t kRightEdge = 0x04;
// Values of TileRecord::flags after set-up of a tile the boundary does not cut.
inline constexpr int32_t kWholePrimary = 1;
inline constexpr int32_t kWholeSecondary = 2;
// A tile the boundary touches in a way the set-up table does not cover: drawn as one
// strip over the whole tile, each line divided at its exact crossing.
inline constexpr int32_t kWholeStrip = 0x40;

// Crossing entries beyond the far limit (or absent) and before zero.
inline constexpr int32_t kCrossingBeyond = 10000;
inline constexpr int32_t kCrossingBefore = -10000;

struct FixedPoint {
  int32_t u = 0;
  int32_t v = 0;
};

// Fixed-point positions wrap modulo 2^32 (v of a wide picture exceeds 31 bits), so
// they are added and scaled as unsigned values; differences then read back signed.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k));
}
inline FixedPoint operator+(FixedPoint a, FixedPoint b) { return {wrapAdd(a.u, b.u), wrapAdd(a.v, b.v)}; }
inline FixedPoint operator-(FixedPoint a, FixedPoint b) { return {wrapSub(a.u, b.u), wrapSub(a.v, b.v)}; }
inline FixedPoint operator*(FixedPoint a, int32_t k) { return {wrapMul(a.u, k), wrapMul(a.v, k)}; }
inline FixedPoint& operator+=(FixedPoint& a, FixedPoint b) { return a = a + b; }
inline FixedPoint& operator-=(FixedPoint& a, FixedPoint b) { return a = a - b; }
// Arithmetic shift right of both components.
inline FixedPoint shiftDown(FixedPoint a, int n) { return {a.u >> n, a.v >> n}; }
// Division truncating toward zero of both components; n is never 0.
inline FixedPoint divide(FixedPoint a, int32_t n) {
  return {static_cast<int32_t>(static_cast<int64_t>(a.u) / n), static_cast<int32_t>(static_cast<int64_t>(a.v) / n)};
}

struct MeshVertex {
  int32_t x = 0;
  int32_t y = 0;
  int32_t u = 0;
  int32_t v = 0;
  FixedPoint position() const { return {u, v}; }
};
inline bool operator==(const MeshVertex& a, const MeshVertex& b) {
  return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
}

// How one region of a tile is walked: the first pixel of a line is `start`, the next
// pixel adds `pixelStep`; after each line `start` += `rowStep` and `pixelStep` +=
// `pixelStepDelta` (bilinear interpolation in fixed point).
struct InterpolationSet {
  FixedPoint start;
  FixedPoint rowStep;
  FixedPoint pixelStep;
  FixedPoint pixelStepDelta;
};

struct TileRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A tile that no crossing is recorded into keeps its rect, flags and splits only: it is
// drawn whole with a walk taken straight from the grid of corners.
struct TileRecord {
  MeshVertex topLeft, topRight, bottomLeft, bottomRight;
  // Where the boundary crosses the tile's edges, each with the points a tile to
  // either side across the boundary's major direction. Slot A comes first along it.
  MeshVertex crossingA, crossingAMinus, crossingAPlus;
  MeshVertex crossingB, crossingBMinus, crossingBPlus;
  InterpolationSet part1, stripFirst, stripSecond, part2;
  TileRect rect;  // the tile clipped to the output
  int32_t split1 = 0;
  int32_t split2 = 0;
  int32_t flags = 0;
  int32_t steep = 0;
};

// A rectangle (x1, y1 exclusive) filled from one walk, advanced row by row.
struct SpanRecord {
  InterpolationSet set;
  int32_t x0, y0, x1, y1;
};

// A strip: every line is divided at the boundary, the part before the crossing drawn
// from `first` forwards, the part after it from `second` backwards from the line's end.
struct StripRecord {
  InterpolationSet first;
  InterpolationSet second;
  int32_t x0, y0, x1, y1;
};

// What the span loops read during one render, gathered once before drawing.
struct RenderFrame {
  const uint8_t* firstHalf = nullptr;   // the source's pixels
  const uint8_t* secondHalf = nullptr;  // the second half in memory, or firstHalf
  uint8_t* target = nullptr;
  int32_t targetStride = 0;
  int32_t bitsPerPixel = 0;
  uint32_t uMask = 0;
  uint32_t vMask = 0;
  uint32_t vIndexShift = 12;
  uint32_t vOne = 0;             // v of one source row
  uint32_t vFractionShift = 0;   // v >> vFractionShift keeps 8 bits of Y's fraction at the bottom
  uint32_t lastIndex = 0;        // the index of the last pixel of a W x W block
  bool twoHemispheres = false;
  bool mirrored = false;
  bool steep = false;
  const int32_t* rowCrossings = nullptr;
  const int32_t* columnCrossings = nullptr;
};

}  // namespace zevo
