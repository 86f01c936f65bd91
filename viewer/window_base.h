// A native window made an object: WindowBase owns one window handle and receives that
// window's messages through its virtual windowProc.
//
// Every managed window runs one shared window procedure, installed by subclassing; it
// finds the object by handle in the process-wide WindowRegistry. A window made by
// create() is bound before its first message by a creation hook (WH_CBT) that lives,
// for the calling thread only, during that one create(). The object sees MsgCreated
// before WM_CREATE and MsgDestroying before WM_DESTROY; after its WM_DESTROY handler
// the window is unbound and later messages reach only the previous procedure.
#pragma once

#include "foundation/component.h"
#include "platform/win32.h"
#include "viewer/viewer_interfaces.h"

namespace zevo {

// Messages private to the system.
inline constexpr UINT MsgCreated = WM_USER + 0x100;     // 0x0500
inline constexpr UINT MsgDestroying = WM_USER + 0x101;  // 0x0501

class WindowBase : public ComponentBase, public NativeWindow {
 public:
  ZEVO_COMPONENT_UNKNOWN

  WindowBase() = default;

  // NativeWindow
  HResult create(LPCSTR className, LPCSTR windowName, DWORD style, DWORD exStyle, int x, int y, int width,
                 int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) override;
  HResult attach(HWND window) override;
  HResult detach() override;
  void getClientRect(RECT* out) override;
  HINSTANCE getInstance() override;
  LRESULT postMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND getHandle() override { return handle_; }

  // Installs the shared procedure on `window` and registers this object for it.
  // E_HANDLE for null; E_FAIL when the procedure cannot be replaced; E_UNEXPECTED when
  // the handle is registered already.
  virtual HResult subclass(HWND window);
  // Restores the previous procedure and unregisters. E_UNEXPECTED when unbound.
  virtual HResult unsubclass();
  // The base passes everything to the previous procedure.
  virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // The shared procedure (public for tests that install it by hand).
  static LRESULT CALLBACK sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The object bound to `window`, or null.
  static WindowBase* lookup(HWND window);
  // How many windows are registered (for tests).
  static int registeredCount();

 protected:
  ~WindowBase() override;
  HResult queryChain(const InterfaceId& id, void** out) override;
  // Default processing: the previous procedure, or the system's when there is none.
  LRESULT callPrevious(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK creationHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT dispatch(WindowBase* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
  WNDPROC previousProc_ = nullptr;
};

}  // namespace zevo
