/*
 * Turns mouse, keyboard and automatic motion into changes of the host's view. The message handlers
 * record mode, key and pointer, and a motion thread, running between start and stop, reads these
 * about every 33 ms, moves the view and renders. A host must be attached before start. When
 * nothing moves, the same thread renders at rest and draws the logo after a delay; idleSince_ is 0
 * when no delay is running.
 */
#include "viewer/navigation_controller.h"

#include <cmath>
#include <exception>

#include "imagefile/decoder_interfaces.h"

namespace zevo {

namespace {

// Automatic turning's phase step; shared by every controller of the process.
std::atomic<float> autoTiltStepValue{0.011f};

// The zoom area spans the centre +- 18 % of the half sizes.
constexpr float kZoomAreaFraction = 0.18f;
// Drag speed: 0.16 per step at the window's edge, quadratic in the distance.
constexpr float kDragSpeed = 0.16f;
constexpr float kAxisTolerance = 0.001f;
constexpr float kAutoPanStep = 0.01f;
constexpr DWORD kStepIntervalMs = 33;
// The motion thread's end is polled, not waited on, by design: a stop asks every 50 ms.
constexpr DWORD kStopPollMs = 50;

int32_t lowCoordinate(LPARAM lParam) { return static_cast<int32_t>(LOWORD(lParam)); }
int32_t highCoordinate(LPARAM lParam) { return static_cast<int32_t>(HIWORD(lParam)); }

// Holds the host's step lock, when it has one, for one step.
class StepGuard {
 public:
  explicit StepGuard(CriticalSectionLock* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->enter();
  }
  ~StepGuard() {
    if (lock_ != nullptr) lock_->leave();
  }
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;

 private:
  CriticalSectionLock* lock_;
};

// Zooms by the factor exp(+-s/2), so equal steps in and out cancel. One degree (s = 0.01745) takes
// zoom 1 to about 1.0088. The zoom must be above 0 for the logarithm.
float zoomed(float zoom, float sign, float s) { return std::exp(std::log(zoom) + sign * 0.5f * s); }

}  // namespace

const KeyBinding kKeyBindings[] = {
    {VK_LEFT, -1, 0, 0},  {'4', -1, 0, 0},   {'J', -1, 0, 0},          // pan left
    {VK_RIGHT, +1, 0, 0}, {'6', +1, 0, 0},   {'K', +1, 0, 0},          // pan right
    {VK_UP, 0, +1, 0},    {'8', 0, +1, 0},   {'M', 0, +1, 0},          // tilt up
    {VK_DOWN, 0, -1, 0},  {'2', 0, -1, 0},   {'I', 0, -1, 0},          // tilt down
    {'1', -1, -1, 0},     {'3', +1, -1, 0},  {'7', -1, +1, 0},  {'9', +1, +1, 0},  // diagonals
    {'X', 0, 0, +1},      {VK_ADD, 0, 0, +1},                          // magnify
    {'Z', 0, 0, -1},      {VK_SUBTRACT, 0, 0, -1},                     // minify
    // The main keyboard's plus and minus keys too, so that the help text's "Plus(+) key"
    // works on keyboards without a numeric keypad.
    {VK_OEM_PLUS, 0, 0, +1}, {VK_OEM_MINUS, 0, 0, -1},
};
const int kKeyBindingCount = static_cast<int>(sizeof kKeyBindings / sizeof kKeyBindings[0]);

const KeyBinding* findKeyBinding(UINT key) {
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.key == key) return &binding;
  }
  return nullptr;
}

