// The Application's part for tours: the tour file read and checked, scenes shown on
// their own decoders, hot spots followed with a short transition, the way back, the
// keys of hot spots, and the Ctrl+click direction (for any picture).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "display/display_interfaces.h"
#include "imagefile/progress_codes.h"
#include "tour/tour_angles.h"
#include "tour/tour_reader.h"
#include "tour/tour_text.h"
#include "viewer/application.h"
#include "viewer/photo_options.h"

namespace zevo {

namespace {

// The transition before a link is followed: frames of a zoom towards the hot spot
// that darken to black, kTransitionFrames of them kTransitionStepMs apart.
constexpr int kTransitionFrames = 6;
// Six frames at this pace make a transition of 300 ms.
constexpr DWORD kTransitionStepMs = 50;
constexpr float kTransitionZoom = 2.0f;  // the zoom at the end, against the start

void printLine(FILE* to, const std::string& line) {
  std::fprintf(to, "%s\n", line.c_str());
  std::fflush(to);
}

// Turns the shorter way round: from 3.0 to -3.0 the difference -6.0 is below -pi, becomes about
// 0.283, and the result is 3.283, the same direction as -3.0. The result may therefore lie outside
// -pi..pi; without this the zoom would swing through almost a full circle.
float nearestPan(float from, float to) {
  float d = std::fmod(to - from, kTwoPi);
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  return from + d;
}

// The frame's pixels scaled by `keep` (0..1) towards black; palette displays keep
// their pixels (their indices cannot be darkened).
void darken(Bitmap* target, float keep) {
  if (target == nullptr) return;
  // Held to the end of the function, as the pixel pointer is used throughout.
  LockGuard guard(target->lock());
  uint8_t* pixels = target->pixels();
  const int32_t bits = target->bitsPerPixel();
  if (pixels == nullptr || bits <= 8) return;
  int32_t width = 0, height = 0;
  target->size(&width, &height);
  // A fixed-point factor from 0 to 256, so that 1.0 leaves a value as it is (v * 256 >> 8). At 0.5
  // it is 128, and a 5-bit channel of 31 becomes 31 * 128 >> 8 = 15.
  const auto k = static_cast<uint32_t>(std::clamp(keep, 0.0f, 1.0f) * 256.0f);
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* line = pixels + static_cast<ptrdiff_t>(target->stride()) * row;
    if (bits == 16) {
      auto* p = reinterpret_cast<uint16_t*>(line);
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = p[x];
        // Five bits per channel with red on top; each is scaled on its own so that no bits spill
        // into its neighbour. The unused top bit comes out as 0.
        const uint32_t r = ((v >> 10) & 31) * k >> 8, g = ((v >> 5) & 31) * k >> 8, b = (v & 31) * k >> 8;
        p[x] = static_cast<uint16_t>((r << 10) | (g << 5) | b);
      }
    } else {
      // Counts the pixel bytes without the padding at the row's end. All bytes are scaled alike,
      // so the order of the channels does not matter.
      const int32_t bytes = width * (bits / 8);
      for (int32_t x = 0; x < bytes; ++x) line[x] = static_cast<uint8_t>(line[x] * k >> 8);
    }
  }
}

// The scenes `scene` links to, in the order of its hot spots, each once, leaving out
// those in `besides`: the first kScenesAhead that can be opened are decoded ahead.
std::vector<int32_t> linkTargets(const Scene& scene, const std::vector<int32_t>& besides) {
  std::vector<int32_t> targets;
  for (const HotSpot& spot : scene.hotSpots) {
    // A negative target is no scene, and the callers use these numbers as indices.
    if (spot.kind != HotSpotKind::Link || spot.target < 0) continue;
    if (std::find(besides.begin(), besides.end(), spot.target) != besides.end()) continue;
    if (std::find(targets.begin(), targets.end(), spot.target) != targets.end()) continue;
    targets.push_back(spot.target);
  }
  return targets;
}

std::string degrees(double value) {
  char text[32];
  // Adding 0.0 turns a negative zero into a plain one: -0.04 rounds to -0.0 and is printed as
  // "0.0", not "-0.0".
  std::snprintf(text, sizeof text, "%.1f", std::round(value * 10.0) / 10.0 + 0.0);
  return text;
}

}  // namespace

