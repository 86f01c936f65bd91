/*
 * Draws one view of a lens picture into the target bitmap by mapping the corners of a grid of
 * tiles exactly and stepping linearly between them. Under the renderer's lock a frame passes
 * through beginFrame, computeBoundary, projectGrid, recordCrossings and drawTiles, each reading
 * what the earlier ones left in the members. beginFrame has to come first, because it validates
 * the bitmaps, sizes the mesh and derives the shifts and masks that turn fixed-point positions
 * into pixel indices. During a frame the worker threads share frame_, the vertices and the loops,
 * and write to separate tiles.
 */
#include "render/warp_renderer.h"

#include "imagefile/picture_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/processors.h"

namespace zevo {

namespace {

// Float to integer truncating toward zero; values outside the range (or not a
// number) give 0 instead of undefined behaviour.
int64_t truncateToInt64(float value) {
  // The comparison is negated so that a NaN, for which it is false, also returns 0. The limit of
  // 9.0e18 lies just below 2^63 (about 9.22e18), so the cast that follows is defined.
  if (!(std::fabs(value) < 9.0e18f)) return 0;
  return static_cast<int64_t>(value);
}

// Clearing the lowest set bit leaves nothing for a power of two: 1024 & 1023 is 0, while 1000 &
// 999 is 992.
bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// One thread per processor the process may use, capped by ZEVO_RENDER_THREADS (a
// whole number from 1; anything else leaves no cap) and by kLargestThreadCount.
int32_t automaticThreadCount() {
  int32_t count = std::clamp(usableProcessorCount(), 1, kLargestThreadCount);
  if (const char* cap = std::getenv("ZEVO_RENDER_THREADS")) {
    char* end = nullptr;
    const long wanted = std::strtol(cap, &end, 10);
    // The two tests on `end` turn away text without digits and text with something after them,
    // such as "4x". The variable can lower the count but not raise it: with a count of 8, "4"
    // gives 4 and "16" leaves 8.
    if (end != cap && *end == '\0' && wanted >= 1 && wanted < count) count = static_cast<int32_t>(wanted);
  }
  return count;
}

}  // namespace

WarpRenderer::WarpRenderer() : WarpRenderer(plainSpanLoops()) {}

WarpRenderer::WarpRenderer(const SpanLoopTable& loops)
    : view_(new ViewState()), automaticThreads_(automaticThreadCount()), table_(loops) {}

WarpRenderer::~WarpRenderer() { releaseMesh(); }

HResult WarpRenderer::queryChain(const InterfaceId& id, void** out) {
  if (id == iid) return handOut(this, out);
  return ComponentBase::queryChain(id, out);
}

HResult WarpRenderer::render() {
  // setSampling, setMipChain and setThreadCount take the same lock, so these settings cannot
  // change partway through a frame.
  LockGuard rendererGuard(lock_);
  if (!source_ || !target_) return E_UNEXPECTED;
  try {
    ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_.get());
    LockGuard sourceGuard(sourceBitmap->lock());
    LockGuard targetGuard(target_->lock());
    return renderUnlocked();
  } catch (const CComError& error) {
    return error.code;
  }
}

ViewAngles* WarpRenderer::getView(ViewAngles* out) { return view_->getView(out); }

HResult WarpRenderer::setView(float pan, float tilt, float roll, float zoom) {
  return view_->setView(pan, tilt, roll, zoom);
}

HResult WarpRenderer::setLensOrientation(float pan, float tilt, float roll, float unused) {
  return view_->setLensOrientation(pan, tilt, roll, unused);
}

HResult WarpRenderer::setScale(float scale) { return view_->setScale(scale); }

ViewState* WarpRenderer::viewState() { return view_.get(); }

HResult WarpRenderer::setSourceAndTarget(LensModel* source, Bitmap* target) {
  if (source == nullptr || target == nullptr) return E_POINTER;
  source_ = source;
  target_ = target;
  return S_OK;
}