bool isModifierKey(UINT key) {
  switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// Speeds up a held key or a zoom drag: 1 for the first half second, then quadratic. The curve
// joins without a jump, as 0.000004 * 500 * 500 is 1; it gives 4 after one second and reaches the
// cap of 20 after about 2.24.
float rampFactor(DWORD elapsedMs) {
  if (elapsedMs < 500) return 1.0f;
  const float t = static_cast<float>(elapsedMs);
  const float f = 0.000004f * t * t;
  return f < 20.0f ? f : 20.0f;
}

float NavigationController::autoTiltStep() { return autoTiltStepValue.load(); }
void NavigationController::setAutoTiltStep(float step) { autoTiltStepValue.store(step); }

// The motion thread uses the host and this object, so it must have ended before the host is let go
// and the members are destroyed.
NavigationController::~NavigationController() {
  NavigationController::stop(0, 0);
  host_.reset();
}

HResult NavigationController::queryChain(const InterfaceId& id, void** out) {
  if (id == Navigator::iid) return handOut(static_cast<Navigator*>(this), out);
  return ComponentBase::queryChain(id, out);
}

HResult NavigationController::attach(NativeWindow* window) {
  if (host_) return E_UNEXPECTED;
  host_ = window;
  return S_OK;
}

ComHolder<ViewerHost> NavigationController::viewerHost() const {
  if (!host_) throw CComError(E_POINTER);
  return queryOrThrow<ViewerHost>(host_.get());
}

// Restarts the logo's delay at a render outside Idle. Renders in Idle leave it alone, or they
// would keep pushing the logo back.
HResult NavigationController::noteRender() {
  if (mode_ != Idle) idleSince_ = now();
  return S_OK;
}

HResult NavigationController::paintIdle() {
  if (!host_) return E_POINTER;
  if (host_->getHandle() == nullptr) return E_UNEXPECTED;
  if (mode_ == Idle && idleSince_ == 0) return drawLogo();
  return S_OK;
}

void NavigationController::setMode(NavigationMode mode) {
  // The start time goes first: a motion step that saw the new mode with the old time could begin
  // at a ramp of up to 20.
  modeStart_ = now();
  mode_ = mode;
}

ViewAngles* NavigationController::getView(ViewAngles* out) { return viewerHost()->getView(out); }

HResult NavigationController::setView(const ViewAngles& view) {
  return viewerHost()->setView(view.pan, view.tilt, view.roll, view.zoom);
}

// Angle around the centre from 0 to two pi, counter-clockwise from the right; y is flipped because
// window coordinates grow downwards. A point 10 left of and 10 below the centre gives -3/4 pi,
// returned as 5/4 pi. The centre itself counts as straight down.
float NavigationController::pointerAngle(int32_t x, int32_t y) const {
  const int32_t dx = x - centreX_;
  const int32_t dy = centreY_ - y;
  float angle;
  if (dx != 0) {
    angle = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
  } else {
    angle = dy > 0 ? kHalfPi : -kHalfPi;
  }
  if (angle < 0.0f) angle += kTwoPi;
  return angle;
}

bool NavigationController::insideZoomArea(int32_t x, int32_t y) const {
  return zoomLeft_ <= x && x < zoomRight_ && zoomTop_ <= y && y < zoomBottom_;
}

// ---- start, stop, resize --------------------------------------------------------------

LRESULT NavigationController::start(WPARAM, LPARAM) {
  if (!host_) throw CComError(E_POINTER);
  const HINSTANCE instance = host_->getInstance();
  for (int sector = 0; sector < 8; ++sector) {
    directionCursors_[sector] = LoadCursorA(instance, MAKEINTRESOURCEA(kDirectionCursorIds[sector]));
  }
  magnifyCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(kMagnifyCursorId));
  minifyCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(kMinifyCursorId));
  // Width and height 0 without LR_DEFAULTSIZE: the icon at its own size.
  logoIcon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(kLogoIconId), IMAGE_ICON, 0, 0, 0));

  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD threadId = 0;
  stopRequested_ = 0;
  motionThread_ = CreateThread(&security, 0, &NavigationController::motionThreadMain, this, 0, &threadId);
  return motionThread_ != nullptr ? 0 : -1;
}

DWORD WINAPI NavigationController::motionThreadMain(LPVOID parameter) {
  auto* controller = static_cast<NavigationController*>(parameter);
  if (controller == nullptr) return static_cast<DWORD>(E_POINTER);
  while (controller->stopRequested_ != 1) {
    const DWORD t0 = GetTickCount();
    try {
      (void)controller->step();
    } catch (const std::exception&) {
      // A failed step is tried again at the next one.
    }
    // Sleeps only for the rest of the interval: a step of 12 ms is followed by 21 ms of sleep, one
    // of 40 ms by none.
    const DWORD spent = GetTickCount() - t0;
    if (spent < kStepIntervalMs) Sleep(kStepIntervalMs - spent);
  }
  return 0;
}

