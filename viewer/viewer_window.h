// The viewer's top-level window and the hub that joins the components: the decoded
// picture (its LensModel), the display surface's Bitmap, the warp renderer and the
// navigation. It turns window messages into calls on them, paints the surface,
// rebuilds it on resize, reacts to the decoder's progress and offers ViewerHost.
//
// Threads: the window's thread runs the handlers; the MotionThread calls getView,
// setView, getScale, getSource, getTarget and render; the decoder's worker calls
// reportProgress. The ViewerLock serialises render, paint and surface rebuilding; the
// view itself is kept consistent by the renderer's ViewState, so getView and setView
// take no window lock (the chosen zoom has a small lock of its own). No handler waits
// for another thread while holding the lock.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/component.h"
#include "foundation/stream.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"
#include "render/warp_renderer.h"
#include "viewer/smooth_rest.h"
#include "viewer/viewer_interfaces.h"
#include "viewer/window_base.h"

namespace zevo {

// Serialises rendering, painting and rebuilding of the display surface.
class ViewerLock : public CriticalSectionLock {};

class ViewerWindow : public WindowBase, public ViewerHost, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  // Binds the renderer to source and target and attaches the navigator to this
  // window; a failure is raised as CComError with its code.
  ViewerWindow(LensModel* source, Bitmap* target, WarpRenderer* renderer, Navigator* navigator);

  // ViewerHost
  ViewAngles* getView(ViewAngles* out) override;
  HResult setView(float pan, float tilt, float roll, float zoom) override;
  HResult resetView() override;
  float getScale() override;
  LensModel* getSource() override { return shownSource_.load(std::memory_order_acquire); }
  Bitmap* getTarget() override { return target_.get(); }
  HResult render() override;
  HResult load(ByteStream* stream) override;
  // The resting frame, with bilinear sampling (from the picture's mip chain when the
  // view is zoomed out), once SmoothRest says it is due and smoothWanted() holds;
  // never on a palette display.
  HResult renderAtRest() override;
  // The lock every frame is drawn under, which a photo's refinement also holds.
  CriticalSectionLock* stepLock() override { return &lock_; }

  // LoadObserver (decoder's worker thread)
  HResult queryContinue() override { return S_OK; }
  HResult reportProgress(int32_t code) override;

  // Message handlers; each returns the message result.
  virtual LRESULT onCreated(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onDestroying(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onSize(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onPaint(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onEraseBackground(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onMouseMove(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onLeftButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onLeftButtonUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onRightButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onKeyDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onKeyUp(WPARAM wParam, LPARAM lParam);
  // One notch of the wheel (WHEEL_DELTA) zooms by kWheelZoomStep, forward in, about
  // the centre of the view, within the zoom limits.
  virtual LRESULT onMouseWheel(WPARAM wParam, LPARAM lParam);
  static constexpr float kWheelZoomStep = 1.1f;
  virtual LRESULT onSetCursor(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onDestroy(WPARAM wParam, LPARAM lParam);

  LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Rebuilds the display surface at the client size rounded up to multiples of 4, with
  // the picture's depth and colour table.
  HResult resizeSurface();
  HResult realizePalette();
  // Stops the navigation's thread and the decoder, then releases the components; what
  // WM_DESTROY does, for a window that was never made or a program that ends early.
  void shutdown();
  Navigator* navigator() const { return navigator_.get(); }
  // Shows another picture in place of the current one (a tour's next scene): the
  // renderer draws `source` from now on, without the former picture's half-size
  // copies. Its header, rows and end then come as reports, as for a first load. The
  // former source stays alive as long as its owner keeps it (threads may still hold
  // its address for a moment).
  void replaceSource(LensModel* source);
  // What happened so far, in order: every progress code received and, for each render
  // that succeeded, kRenderedMark. For tests and diagnostics.
  static constexpr int32_t kRenderedMark = 1;
  // A resting frame drawn by renderAtRest.
  static constexpr int32_t kSmoothRenderedMark = 2;
  std::vector<int32_t> history();
  WarpRenderer* renderer() const { return renderer_.get(); }

 protected:
  ~ViewerWindow() override;
  HResult queryChain(const InterfaceId& id, void** out) override;
  // Called on the decoder's thread once the load is complete, with the result of the
  // render that shows the whole picture.
  virtual void onPictureComplete(HResult /*shown*/) {}
  // Draws over the picture in each paint, before it ends (the paint's DC).
  virtual void paintOver(HDC /*dc*/) {}
  // Whether the resting view is drawn smoothly; the window alone never asks for it.
  virtual bool smoothWanted() { return false; }
  SmoothRest& smoothRest() { return smoothRest_; }
  // The decoded picture's width, 0 before its header.
  int32_t pictureWidth();
  // Sets the view within the limits of the picture and of the window's size. The zoom
  // is the one chosen (see chooseZoom), which the limits of one size never replace.
  virtual HResult showView(float pan, float tilt, float roll, float zoom);

 private:
  void releaseComponents();
  void record(int32_t event);
  // A zoom other than the one shown is a new choice; the one shown (a turn that leaves
  // the zoom as it is) keeps the former choice, so that a window made larger and then
  // smaller again, as full screen does, comes back to the zoom it had. The choice.
  float chooseZoom(float zoom);
  float chosenZoom();
  // The picture's lens scale changed by 1/factor: the choice shows the same angles.
  void scaleChosenZoom(float factor);
  // The half-size copies for smooth frames of zoomed-out views, after the load.
  void buildMipChain();
  // Puts a photo's refined picture in place of its first sight, its zoom scaled with
  // the lens scale so that the view shows the same angles, and draws it.
  void takeRefinedPicture();

  // The picture shown: the holder keeps it, the atomic copy is what every thread reads
  // (replaceSource changes it while other threads draw; the former picture's owner
  // keeps that alive for a while). shown() raises CComError(E_POINTER) when empty.
  LensModel* shown() const {
    LensModel* source = shownSource_.load(std::memory_order_acquire);
    if (source == nullptr) throw CComError(E_POINTER);
    return source;
  }
  ComHolder<LensModel> source_;
  std::atomic<LensModel*> shownSource_{nullptr};
  ComHolder<Bitmap> target_;
  ComHolder<WarpRenderer> renderer_;
  ComHolder<Navigator> navigator_;
  ViewerLock lock_;
  SmoothRest smoothRest_;
  // The zoom chosen last (any thread sets the view).
  std::mutex chosenZoomMutex_;
  float chosenZoom_ = 0.0f;
  bool hasChosenZoom_ = false;
  std::mutex historyMutex_;
  std::vector<int32_t> history_;
};

}  // namespace zevo