HResult WarpRenderer::setSampling(Sampling sampling) {
  // An enum variable can hold a value outside its named ones through a cast, so both are checked
  // by name before anything is stored.
  if (sampling != Sampling::Nearest && sampling != Sampling::Bilinear) return E_INVALIDARG;
  LockGuard guard(lock_);
  sampling_ = sampling;
  return S_OK;
}

Sampling WarpRenderer::sampling() {
  LockGuard guard(lock_);
  return sampling_;
}

HResult WarpRenderer::setMipChain(std::shared_ptr<const MipChain> chain) {
  LockGuard guard(lock_);
  // A frame drawn from a mip level points straight into the chain's pixels. The lock keeps the old
  // chain bound until that frame has ended.
  mipChain_ = std::move(chain);
  return S_OK;
}

HResult WarpRenderer::setThreadCount(int32_t count) {
  if (count < 0 || count > kLargestThreadCount) return E_INVALIDARG;
  LockGuard guard(lock_);
  threadCount_ = count;
  return S_OK;
}

int32_t WarpRenderer::lastMipLevel() {
  LockGuard guard(lock_);
  // Waits for a frame in progress, because render() holds the lock until the frame is drawn.
  return mipLevel_;
}

int32_t WarpRenderer::lastThreadCount() {
  LockGuard guard(lock_);
  return lastThreadCount_;
}

// With 3.0 source pixels per screen pixel and a deepest level of 4, the limits passed are 1.41 and
// 2.83, and the loop stops at 5.66 with level 2. A NaN passes no limit and gives level 0.
int32_t WarpRenderer::mipLevelFor(float sourcePixelsPerScreenPixel, int32_t deepest) {
  int32_t level = 0;
  // Past sqrt(2) * 2^level the next level's pixels are nearer in size (log scale).
  for (float limit = 1.41421356f; level < deepest && sourcePixelsPerScreenPixel > limit; limit *= 2.0f) ++level;
  return level;
}

// Sizes are stored before the later checks run, so a refusal leaves the members describing the
// refused pair of bitmaps until the next call sets them again.
HResult WarpRenderer::prepare() {
  try {
    ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_.get());
    if (sourceBitmap->pixels() == nullptr) return E_UNEXPECTED;
    if (target_->pixels() == nullptr) return E_UNEXPECTED;
    int32_t sourceWidth = 0, sourceHeight = 0, targetWidth = 0, targetHeight = 0;
    sourceBitmap->size(&sourceWidth, &sourceHeight);
    target_->size(&targetWidth, &targetHeight);
    HResult hr = setSourceSize(sourceWidth, sourceHeight);
    if (hr < 0) return hr;
    hr = setOutputSize(targetWidth, targetHeight);
    if (hr < 0) return hr;
    // setOutputSize accepts a zero size and leaves an empty mesh; this turns such a target away
    // before a later step can index a tile.
    if (targetWidth < 4 || targetHeight < 4) return E_FAIL;
    if (sourceBitmap->bitsPerPixel() != target_->bitsPerPixel()) return E_FAIL;
    // Positions are wrapped with the mask width - 1, which selects a whole range of columns only
    // when the width is a power of two.
    if (!isPowerOfTwo(sourceWidth)) return E_FAIL;
    // The rectangle loops write whole groups of four pixels from a tile's left edge, so
    // a width that is not a multiple of 4 would write past the end of the last row.
    if (targetWidth % 4 != 0) return E_FAIL;
    // The pixel index must fit 32 bits, and the addressing reads W rows of W pixels
    // from the picture (or from each half of a two-hemisphere picture).
    if (sourceWidth > kLargestHemisphereWidth) return E_FAIL;
    // A two-hemisphere picture stacks its halves, so one 1024 pixels wide needs at least 2048
    // rows.
    const int32_t rowsPerSide = source_->isTwoHemisphere() ? sourceHeight / 2 : sourceHeight;
    if (rowsPerSide < sourceWidth) return E_FAIL;
    return S_OK;
  } catch (const CComError& error) {
    return error.code;
  }
}