// Must not be called from the motion thread, which would wait for its own end, nor while holding
// the step lock, at which that thread may be blocked. Without a running thread it just releases
// the artwork.
LRESULT NavigationController::stop(WPARAM, LPARAM) {
  stopRequested_ = 1;
  while (motionThread_ != nullptr) {
    DWORD code = 0;
    if (GetExitCodeThread(motionThread_, &code) && code == STILL_ACTIVE) {
      Sleep(kStopPollMs);
      continue;
    }
    CloseHandle(motionThread_);
    motionThread_ = nullptr;
  }
  // Both wait for the thread's end: an earlier reset could hide the request from its loop, and its
  // drawLogo uses the icon.
  stopRequested_ = 0;
  releaseArtwork();
  return 0;
}

void NavigationController::releaseArtwork() {
  for (HCURSOR& cursor : directionCursors_) {
    if (cursor != nullptr) DestroyCursor(cursor);
    cursor = nullptr;
  }
  for (HCURSOR* cursor : {&magnifyCursor_, &minifyCursor_}) {
    if (*cursor != nullptr) DestroyCursor(*cursor);
    *cursor = nullptr;
  }
  if (logoIcon_ != nullptr) DestroyIcon(logoIcon_);
  logoIcon_ = nullptr;
}

LRESULT NavigationController::resize(WPARAM, LPARAM) {
  if (!host_) throw CComError(E_POINTER);
  RECT client{};
  host_->getClientRect(&client);
  const int32_t cx = (client.right - client.left) / 2;
  const int32_t cy = (client.bottom - client.top) / 2;
  centreX_ = cx;
  centreY_ = cy;
  // In a 640 x 480 client area the centre is 320, 240 and the zoom area runs from 262 to 377 and
  // from 196 to 283. An empty client area gives an empty zoom area.
  const float low = 1.0f - kZoomAreaFraction;
  const float high = 1.0f + kZoomAreaFraction;
  zoomLeft_ = static_cast<int32_t>(low * static_cast<float>(cx));
  zoomTop_ = static_cast<int32_t>(low * static_cast<float>(cy));
  zoomRight_ = static_cast<int32_t>(high * static_cast<float>(cx));
  zoomBottom_ = static_cast<int32_t>(high * static_cast<float>(cy));
  return 0;
}

// ---- input ----------------------------------------------------------------------------

void NavigationController::confinePointer() {
  const HWND window = host_->getHandle();
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client)) return;
  POINT topLeft{client.left, client.top};
  POINT bottomRight{client.right, client.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ClipCursor(&screen);
}

LRESULT NavigationController::onLeftButtonDown(WPARAM, LPARAM lParam) {
  if (!host_) throw CComError(E_POINTER);
  const int32_t x = lowCoordinate(lParam);
  const int32_t y = highCoordinate(lParam);
  updateCursor(x, y);
  if (mode_ == Drag || mode_ == Key) return 0;
  // The press point is stored before the mode, because the motion thread chooses between zooming
  // and panning by it as soon as it sees Drag.
  pressX_ = x;
  pressY_ = y;
  setMode(Drag);
  confinePointer();
  return 0;
}

LRESULT NavigationController::onLeftButtonUp(WPARAM, LPARAM lParam) {
  if (!host_) throw CComError(E_POINTER);
  updateCursor(lowCoordinate(lParam), highCoordinate(lParam));
  ClipCursor(nullptr);
  if (mode_ == Drag) setMode(Idle);
  return 0;
}

LRESULT NavigationController::onRightButtonDown(WPARAM, LPARAM lParam) {
  if (!host_) throw CComError(E_POINTER);
  updateCursor(lowCoordinate(lParam), highCoordinate(lParam));
  if (mode_ == Drag || mode_ == Key) return 0;
  setMode(Idle);
  ComHolder<ViewerHost> viewer = viewerHost();
  viewer->resetView();
  viewer->render();
  return 0;
}

LRESULT NavigationController::onMouseMove(WPARAM wParam, LPARAM lParam) {
  updateCursor(lowCoordinate(lParam), highCoordinate(lParam));
  // A move without the left button during a drag means that the release was missed; it is made up
  // for here, which also frees the pointer.
  if ((wParam & MK_LBUTTON) == 0 && mode_ == Drag) onLeftButtonUp(wParam, lParam);
  return 0;
}

