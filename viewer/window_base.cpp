#include "viewer/window_base.h"

#include <exception>
#include <new>

namespace zevo {

namespace {

// The process-wide list of bound windows, appended at the tail. Used only on the
// thread that creates and runs the windows.
struct RegistryNode {
  WindowBase* window;  // not counted
  bool createdHere;
  RegistryNode* next;
};
RegistryNode* registryHead = nullptr;

RegistryNode* findNode(HWND handle) {
  for (RegistryNode* node = registryHead; node != nullptr; node = node->next) {
    if (node->window->getHandle() == handle) return node;
  }
  return nullptr;
}

RegistryNode* findNode(const WindowBase* window) {
  for (RegistryNode* node = registryHead; node != nullptr; node = node->next) {
    if (node->window == window) return node;
  }
  return nullptr;
}

HResult appendNode(WindowBase* window) {
  auto* node = new (std::nothrow) RegistryNode{window, true, nullptr};
  if (node == nullptr) return E_OUTOFMEMORY;
  RegistryNode** link = &registryHead;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
  return S_OK;
}

HResult removeNode(const WindowBase* window) {
  if (window == nullptr) return E_POINTER;
  for (RegistryNode** link = &registryHead; *link != nullptr; link = &(*link)->next) {
    if ((*link)->window == window) {
      RegistryNode* node = *link;
      *link = node->next;
      delete node;
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

// Creation state of the calling thread: the hook of the create() in progress and the
// object waiting to be bound by it.
thread_local HHOOK creationHookHandle = nullptr;
thread_local WindowBase* waitingWindow = nullptr;

void removeCreationHook() {
  if (creationHookHandle != nullptr) UnhookWindowsHookEx(creationHookHandle);
  creationHookHandle = nullptr;
  waitingWindow = nullptr;
}

}  // namespace

WindowBase::~WindowBase() { (void)removeNode(this); }

HResult WindowBase::queryChain(const InterfaceId& id, void** out) {
  if (id == NativeWindow::iid) return handOut(static_cast<NativeWindow*>(this), out);
  return ComponentBase::queryChain(id, out);
}

WindowBase* WindowBase::lookup(HWND window) {
  RegistryNode* node = findNode(window);
  return node != nullptr ? node->window : nullptr;
}

int WindowBase::registeredCount() {
  int count = 0;
  for (RegistryNode* node = registryHead; node != nullptr; node = node->next) ++count;
  return count;
}

HResult WindowBase::create(LPCSTR className, LPCSTR windowName, DWORD style, DWORD exStyle, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                           LPVOID parameter) {
  WNDCLASSA info{};
  if (!GetClassInfoA(instance, className, &info)) return E_UNEXPECTED;
  creationHookHandle = SetWindowsHookExA(WH_CBT, creationHook, nullptr, GetCurrentThreadId());
  if (creationHookHandle == nullptr) return E_OUTOFMEMORY;
  waitingWindow = this;
  const HWND window =
      CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, parameter);
  // When no window was made at all the hook never saw its notification: drop it here.
  removeCreationHook();
  return window != nullptr ? S_OK : E_FAIL;
}

LRESULT CALLBACK WindowBase::creationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (creationHookHandle == nullptr) return 0;
  if (code == HCBT_CREATEWND && waitingWindow != nullptr) {
    const HHOOK hook = creationHookHandle;
    WindowBase* window = waitingWindow;
    LRESULT result;
    if (window->subclass(reinterpret_cast<HWND>(wParam)) < 0) {
      result = 1;  // cancels the creation
    } else {
      result = CallNextHookEx(hook, code, wParam, lParam);
    }
    removeCreationHook();
    return result;
  }
  return CallNextHookEx(creationHookHandle, code, wParam, lParam);
}

HResult WindowBase::subclass(HWND window) {
  if (window == nullptr) return E_HANDLE;
  SetLastError(0);
  handle_ = window;
  previousProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowBase::sharedWindowProc)));
  if (previousProc_ == nullptr && GetLastError() != 0) return E_FAIL;
  // With handle_ set, this finds another object bound to the window or this one.
  if (findNode(window) != nullptr) return E_UNEXPECTED;
  return appendNode(this);
}

HResult WindowBase::unsubclass() {
  if (handle_ == nullptr) return E_UNEXPECTED;
  SetLastError(0);
  SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
  handle_ = nullptr;
  previousProc_ = nullptr;
  if (GetLastError() != 0) return E_FAIL;
  return removeNode(this);
}

HResult WindowBase::attach(HWND window) {
  if (window != nullptr && findNode(window) != nullptr) return E_UNEXPECTED;
  const HResult hr = subclass(window);
  if (hr < 0) return hr;
  findNode(static_cast<const WindowBase*>(this))->createdHere = false;
  const LRESULT result = SendMessageA(window, MsgCreated, 0, 0);
  return result < 0 ? E_FAIL : S_OK;
}

HResult WindowBase::detach() {
  RegistryNode* node = handle_ != nullptr ? findNode(handle_) : nullptr;
  if (node == nullptr || node->createdHere) return E_UNEXPECTED;
  SendMessageA(handle_, MsgDestroying, 0, 0);
  return unsubclass();
}

void WindowBase::getClientRect(RECT* out) {
  if (out == nullptr) return;
  *out = RECT{};
  if (handle_ == nullptr || !GetClientRect(handle_, out)) *out = RECT{};
}

HINSTANCE WindowBase::getInstance() {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(handle_, GWLP_HINSTANCE));
}

LRESULT WindowBase::postMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = handle_;
  if (window == nullptr) return 0;
  // Posted to the window, from any thread, it reaches the window procedure on the
  // window's own thread (a thread message would be dispatched to no window). A window
  // whose thread has ended refuses it, once: there is nobody to wait for.
  return PostMessageA(window, message, wParam, lParam) ? 1 : 0;
}

LRESULT WindowBase::callPrevious(UINT message, WPARAM wParam, LPARAM lParam) {
  if (previousProc_ == nullptr) return DefWindowProcA(handle_, message, wParam, lParam);
  return CallWindowProcA(previousProc_, handle_, message, wParam, lParam);
}

LRESULT WindowBase::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return callPrevious(message, wParam, lParam);
}

LRESULT CALLBACK WindowBase::sharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowBase* object = lookup(window);
  if (object == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // An exception must not unwind through the system's dispatch: it ends the message
  // loop instead, and the program cleans up.
  try {
    return dispatch(object, window, message, wParam, lParam);
  } catch (const std::exception&) {
    PostQuitMessage(0);
    return 0;
  }
}

LRESULT WindowBase::dispatch(WindowBase* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SendMessageA(window, MsgCreated, wParam, lParam);
      return object->windowProc(WM_CREATE, wParam, lParam);
    case WM_DESTROY: {
      // The object stays alive through its own handlers even if they drop references.
      ComHolder<NativeWindow> keep(static_cast<NativeWindow*>(object));
      SendMessageA(window, MsgDestroying, 0, 0);
      object->windowProc(WM_DESTROY, wParam, lParam);
      object->unsubclass();
      return SendMessageA(window, WM_DESTROY, wParam, lParam);
    }
    default:
      return object->windowProc(message, wParam, lParam);
  }
}

}  // namespace zevo