// Derives the fixed-point layout from the width. For 1024 pixels log2 is 10, so v has its integer
// part from bit 22 and vIndexShift_ is 12; for 2048 pixels log2 is 11, v starts at bit 21 and
// vIndexShift_ is 10. chooseSourceLevel calls this a second time when a smaller level replaces the
// picture.
HResult WarpRenderer::setSourceSize(int32_t width, int32_t height) {
  sourceWidth_ = width;
  sourceHeight_ = height;
  int32_t log2 = 0;
  for (uint32_t w = static_cast<uint32_t>(width); w > 1; w >>= 1) ++log2;
  uShift_ = 12;
  // Up to 1024 pixels v = Y * W * 4096; wider sources keep log2 W integer bits of Y at
  // the top of v and the rest for its fraction (see tile_mesh.h).
  vShift_ = log2 <= 10 ? 12 + log2 : 32 - log2;
  // Shifting a masked v down by this amount leaves the row number times the width, so the column
  // can be combined with it by a plain OR.
  vIndexShift_ = static_cast<uint32_t>(vShift_ - log2);
  const uint32_t widthMinusOne = static_cast<uint32_t>(width) - 1u;
  uMask_ = widthMinusOne << 12;
  vMask_ = vShift_ < 32 ? widthMinusOne << vShift_ : 0u;
  return S_OK;
}

// Leaves the tile counts alone; setOutputSize resets them itself and takes an empty tiles_ as the
// sign that there is no mesh.
void WarpRenderer::releaseMesh() {
  tiles_ = {};
  vertices_ = {};
  columnCrossings_ = {};
  rowCrossings_ = {};
}

// Clips the last column and row to the output: at a width of 100 the fourth tile covers 96 to 100.
// Its corners are still projected a full tile apart, so the steps inside a clipped tile are
// computed like those of a whole one.
void WarpRenderer::computeTileRects() {
  for (int32_t r = 0; r < tileRows_; ++r) {
    for (int32_t c = 0; c < tileColumns_; ++c) {
      TileRect& rect = tiles_[r * tileColumns_ + c].rect;
      rect.left = c * kTileSize;
      rect.top = r * kTileSize;
      rect.right = std::min(rect.left + kTileSize, outputWidth_);
      rect.bottom = std::min(rect.top + kTileSize, outputHeight_);
    }
  }
}

HResult WarpRenderer::setOutputSize(int32_t width, int32_t height) {
  const int32_t columns = width > 0 ? (width + kTileSize - 1) >> kTileShift : 0;
  const int32_t rows = height > 0 ? (height + kTileSize - 1) >> kTileShift : 0;
  if (!tiles_.empty() && width == outputWidth_ && height == outputHeight_) return S_OK;
  // Growing from 100 to 120 pixels still takes four columns, so the vectors keep their sizes and
  // only the clipping changes.
  if (!tiles_.empty() && columns == tileColumns_ && rows == tileRows_) {
    outputWidth_ = width;
    outputHeight_ = height;
    computeTileRects();
    return S_OK;
  }
  releaseMesh();
  outputWidth_ = width;
  outputHeight_ = height;
  // The counts are zeroed before the allocations and set again only after all four succeed, so
  // they never describe tiles that do not exist.
  tileColumns_ = 0;
  tileRows_ = 0;
  if (columns == 0 || rows == 0) return S_OK;
  try {
    tiles_.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    // A grid of tiles has one more corner than tiles in each direction, and neighbouring tiles
    // share their corners.
    vertices_.resize(static_cast<size_t>(rows + 1) * static_cast<size_t>(columns + 1));
    columnCrossings_.resize(static_cast<size_t>(columns) * kTileSize + 1);
    rowCrossings_.resize(static_cast<size_t>(rows) * kTileSize + 1);
  } catch (const std::bad_alloc&) {
    releaseMesh();
    outputWidth_ = 0;
    outputHeight_ = 0;
    return E_OUTOFMEMORY;
  }
  tileColumns_ = columns;
  tileRows_ = rows;
  computeTileRects();
  return S_OK;
}

