/*
 * Projects the hot spots of a scene into the client area and draws them, with their boxes, over a
 * finished frame. Hit testing, keyboard focus and drawing start from the same placement, so for
 * equal geometry they agree on what is in view and in which order. The pointed, focused and opened
 * hot spots are kept as indices into the current scene, with -1 for none. Drawing also records
 * where the note and its address landed, so those areas describe the last draw.
 */
#include "viewer/hot_spot_layer.h"

#include <cmath>

#include "render/view_state.h"
#include "tour/tour_angles.h"
#include "tour/tour_text.h"
#include "viewer/window_notice.h"

namespace zevo {

namespace {

constexpr COLORREF kLinkFill = RGB(40, 110, 230);
constexpr COLORREF kNoteFill = RGB(240, 170, 30);
constexpr COLORREF kRim = RGB(255, 255, 255);
constexpr COLORREF kFocusRing = RGB(255, 230, 0);
constexpr COLORREF kBoxFill = RGB(255, 255, 225);
constexpr COLORREF kBoxText = RGB(0, 0, 0);
constexpr COLORREF kAddressText = RGB(0, 0, 200);
constexpr int kBoxPadding = 4;
constexpr size_t kShownTextLength = 300;

// Fills the rows of a shape centred on (x, y): `halfWidth(dy)` is the half width of
// row dy (negative: no pixel in that row), for dy in [-extent, extent].
template <class HalfWidth>
void fillShape(HDC dc, int32_t x, int32_t y, int32_t extent, COLORREF colour, HalfWidth halfWidth) {
  const HBRUSH brush = CreateSolidBrush(colour);
  for (int32_t dy = -extent; dy <= extent; ++dy) {
    const int32_t w = halfWidth(dy);
    if (w < 0) continue;
    // A RECT leaves out its right and bottom edges, hence the + 1: a half width of 0 still fills
    // one pixel, and 7 fills 15.
    const RECT row{x - w, y + dy, x + w + 1, y + dy + 1};
    FillRect(dc, &row, brush);
  }
  DeleteObject(brush);
}

// Half width by Pythagoras, rounded down: radius 9 and dy 5 give sqrt(81 - 25), so 7. Rows beyond
// the radius give -1, since a negative number must not reach the root.
int32_t discRow(int32_t radius, int32_t dy) {
  const int32_t squared = radius * radius - dy * dy;
  return squared < 0 ? -1 : static_cast<int32_t>(std::sqrt(static_cast<double>(squared)));
}

int32_t diamondRow(int32_t radius, int32_t dy) { return radius - std::abs(dy); }

std::string shown(const std::string& text) { return ansiFromUtf8(printableText(text, kShownTextLength).c_str()); }

}  // namespace

bool screenPoint(const FrameGeometry& frame, const Vec3& d, float& x, float& y) {
  const ViewAxes axes = axesOf(frame.view.pan, frame.view.tilt, frame.view.roll);
  const float depth = dot(d, axes.z);
  // Dividing by a depth near zero would throw the point far off, and a negative depth would mirror
  // it into view. Written as a negation, the test turns away NaN as well.
  if (!(depth > 1e-3f)) return false;
  const float f = frame.view.zoom * frame.scale;
  x = frame.centreX + f * dot(d, axes.x) / depth;
  y = frame.centreY - f * dot(d, axes.y) / depth;  // the view's y is up, the client's down
  return std::isfinite(x) && std::isfinite(y);
}

// The inverse of screenPoint: the offsets from the centre weigh the view's x and y axes, and the
// focal length f weighs z. The result is not normalised; at the centre it is f times the z axis.
Vec3 pointedDirection(const FrameGeometry& frame, float x, float y) {
  const ViewAxes axes = axesOf(frame.view.pan, frame.view.tilt, frame.view.roll);
  const float f = frame.view.zoom * frame.scale;
  const float sx = x - frame.centreX, sy = frame.centreY - y;
  return {sx * axes.x.x + sy * axes.y.x + f * axes.z.x, sx * axes.x.y + sy * axes.y.y + f * axes.z.y,
          sx * axes.x.z + sy * axes.y.z + f * axes.z.z};
}

// The scene is kept by pointer, not copied, so it must outlive its use here. The indices are
// dropped because they would pick unrelated hot spots, or none, in another scene.
void HotSpotLayer::setScene(const Scene* scene) {
  scene_ = scene;
  pointed_ = focused_ = note_ = -1;
  direction_.clear();
  addressArea_ = noteArea_ = RECT{};
}

std::vector<PlacedSpot> HotSpotLayer::place(const FrameGeometry& frame, const RECT& client) const {
  std::vector<PlacedSpot> placed;
  // A scale of zero, as in a default FrameGeometry, would put every hot spot in front of the view
  // at the centre.
  if (scene_ == nullptr || !(frame.scale > 0.0f)) return placed;
  for (size_t k = 0; k < scene_->hotSpots.size(); ++k) {
    const HotSpot& spot = scene_->hotSpots[k];
    float x = 0, y = 0;
    if (!screenPoint(frame, tourDirection(spot.yaw, spot.pitch), x, y)) continue;
    const auto px = static_cast<int32_t>(std::lround(x)), py = static_cast<int32_t>(std::lround(y));
    // The centre alone decides: a mark whose centre is outside the client area is left out, even
    // if its rim would reach in.
    if (px < client.left || px >= client.right || py < client.top || py >= client.bottom) continue;
    placed.push_back({static_cast<int32_t>(k), px, py});
  }
  return placed;
}

int32_t HotSpotLayer::hit(const FrameGeometry& frame, const RECT& client, int32_t x, int32_t y) const {
  // The last drawn lies on top.
  const std::vector<PlacedSpot> placed = place(frame, client);
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const int32_t dx = x - it->x, dy = y - it->y;
    // Compares squares, so no root is needed: the reach is 10 pixels, and an offset of (6, 8) hits
    // as 100 <= 100 while (8, 7) misses with 113. Diamonds use the same circle.
    if (dx * dx + dy * dy <= (kRadius + 1) * (kRadius + 1)) return it->index;
  }
  return -1;
}

