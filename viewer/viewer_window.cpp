/*
 * Joins the decoded picture, the display surface, the warp renderer and the navigator. A view
 * change passes through setView, which settles the chosen zoom, and showView, which limits angles
 * and zoom, to the renderer; render draws into the surface and invalidates the window, and onPaint
 * then shows the surface. The decoder's reports drive a load: the palette report sets the default
 * view, the first pass builds the surface, and completion adds the mip chain. Frames, paints and
 * changes of picture share lock_. onDestroying must stop the navigation and the decoder before
 * releaseComponents empties the holders they use.
 */
#include "viewer/viewer_window.h"

#include <algorithm>
#include <cmath>

#include "display/display_interfaces.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/progress_codes.h"
#include "render/mip_chain.h"
#include "render/sampling.h"
#include "render/zoom_range.h"

namespace zevo {

namespace {

// Into (-pi, pi]. A value that is not finite becomes 0 (it would never wrap).
float wrapAngle(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  // Brings huge angles near zero in one step, so that the loops below run at most some 32 times.
  // An angle of 7.0 needs one subtraction and becomes about 0.717; exactly -pi becomes pi.
  if (std::fabs(angle) > 64.0f * kPi) angle = std::fmod(angle, kTwoPi);
  while (angle <= -kPi) angle += kTwoPi;
  while (angle > kPi) angle -= kTwoPi;
  return angle;
}

// NaN fails both comparisons and comes back unchanged, so a caller has to replace it first, as
// showView does for pan.
float clampTo(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// What the zoom range of `source` in a window of `client` depends on.
ZoomFacts zoomFactsOf(LensModel* source, const RECT& client) {
  ZoomFacts facts;
  facts.longerSide = static_cast<float>(std::max(client.right - client.left, client.bottom - client.top));
  facts.scale = source->getScale() * (1.0f / 512.0f);
  // A photo's first sight already reaches as far in as its refined picture will,
  // so that the refinement never has to pull a view back (in the first sight's units).
  facts.reach = facts.scale;
  void* refinement = nullptr;
  // The scale is a divisor below, so a picture without a positive scale keeps its reach equal to
  // its scale.
  if (facts.scale > 0.0f && source->QueryInterface(PictureRefinement::iid, &refinement) >= 0 && refinement != nullptr) {
    ComHolder<PictureRefinement> holder;
    holder.adopt(static_cast<PictureRefinement*>(refinement));
    const float refined = holder->refinedScale() * (1.0f / 512.0f);
    // With a scale of 1 and a refined scale of 2 the reach is 2 * (2 / 1) = 4. takeRefinedPicture
    // later multiplies the zoom by 1 / 2, so a zoom of 4 now becomes 2, the refined scale itself.
    if (refined > facts.scale) facts.reach = refined * (refined / facts.scale);
  }
  ViewAngles defaults;
  facts.defaultZoom = source->getDefaultView(&defaults)->zoom;
  void* out = nullptr;
  // A source without the ImageLoader interface leaves both own limits as ZoomFacts initialises
  // them.
  if (source->QueryInterface(ids::ImageLoader, &out) >= 0 && out != nullptr) {
    ComHolder<ImageLoader> loader;
    loader.adopt(static_cast<ImageLoader*>(out));
    facts.ownMinimum = loader->getMinimumZoom();
    facts.ownMaximum = loader->getMaximumZoom();
  }
  return facts;
}

}  // namespace

// The navigator receives this object while it is still being constructed. If either step throws,
// the destructor body does not run, but the members already built are destroyed and let go of what
// they hold.
ViewerWindow::ViewerWindow(LensModel* source, Bitmap* target, WarpRenderer* renderer, Navigator* navigator)
    : source_(source), shownSource_(source), target_(target), renderer_(renderer), navigator_(navigator) {
  HResult hr = renderer_->setSourceAndTarget(source, target);
  if (hr < 0) throw CComError(hr);
  hr = navigator_->attach(static_cast<NativeWindow*>(this));
  if (hr < 0) throw CComError(hr);
}

ViewerWindow::~ViewerWindow() { releaseComponents(); }

// Each cast selects one particular base, since ViewerHost and the window's other interfaces are
// separate subobjects with their own addresses.
HResult ViewerWindow::queryChain(const InterfaceId& id, void** out) {
  if (id == ViewerHost::iid) return handOut(static_cast<ViewerHost*>(this), out);
  if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
  return WindowBase::queryChain(id, out);
}

void ViewerWindow::releaseComponents() {
  // Cleared before the holder lets go of the picture, so that shown() raises E_POINTER from here
  // on instead of returning a pointer nobody keeps. The whole method may run again on empty
  // holders, as it does when the destructor follows WM_DESTROY.
  shownSource_.store(nullptr);
  source_.reset();
  target_.reset();
  renderer_.reset();
  navigator_.reset();
}

void ViewerWindow::record(int32_t event) {
  std::lock_guard<std::mutex> guard(historyMutex_);
  // The history keeps its first 100000 events and drops later ones, which bounds its memory in a
  // long session.
  if (history_.size() < 100000) history_.push_back(event);
}

std::vector<int32_t> ViewerWindow::history() {
  std::lock_guard<std::mutex> guard(historyMutex_);
  return history_;
}

void ViewerWindow::shutdown() {
  // The stops come first: the navigation's thread and the decoder's worker both call into
  // components that the next line releases.
  onDestroying(0, 0);
  releaseComponents();
}

// ---- ViewerHost ---------------------------------------------------------------------

ViewAngles* ViewerWindow::getView(ViewAngles* out) { return renderer_->getView(out); }

float ViewerWindow::getScale() { return shown()->getScale() * (1.0f / 512.0f); }

HResult ViewerWindow::setView(float pan, float tilt, float roll, float zoom) {
  return showView(pan, tilt, roll, chooseZoom(zoom));
}

float ViewerWindow::chooseZoom(float zoom) {
  ViewAngles shown;
  getView(&shown);
  std::lock_guard<std::mutex> guard(chosenZoomMutex_);
  // Suppose 3.0 was chosen and a small window limits the view to 2.0. A turn passes 2.0 back,
  // which equals the zoom shown, so the choice stays 3.0 and returns once the window is large
  // enough. Passing 2.5 would replace it. The comparison is exact, so callers must hand back the
  // zoom from getView unaltered to keep the choice.
  if (!hasChosenZoom_ || zoom != shown.zoom) chosenZoom_ = zoom;
  hasChosenZoom_ = true;
  return chosenZoom_;
}

float ViewerWindow::chosenZoom() {
  std::lock_guard<std::mutex> guard(chosenZoomMutex_);
  // Before the first setView there is no choice, and the zoom in force stands in for it.
  if (hasChosenZoom_) return chosenZoom_;
  ViewAngles shown;
  return getView(&shown)->zoom;
}

void ViewerWindow::scaleChosenZoom(float factor) {
  std::lock_guard<std::mutex> guard(chosenZoomMutex_);
  chosenZoom_ *= factor;
}

HResult ViewerWindow::showView(float pan, float tilt, float roll, float zoom) {
  LensModel* source = shown();
  WarpRenderer* renderer = renderer_.operator->();
  const ViewAngles drawable = drawableView(ViewAngles{pan, tilt, roll, zoom});
  // Only these pictures let pan run all the way round, so it wraps; others stop at a quarter turn
  // to either side.
  if (source->isTwoHemisphere() || source->isMirrored()) {
    pan = wrapAngle(drawable.pan);
  } else {
    // Tests the pan as passed in, not the drawable one: NaN becomes 0, while an infinite pan ends
    // at the nearer limit.
    pan = clampTo(std::isnan(pan) ? 0.0f : pan, -kHalfPi, kHalfPi);
  }
  tilt = clampTo(drawable.tilt, -kHalfPi, kHalfPi);
  roll = wrapAngle(drawable.roll);
  zoom = drawable.zoom;

  RECT client{};
  getClientRect(&client);
  // The range is worked out afresh on each call because it depends on the client size and on the
  // picture's scale, both of which can change between calls.
  zoom = zoomRange(zoomFactsOf(source, client)).applied(zoom);
  return renderer->setView(pan, tilt, roll, zoom);
}

HResult ViewerWindow::resetView() {
  ViewAngles defaults;
  shown()->getDefaultView(&defaults);
  // Going through setView makes the default zoom the new choice, unless it equals the zoom already
  // shown.
  return setView(defaults.pan, defaults.tilt, defaults.roll, defaults.zoom);
}

HResult ViewerWindow::render() {
  LockGuard guard(lock_);
  // Set again for each frame, since a refinement or another source may have changed the scale
  // since the last one.
  renderer_->setScale(shown()->getScale());
  const HResult hr = renderer_->render();
  if (hr < 0) return hr;
  navigator_->noteRender();
  // Restarts the wait for the resting frame, so a smooth frame comes only after the view has been
  // still for a while. Frames drawn by renderAtRest do not pass here.
  smoothRest_.noteFrame(GetTickCount());
  record(kRenderedMark);
  return InvalidateRect(getHandle(), nullptr, FALSE) ? S_OK : E_FAIL;
}

HResult ViewerWindow::renderAtRest() {
  // Asked before the lock is taken, so the frequent calls that have nothing to draw do not hold up
  // a paint or a render.
  if (!smoothRest_.due(GetTickCount()) || !smoothWanted()) return S_FALSE;
  LockGuard guard(lock_);
  if (!target_ || target_->pixels() == nullptr || target_->bitsPerPixel() <= 8) return S_FALSE;
  renderer_->setScale(shown()->getScale());
  renderer_->setSampling(Sampling::Bilinear);
  const HResult hr = renderer_->render();
  // Put back before the result is checked, so that a failed smooth frame cannot leave bilinear
  // sampling on for render(). Both changes happen under the lock, so no moving frame is drawn with
  // it.
  renderer_->setSampling(Sampling::Nearest);
  if (hr < 0) return hr;
  record(kSmoothRenderedMark);
  return InvalidateRect(getHandle(), nullptr, FALSE) ? S_OK : E_FAIL;
}

int32_t ViewerWindow::pictureWidth() {
  void* out = nullptr;
  // The pointer is tested first because shown() throws when there is no picture, whereas this
  // method answers 0.
  if (shownSource_.load() == nullptr || shown()->QueryInterface(ids::ImageLoader, &out) < 0 || out == nullptr) return 0;
  ComHolder<ImageLoader> loader;
  loader.adopt(static_cast<ImageLoader*>(out));
  ImageInfo info = ImageInfo::prepared();
  return loader->getImageInfo(&info) >= 0 ? info.header.biWidth : 0;
}

void ViewerWindow::buildMipChain() {
  void* out = nullptr;
  if (shown()->QueryInterface(Bitmap::iid, &out) < 0 || out == nullptr) return;
  ComHolder<Bitmap> picture;
  picture.adopt(static_cast<Bitmap*>(out));
  // The qualifier is needed: inside the class the plain name would find this member, which takes
  // no argument. The copies are made without lock_, so frames go on being drawn meanwhile.
  std::shared_ptr<const MipChain> chain = zevo::buildMipChain(picture.get());
  if (!chain) return;
  renderer_->setMipChain(std::move(chain));
  smoothRest_.noteFrame(GetTickCount());  // a resting frame drawn without it is drawn again
}

void ViewerWindow::takeRefinedPicture() {
  void* out = nullptr;
  if (shown()->QueryInterface(PictureRefinement::iid, &out) < 0 || out == nullptr) return;
  ComHolder<PictureRefinement> refinement;
  refinement.adopt(static_cast<PictureRefinement*>(out));
  {
    // Under the lock every frame is drawn with: none sees the new picture with the
    // old zoom.
    LockGuard guard(lock_);
    const float before = shown()->getScale();
    // Any result but S_OK, S_FALSE included, leaves the view and the chosen zoom as they were.
    if (refinement->applyRefinement() != S_OK) return;
    const float after = shown()->getScale();
    ViewAngles view;
    getView(&view);
    if (before > 0.0f && after > 0.0f) {
      // When the scale goes from 512 to 1024 the factor is 0.5, and a chosen zoom of 3.0 becomes
      // 1.5. The choice is scaled rather than the zoom shown, so one that the window's size holds
      // back is kept too.
      scaleChosenZoom(before / after);
      showView(view.pan, view.tilt, view.roll, chosenZoom());
    }
  }
  if (target_->pixels() != nullptr) render();
}

void ViewerWindow::replaceSource(LensModel* source) {
  LockGuard guard(lock_);
  source_ = source;
  shownSource_.store(source, std::memory_order_release);
  renderer_->setSourceAndTarget(source, target_.get());
  // The half-size copies belong to the former picture; without this, smooth frames could sample
  // them for the new one.
  renderer_->setMipChain(nullptr);
}

HResult ViewerWindow::load(ByteStream* stream) {
  const HWND window = getHandle();
  // The decoder is told the colour depth of the window's display, so loading has to wait until the
  // window exists.
  if (window == nullptr) return E_UNEXPECTED;
  try {
    const HDC dc = GetDC(window);
    const int32_t bits = drawingBitsPerPixel(dc);
    ReleaseDC(window, dc);
    ComHolder<DecoderControl> decoder = queryOrThrow<DecoderControl>(shown());
    return decoder->start(stream, static_cast<uint32_t>(bits), static_cast<LoadObserver*>(this));
  } catch (const CComError& error) {
    return error.code;
  }
}

// ---- LoadObserver -----------------------------------------------------------------------

HResult ViewerWindow::reportProgress(int32_t code) {
  record(code);
  try {
    // Codes are sorted by family, and a code of a family not named below is recorded but otherwise
    // ignored.
    const int32_t family = progressFamily(code);
    if (family == kProgressPalette) {
      ViewAngles orientation;
      orientation = drawableOrientation(*shown()->getLensOrientation(&orientation));
      renderer_->setLensOrientation(orientation.pan, orientation.tilt, orientation.roll, orientation.zoom);
      renderer_->setScale(shown()->getScale());
      resetView();
    } else if (family == kProgressPass) {
      // The first rows build the surface; every pass is shown as it arrives (also when
      // a resize built the surface before the first pass).
      if (target_->pixels() == nullptr && resizeSurface() >= 0) realizePalette();
      if (target_->pixels() != nullptr) render();
    } else if (family == kProgressRefined) {
      takeRefinedPicture();
    } else if (family == S_LOAD_COMPLETE) {
      // This local hides the method shown() within the branch. onPictureComplete is told of a
      // failed render as well, while the mip chain is built only after a successful one.
      const HResult shown = render();
      onPictureComplete(shown);
      if (shown >= 0) buildMipChain();
    }
  } catch (const std::exception&) {
    // Progress reports never fail.
  }
  return S_OK;
}

// ---- surface ------------------------------------------------------------------------------

HResult ViewerWindow::resizeSurface() {
  LockGuard guard(lock_);
  try {
    ImageInfo info = ImageInfo::prepared();
    ComHolder<ImageLoader> loader = queryOrThrow<ImageLoader>(shown(), ids::ImageLoader);
    HResult hr = loader->getImageInfo(&info);
    if (hr < 0) return hr;
    RECT client{};
    getClientRect(&client);
    // Rounds up to a multiple of 4: 801 becomes 804 and 800 stays, so the surface is never smaller
    // than the client area. Only the two sizes are replaced; the rest of the header still
    // describes the picture.
    info.header.biWidth = (client.right - client.left + 3) & ~3;
    info.header.biHeight = (client.bottom - client.top + 3) & ~3;
    ComHolder<DibSectionInterface> surface = queryOrThrow<DibSectionInterface>(target_.operator->());
    const HWND window = getHandle();
    const HDC dc = GetDC(window);
    hr = surface->createSurface(dc, reinterpret_cast<const BITMAPINFO*>(&info));
    if (dc != nullptr) ReleaseDC(window, dc);
    return hr;
  } catch (const CComError& error) {
    return error.code;
  }
}

HResult ViewerWindow::realizePalette() {
  if (target_->pixels() == nullptr) return E_UNEXPECTED;
  const HWND window = getHandle();
  const HDC dc = window != nullptr ? GetDC(window) : nullptr;
  if (dc == nullptr) return E_FAIL;
  HResult hr = E_FAIL;
  try {
    hr = queryOrThrow<DisplaySurfaceInterface>(target_.get())->realizePalette(dc);
  } catch (const CComError& error) {
    hr = error.code;
  }
  // Reached after a failure too, because the catch above turns the exception into a code; the DC
  // is therefore returned on either path.
  ReleaseDC(window, dc);
  InvalidateRect(window, nullptr, FALSE);
  return hr;
}

// ---- messages -------------------------------------------------------------------------------

LRESULT ViewerWindow::onCreated(WPARAM wParam, LPARAM lParam) { return navigator_->start(wParam, lParam); }

LRESULT ViewerWindow::onDestroying(WPARAM, LPARAM) {
  // Both waits run without the ViewerLock, so a render in progress can finish.
  if (navigator_) navigator_->stop(0, 0);
  // Lets this run again after the components are gone, as when shutdown follows WM_DESTROY;
  // shown() would throw then.
  if (shownSource_.load() != nullptr) {
    void* out = nullptr;
    if (shown()->QueryInterface(ids::DecoderControl, &out) >= 0 && out != nullptr) {
      ComHolder<DecoderControl> decoder;
      decoder.adopt(static_cast<DecoderControl*>(out));
      decoder->stop();
    }
  }
  return 0;
}

LRESULT ViewerWindow::onSize(WPARAM wParam, LPARAM lParam) {
  const LRESULT r = navigator_->resize(wParam, lParam);
  // A navigator that answers non-zero takes over the resize, and the surface, palette and zoom
  // limits stay untouched.
  if (r != 0) return r;
  if (resizeSurface() < 0) return -1;
  realizePalette();
  ViewAngles view;
  getView(&view);
  showView(view.pan, view.tilt, view.roll, chosenZoom());  // the zoom limits of the new size
  render();
  return 0;
}

LRESULT ViewerWindow::onPaint(WPARAM, LPARAM) {
  // Held until the paint ends, so that no other thread can redraw or rebuild the surface while it
  // is being copied.
  LockGuard guard(lock_);
  const HWND window = getHandle();
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) return 0;
  try {
    const RECT& r = paint.rcPaint;
    queryOrThrow<DisplaySurfaceInterface>(target_.operator->())
        ->draw(dc, r.right - r.left, r.bottom - r.top, r.left, r.top);
    navigator_->paintIdle();
  } catch (const CComError&) {
    // Nothing to draw with: the background stays.
  }
  // Runs after the picture so that it lies on top, and also when drawing the surface failed.
  paintOver(dc);
  EndPaint(window, &paint);
  return 0;
}

LRESULT ViewerWindow::onEraseBackground(WPARAM wParam, LPARAM) {
  if (!target_ || target_->pixels() == nullptr) {
    RECT client{};
    getClientRect(&client);
    // Windows accepts a system colour index plus one in place of a brush handle.
    FillRect(reinterpret_cast<HDC>(wParam), &client, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
  }
  // Reports the background as erased. Once the surface exists nothing is filled, which avoids a
  // flash between frames, since the paint covers the area anyway.
  return 1;
}

LRESULT ViewerWindow::onMouseMove(WPARAM wParam, LPARAM lParam) { return navigator_->onMouseMove(wParam, lParam); }
LRESULT ViewerWindow::onLeftButtonDown(WPARAM wParam, LPARAM lParam) {
  return navigator_->onLeftButtonDown(wParam, lParam);
}
LRESULT ViewerWindow::onLeftButtonUp(WPARAM wParam, LPARAM lParam) {
  return navigator_->onLeftButtonUp(wParam, lParam);
}
LRESULT ViewerWindow::onRightButtonDown(WPARAM wParam, LPARAM lParam) {
  return navigator_->onRightButtonDown(wParam, lParam);
}
LRESULT ViewerWindow::onKeyDown(WPARAM wParam, LPARAM lParam) { return navigator_->onKeyDown(wParam, lParam); }
LRESULT ViewerWindow::onKeyUp(WPARAM wParam, LPARAM lParam) { return navigator_->onKeyUp(wParam, lParam); }

LRESULT ViewerWindow::onMouseWheel(WPARAM wParam, LPARAM) {
  if (!target_ || target_->pixels() == nullptr) return 0;
  // The delta is signed and may be part of a notch: 240 gives 2 and a factor of 1.21, -120 gives
  // about 0.909, and 60 gives about 1.049.
  const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / static_cast<float>(WHEEL_DELTA);
  LockGuard guard(lock_);  // as a navigation step: no refinement between reading and setting
  ViewAngles view;
  getView(&view);
  // Starts from the zoom shown, not from the choice, so notches turned at a limit do not pile up
  // and the first one back takes effect at once.
  setView(view.pan, view.tilt, view.roll, view.zoom * std::pow(kWheelZoomStep, notches));
  render();
  return 0;
}

LRESULT ViewerWindow::onSetCursor(WPARAM wParam, LPARAM lParam) {
  const HWND window = getHandle();
  // wParam names the window under the cursor. Over a child window or the frame the message goes on
  // to the previous procedure, which supplies cursors such as the sizing arrows.
  if (reinterpret_cast<HWND>(wParam) == window) {
    POINT point{};
    RECT client{};
    if (GetCursorPos(&point) && ScreenToClient(window, &point) && GetClientRect(window, &client) &&
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom) {
      return 0;  // the navigation's cursor stays
    }
  }
  return callPrevious(WM_SETCURSOR, wParam, lParam);
}

LRESULT ViewerWindow::onDestroy(WPARAM, LPARAM) {
  // The base class sends MsgDestroying before this message, so onDestroying has already stopped
  // the navigation and the decoder.
  releaseComponents();
  return 0;
}

LRESULT ViewerWindow::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MsgCreated:
      return onCreated(wParam, lParam);
    case MsgDestroying:
      return onDestroying(wParam, lParam);
    case WM_SIZE:
      return onSize(wParam, lParam);
    case WM_PAINT:
      return onPaint(wParam, lParam);
    case WM_ERASEBKGND:
      return onEraseBackground(wParam, lParam);
    case WM_SETCURSOR:
      return onSetCursor(wParam, lParam);
    case WM_MOUSEMOVE:
      return onMouseMove(wParam, lParam);
    case WM_LBUTTONDOWN:
      return onLeftButtonDown(wParam, lParam);
    case WM_LBUTTONUP:
      return onLeftButtonUp(wParam, lParam);
    case WM_RBUTTONDOWN:
      return onRightButtonDown(wParam, lParam);
    case WM_KEYDOWN:
      return onKeyDown(wParam, lParam);
    case WM_KEYUP:
      return onKeyUp(wParam, lParam);
    case WM_MOUSEWHEEL:
      return onMouseWheel(wParam, lParam);
    case WM_DESTROY:
      return onDestroy(wParam, lParam);
    default:
      // Only messages not listed above go on to the window's previous procedure, apart from
      // WM_SETCURSOR, which onSetCursor may pass on itself.
      return WindowBase::windowProc(message, wParam, lParam);
  }
}

}  // namespace zevo