HResult WarpRenderer::beginFrame() {
  const HResult hr = prepare();
  if (hr < 0) return hr;
  ComHolder<Bitmap> sourceBitmap = queryOrThrow<Bitmap>(source_.get());
  Frame& f = frame_;
  // The view is copied once, so the whole frame is drawn from the same angles even if setView is
  // called meanwhile.
  f.geometry = view_->snapshot();
  f.twoHemispheres = source_->isTwoHemisphere();
  f.mirrored = source_->isMirrored();
  f.firstHalf = sourceBitmap->pixels();
  // Byte offset of the lower half: 2048 rows with a stride of 3072 give 3145728, which is 1024
  // rows.
  const uint32_t halfBytes = (static_cast<uint32_t>(sourceHeight_) * static_cast<uint32_t>(sourceBitmap->stride())) / 2u;
  f.secondHalf = f.twoHemispheres ? f.firstHalf + halfBytes : f.firstHalf;
  f.target = target_->pixels();
  f.targetStride = target_->stride();
  f.bitsPerPixel = target_->bitsPerPixel();
  target_->origin(&f.originX, &f.originY);
  // Must follow the view, depth and half pointers, which it reads or replaces, and precede the
  // masks and shifts below, since picking a smaller level recomputes them.
  chooseSourceLevel(sourceBitmap.get());
  f.uMask = uMask_;
  f.vMask = vMask_;
  f.vIndexShift = vIndexShift_;
  f.vOne = vShift_ < 32 ? 1u << vShift_ : 0u;
  // Leaves eight fraction bits under the row number; a vShift_ of 22 gives 14. vShift_ is at least
  // 12, so this cannot go negative.
  f.vFractionShift = static_cast<uint32_t>(vShift_ - 8);
  // The highest index the masks can produce. For a width of 1024 it is 1023 | (1023 << 10) =
  // 1048575, the last pixel of a 1024 by 1024 square.
  f.lastIndex = (uMask_ >> 12) | (vMask_ >> vIndexShift_);
  f.rowCrossings = rowCrossings_.data();
  f.columnCrossings = columnCrossings_.data();
  f.steep = false;
  return S_OK;
}

float WarpRenderer::sourcePixelsPerScreenPixel() {
  // The source positions of the output centre and of its neighbours to the right and
  // below; the longer of the two steps.
  const auto at = [this](float x, float y) {
    Vec3 p;
    frame_.geometry.screenToLens(x, y, p);
    p.z = 0.0f;
    source_->lensToBitmap(p);
    return p;
  };
  const Vec3 centre = at(0.0f, 0.0f), right = at(1.0f, 0.0f), below = at(0.0f, 1.0f);
  const float across = std::hypot(right.x - centre.x, right.y - centre.y);
  const float down = std::hypot(below.x - centre.x, below.y - centre.y);
  const float longer = std::max(across, down);
  // A result that is not finite falls back to 1, which mipLevelFor maps to level 0, the picture
  // itself.
  return std::isfinite(longer) ? longer : 1.0f;
}

// Resets the level first, so each early return leaves the frame on the full picture that
// beginFrame has already bound.
void WarpRenderer::chooseSourceLevel(Bitmap* sourceBitmap) {
  mipLevel_ = 0;
  levelScale_ = 1.0f;
  if (sampling_ != Sampling::Bilinear || frame_.bitsPerPixel == 8 || !mipChain_) return;
  int32_t width = 0, height = 0;
  sourceBitmap->size(&width, &height);
  const MipChain& chain = *mipChain_;
  if (chain.width() != width || chain.height() != height || chain.bitsPerPixel() != frame_.bitsPerPixel) return;
  const int32_t level = mipLevelFor(sourcePixelsPerScreenPixel(), chain.deepestLevel());
  if (level == 0) return;
  const MipLevel& picture = chain.level(level);
  mipLevel_ = level;
  levelScale_ = 1.0f / static_cast<float>(1 << level);
  // The masks and shifts must fit the smaller picture: going from 2048 to 1024 columns moves
  // vShift_ from 21 to 22. prepare() restores the full size at the next frame.
  setSourceSize(picture.width, picture.height);
  frame_.firstHalf = picture.pixels.data();
  const uint32_t halfBytes = (static_cast<uint32_t>(picture.height) * static_cast<uint32_t>(picture.stride)) / 2u;
  frame_.secondHalf = frame_.twoHemispheres ? frame_.firstHalf + halfBytes : frame_.firstHalf;
}