bool HotSpotLayer::point(int32_t spot, int32_t x, int32_t y) {
  // Over a hot spot any movement counts as a change, because its tooltip follows the pointer; off
  // the hot spots, moving about changes nothing.
  const bool changed = spot != pointed_ || (spot >= 0 && (x != pointerX_ || y != pointerY_));
  pointed_ = spot;
  pointerX_ = x;
  pointerY_ = y;
  return changed;
}

int32_t HotSpotLayer::moveFocus(const FrameGeometry& frame, const RECT& client, bool backwards) {
  const std::vector<PlacedSpot> placed = place(frame, client);
  if (placed.empty()) return focused_ = -1;
  // The list's size stands for "not found": nothing is focused yet, or the focused hot spot has
  // left the view. The focus then enters at the first one, or at the last when going backwards.
  size_t at = placed.size();
  for (size_t k = 0; k < placed.size(); ++k) {
    if (placed[k].index == focused_) at = k;
  }
  if (at == placed.size()) {
    focused_ = backwards ? placed.back().index : placed.front().index;
  } else {
    // Stepping back adds size - 1 instead of subtracting 1, which would wrap the unsigned index at
    // 0. With three in view, going back from 0 gives (0 + 2) % 3 = 2, and going on from 2 gives 0.
    focused_ = placed[(at + (backwards ? placed.size() - 1 : 1)) % placed.size()].index;
  }
  return focused_;
}

void HotSpotLayer::closeBoxes() {
  note_ = -1;
  direction_.clear();
  addressArea_ = noteArea_ = RECT{};
}

void HotSpotLayer::drawMark(HDC dc, const HotSpot& spot, int32_t x, int32_t y, bool highlighted) const {
  const bool link = spot.kind == HotSpotKind::Link;
  // Both captures are by value, since the inner lambda is used after the outer one has returned.
  const auto row = [link](int32_t radius) {
    return [link, radius](int32_t dy) { return link ? discRow(radius, dy) : diamondRow(radius, dy); };
  };
  const int32_t outer = link ? kRadius : kRadius + 2;  // a diamond of the same area looks as large
  // The shapes are painted from the largest to the smallest, so each leaves a band of the one
  // below: for a link, radius 12 for the focus ring, 9 for the rim and 7 for the fill.
  if (highlighted) fillShape(dc, x, y, outer + 3, kFocusRing, row(outer + 3));
  fillShape(dc, x, y, outer, kRim, row(outer));
  fillShape(dc, x, y, outer - 2, link ? kLinkFill : kNoteFill, row(outer - 2));
}

