// Draws the perspective view of a fisheye picture into a target bitmap through a mesh
// of 32 x 32 tiles: only tile corners (and boundary crossings) are projected exactly;
// pixels between follow fixed-point bilinear walks with nearest-neighbour sampling.
//
// Order of one render: validation and sizing (prepare), the hemisphere boundary line
// and its crossing tables, the grid projection, the crossing records, classification
// and set-up of the tiles, span alignment, then drawing in row-major tile order with
// the span loops of the target's depth, chosen once per render.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "foundation/interface_ids.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"
#include "render/tile_mesh.h"
#include "render/view_state.h"

namespace zevo {

// What a person is told when a decoded picture is refused by the renderer (E_FAIL from
// render with a target of the viewer's or the tool's own making).
inline constexpr const char* kPictureCannotBeShown =
    "cannot show this picture: its width must be a power of two up to 1024 pixels, with a square for each "
    "hemisphere";

class WarpRenderer : public ComponentBase {
 public:
  static constexpr InterfaceId iid = ids::WarpRenderer;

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

  // Mesh dimensions, for callers that check the reuse of the mesh.
  int32_t tileRows() const { return tileRows_; }
  int32_t tileColumns() const { return tileColumns_; }
  const TileRecord* tiles() const { return tiles_; }

 protected:
  ~WarpRenderer() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

  virtual HResult renderUnlocked();
  virtual HResult prepare();
  virtual HResult setSourceSize(int32_t width, int32_t height);
  // Reuses the mesh while the tile counts stay; E_OUTOFMEMORY leaves an empty grid.
  virtual HResult setOutputSize(int32_t width, int32_t height);
  virtual void alignSpans();
  virtual void drawSpan8(SpanRecord& span, bool primary);
  virtual void drawStrip8(StripRecord& strip, bool primary);
  virtual void drawSpan16(SpanRecord& span, bool primary);
  virtual void drawStrip16(StripRecord& strip, bool primary);
  virtual void drawSpan24(SpanRecord& span, bool primary);
  virtual void drawStrip24(StripRecord& strip, bool primary);

  // One render's view and bindings, gathered once by beginFrame.
  struct Frame : RenderFrame {
    ViewGeometry geometry;
    float originX = 0.0f;  // the target's origin
    float originY = 0.0f;
  };
  // prepare, then fills `frame_` from the bound source, target and view.
  HResult beginFrame();
  const Frame& frame() const { return frame_; }

  // Rounds split2 of every cut tile of a near-horizontal boundary up to a multiple
  // of `multiple` and moves part 2's start with it.
  void alignSplits(int32_t multiple);

  uint32_t uMask_ = 0;
  uint32_t vMask_ = 0;
  int32_t uShift_ = 12;
  int32_t vShift_ = 12;
  int32_t steep_ = 0;
  int32_t slopeNonNegative_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  TileRecord* tiles_ = nullptr;
  int32_t* columnCrossings_ = nullptr;
  int32_t* rowCrossings_ = nullptr;

 private:
  void releaseMesh();
  void computeTileRects();
  MeshVertex project(int32_t x, int32_t y);
  void computeBoundary();
  void projectGrid();
  void recordCrossings();
  void classifyTiles();
  void setUpTiles();
  void setUpUncutTile(TileRecord& tile);
  void setUpCutTile(TileRecord& tile);
  void setUpWholeStrip(TileRecord& tile);
  void drawTiles();

  int32_t tileRows_ = 0;
  int32_t tileColumns_ = 0;
  ComHolder<ViewState> view_;
  ComHolder<LensModel> source_;
  ComHolder<Bitmap> target_;
  Frame frame_;
  CriticalSectionLock lock_;
};

}  // namespace zevo