MeshVertex WarpRenderer::project(int32_t x, int32_t y) {
  Vec3 p;
  frame_.geometry.screenToLens(static_cast<float>(x) - frame_.originX, static_cast<float>(y) - frame_.originY, p);
  return vertexOf(x, y, p.x, p.y);
}

MeshVertex WarpRenderer::vertexOf(int32_t x, int32_t y, float lensX, float lensY) {
  Vec3 p{lensX, lensY, 0.0f};
  source_->lensToBitmap(p);
  // At level 1 a position of 2.5, midway between pixels 2 and 3, becomes (2.5 + 0.5) * 0.5 - 0.5 =
  // 1, the centre of the pixel that covers both.
  if (mipLevel_ > 0) {
    // Pixel centres on the integer points at every level: pixel i of level L covers
    // the picture's pixels i * 2^L .. i * 2^L + 2^L - 1.
    p.x = (p.x + 0.5f) * levelScale_ - 0.5f;
    p.y = (p.y + 0.5f) * levelScale_ - 0.5f;
  }
  const float vScale = static_cast<float>(int64_t{1} << vShift_);
  // Going through uint32_t keeps the low 32 bits, so a position outside the picture wraps instead
  // of saturating. An x of -1 becomes -4096, which the mask of a 1024-pixel picture turns into
  // column 1023.
  return {x, y, static_cast<int32_t>(static_cast<uint32_t>(truncateToInt64(p.x * 4096.0f))),
          static_cast<int32_t>(static_cast<uint32_t>(truncateToInt64(p.y * vScale)))};
}

void WarpRenderer::projectGrid(int32_t threads) {
  // Each row of vertices is written whole by one thread, and clears the crossings of
  // the row of tiles below it, so the rows may be projected by several threads at
  // once (the tiles take their corners when they are drawn).
  if (threads <= 1) {
    for (int32_t r = 0; r <= tileRows_; ++r) projectGridRow(r);
    return;
  }
  pool_.run(tileRows_ + 1, threads, &WarpRenderer::projectGridRow, this);
}

void WarpRenderer::projectGridRow(void* renderer, int32_t row) { static_cast<WarpRenderer*>(renderer)->projectGridRow(row); }

void WarpRenderer::projectGridRow(int32_t r) {
  // The last row of vertices is the bottom edge of the mesh and has no tiles below it to clear.
  if (r < tileRows_)
    for (int32_t c = 0; c < tileColumns_; ++c) clearCrossings(tiles_[r * tileColumns_ + c]);
  MeshVertex* row = vertices_.data() + static_cast<size_t>(r) * (tileColumns_ + 1);
  // The row's lens-plane points at once (as project() finds them one by one), a
  // stretch of columns at a time.
  constexpr int32_t kStretch = 64;
  // Fixed stack buffers keep the threads apart without allocating. A row of 129 vertices is done
  // in stretches of 64, 64 and 1.
  float xs[kStretch], lensX[kStretch], lensY[kStretch];
  const float y = static_cast<float>(r * kTileSize) - frame_.originY;
  for (int32_t first = 0; first <= tileColumns_; first += kStretch) {
    const int32_t count = std::min(kStretch, tileColumns_ + 1 - first);
    for (int32_t i = 0; i < count; ++i) xs[i] = static_cast<float>((first + i) * kTileSize) - frame_.originX;
    frame_.geometry.screenRowToLens(xs, y, count, lensX, lensY);
    for (int32_t i = 0; i < count; ++i) row[first + i] = vertexOf((first + i) * kTileSize, r * kTileSize, lensX[i], lensY[i]);
  }
}