// Works in two passes: the lines are measured first, since the box must be sized, moved and filled
// before text goes on it. The returned rectangle is the box after moving; `secondLine`, when
// given, receives the area of the second line, which is then coloured as an address.
RECT HotSpotLayer::drawBox(HDC dc, const RECT& client, int32_t x, int32_t y, const std::vector<std::string>& lines,
                           RECT* secondLine) {
  const HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const UINT format = DT_LEFT | DT_NOPREFIX | DT_SINGLELINE;
  int32_t width = 0, height = 0;
  std::vector<RECT> sizes;
  for (const std::string& line : lines) {
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only sets the rectangle to the text's size.
    DrawTextA(dc, line.c_str(), -1, &r, format | DT_CALCRECT);
    r.right = std::min<LONG>(r.right, client.right - client.left - 2 * kBoxPadding - 4);
    sizes.push_back(r);
    width = std::max<int32_t>(width, r.right);
    height += r.bottom;
  }
  RECT box{x, y, x + width + 2 * kBoxPadding, y + height + 2 * kBoxPadding};
  // Kept inside the client area.
  const auto shift = [&box](LONG dx, LONG dy) {
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
  };
  // Left and top are corrected last, so a box larger than the client area keeps its upper left
  // corner in view. In a client 800 wide, a box from 700 to 860 moves by -60.
  if (box.right > client.right) shift(client.right - box.right, 0);
  if (box.bottom > client.bottom) shift(0, client.bottom - box.bottom);
  if (box.left < client.left) shift(client.left - box.left, 0);
  if (box.top < client.top) shift(0, client.top - box.top);
  const HBRUSH border = CreateSolidBrush(kBoxText);
  FillRect(dc, &box, border);
  DeleteObject(border);
  const RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const HBRUSH fill = CreateSolidBrush(kBoxFill);
  FillRect(dc, &inner, fill);
  DeleteObject(fill);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  int32_t top = box.top + kBoxPadding;
  for (size_t k = 0; k < lines.size(); ++k) {
    RECT r{box.left + kBoxPadding, top, box.left + kBoxPadding + sizes[k].right, top + sizes[k].bottom};
    SetTextColor(dc, k == 1 && secondLine != nullptr ? kAddressText : kBoxText);
    DrawTextA(dc, lines[k].c_str(), -1, &r, format);
    if (k == 1 && secondLine != nullptr) *secondLine = r;
    top += sizes[k].bottom;
  }
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
  return box;
}

// Later items cover earlier ones: marks, tooltip, open note, then the direction box, which needs
// no scene.
void HotSpotLayer::draw(HDC dc, const FrameGeometry& frame, const RECT& client) {
  if (dc == nullptr) return;
  const std::vector<PlacedSpot> placed = place(frame, client);
  if (scene_ != nullptr) {
    for (const PlacedSpot& p : placed) {
      drawMark(dc, scene_->hotSpots[static_cast<size_t>(p.index)], p.x, p.y, p.index == focused_);
    }
    // The tooltip of the pointed hot spot (or the focused one, for the keyboard).
    const int32_t tip = pointed_ >= 0 ? pointed_ : focused_;
    for (const PlacedSpot& p : placed) {
      // The hot spot whose note is open gets no tooltip, as the note already shows its text.
      if (p.index != tip || p.index == note_) continue;
      const std::string& text = scene_->hotSpots[static_cast<size_t>(tip)].text;
      if (text.empty()) continue;
      const int32_t x = pointed_ >= 0 ? pointerX_ : p.x;
      const int32_t y = pointed_ >= 0 ? pointerY_ : p.y;
      drawBox(dc, client, x, y + 20, {shown(text)}, nullptr);
    }
    // Emptied before the search, so a note that has turned out of view leaves no area behind from
    // an earlier frame.
    addressArea_ = noteArea_ = RECT{};
    for (const PlacedSpot& p : placed) {
      if (p.index != note_) continue;
      const HotSpot& spot = scene_->hotSpots[static_cast<size_t>(note_)];
      std::vector<std::string> lines{shown(spot.text.empty() ? std::string("(no text)") : spot.text)};
      if (!spot.url.empty()) lines.push_back(shown(spot.url));
      noteArea_ = drawBox(dc, client, p.x + kRadius + 4, p.y - kRadius, lines, spot.url.empty() ? nullptr : &addressArea_);
    }
  }
  if (!direction_.empty()) drawBox(dc, client, client.left + 8, client.top + 8, {direction_}, nullptr);
}

}  // namespace zevo
