// The bound of nearest sampling that the renderer's frames are measured against: a
// plain loop over a table of source byte offsets, computed beforehand by the exact
// projection, one table read and one pixel copy for each output pixel. Built at -O3.
// On several threads it hands out bands of 32 lines through the renderer's own pool,
// as the renderer hands out rows of tiles.
#pragma once

#include <cstdint>
#include <vector>

#include "imagefile/source_image.h"
#include "render/exact_projection.h"
#include "render/tile_row_pool.h"

namespace zevo::bench {

struct GatherTable {
  int32_t width = 0, height = 0, bytes = 0;
  std::vector<uint32_t> offsets;  // row-major, one a target pixel
};

// The table of a frame of width x height of the exact projection of a two-hemisphere
// `source` (its pixels `bytes` wide).
GatherTable gatherTableOf(const ExactProjection& exact, SourceImage* source, int32_t width, int32_t height);

// The same frame's table for a copy of the picture in 4-byte pixels (a 24-bit table's
// offsets, each pixel's 3 bytes widened to 4): what a native 32-bit frame would cost.
GatherTable asFourBytePixels(const GatherTable& threeByte);

// Lines [first, end) of the frame into `target` (rows `stride` bytes apart).
void gatherLines(const GatherTable& table, const uint8_t* source, uint8_t* target, int32_t stride, int32_t first,
                 int32_t end);

// The whole frame on `threads` threads (1: the caller alone).
void gatherFrame(TileRowPool& pool, int32_t threads, const GatherTable& table, const uint8_t* source,
                 uint8_t* target, int32_t stride);

}  // namespace zevo::bench