// A row of vertices holds tileColumns_ + 1 entries, so the corner below lies exactly that many
// entries further on.
void WarpRenderer::copyCorners(TileRecord& tile, int32_t r, int32_t c) const {
  const MeshVertex* top = vertices_.data() + static_cast<size_t>(r) * (tileColumns_ + 1) + c;
  const MeshVertex* bottom = top + tileColumns_ + 1;
  tile.topLeft = top[0];
  tile.topRight = top[1];
  tile.bottomLeft = bottom[0];
  tile.bottomRight = bottom[1];
}

namespace {

// The walk of a tile the boundary does not cut: the bilinear interpolation of its corners.
InterpolationSet uncutWalkOf(const MeshVertex& topLeft, const MeshVertex& topRight, const MeshVertex& bottomLeft,
                             const MeshVertex& bottomRight) {
  const FixedPoint tl = topLeft.position(), tr = topRight.position();
  const FixedPoint bl = bottomLeft.position(), br = bottomRight.position();
  InterpolationSet s;
  s.start = tl;
  s.rowStep = shiftDown(bl - tl, kTileShift);
  s.pixelStep = shiftDown(tr - tl, kTileShift);
  // The change of the pixel step from one row to the next. With corners 0, 3200, 320 and 5568 (top
  // left, top right, bottom left, bottom right) the pixel step is 100 and this is 2048 / 1024 = 2;
  // after 32 rows the step is 164, which is (5568 - 320) / 32.
  s.pixelStepDelta = shiftDown(br - bl - tr + tl, 2 * kTileShift);
  return s;
}

}  // namespace

// Tests the tile's centre, which speaks for the whole tile because the boundary does not cut it.
int32_t WarpRenderer::wholeSideOf(const TileRect& rect) const {
  const ViewGeometry& g = frame_.geometry;
  const float cx = static_cast<float>(rect.left + rect.right) * 0.5f;
  const float cy = static_cast<float>(rect.top + rect.bottom) * 0.5f;
  const float depth = g.lensAxisX() * (cx - frame_.originX) + g.lensAxisY() * (cy - frame_.originY) +
                      g.scale * g.view.zoom * g.lensAxisZ();
  // With two hemispheres a positive depth selects the secondary side; with one it selects the
  // primary side.
  return (frame_.twoHemispheres != (depth > 0.0f)) ? kWholePrimary : kWholeSecondary;
}

void WarpRenderer::setUpUncutTile(TileRecord& tile) {
  tile.flags = wholeSideOf(tile.rect);
  // Both splits sit on the far edge, so part 1 covers the whole tile and the strip and part 2 are
  // empty.
  tile.split1 = tile.split2 = steep_ ? tile.rect.bottom : tile.rect.right;
  tile.part1 = uncutWalkOf(tile.topLeft, tile.topRight, tile.bottomLeft, tile.bottomRight);
}

// projectGrid clears the crossings of the tiles, so recordCrossings has to run after it or its
// records would be wiped. The depth is checked here because prepare() only compares the two
// bitmaps with each other.
HResult WarpRenderer::renderUnlocked() {
  const HResult hr = beginFrame();
  if (hr < 0) return hr;
  const int32_t bits = frame_.bitsPerPixel;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_FAIL;
  const int32_t threads = std::min(threadsFor(outputWidth_, outputHeight_), std::max(tileRows_, 1));
  computeBoundary();
  projectGrid(threads);
  recordCrossings();
  drawTiles(threads);
  return S_OK;
}

// A count set by the caller wins over the frame size. The product is taken in 64 bits so that
// large sizes cannot overflow; 1024 by 1024 is exactly the limit and still uses one thread.
int32_t WarpRenderer::threadsFor(int32_t width, int32_t height) const {
  if (threadCount_ != 0) return threadCount_;
  if (static_cast<int64_t>(width) * height <= kSingleThreadPixels) return 1;
  return automaticThreads_;
}

