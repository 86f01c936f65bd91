// The hemisphere boundary: its line in the output, the crossing tables, the crossing
// records of the tiles it cuts, their classification and set-up, and span alignment.
#include <algorithm>
#include <cmath>
#include <utility>

#include "render/warp_renderer.h"

namespace zevo {

namespace {

// Marks a crossing slot that no crossing was written into in this render: never on the
// grid (odd) and never equal to a real crossing.
constexpr int32_t kUnwritten = -2147483647;

// A crossing position against its limit: beyond it (or no number), before 0, or the
// position truncated toward zero.
int32_t storeCrossing(float value, int32_t limit) {
  if (std::isnan(value) || value > static_cast<float>(limit)) return kCrossingBeyond;
  if (value < 0.0f) return kCrossingBefore;
  return static_cast<int32_t>(value);
}

bool onGrid(int32_t value) { return value % kTileSize == 0; }
bool onVertex(const MeshVertex& p) { return onGrid(p.x) && onGrid(p.y); }

// The flags of a tile seen in its transposed frame (rows and columns exchanged): the
// left and right edges become the first and end edges, the top and bottom the sides.
int32_t transposeFlags(int32_t flags) {
  int32_t result = 0;
  if (flags & kLeftEdge) result |= kTopEdge;
  if (flags & kRightEdge) result |= kBottomEdge;
  if (flags & kTopEdge) result |= kLeftEdge;
  if (flags & kBottomEdge) result |= kRightEdge;
  return result;
}

}  // namespace

void WarpRenderer::computeBoundary() {
  const ViewGeometry& g = frame_.geometry;
  const float a = g.lensAxisX(), b = g.lensAxisY(), c = g.lensAxisZ();
  const float f = g.scale * g.view.zoom;
  const float ox = frame_.originX, oy = frame_.originY;
  const int32_t wc = tileColumns_ * kTileSize, hc = tileRows_ * kTileSize;

  float slope;
  if (a == 0.0f)
    slope = 0.0f;
  else if (b != 0.0f)
    slope = -a / b;
  else
    slope = a > 0.0f ? -10000.0f : 10000.0f;

  if (std::fabs(slope) > 1000.0f) {
    const float x0 = ox - f * c / a;
    const int32_t column = storeCrossing(x0, wc);
    std::fill(rowCrossings_.begin(), rowCrossings_.begin() + hc + 1, column);
    std::fill(columnCrossings_.begin(), columnCrossings_.begin() + wc + 1, kCrossingBeyond);
  } else if (std::fabs(slope) < 0.001f) {
    float y0;
    if (b != 0.0f)
      y0 = oy - f * c / b;
    else  // the lens axis along the view axis: no boundary in sight
      y0 = c > 0.0f ? -1.0f : static_cast<float>(hc + 1);
    const int32_t row = storeCrossing(y0, hc);
    std::fill(columnCrossings_.begin(), columnCrossings_.begin() + wc + 1, row);
    std::fill(rowCrossings_.begin(), rowCrossings_.begin() + hc + 1, kCrossingBeyond);
  } else {
    const float y0 = oy - f * c / b - slope * ox;
    const float x0 = ox - f * c / a - oy / slope;
    for (int32_t x = 0; x <= wc; ++x) {
      const float crossing = y0 + static_cast<float>(x) * slope;
      columnCrossings_[x] = storeCrossing(crossing, hc);
    }
    for (int32_t y = 0; y <= hc; ++y) {
      const float crossing = x0 + static_cast<float>(y) / slope;
      rowCrossings_[y] = storeCrossing(crossing, wc);
    }
  }
  steep_ = std::fabs(slope) > 1.0f ? 1 : 0;
  slopeNonNegative_ = slope >= 0.0f ? 1 : 0;
  frame_.steep = steep_ != 0;
}

void WarpRenderer::clearCrossings(TileRecord& tile) const {
  tile.flags = 0;
  tile.steep = steep_;
}

void WarpRenderer::recordCrossings() {
  const int32_t wc = tileColumns_ * kTileSize, hc = tileRows_ * kTileSize;
  struct Crossing {
    MeshVertex point, minus, plus;
  };
  auto crossingAt = [this](int32_t x, int32_t y) {
    const int32_t dx = steep_ ? kTileSize : 0, dy = steep_ ? 0 : kTileSize;
    return Crossing{project(x, y), project(x - dx, y - dy), project(x + dx, y + dy)};
  };
  auto write = [](TileRecord& tile, int32_t edge, bool slotA, const Crossing& crossing) {
    // Both slots of a tile are marked unwritten by its first crossing only, so that the
    // many tiles no boundary reaches are never written here.
    if (tile.flags == 0) {
      const MeshVertex unwritten{kUnwritten, kUnwritten, kUnwritten, kUnwritten};
      tile.crossingA = tile.crossingB = unwritten;
    }
    tile.flags |= edge;
    if (slotA) {
      tile.crossingA = crossing.point;
      tile.crossingAMinus = crossing.minus;
      tile.crossingAPlus = crossing.plus;
    } else {
      tile.crossingB = crossing.point;
      tile.crossingBMinus = crossing.minus;
      tile.crossingBPlus = crossing.plus;
    }
  };
  const bool rowSlotA = steep_ || slopeNonNegative_;
  const bool columnSlotA = !(steep_ && !slopeNonNegative_);

  for (int32_t y = 0; y <= hc; y += kTileSize) {
    const int32_t x = rowCrossings_[y];
    if (x < 0 || x > wc) continue;
    const int32_t row = y / kTileSize, column = x / kTileSize;
    if (column >= tileColumns_) continue;
    const Crossing crossing = crossingAt(x, y);
    if (row < tileRows_) write(tiles_[row * tileColumns_ + column], kTopEdge, rowSlotA, crossing);
    if (row > 0) write(tiles_[(row - 1) * tileColumns_ + column], kBottomEdge, !rowSlotA, crossing);
  }
  for (int32_t x = 0; x <= wc; x += kTileSize) {
    const int32_t y = columnCrossings_[x];
    if (y < 0 || y > hc) continue;
    const int32_t row = y / kTileSize, column = x / kTileSize;
    if (row >= tileRows_) continue;
    const Crossing crossing = crossingAt(x, y);
    if (column < tileColumns_) write(tiles_[row * tileColumns_ + column], kLeftEdge, columnSlotA, crossing);
    if (column > 0) write(tiles_[row * tileColumns_ + column - 1], kRightEdge, !columnSlotA, crossing);
  }
}

void WarpRenderer::classifyTile(TileRecord& tile) const {
  if (tile.flags == 0) return;
  const MeshVertex& a = tile.crossingA;
  const MeshVertex& b = tile.crossingB;
  if (a == b)
    tile.flags = 0;
  else if (a.y == b.y && onGrid(a.y))
    tile.flags = 0;
  else if (a.x == b.x && onGrid(a.x))
    tile.flags = 0;
  else if (steep_) {
    if ((onVertex(a) && (tile.flags & kBottomEdge)) || (onVertex(b) && (tile.flags & kTopEdge)))
      tile.flags = kTopEdge | kBottomEdge;
  } else {
    if ((onVertex(a) && (tile.flags & kRightEdge)) || (onVertex(b) && (tile.flags & kLeftEdge)))
      tile.flags = kLeftEdge | kRightEdge;
  }
}

void WarpRenderer::setUpTile(TileRecord& tile) {
  classifyTile(tile);
  tile.part1.start = tile.topLeft.position();
  if (tile.flags == 0)
    setUpUncutTile(tile);
  else
    setUpCutTile(tile);
  alignSplit(tile);
}

namespace {

// The edges a cut tile's boundary crosses, in the tile's own frame (rows along the
// boundary's major direction): the combinations the cut set-up has a table for.
constexpr int32_t kTopAndBottom = kTopEdge | kBottomEdge;
constexpr int32_t kTopAndLeft = kTopEdge | kLeftEdge;
constexpr int32_t kTopAndRight = kTopEdge | kRightEdge;
constexpr int32_t kBottomAndLeft = kBottomEdge | kLeftEdge;
constexpr int32_t kBottomAndRight = kBottomEdge | kRightEdge;
static_assert(kTopAndBottom == 0x30 && kTopAndLeft == 0x28 && kTopAndRight == 0x24 && kBottomAndLeft == 0x18 &&
              kBottomAndRight == 0x14);

}  // namespace

void WarpRenderer::setUpCutTile(TileRecord& tile) {
  // Work in the tile's own frame: for a near-horizontal boundary, rows and columns
  // are exchanged, so that lines always run along the boundary's major direction.
  MeshVertex tlv = tile.topLeft, trv = tile.topRight, blv = tile.bottomLeft, brv = tile.bottomRight;
  int32_t flags = tile.flags;
  if (!steep_) {
    std::swap(trv, blv);
    flags = transposeFlags(flags);
  }
  const bool bothSlots = tile.crossingA.x != kUnwritten && tile.crossingB.x != kUnwritten;
  const bool tabled = flags == kTopAndBottom || flags == kTopAndLeft || flags == kTopAndRight || flags == kBottomAndLeft || flags == kBottomAndRight;
  if (!bothSlots || !tabled) {
    setUpWholeStrip(tile);
    return;
  }
  auto line = [this](const MeshVertex& p) { return steep_ ? p.y : p.x; };
  const MeshVertex& av = tile.crossingA;
  const MeshVertex& bv = tile.crossingB;
  const int32_t a = (flags & kTopEdge) ? line(bv) - line(tlv) : line(blv) - line(av);
  const int32_t o = kTileSize - a;
  if (flags != kTopAndBottom && (a == 0 || o == 0)) {
    setUpWholeStrip(tile);
    return;
  }

  const FixedPoint tl = tlv.position(), tr = trv.position(), bl = blv.position(), br = brv.position();
  const FixedPoint pa = av.position(), pam = tile.crossingAMinus.position(), pap = tile.crossingAPlus.position();
  const FixedPoint pb = bv.position(), pbm = tile.crossingBMinus.position(), pbp = tile.crossingBPlus.position();
  InterpolationSet& part1 = tile.part1;
  InterpolationSet& part2 = tile.part2;
  InterpolationSet& first = tile.stripFirst;
  InterpolationSet& second = tile.stripSecond;
  part1.rowStep = part1.pixelStep = part1.pixelStepDelta = FixedPoint{};
  part2 = InterpolationSet{};

  switch (flags) {
    case kTopAndBottom:
      first.rowStep = shiftDown(bl - tl, kTileShift);
      second.rowStep = shiftDown(br - tr, kTileShift);
      break;
    case kTopAndLeft:
      first.rowStep = divide(pb - tl, a);
      second.rowStep = divide(pbp - tr, a);
      part2.rowStep = divide(bl - pb, o);
      part2.pixelStep = shiftDown(pbp - pb, kTileShift);
      part2.pixelStepDelta = shiftDown(divide(br - pbp - bl + pb, o), kTileShift);
      break;
    case kTopAndRight:
      first.rowStep = divide(pbm - tl, a);
      second.rowStep = divide(pb - tr, a);
      part2.rowStep = divide(bl - pbm, o);
      part2.pixelStep = shiftDown(pb - pbm, kTileShift);
      part2.pixelStepDelta = shiftDown(divide(br + pbm - pb - bl, o), kTileShift);
      break;
    case kBottomAndLeft:
      first.rowStep = divide(bl - pa, a);
      second.rowStep = divide(br - pap, a);
      part1.rowStep = divide(pa - tl, o);
      part1.pixelStep = shiftDown(tr - tl, kTileShift);
      part1.pixelStepDelta = shiftDown(divide(pap - pa - tr + tl, o), kTileShift);
      break;
    case kBottomAndRight:
      first.rowStep = divide(bl - pam, a);
      second.rowStep = divide(br - pa, a);
      part1.rowStep = divide(pam - tl, o);
      part1.pixelStep = shiftDown(tr - tl, kTileShift);
      part1.pixelStepDelta = shiftDown(divide(pa - pam - tr + tl, o), kTileShift);
      break;
  }
  if (!steep_) {
    std::swap(part1.rowStep, part1.pixelStep);
    std::swap(part2.rowStep, part2.pixelStep);
  }
  const TileRect& r = tile.rect;
  const int32_t firstLine = steep_ ? r.top : r.left;
  const int32_t endLine = steep_ ? r.bottom : r.right;
  tile.split1 = std::clamp(line(av), firstLine, endLine);
  tile.split2 = std::clamp(line(bv), firstLine, endLine);

  // One-sided differences: the mapping folds at the boundary.
  first.pixelStep = shiftDown(pa - pam, kTileShift);
  second.pixelStep = shiftDown(pap - pa, kTileShift);
  const int32_t n = line(bv) != line(av) ? line(bv) - line(av) : 1;
  first.pixelStepDelta = shiftDown(divide((pb - pbm) - (pa - pam), n), kTileShift);
  second.pixelStepDelta = shiftDown(divide((pbp - pb) - (pap - pa), n), kTileShift);

  if (flags == kBottomAndRight) {
    first.start = pam;
    second.start = pa;
  } else if (flags == kBottomAndLeft) {
    first.start = pa;
    second.start = pap;
  } else {
    first.start = tl;
    second.start = tr;
  }
  const int32_t across = steep_ ? r.right - r.left : r.bottom - r.top;
  second.start -= second.pixelStep * (kTileSize + 1 - across);
  part2.start = slopeNonNegative_ ? pbm : pb;
}

void WarpRenderer::setUpWholeStrip(TileRecord& tile) {
  // Every line of the tile is divided at its own crossing, so each pixel's side is
  // exact; both sides walk the bilinear interpolation of the corners.
  FixedPoint tl = tile.topLeft.position(), tr = tile.topRight.position();
  FixedPoint bl = tile.bottomLeft.position(), br = tile.bottomRight.position();
  if (!steep_) std::swap(tr, bl);
  const TileRect& r = tile.rect;
  InterpolationSet& first = tile.stripFirst;
  InterpolationSet& second = tile.stripSecond;
  first.start = tl;
  first.rowStep = shiftDown(bl - tl, kTileShift);
  first.pixelStep = shiftDown(tr - tl, kTileShift);
  first.pixelStepDelta = shiftDown(br - bl - tr + tl, 2 * kTileShift);
  const int32_t k = kTileSize + 1 - (steep_ ? r.right - r.left : r.bottom - r.top);
  second.pixelStep = first.pixelStep;
  second.pixelStepDelta = first.pixelStepDelta;
  second.start = tr - second.pixelStep * k;
  second.rowStep = shiftDown(br - tr, kTileShift) - second.pixelStepDelta * k;
  tile.part1.rowStep = tile.part1.pixelStep = tile.part1.pixelStepDelta = FixedPoint{};
  tile.part2 = InterpolationSet{};
  tile.split1 = steep_ ? r.top : r.left;
  tile.split2 = steep_ ? r.bottom : r.right;
  tile.flags = kWholeStrip;
}

// A cut tile's part2 starts on a multiple of 4, where the plain loops' groups of four
// begin; the accelerated loops keep that start too. Starting it on an even column
// instead would hand up to two columns of a cut tile from part2's walk to the strip's,
// whose positions differ by rounding, and the pictures of the two loop sets would no
// longer be identical.
void WarpRenderer::alignSplit(TileRecord& tile) const {
  constexpr int32_t kMultiple = 4;
  if (steep_ || tile.flags <= kWholeSecondary) return;
  const int32_t rounded = (tile.split2 + kMultiple - 1) / kMultiple * kMultiple;
  const int32_t s = std::clamp(rounded, tile.rect.left, tile.rect.right);
  tile.part2.start += tile.part2.pixelStep * (s - tile.split2);
  tile.split2 = s;
}

}  // namespace zevo
