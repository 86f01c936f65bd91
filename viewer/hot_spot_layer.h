// The hot spots of a tour's scene over the picture: where each lies on the screen for
// the current view, which one the pointer or the keyboard is on, and their drawing on
// top of each frame (a scene link as a blue disc, a note as an amber diamond, both the
// same size at any zoom), with the pointed one's text as a tooltip under the pointer,
// an open note's text and address in a small box, and the box of a Ctrl+click's
// direction. Every text is drawn as text (DT_NOPREFIX, controls replaced). Used on the
// window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "platform/win32.h"
#include "tour/tour.h"

namespace zevo {

// What a frame's geometry is: the view drawn, the lens scale it was drawn with, and
// the surface's origin (client pixels of the view's centre, y down).
struct FrameGeometry {
  ViewAngles view{};
  float scale = 0.0f;
  float centreX = 0.0f;
  float centreY = 0.0f;
};

// Where the world direction `d` lies in the client area (pixel centres at integers);
// false when it is behind the view.
bool screenPoint(const FrameGeometry& frame, const Vec3& d, float& x, float& y);
// The world direction under the client point (x, y).
Vec3 pointedDirection(const FrameGeometry& frame, float x, float y);

struct PlacedSpot {
  int32_t index;  // in the scene's hot spots
  int32_t x, y;   // client pixel of its centre
};

class HotSpotLayer {
 public:
  // Radius of a hot spot's mark on the screen, pixels (its hit area as well).
  static constexpr int kRadius = 9;

  // The scene whose hot spots are shown (null: none); forgets pointer, focus and box.
  void setScene(const Scene* scene);
  const Scene* scene() const { return scene_; }

  // The hot spots in view in `client`, in the scene's order.
  std::vector<PlacedSpot> place(const FrameGeometry& frame, const RECT& client) const;
  // The hot spot under (x, y), or -1.
  int32_t hit(const FrameGeometry& frame, const RECT& client, int32_t x, int32_t y) const;

  // The pointer moved: the hot spot under it, for the tooltip. True when that changed.
  bool point(int32_t spot, int32_t x, int32_t y);
  int32_t pointed() const { return pointed_; }
  // Tab and Shift+Tab: the next or previous hot spot in view after the focused one;
  // -1 when none is in view.
  int32_t moveFocus(const FrameGeometry& frame, const RECT& client, bool backwards);
  int32_t focused() const { return focused_; }

  // A note's box (its text and address), until closeBox.
  void openNote(int32_t spot) { note_ = spot; }
  int32_t openedNote() const { return note_; }
  // A Ctrl+click's direction: the line in the box.
  void showDirection(const std::string& line) { direction_ = line; }
  const std::string& directionLine() const { return direction_; }
  void closeBoxes();
  // Where the open note's address was drawn (empty when none is shown).
  const RECT& addressArea() const { return addressArea_; }
  const RECT& noteArea() const { return noteArea_; }

  // Draws everything over the frame.
  void draw(HDC dc, const FrameGeometry& frame, const RECT& client);

 private:
  void drawMark(HDC dc, const HotSpot& spot, int32_t x, int32_t y, bool highlighted) const;
  RECT drawBox(HDC dc, const RECT& client, int32_t x, int32_t y, const std::vector<std::string>& lines,
               RECT* secondLine);

  const Scene* scene_ = nullptr;
  int32_t pointed_ = -1;
  int32_t pointerX_ = 0, pointerY_ = 0;
  int32_t focused_ = -1;
  int32_t note_ = -1;
  std::string direction_;
  RECT addressArea_{};
  RECT noteArea_{};
};

}  // namespace zevo