bool isTourFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char first[64] = {};
  in.read(reinterpret_cast<char*>(first), sizeof first);
  // gcount also holds for a file shorter than 64 bytes, where read itself fails. An empty or
  // unreadable file is no tour, so it goes to openImage, which tells what is wrong.
  return in.gcount() > 0 && looksLikeTour(first, static_cast<size_t>(in.gcount()));
}

FrameGeometry Application::frameGeometry() {
  FrameGeometry frame;
  getView(&frame.view);
  LensModel* source = getSource();
  frame.scale = source != nullptr ? source->getScale() : 0.0f;
  Bitmap* target = getTarget();
  if (target != nullptr && target->pixels() != nullptr) {
    float ox = 0, oy = 0;
    int32_t width = 0, height = 0;
    target->origin(&ox, &oy);
    target->size(&width, &height);
    frame.centreX = ox;
    // The origin counts rows from the bottom, window coordinates from the top: with 480 rows an
    // origin of 200 becomes 479 - 200 = 279.
    frame.centreY = static_cast<float>(height - 1) - oy;  // bottom-up rows
  } else {
    RECT client{};
    getClientRect(&client);
    // Before there is a surface the middle of the client area stands in. The half pixel taken off
    // makes it a pixel's centre: a width of 640 has columns 0 to 639 and the middle 319.5.
    frame.centreX = (client.right - client.left) * 0.5f - 0.5f;
    frame.centreY = (client.bottom - client.top) * 0.5f - 0.5f;
  }
  return frame;
}

bool Application::openTour(const std::string& path) {
  // Filled in locally and moved to tour_ after the checks have passed, so a refused file leaves
  // tour_ null and the other methods see no tour.
  auto state = std::make_unique<TourState>();
  std::string error;
  std::vector<std::string> warnings;
  if (!readTour(path, state->tour, error, warnings)) {
    failureReported_ = true;
    tell(error);
    return false;
  }
  for (const std::string& warning : warnings) printLine(stderr, warning);
  if (const std::string problem = linkProblem(state->tour); !problem.empty()) {
    failureReported_ = true;
    tell(problem);
    return false;
  }
  // Every scene's picture is there before the first is shown: a missing one would
  // only be found when its link is followed.
  for (const Scene& scene : state->tour.scenes) {
    if (!std::ifstream(scene.path, std::ios::binary)) {
      failureReported_ = true;
      tell(path + ": scene '" + printableText(scene.id, 60) + "': " + scene.path + ": no such file, or it cannot be read");
      return false;
    }
  }
  const HWND window = getHandle();
  const HDC dc = GetDC(window);
  const int32_t bits = drawingBitsPerPixel(dc);
  ReleaseDC(window, dc);
  const char* line = hasCommandLine_ ? commandLine_.c_str() : GetCommandLineA();
  state->loads = std::make_unique<SceneLoads>(photoOptions(line), static_cast<uint32_t>(bits), stepLock(), window);
  // Saved before setCaption changes the window's text; later captions are built from this copy, so
  // scene names do not pile up.
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  state->programTitle = title;
  tour_ = std::move(state);
  return showScene(tour_->tour.firstScene, SceneArrival{});
}