LRESULT NavigationController::onKeyDown(WPARAM wParam, LPARAM) {
  if (mode_ == Drag || mode_ == Key) return 0;  // also swallows the key's auto-repeat
  const UINT key = static_cast<UINT>(wParam);
  // Shift held for '+' or 'X' must leave the key mode to the key it modifies.
  if (isModifierKey(key)) return 0;
  SetCursor(nullptr);
  if (key == VK_SPACE) {
    setMode(Idle);
    ComHolder<ViewerHost> viewer = viewerHost();
    viewer->resetView();
    viewer->render();
  } else {
    // A key without a binding gets here too: it ends automatic turning, and computeStep answers
    // E_FAIL, so the view stands still while the key is held.
    activeKey_ = key;
    setMode(Key);
  }
  return 0;
}

LRESULT NavigationController::onKeyUp(WPARAM wParam, LPARAM) {
  if (mode_ == Key && static_cast<UINT>(wParam) == activeKey_) setMode(Idle);
  return 0;
}

void NavigationController::updateCursor(int32_t x, int32_t y) {
  pointerX_ = x;
  pointerY_ = y;
  try {
    if (!host_ || viewerHost()->getTarget() == nullptr || viewerHost()->getTarget()->bitsPerPixel() == 0) {
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return;
    }
  } catch (const CComError&) {
    // Asking failed: choose as if the surface existed.
  }
  const NavigationMode mode = static_cast<NavigationMode>(mode_.load());
  // A drag is judged by where it began, as in computeStep, so one started in the zoom area goes on
  // zooming after the pointer leaves it.
  const int32_t testX = mode == Drag ? pressX_.load() : x;
  const int32_t testY = mode == Drag ? pressY_.load() : y;
  if (mode == Key) {
    SetCursor(nullptr);
  } else if (insideZoomArea(testX, testY)) {
    SetCursor(pointerY_ > centreY_ ? minifyCursor_ : magnifyCursor_);
  } else {
    // Eight sectors of 45 degrees, each centred on its direction and numbered counter-clockwise
    // from the right. Straight up, 90 degrees, gives 0.5 + 2 = 2.5 and so 2; 350 degrees gives
    // 8.28, which the remainder wraps to 0.
    const float angle = pointerAngle(x, y);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the angle is never negative
    const int sector = static_cast<int>(0.5f + 8.0f * angle / kTwoPi) % 8;
    SetCursor(directionCursors_[sector]);
  }
}

// ---- motion ---------------------------------------------------------------------------

float NavigationController::rampedStep() const {
  return rampFactor(now() - modeStart_) * kDegreesToRadians;
}

