/*
 * Splits nearest sampling into a slow step done once and a fast one repeated for each frame. The
 * projection is first resolved into one source byte offset for each target pixel, and drawing then
 * only copies pixels through those offsets. The table is only read while drawing, so bands of
 * lines can share it between threads without locking.
 */
#include "bench/table_gather.h"

#include <algorithm>
#include <cstring>

namespace zevo::bench {

namespace {

// With the pixel size a template constant, the compiler can turn each memcpy into a fixed-size
// load and store.
template <int Bytes>
void gatherLine(const uint32_t* offsets, const uint8_t* source, uint8_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x) std::memcpy(out + static_cast<size_t>(x) * Bytes, source + offsets[x], Bytes);
}

constexpr int32_t kBandLines = 32;

struct Band {
  const GatherTable* table;
  const uint8_t* source;
  uint8_t* target;
  int32_t stride;
};

void gatherBand(void* context, int32_t band) {
  const Band& b = *static_cast<const Band*>(context);
  gatherLines(*b.table, b.source, b.target, b.stride, band * kBandLines,
              std::min((band + 1) * kBandLines, b.table->height));
}

}  // namespace

GatherTable gatherTableOf(const ExactProjection& exact, SourceImage* source, int32_t width, int32_t height) {
  int32_t sourceWidth = 0, sourceHeight = 0;
  source->size(&sourceWidth, &sourceHeight);
  GatherTable table{width, height, source->bitsPerPixel() / 8, {}};
  table.offsets.resize(static_cast<size_t>(width) * height);
  const uint32_t half = static_cast<uint32_t>(sourceHeight / 2) * static_cast<uint32_t>(source->stride());
  // Masking with width - 1 wraps a coordinate round the square, which holds only for a
  // power-of-two width: at 4096, column 4096 becomes 0.
  const auto wrap = static_cast<uint32_t>(sourceWidth - 1);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const ExactProjection::Point p = exact.map(x, y);
      const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(p.x)) & wrap;
      const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(p.y)) & wrap;
      // The secondary hemisphere starts `half` bytes in. At width 4096 and 3 bytes, row 2, column
      // 5 adds (8192 + 5) * 3 = 24591.
      table.offsets[static_cast<size_t>(y) * width + x] =
          (p.side == ExactProjection::Side::Secondary ? half : 0u) +
          (row * static_cast<uint32_t>(sourceWidth) + column) * static_cast<uint32_t>(table.bytes);
    }
  return table;
}

GatherTable asFourBytePixels(const GatherTable& threeByte) {
  GatherTable table{threeByte.width, threeByte.height, 4, threeByte.offsets};
  // Dividing first recovers the pixel index, so byte 30 is pixel 10 and becomes byte 40.
  for (uint32_t& offset : table.offsets) offset = offset / 3u * 4u;
  return table;
}

void gatherLines(const GatherTable& table, const uint8_t* source, uint8_t* target, int32_t stride, int32_t first,
                 int32_t end) {
  for (int32_t y = first; y < end; ++y) {
    const uint32_t* offsets = table.offsets.data() + static_cast<size_t>(y) * table.width;
    uint8_t* out = target + static_cast<size_t>(stride) * y;
    switch (table.bytes) {
      case 1: gatherLine<1>(offsets, source, out, table.width); break;
      case 2: gatherLine<2>(offsets, source, out, table.width); break;
      case 4: gatherLine<4>(offsets, source, out, table.width); break;
      default: gatherLine<3>(offsets, source, out, table.width); break;
    }
  }
}

void gatherFrame(TileRowPool& pool, int32_t threads, const GatherTable& table, const uint8_t* source,
                 uint8_t* target, int32_t stride) {
  if (threads <= 1) return gatherLines(table, source, target, stride, 0, table.height);
  Band band{&table, source, target, stride};
  pool.run((table.height + kBandLines - 1) / kBandLines, threads, &gatherBand, &band);
}

}  // namespace zevo::bench