bool Application::showScene(int32_t index, const SceneArrival& arrival) {
  TourState& tour = *tour_;
  const Scene& scene = tour.tour.scenes[static_cast<size_t>(index)];
  std::string error;
  // `index` must be a valid scene number, as it is not checked here. On failure nothing has been
  // switched yet, so the scene before stays on show under the failure line.
  SceneLoad* load = tour.loads->ensure(index, scene.path, error);
  if (load == nullptr) {
    failureReported_ = true;
    tell(tour.tour.file + ": scene '" + printableText(scene.id, 60) + "': " + error);
    return false;
  }
  {
    // Holds off steps taken under the same lock until source, hot spots and arrival all belong to
    // the new scene. The order is this lock first, then sceneMutex_.
    LockGuard guard(*stepLock());
    // Cuts off the old scene's reports first, so that a late one is not taken for the new scene's.
    if (tour.shown != nullptr) tour.shown->observer->forwardTo(nullptr);
    replaceSource(load->source.get());
    {
      // This block has to end before forwardTo below: its replay calls reportProgress, which locks
      // sceneMutex_ itself.
      std::lock_guard<std::mutex> hold(sceneMutex_);
      watched_ = load->stream;
      stall_.progressed(GetTickCount());
    }
    imagePath_ = load->path;
    // Lets the new scene report a failure of its own after one in an earlier scene.
    failureReported_ = false;
    notice_.show(getHandle(), std::string());
    tour.current = index;
    tour.shown = load;
    hotSpots_.setScene(&scene);
    // Set before the replay, since reportProgress applies it as soon as the replayed reports reach
    // the palette stage.
    tour.arrival = arrival;
    // Replays the header, the rows so far and the end: the view comes with the header.
    load->observer->forwardTo(static_cast<LoadObserver*>(this));
  }
  setCaption();
  // Kept: this scene, the one before, and those of its links decoded ahead already; the
  // rest of its links start once it is complete.
  tour.previous = arrival.from;
  tour.aheadDue = true;
  std::vector<int32_t> wanted{index};
  if (arrival.from >= 0) wanted.push_back(arrival.from);
  const std::vector<int32_t> targets = linkTargets(scene, wanted);
  for (size_t k = 0; k < targets.size() && k < kScenesAhead; ++k) {
    // Only loads already under way are kept; nothing new is started here, so the scene just
    // entered is not slowed by fresh decodes.
    if (tour.loads->loading(targets[k])) wanted.push_back(targets[k]);
  }
  tour.loads->keepOnly(wanted);
  Bitmap* target = getTarget();
  if (target != nullptr && target->bitsPerPixel() <= 8 && resizeSurface() >= 0) realizePalette();
  if (target != nullptr && target->pixels() != nullptr) render();
  // A scene decoded ahead may be complete already, in which case there is no end left to wait for.
  if (load->observer->shownAndEnded()) startDecodesAhead();
  return true;
}

void Application::startDecodesAhead() {
  if (!tour_ || closing_ || !tour_->aheadDue || tour_->shown == nullptr || !tour_->shown->observer->shownAndEnded())
    return;
  TourState& tour = *tour_;
  // Cleared at once because both showScene and MsgSceneEnded lead here; the decodes ahead are
  // started once for each scene shown.
  tour.aheadDue = false;
  std::vector<int32_t> wanted{tour.current};
  if (tour.previous >= 0) wanted.push_back(tour.previous);
  size_t ahead = 0;
  for (const int32_t target : linkTargets(tour.scene(), wanted)) {
    if (ahead == kScenesAhead) break;
    std::string ignored;  // a missing picture is told when its scene is shown
    // Only targets that could be opened count towards kScenesAhead, so a missing picture gives its
    // place to the next link.
    if (tour.loads->ensure(target, tour.tour.scenes[static_cast<size_t>(target)].path, ignored)) {
      wanted.push_back(target);
      ++ahead;
    }
  }
  tour.loads->keepOnly(wanted);
}

HResult Application::resetView() {
  LensModel* source = getSource();
  const float scale = source != nullptr ? source->getScale() : 0.0f;
  // Without a lens scale the scene's view cannot be worked out yet, so the window's own default
  // serves until then.
  if (!tour_ || tour_->current < 0 || !(scale > 0.0f)) return ViewerWindow::resetView();
  ViewAngles own;
  source->getDefaultView(&own);
  const ViewAngles view = sceneView(tour_->scene(), drawableView(own), scale);
  return setView(view.pan, view.tilt, view.roll, view.zoom);
}

void Application::applyArrival(const SceneArrival& arrival) {
  LensModel* source = getSource();
  const float scale = source != nullptr ? source->getScale() : 0.0f;
  if (!(scale > 0.0f)) return;
  // The way back comes first: it restores the stored view, while a link works out a new one from
  // the view it was followed in. An arrival with neither leaves the view as it is.
  if (arrival.leftView) {
    const ViewAngles& v = *arrival.leftView;
    // The angle of view depends on zoom times scale, so that product is kept: zoom 1.5 at scale
    // 400 becomes 1.0 at scale 600, both 600. Without a known earlier scale the zoom is taken as
    // it was.
    setView(v.pan, v.tilt, v.roll, arrival.fromScale > 0.0f ? v.zoom * (arrival.fromScale / scale) : v.zoom);
  } else if (arrival.link != nullptr && arrival.from >= 0) {
    ViewAngles own;
    source->getDefaultView(&own);
    const Scene& to = tour_->scene();
    const ViewAngles targetOwn = sceneView(to, drawableView(own), scale);
    const ViewAngles v = linkView(*arrival.link, tour_->tour.scenes[static_cast<size_t>(arrival.from)], to,
                                  arrival.fromView, arrival.fromScale, targetOwn, scale);
    setView(v.pan, v.tilt, v.roll, v.zoom);
  }
}

