// Draws the perspective view of a fisheye picture into a target bitmap through a mesh
// of 32 x 32 tiles: only tile corners (and boundary crossings) are projected exactly;
// pixels between follow fixed-point bilinear walks, sampled at the nearest pixel (the
// default) or bilinearly, at 16, 24 and 32 bits, from the picture or a half-size copy;
// 8-bit frames are sampled at the nearest pixel.
//
// Order of one render: validation and sizing (prepare), the hemisphere boundary line
// and its crossing tables, the grid projection, the crossing records, then for each
// tile in row-major order its classification, set-up and span alignment and its
// drawing with the entry of the renderer's span loop table (chosen when it is made)
// for the target's depth and sampling. Large frames are projected and drawn by
// several threads, a row of vertices or a quarter row of tiles at a time, each thread
// through a run of consecutive ones of its own (see tile_row_pool.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "foundation/interface_ids.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"
#include "render/mip_chain.h"
#include "render/sampling.h"
#include "render/span_loops.h"
#include "render/tile_mesh.h"
#include "render/tile_row_pool.h"
#include "render/view_state.h"

namespace zevo {

// What a person is told when a decoded picture is refused by the renderer (E_FAIL from
// render with a target of the viewer's or the tool's own making).
inline constexpr const char* kPictureCannotBeShown =
    "cannot show this picture: its width must be a power of two up to 4096 pixels, with a square for each "
    "hemisphere";

class WarpRenderer : public ComponentBase {
 public:
  static constexpr InterfaceId iid = ids::WarpRenderer;

  // Draws with the plain loops.
  WarpRenderer();

  // One render holding the renderer's lock, the source bitmap's and the target's (in
  // that order). E_UNEXPECTED without a source or target, or before either has pixels.
  virtual HResult render();
  virtual ViewAngles* getView(ViewAngles* out);
  virtual HResult setView(float pan, float tilt, float roll, float zoom);
  virtual HResult setLensOrientation(float pan, float tilt, float roll, float unused);
  virtual HResult setScale(float scale);
  // The renderer's own ViewState, without an added reference.
  virtual ViewState* viewState();
  // E_POINTER (bindings kept) when either is null.
  virtual HResult setSourceAndTarget(LensModel* source, Bitmap* target);

  // Nearest (the default) or Bilinear; E_INVALIDARG for anything else. Bilinear
  // applies to 16-, 24- and 32-bit targets only.
  HResult setSampling(Sampling sampling);
  Sampling sampling();
  // The half-size copies of the bound picture that bilinear frames of zoomed-out
  // views read (built by buildMipChain from that picture); null, or a chain of
  // another size or depth than the picture, leaves every frame on the picture itself.
  HResult setMipChain(std::shared_ptr<const MipChain> chain);
  // The threads that draw a frame: 0 (the default) chooses by frame size, one thread
  // up to kSingleThreadPixels and above it one per processor the process may use
  // (usableProcessorCount), at most the number in ZEVO_RENDER_THREADS where the
  // environment holds one (read when the renderer is made); 1 to kLargestThreadCount
  // that many. E_INVALIDARG otherwise.
  HResult setThreadCount(int32_t count);
  // The mip level and the thread count the last frame was drawn with.
  int32_t lastMipLevel();
  int32_t lastThreadCount();

  // Mesh dimensions, for callers that check the reuse of the mesh.
  int32_t tileRows() const { return tileRows_; }
  int32_t tileColumns() const { return tileColumns_; }
  const TileRecord* tiles() const { return tiles_.empty() ? nullptr : tiles_.data(); }

  // Frames of more pixels than this are drawn by several threads when the thread
  // count is automatic.
  static constexpr int64_t kSingleThreadPixels = 1 << 20;
  // The level of the mip chain whose pixels are nearest in size to the screen pixels
  // a frame covers, given how many source pixels one screen pixel spans at the view's
  // centre: 0 up to sqrt(2), 1 up to 2 sqrt(2) and so on, never past `deepest`.
  static int32_t mipLevelFor(float sourcePixelsPerScreenPixel, int32_t deepest);

 protected:
  // Draws with `loops` (a table that outlives the renderer).
  explicit WarpRenderer(const SpanLoopTable& loops);
  ~WarpRenderer() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

  virtual HResult renderUnlocked();
  virtual HResult prepare();
  virtual HResult setSourceSize(int32_t width, int32_t height);
  // Reuses the mesh while the tile counts stay; E_OUTOFMEMORY leaves an empty grid.
  virtual HResult setOutputSize(int32_t width, int32_t height);
  const SpanLoopTable& spanLoops() const { return table_; }

