// The interfaces between the viewer's window and its navigation: NativeWindow (what a
// component may know of a native window), ViewerHost (the viewer window's services:
// the view, rendering, loading) and Navigator (the navigation's input handlers).
// Either side can be built and exercised against these alone.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "foundation/interface_ids.h"
#include "foundation/stream.h"
#include "imagefile/bitmap.h"
#include "imagefile/lens_model.h"
#include "platform/win32.h"

namespace zevo {

// A native window made an object (implemented by WindowBase).
struct NativeWindow : IUnknown {
  static constexpr InterfaceId iid = ids::NativeWindow;
  // 0 when the window exists; E_UNEXPECTED if the class is not registered for the
  // instance; E_OUTOFMEMORY if the creation hook cannot be installed; E_FAIL otherwise.
  virtual HResult create(LPCSTR className, LPCSTR windowName, DWORD style, DWORD exStyle, int x, int y,
                         int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID parameter) = 0;
  // Binds the object to an existing window (sends MsgCreated 0, 0).
  virtual HResult attach(HWND window) = 0;
  // Unbinds an attached window (sends MsgDestroying 0, 0).
  virtual HResult detach() = 0;
  // All zeros when unbound or when the query fails.
  virtual void getClientRect(RECT* out) = 0;
  virtual HINSTANCE getInstance() = 0;
  // Queues a message for the window from any thread; 0 when unbound.
  virtual LRESULT postMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual HWND getHandle() = 0;

 protected:
  ~NativeWindow() = default;
};

// The viewer window's services. Called from the window's thread, the motion thread and
// the decoder's worker thread.
struct ViewerHost : IUnknown {
  static constexpr InterfaceId iid = ids::ViewerHost;
  // The current pan, tilt, roll and zoom; returns `out`.
  virtual ViewAngles* getView(ViewAngles* out) = 0;
  // The view that takes effect is the given one after the window's clamping.
  virtual HResult setView(float pan, float tilt, float roll, float zoom) = 0;
  // The picture's default view, clamped as by setView.
  virtual HResult resetView() = 0;
  // The picture's lens scale / 512.
  virtual float getScale() = 0;
  // No reference added; valid while the window holds the picture.
  virtual LensModel* getSource() = 0;
  // No reference added; pixels() is null until the display surface exists.
  virtual Bitmap* getTarget() = 0;
  // On success the view is drawn into the display surface and a repaint is pending.
  virtual HResult render() = 0;
  // Starts decoding the stream (or returns the failure).
  virtual HResult load(ByteStream* stream) = 0;
  // Called by the navigation's thread at each step in which the view did not move:
  // draws the view once more, smoothly, when it has rested long enough. S_FALSE when
  // no such frame was due or wanted.
  virtual HResult renderAtRest() { return S_FALSE; }
  // Held by the navigation around each step that moves the view, from reading the view
  // to drawing it, so that a change of the picture's lens scale (a photo's refined
  // picture) never falls between reading the zoom and setting it. None by default.
  virtual CriticalSectionLock* stepLock() { return nullptr; }

 protected:
  ~ViewerHost() = default;
};

// The navigation's side. Message handlers take the window message's wParam and lParam
// unchanged and return the message result.
struct Navigator : IUnknown {
  static constexpr InterfaceId iid = ids::Navigator;
  // Once, at the window's construction; a second call fails with E_UNEXPECTED.
  virtual HResult attach(NativeWindow* window) = 0;
  // After every successful render (any thread).
  virtual HResult noteRender() = 0;
  // At the end of every paint, inside the paint.
  virtual HResult paintIdle() = 0;
  // True while a navigation is in progress.
  virtual BOOL isActive() = 0;
  virtual LRESULT start(WPARAM wParam, LPARAM lParam) = 0;
  // Non-zero ends the window's size handling.
  virtual LRESULT resize(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onLeftButtonDown(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onLeftButtonUp(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onRightButtonDown(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onMouseMove(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onKeyDown(WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT onKeyUp(WPARAM wParam, LPARAM lParam) = 0;
  // When it returns, the navigation's thread has ended.
  virtual LRESULT stop(WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~Navigator() = default;
};

}  // namespace zevo
