// The range of zoom a view of a picture may have: the window's (from a widest view that
// shows 640 pixels across two lens scales, widened towards the picture's default view,
// to 2.8 lens scales of 512 pixels), overridden by the picture's own limits. The viewer
// holds every view to it, and zvo pack computes it for the page, which only applies it.
#pragma once

namespace zevo {

struct ZoomFacts {
  float scale = 0.0f;      // the lens scale / 512; 0 or below: none yet, no window range
  float reach = 0.0f;      // the scale the largest zoom is counted in (at least `scale`)
  float longerSide = 0.0f;  // the window's longer side, pixels
  float defaultZoom = 0.0f;  // the picture's default view's zoom, as its header has it
  float ownMinimum = 0.0f, ownMaximum = 0.0f;  // the picture's own limits, 0 for none
};

// The zooms a view is held between; an end without a limit is infinite. `smallest`
// never exceeds `largest`: where the picture's own limits cross, its maximum wins.
struct ZoomRange {
  float smallest;
  float largest;
  // `zoom` held to the range; a zoom that is not a number stays one.
  float applied(float zoom) const;
};

ZoomRange zoomRange(const ZoomFacts& facts);

}  // namespace zevo