  // One render's view and bindings, gathered once by beginFrame.
  struct Frame : RenderFrame {
    ViewGeometry geometry;
    float originX = 0.0f;  // the target's origin
    float originY = 0.0f;
  };
  // prepare, then fills `frame_` from the bound source, target and view.
  HResult beginFrame();
  const Frame& frame() const { return frame_; }


  uint32_t uMask_ = 0;
  uint32_t vMask_ = 0;
  int32_t uShift_ = 12;
  int32_t vShift_ = 12;
  uint32_t vIndexShift_ = 12;
  int32_t steep_ = 0;
  int32_t slopeNonNegative_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  std::vector<TileRecord> tiles_;
  std::vector<MeshVertex> vertices_;  // the tile corners, (tileRows_ + 1) rows of tileColumns_ + 1
  std::vector<int32_t> columnCrossings_;
  std::vector<int32_t> rowCrossings_;

 private:
  void releaseMesh();
  // Points the frame at the mip level a bilinear frame reads, and sizes the source
  // positions for it; level 0 (the picture) otherwise.
  void chooseSourceLevel(Bitmap* sourceBitmap);
  float sourcePixelsPerScreenPixel();
  int32_t threadsFor(int32_t width, int32_t height) const;
  // Piece p of a frame on several threads: a quarter of the tiles of row
  // p / kPiecesPerRow (finer than whole rows, so that the threads finish together).
  static constexpr int32_t kPiecesPerRow = 4;
  static void drawPiece(void* renderer, int32_t piece);
  // Sets up and draws the tiles [firstColumn, endColumn) of a row; the tiles write
  // only their own pixels, so any thread may draw any range.
  void drawTileRange(int32_t row, int32_t firstColumn, int32_t endColumn);
  void computeTileRects();
  MeshVertex project(int32_t x, int32_t y);
  // The vertex of the output point (x, y) whose lens-plane point is (lensX, lensY).
  MeshVertex vertexOf(int32_t x, int32_t y, float lensX, float lensY);
  void computeBoundary();
  // The tile corners, on `threads` threads.
  void projectGrid(int32_t threads);
  static void projectGridRow(void* renderer, int32_t row);
  void projectGridRow(int32_t row);
  // The four corners of the tile of row r, column c from the projected grid.
  void copyCorners(TileRecord& tile, int32_t r, int32_t c) const;
  // The tile's edge flags as before any boundary is recorded (its crossing slots are
  // cleared by the first crossing recorded into it).
  void clearCrossings(TileRecord& tile) const;
  // The crossings of the boundary with the tile edges, into the few tiles it crosses.
  void recordCrossings();
  // A tile's own set-up once its corners and crossings are written: classification,
  // its walks, and the alignment of its split; done by the thread that draws it.
  void setUpTile(TileRecord& tile);
  void classifyTile(TileRecord& tile) const;
  // Rounds split2 of a cut tile of a near-horizontal boundary up to a multiple of 4
  // and moves part 2's start with it.
  void alignSplit(TileRecord& tile) const;
  void setUpUncutTile(TileRecord& tile);
  // The side (kWholePrimary or kWholeSecondary) of a tile the boundary does not cut.
  int32_t wholeSideOf(const TileRect& rect) const;
  void setUpCutTile(TileRecord& tile);
  void setUpWholeStrip(TileRecord& tile);
  void drawTiles(int32_t threads);

  int32_t tileRows_ = 0;
  int32_t tileColumns_ = 0;
  ComHolder<ViewState> view_;
  ComHolder<LensModel> source_;
  ComHolder<Bitmap> target_;
  Frame frame_;
  Sampling sampling_ = Sampling::Nearest;
  std::shared_ptr<const MipChain> mipChain_;
  int32_t mipLevel_ = 0;  // of the frame being drawn
  float levelScale_ = 1.0f;  // source positions of level 0 to those of mipLevel_
  int32_t threadCount_ = 0;
  int32_t automaticThreads_ = 1;  // of frames above kSingleThreadPixels
  int32_t lastThreadCount_ = 0;
  const SpanLoopTable& table_;
  SpanLoops loops_{};  // the table's entry for the frame being drawn
  bool firstSide_ = false;
  bool leadingSide_ = false;
  TileRowPool pool_;
  CriticalSectionLock lock_;
};

}  // namespace zevo