bool Application::activateHotSpot(int32_t index) {
  if (!tour_ || tour_->current < 0) return false;
  const Scene& scene = tour_->scene();
  if (index < 0 || static_cast<size_t>(index) >= scene.hotSpots.size()) return false;
  const HotSpot& spot = scene.hotSpots[static_cast<size_t>(index)];
  if (spot.kind == HotSpotKind::Note) {
    hotSpots_.openNote(index);
    InvalidateRect(getHandle(), nullptr, FALSE);
    return true;
  }
  SceneArrival arrival;
  // Points into the tour's own scene list, which is not changed after openTour, so it is still
  // good when reportProgress applies the arrival later.
  arrival.link = &spot;
  arrival.from = tour_->current;
  // Taken before the transition, which ends turned to the hot spot at twice the zoom; both the way
  // back and the link's view need the view the person had.
  getView(&arrival.fromView);
  arrival.fromScale = getSource()->getScale();
  if (transitions_) playTransition(spot);
  tour_->wayBack.push_back({tour_->current, arrival.fromView, arrival.fromScale});
  // Drops the oldest visit, so a long walk through the tour cannot grow the list without limit.
  if (tour_->wayBack.size() > TourState::kLongestWayBack) tour_->wayBack.erase(tour_->wayBack.begin());
  return showScene(spot.target, arrival);
}

bool Application::goBack() {
  if (!tour_ || tour_->wayBack.empty()) return false;
  const TourVisit visit = tour_->wayBack.back();
  // The scene being left is not pushed in exchange, so pressing Backspace again goes further back
  // instead of switching between two scenes.
  tour_->wayBack.pop_back();
  SceneArrival arrival;
  arrival.from = tour_->current;
  arrival.leftView = visit.view;
  arrival.fromScale = visit.scale;
  return showScene(visit.scene, arrival);
}

void Application::playTransition(const HotSpot& spot) {
  Bitmap* target = getTarget();
  if (target == nullptr || target->pixels() == nullptr) return;
  const Scene* scene = hotSpots_.scene();
  hotSpots_.setScene(nullptr);  // the marks would not fade
  ViewAngles start;
  getView(&start);
  const float pan = nearestPan(start.pan, static_cast<float>(spot.yaw) * kDegreesToRadians);
  const float tilt = -static_cast<float>(spot.pitch) * kDegreesToRadians;
  const DWORD began = GetTickCount();
  for (int frame = 1; frame <= kTransitionFrames; ++frame) {
    const float t = static_cast<float>(frame) / kTransitionFrames;
    {
      // Setting, drawing and darkening happen as one step, so no other holder of the lock can draw
      // in between. It is released before the wait below, during which decoders may go on.
      LockGuard guard(*stepLock());
      // Each frame is reckoned from the start, not from the one before, so errors do not add up.
      // Frame 3 has t = 0.5: half the turn, 1.5 times the zoom and half the brightness; frame 6 is
      // black at twice the zoom.
      setView(start.pan + (pan - start.pan) * t, start.tilt + (tilt - start.tilt) * t, start.roll,
              start.zoom * (1.0f + (kTransitionZoom - 1.0f) * t));
      render();
      darken(target, 1.0f - t);
    }
    // Paints at once, because this loop keeps the window's thread from its messages.
    UpdateWindow(getHandle());
    // Due times count from the beginning, so a slow frame shortens the next wait: if frame 3, due
    // at 150 ms, is ready at 170, it does not wait, and frame 4 is still due at 200. The test
    // before Sleep also keeps the unsigned difference from wrapping.
    const DWORD due = began + kTransitionStepMs * static_cast<DWORD>(frame);
    const DWORD now = GetTickCount();
    if (due > now) Sleep(due - now);
  }
  hotSpots_.setScene(scene);
}