// Makes one step of the current mode, or returns a failure code when nothing moves, which step
// answers by rendering at rest. The view is fetched anew each time, since the host may limit what
// setView asks for.
HResult NavigationController::computeStep() {
  if (!host_) throw CComError(E_POINTER);
  const NavigationMode mode = static_cast<NavigationMode>(mode_.load());
  if (mode == Idle) return E_UNEXPECTED;
  ViewAngles v;
  getView(&v);

  if (mode == Key) {
    const KeyBinding* binding = findKeyBinding(activeKey_);
    if (binding == nullptr) return E_FAIL;
    const float s = rampedStep();
    v.pan += static_cast<float>(binding->panSign) * s;
    v.tilt += static_cast<float>(binding->tiltSign) * s;
    if (binding->zoomSign != 0) v.zoom = zoomed(v.zoom, binding->zoomSign, s);
  } else if (mode == Drag) {
    const int32_t cx = centreX_;
    const int32_t cy = centreY_;
    const int32_t px = pointerX_;
    const int32_t py = pointerY_;
    if (insideZoomArea(pressX_, pressY_)) {
      v.zoom = zoomed(v.zoom, py <= cy ? 1.0f : -1.0f, rampedStep());
    } else {
      // A window without a centre gives no direction to move in.
      if (cx == 0 || cy == 0) return E_UNEXPECTED;
      const float fx = static_cast<float>(px - cx) / static_cast<float>(cx);
      const float fy = static_cast<float>(cy - py) / static_cast<float>(cy);
      // Multiplying by the absolute value squares the offset but keeps its sign. Halfway to the
      // edge gives 0.16 * 0.25 = 0.04, a quarter of the speed at the edge.
      float dPan = kDragSpeed * fx * std::fabs(fx);
      float dTilt = kDragSpeed * fy * std::fabs(fy);
      const float angle = pointerAngle(px, py);
      const float c = std::cos(angle);
      const float sn = std::sin(angle);
      if (-kAxisTolerance < c && c < kAxisTolerance) dPan = 0.0f;
      if (-kAxisTolerance < sn && sn < kAxisTolerance) dTilt = 0.0f;
      // Dividing by scale and zoom slows the drag in a magnified view: at zoom 2 the same pointer
      // offset pans half as far per step.
      const float q = viewerHost()->getScale() * v.zoom;
      v.pan += dPan / q;
      v.tilt -= dTilt / q;
    }
  } else {  // AutoTurn
    LensModel* lens = viewerHost()->getSource();
    if (lens == nullptr) throw CComError(E_POINTER);
    if (!lens->isTwoHemisphere() && !lens->isMirrored()) return E_UNEXPECTED;
    v.pan += kAutoPanStep;
    ViewAngles defaultView;
    lens->getDefaultView(&defaultView);
    if (std::fabs(defaultView.tilt) <= std::sin(1.0f)) {
      // Swings the tilt along a sine. asin finds the phase of the present tilt, clamped because
      // asin has no value outside -1 to 1. Past a quarter turn the step changes sign for the next
      // call: from tilt 1, the phase 1.5708 + 0.011 gives 0.99994, already on the way back.
      const float tilt = std::fmax(-1.0f, std::fmin(1.0f, v.tilt));
      const float step = autoTiltStepValue.load();
      const float a = std::asin(tilt) + step;
      if (std::fabs(a) > kHalfPi) autoTiltStepValue.store(-step);
      v.tilt = std::sin(a);
    }
  }
  setView(v);
  return S_OK;
}

HResult NavigationController::step() {
  try {
    ComHolder<ViewerHost> viewer = viewerHost();
    Bitmap* target = viewer->getTarget();
    if (target == nullptr) throw CComError(E_POINTER);
    if (target->pixels() == nullptr) return E_FAIL;
    HResult hr;
    {
      // Held over both calls, so that no other holder of this lock can change the view between
      // computing and drawing it; renderAtRest runs after the release.
      StepGuard guard(viewer->stepLock());
      hr = computeStep();
      if (hr >= 0) viewer->render();
    }
    if (hr >= 0) return S_OK;
    viewer->renderAtRest();
    const DWORD since = idleSince_;
    if (since != 0) {
      ComHolder<ImageLoader> loader =
          queryOrThrow<ImageLoader>(viewer->getSource(), ids::ImageLoaderForNavigation);
      if (!loader) throw CComError(E_POINTER);
      // The delay is given in seconds. If drawing the logo fails, idleSince_ keeps its value, so
      // the next step at rest tries again.
      const DWORD delayMs = static_cast<DWORD>(loader->getLogoDelay()) * 1000u;
      if (now() - since > delayMs) drawLogo();
    }
    return hr;
  } catch (const CComError& error) {
    return error.code;
  }
}

HResult NavigationController::drawLogo() {
  if (!host_) return E_POINTER;
  try {
    Bitmap* target = viewerHost()->getTarget();
    if (target == nullptr || target->pixels() == nullptr) return E_FAIL;
    const HWND window = host_->getHandle();
    const HDC dc = window != nullptr ? GetDC(window) : nullptr;
    if (dc == nullptr) return E_FAIL;
    RECT client{};
    host_->getClientRect(&client);
    // Drawn straight onto the window, not into the target bitmap, so a later repaint can cover it;
    // paintIdle is there to draw it again.
    if (logoIcon_ != nullptr) DrawIconEx(dc, client.right - 55, client.bottom - 45, logoIcon_, 0, 0, 0, nullptr, DI_NORMAL);
    ReleaseDC(window, dc);
    // Marks the delay as done, even without an icon, so that the motion thread does not come back
    // here at every step.
    idleSince_ = 0;
    return S_OK;
  } catch (const CComError& error) {
    return error.code;
  }
}

}  // namespace zevo