void WarpRenderer::drawTiles(int32_t threads) {
  loops_ = table_.of(frame_.bitsPerPixel, sampling_);
  const ViewGeometry& g = frame_.geometry;
  // Both sides hold for the whole frame, so they are settled before the threads start, which then
  // only read them.
  firstSide_ = (!frame_.twoHemispheres) != (steep_ ? g.lensAxisX() < 0.0f : g.lensAxisY() < 0.0f);
  leadingSide_ = slopeNonNegative_ ? firstSide_ : !firstSide_;

  lastThreadCount_ = threads;
  if (threads <= 1) {
    for (int32_t row = 0; row < tileRows_; ++row) drawTileRange(row, 0, tileColumns_);
    return;
  }
  pool_.run(tileRows_ * kPiecesPerRow, threads, &WarpRenderer::drawPiece, this);
}

void WarpRenderer::drawPiece(void* renderer, int32_t piece) {
  auto* self = static_cast<WarpRenderer*>(renderer);
  const int32_t row = piece / kPiecesPerRow, part = piece % kPiecesPerRow;
  const int32_t columns = self->tileColumns_;
  // Neighbouring pieces share their bounds, so each column is drawn once: ten columns split into
  // 0-2, 2-5, 5-7 and 7-10. With fewer than four columns some pieces are empty.
  self->drawTileRange(row, columns * part / kPiecesPerRow, columns * (part + 1) / kPiecesPerRow);
}

void WarpRenderer::drawTileRange(int32_t row, int32_t firstColumn, int32_t endColumn) {
  const auto span = loops_.span;
  const auto strip = loops_.strip;
  const bool firstSide = firstSide_, leadingSide = leadingSide_;
  const MeshVertex* top = vertices_.data() + static_cast<size_t>(row) * (tileColumns_ + 1);
  const MeshVertex* bottom = top + tileColumns_ + 1;
  for (int32_t column = firstColumn; column < endColumn; ++column) {
    TileRecord& tile = tiles_[static_cast<size_t>(row) * tileColumns_ + column];
    const TileRect& r = tile.rect;
    if (tile.flags == 0) {
      // No crossing recorded (most tiles): drawn whole, its walk straight from the grid;
      // the record keeps its side and split only.
      tile.flags = wholeSideOf(r);
      tile.split1 = tile.split2 = steep_ ? r.bottom : r.right;
      SpanRecord record{uncutWalkOf(top[column], top[column + 1], bottom[column], bottom[column + 1]), r.left, r.top,
                        r.right, r.bottom};
      span(frame_, record, tile.flags == kWholePrimary);
      continue;
    }
    copyCorners(tile, row, column);
    setUpTile(tile);
    // A recorded crossing does not settle that the tile is cut; setUpTile may still classify it as
    // lying on one side, and then one span covers it.
    if (tile.flags == kWholePrimary || tile.flags == kWholeSecondary) {
      SpanRecord record{tile.part1, r.left, r.top, r.right, r.bottom};
      span(frame_, record, tile.flags == kWholePrimary);
      continue;
    }
    // When steep_ is set the tile is divided from top to bottom into a span, a strip around the
    // boundary and a span; otherwise the same three parts run from left to right. A part whose
    // bounds meet is skipped, and the two spans take opposite sides.
    if (steep_) {
      SpanRecord first{tile.part1, r.left, r.top, r.right, tile.split1};
      if (first.y0 < first.y1) span(frame_, first, leadingSide);
      StripRecord middle{tile.stripFirst, tile.stripSecond, r.left, tile.split1, r.right, tile.split2};
      if (middle.y0 < middle.y1) strip(frame_, middle, !firstSide);
      SpanRecord second{tile.part2, r.left, tile.split2, r.right, r.bottom};
      if (second.y0 < second.y1) span(frame_, second, !leadingSide);
    } else {
      SpanRecord first{tile.part1, r.left, r.top, tile.split1, r.bottom};
      if (first.x0 < first.x1) span(frame_, first, leadingSide);
      StripRecord middle{tile.stripFirst, tile.stripSecond, tile.split1, r.top, tile.split2, r.bottom};
      if (middle.x0 < middle.x1) strip(frame_, middle, !firstSide);
      SpanRecord second{tile.part2, tile.split2, r.top, r.right, r.bottom};
      if (second.x0 < second.x1) span(frame_, second, !leadingSide);
    }
  }
}

}  // namespace zevo