void Application::setCaption() {
  const Scene& scene = tour_->scene();
  const std::string name = printableText(scene.title.empty() ? scene.id : scene.title, 120);
  // Scene names are UTF-8, while SetWindowTextA expects the system's ANSI code page.
  const std::string caption = ansiFromUtf8(name.c_str()) + " - " + tour_->programTitle;
  SetWindowTextA(getHandle(), caption.c_str());
}

bool Application::tourKey(UINT key) {
  RECT client{};
  getClientRect(&client);
  HotSpotLayer& layer = hotSpots_;
  switch (key) {
    case VK_TAB:
      layer.moveFocus(frameGeometry(), client, GetKeyState(VK_SHIFT) < 0);
      InvalidateRect(getHandle(), nullptr, FALSE);
      return true;
    case VK_RETURN:
      // With no hot spot focused Enter counts as unused and goes the way of other keys.
      return layer.focused() >= 0 && activateHotSpot(layer.focused());
    case VK_BACK:
      return goBack();
    case VK_ESCAPE:
      if (layer.openedNote() < 0 && layer.directionLine().empty()) return false;
      layer.closeBoxes();
      InvalidateRect(getHandle(), nullptr, FALSE);
      return false;  // Escape still leaves full screen
    default:
      return false;
  }
}

void Application::tellDirection(int32_t x, int32_t y) {
  double yaw = 0, pitch = 0;
  // Uses the same frame geometry as the drawing of the hot spots, so the angles match the picture
  // as it is now shown.
  tourAngles(pointedDirection(frameGeometry(), static_cast<float>(x), static_cast<float>(y)), yaw, pitch);
  const std::string line = "\"yaw\": " + degrees(yaw) + ", \"pitch\": " + degrees(pitch);
  printLine(stdout, line);
  hotSpots_.showDirection(line);
  InvalidateRect(getHandle(), nullptr, FALSE);
}

LRESULT Application::onLeftButtonDown(WPARAM wParam, LPARAM lParam) {
  // The halves are signed: 0xFFFB is -5, left of or above the client area, not 65531.
  const int32_t x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  // A direction can be told only once the lens scale is known; before that a Ctrl+click is handled
  // as a plain press.
  if ((wParam & MK_CONTROL) != 0 && getSource() != nullptr && getSource()->getScale() > 0.0f) {
    tellDirection(x, y);
    return 0;
  }
  HotSpotLayer& layer = hotSpots_;
  const auto inside = [x, y](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  const bool boxOpen = layer.openedNote() >= 0 || !layer.directionLine().empty();
  // The address is tested before the note's whole area, whose test below would otherwise swallow
  // the click.
  if (tour_ && layer.openedNote() >= 0 && inside(layer.addressArea())) {
    const HotSpot& note = tour_->scene().hotSpots[static_cast<size_t>(layer.openedNote())];
    // ShellExecuteA opens files and programs as readily as pages, so a tour's text reaches it only
    // if isWebAddress accepts it.
    if (isWebAddress(note.url)) ShellExecuteA(getHandle(), "open", note.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
  }
  if (tour_ && layer.openedNote() >= 0 && inside(layer.noteArea())) return 0;
  // A press outside closes the boxes and then goes on, so the same click can still follow a link
  // or begin to turn the picture.
  if (boxOpen) {
    layer.closeBoxes();
    InvalidateRect(getHandle(), nullptr, FALSE);
  }
  if (tour_) {
    RECT client{};
    getClientRect(&client);
    const int32_t spot = layer.hit(frameGeometry(), client, x, y);
    if (spot >= 0) {
      activateHotSpot(spot);
      return 0;
    }
  }
  return ViewerWindow::onLeftButtonDown(wParam, lParam);
}

LRESULT Application::onMouseMove(WPARAM wParam, LPARAM lParam) {
  // With the left button down the pointer is turning the picture, so the hot spots are not looked
  // up.
  if (tour_ && (wParam & MK_LBUTTON) == 0) {
    const int32_t x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
    RECT client{};
    getClientRect(&client);
    const int32_t spot = hotSpots_.hit(frameGeometry(), client, x, y);
    // A miss is passed on too, so that a tooltip left behind can go; the window is redrawn only
    // when point asks for it.
    if (hotSpots_.point(spot, x, y)) InvalidateRect(getHandle(), nullptr, FALSE);
  }
  return ViewerWindow::onMouseMove(wParam, lParam);
}

}  // namespace zevo
