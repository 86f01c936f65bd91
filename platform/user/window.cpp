// Windows: creation and destruction in Win32's message order, position and size,
// window data and subclassing, coordinates and metrics.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Frame widths in pixels. A caption with a sizing border gives insets of 4 left, 4 + 19 = 23 top,
// 4 right and 4 bottom, so a 400 by 300 window has a 392 by 273 client area.
constexpr int kCaption = 19;
constexpr int kSizingBorder = 4;
constexpr int kDialogFrame = 3;

// WS_OVERLAPPED is zero in Win32, so the style can be recognised by nothing but the absence of the
// popup and child bits.
bool isOverlapped(DWORD style) { return !(style & (WS_POPUP | WS_CHILD)); }

// Windows for which WM_GETMINMAXINFO is sent at creation and whose tracking limits survive a frame
// change.
bool hasMinMax(DWORD style) { return (style & WS_THICKFRAME) || isOverlapped(style); }

SIZE clientSizeOf(const Window& w) {
  RECT c = clientRectOf(w);
  return SIZE{c.right - c.left, c.bottom - c.top};
}

// Screen rectangle of the client area of a top-level window.
RECT clientScreenRect(const Window& w) {
  RECT c = clientRectOf(w);
  return c;
}

// Needs the rect and insets set beforehand, since the frame takes its size from the client area.
// The callback holds the queue weakly, so a frame that outlives its thread's queue neither keeps
// it alive nor signals a dead one.
void makeFrame(Window& w) {
  auto frame = std::make_shared<gdi::Frame>();
  SIZE s = clientSizeOf(w);
  frame->resize(s.cx, s.cy);
  std::weak_ptr<ThreadQueue> owner = w.queue;
  frame->changed = [owner] {
    if (auto q = owner.lock()) q->signal();
  };
  // On a palette display every top-level window hears of a realised palette. Posted,
  // not sent: the realising thread may be one the window's thread is waiting for.
  HWND self = w.handle;
  frame->paletteRealized = [self] {
    for (HWND h : topLevelWindows()) PostMessageA(h, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(self), 0);
  };
  w.frame = std::move(frame);
}

// Parent before children, so a WM_DESTROY handler still finds its child windows. childrenOf
// returns a list of its own, which stays valid if a handler changes the window table.
void sendDestroy(HWND h) {
  SendMessageA(h, WM_DESTROY, 0, 0);
  for (HWND child : childrenOf(h)) sendDestroy(child);
}

// Children before parent, the reverse of sendDestroy. The handle leaves the table after
// WM_NCDESTROY, because the procedure could not be reached through it afterwards. The shared
// pointer taken before removeWindow keeps the fields readable for the image and native window
// cleanup.
void sendNcDestroy(HWND h) {
  for (HWND child : childrenOf(h)) sendNcDestroy(child);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  purgeMessages(h);
  std::shared_ptr<Window> w = findShared(h);
  forgetPresses(h);
  removeWindow(h);
  if (w && w->ownsImage && w->image) DeleteObject(w->image);
  if (w && w->nativeOpen) screen().closeWindow(h);
}

// Marks the whole subtree before the first WM_DESTROY. A handler that calls DestroyWindow again on
// one of these windows then gets TRUE at once instead of a second round of messages.
void markDestroying(HWND h) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (Window* w = find(h)) w->destroying = true;
  for (HWND child : childrenOf(h)) markDestroying(child);
}

}  // namespace

// The widest border wins. WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so both bits must be
// present for the caption height. WS_CAPTION alone therefore gives 3, 22, 3, 3.
RECT insetsFor(DWORD style, DWORD exStyle) {
  int border = 0;
  if (style & WS_THICKFRAME) border = kSizingBorder;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) border = kDialogFrame;
  else if (style & WS_BORDER) border = 1;
  int caption = ((style & WS_CAPTION) == WS_CAPTION) ? kCaption : 0;
  return RECT{border, border + caption, border, border};
}

RECT clientRectOf(const Window& w) {
  RECT r{w.rect.left + w.insets.left, w.rect.top + w.insets.top, w.rect.right - w.insets.right,
         w.rect.bottom - w.insets.bottom};
  // A window smaller than its frame gets an empty client area, not an inverted one: width 6 with
  // insets of 4 gives left 4 and right 2, and right is raised to 4.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Adds up client offsets from the window to its top-level ancestor, whose rect is already in
// screen coordinates. A top-level window at (100, 50) with insets 4 and 23 has its client at (104,
// 73); a borderless child at (10, 10) in it starts at (114, 83). An unknown handle gives (0, 0).
POINT clientOrigin(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  POINT p{0, 0};
  for (Window* w = find(window); w; w = w->parent ? find(w->parent) : nullptr) {
    RECT c = clientRectOf(*w);
    p.x += c.left;
    p.y += c.top;
    if (!w->parent) break;
  }
  return p;
}

// The values a window procedure finds in WM_GETMINMAXINFO before it edits them. The maximised size
// overhangs the screen by the border on each side: 640 by 480 with a border of 4 gives 648 by 488
// at (-4, -4). The largest tracking size lets the client area cover the whole screen.
void fillMinMax(const Window& w, MINMAXINFO& info) {
  const SIZE s = gdi::screenSize();
  const int frameX = w.insets.left + w.insets.right, border = w.insets.left;
  info = MINMAXINFO{};
  info.ptMaxSize = POINT{s.cx + 2 * border, s.cy + 2 * border};
  info.ptMaxPosition = POINT{-border, -border};
  info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = POINT{s.cx + frameX, s.cy + w.insets.top + w.insets.bottom};
}

// Tracking limits are outer sizes, while the backend is given client sizes, so the insets come off
// and the result stops at zero. A minimum of 112 by 27 with a sizing border and caption becomes
// 104 by 0.
void applyTrackingLimits(HWND window, const MINMAXINFO& info) {
  SIZE minClient, maxClient;
  bool native;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return;
    w->minTrack = SIZE{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
    w->maxTrack = SIZE{info.ptMaxTrackSize.x, info.ptMaxTrackSize.y};
    const int fx = w->insets.left + w->insets.right, fy = w->insets.top + w->insets.bottom;
    minClient = SIZE{std::max<LONG>(0, w->minTrack.cx - fx), std::max<LONG>(0, w->minTrack.cy - fy)};
    maxClient = SIZE{std::max<LONG>(0, w->maxTrack.cx - fx), std::max<LONG>(0, w->maxTrack.cy - fy)};
    native = w->nativeOpen;
  }
  // Runs after the lock is released, from values copied under it. For a window not yet open
  // natively, openNative passes on the stored limits later.
  if (native) screen().setSizeLimits(window, minClient, maxClient);
}

// One missing bit of WS_CAPTION is enough to make the native window borderless, so WS_BORDER or
// WS_DLGFRAME alone does not give it a title bar.
unsigned nativeFlags(const Window& w) {
  const bool resizable = (w.style & WS_THICKFRAME) != 0;
  const bool borderless = (w.style & WS_CAPTION) != WS_CAPTION;
  return (resizable ? unsigned{backend::kResizable} : 0u) | (borderless ? unsigned{backend::kBorderless} : 0u);
}

void openNative(Window& w) {
  // Child windows have no native window of their own, and a second call does nothing, so
  // ShowWindow and CreateWindowExA can both call this in either order.
  if (w.nativeOpen || w.parent) return;
  w.nativeOpen = true;
  screen().openWindow(w.handle, clientScreenRect(w), w.text.c_str(), nativeFlags(w));
  backend::Image icon;
  if (w.cls && w.cls->info.hIcon && iconImage(w.cls->info.hIcon, icon)) screen().setIcon(w.handle, &icon);
  // A positive maximum means applyTrackingLimits ran before the native window existed, as it does
  // during creation. The subtraction of the insets matches the one there.
  if (w.maxTrack.cx > 0) {
    const int fx = w.insets.left + w.insets.right, fy = w.insets.top + w.insets.bottom;
    screen().setSizeLimits(w.handle, SIZE{std::max<LONG>(0, w.minTrack.cx - fx), std::max<LONG>(0, w.minTrack.cy - fy)},
                           SIZE{std::max<LONG>(0, w.maxTrack.cx - fx), std::max<LONG>(0, w.maxTrack.cy - fy)});
  }
}

namespace {

// SWP_FRAMECHANGED: the frame of the window's current styles. A window that lost its
// tracking limits (a popup without a sizing border) has none on the native window
// either; one that keeps them has them set again by the size bounding that follows.
void applyFrameStyles(HWND window) {
  bool native = false;
  unsigned flags = 0;
  bool limitsDropped = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return;
    // An overlapped window keeps its caption even when the program cleared those bits with
    // SetWindowLongPtrA, the same rule CreateWindowExA applies.
    w->insets = insetsFor(isOverlapped(w->style) ? w->style | WS_CAPTION : w->style, w->exStyle);
    if (!hasMinMax(w->style)) {
      limitsDropped = w->maxTrack.cx > 0 || w->minTrack.cx > 0;
      w->minTrack = w->maxTrack = SIZE{};
    }
    native = w->nativeOpen && !w->parent;
    flags = nativeFlags(*w);
  }
  if (!native) return;
  screen().setFrame(window, flags);
  if (limitsDropped) screen().setSizeLimits(window, SIZE{}, SIZE{});
}

}  // namespace

// Moves and sizes a window; `fromBackend` when the native window already has the size.
BOOL setWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool fromBackend) {
  WINDOWPOS wp{window, insertAfter, x, y, cx, cy, flags};
  SIZE oldClient{};  // before a frame change
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Filled in before WM_WINDOWPOSCHANGING is sent, so a handler sees the real position and size
    // and not the ignored arguments.
    if (flags & SWP_NOMOVE) wp.x = w->rect.left, wp.y = w->rect.top;
    if (flags & SWP_NOSIZE) wp.cx = w->rect.right - w->rect.left, wp.cy = w->rect.bottom - w->rect.top;
    // Must be read before applyFrameStyles replaces the insets. Otherwise a client area that
    // changed size only through its new frame would count as unchanged, and the frame buffer would
    // not be resized.
    oldClient = clientSizeOf(*w);
  }
  if (flags & SWP_FRAMECHANGED) applyFrameStyles(window);
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // Clamped after the message, because a handler may have written negative sizes into the
  // structure.
  wp.cx = std::max(wp.cx, 0);
  wp.cy = std::max(wp.cy, 0);
  if (flags & SWP_FRAMECHANGED) {
    RECT calc{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    SendMessageA(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  }
  bool sized = false, moved = false, native = false;
  RECT client{};
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Looked up again, since the handlers of the messages above may have destroyed the window. The
    // earlier pointer must not be reused once the lock was released.
    Window* w = find(window);
    if (!w) return FALSE;
    const RECT old = w->rect;
    w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    const SIZE newClient = clientSizeOf(*w);
    sized = oldClient.cx != newClient.cx || oldClient.cy != newClient.cy;
    moved = old.left != w->rect.left || old.top != w->rect.top;
    // The buffer is resized before the invalidation below, with the frame's own mutex taken inside
    // lock().
    if (w->frame && sized) {
      std::lock_guard<std::mutex> frameHold(w->frame->mutex);
      w->frame->resize(newClient.cx, newClient.cy);
    }
    native = w->nativeOpen;
    client = clientScreenRect(*w);
    if (sized) {
      const UINT cls = w->cls ? w->cls->info.style : 0;
      // CS_HREDRAW and CS_VREDRAW ask for a full repaint when that dimension of the client area
      // changes; without them just the newly exposed strips are invalidated.
      const bool whole = ((cls & CS_HREDRAW) && oldClient.cx != newClient.cx) ||
                         ((cls & CS_VREDRAW) && oldClient.cy != newClient.cy);
      if (whole) {
        invalidate(window, nullptr, true);
      } else {
        // Growing from 200 by 100 to 250 by 120 gives a right strip of x 200 to 250 and a bottom
        // strip of y 100 to 120. When a dimension shrinks, its strip comes out inverted and
        // isEmpty skips it.
        RECT right{oldClient.cx, 0, newClient.cx, newClient.cy};
        RECT bottom{0, oldClient.cy, newClient.cx, newClient.cy};
        if (!isEmpty(right)) invalidate(window, &right, true);
        if (!isEmpty(bottom)) invalidate(window, &bottom, true);
      }
    }
  }
  // A frame change sends the geometry even when position and size are the same, as the native
  // frame was just replaced.
  if (native && (sized || moved || (flags & SWP_FRAMECHANGED)) && !fromBackend) screen().setGeometry(window, client);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // Adds the flags for what did not change in the end, whatever the caller asked for. Size here
  // means the client size, so a new outer size with an equal client size is reported with
  // SWP_NOSIZE.
  WINDOWPOS changed = wp;
  if (!sized) changed.flags |= SWP_NOSIZE;
  if (!moved) changed.flags |= SWP_NOMOVE;
  SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  return TRUE;
}

}  // namespace zevo::user

using namespace zevo::user;

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  screen();
  auto cls = findClass(instance, className);
  // A second search without an instance, for names only; a class given by atom is looked up just
  // once.
  if (!cls && className && !IS_INTRESOURCE(className)) cls = findClass(nullptr, className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if ((style & WS_CHILD) && !IsWindow(parent)) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  // Must come before insetsFor and the CREATESTRUCTA below, so that the insets and the style the
  // handlers see both include the caption.
  if (isOverlapped(style)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  auto w = std::make_shared<Window>();
  w->thread = GetCurrentThreadId();
  w->queue = currentQueue();
  w->cls = cls;
  w->proc = cls->info.lpfnWndProc;
  w->instance = instance;
  // WS_VISIBLE stays out of the stored style until ShowWindow runs at the end. With it set from
  // the start, the window would claim to be shown while it is still being created.
  w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  w->exStyle = exStyle;
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menu);
  } else if (parent) {
    // A child window passed as parent of a top-level window is replaced by its top-level ancestor,
    // so owners are top-level windows here.
    w->owner = topLevelOf(parent);
  }
  w->extra.assign(static_cast<size_t>(std::max(cls->info.cbWndExtra, 0)), 0);
  w->insets = insetsFor(style, exStyle);
  w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
  // The handle has to exist before the hook and the first messages, which all receive it. The rect
  // is still empty at this point.
  HWND h = addWindow(w);

  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  CBT_CREATEWNDA cbt{&cs, HWND_TOP};
  // A nonzero answer refuses the window. This function has sent it no message yet, so taking it
  // out of the table is enough.
  if (callCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt))) {
    removeWindow(h);
    return nullptr;
  }
  // Defaults, after the hook had its chance to change them.
  static int cascade = 0;
  const SIZE s = gdi::screenSize();
  // CW_USEDEFAULT in x decides for y too. Top-level windows step by 24 pixels from 40 to 208, and
  // the ninth starts at 40 again.
  if (cs.x == CW_USEDEFAULT) {
    if (style & WS_CHILD) {
      cs.x = cs.y = 0;
    } else {
      cs.x = cs.y = 40 + 24 * (cascade++ % 8);
    }
  }
  if (cs.cx == CW_USEDEFAULT) {
    // Three quarters of the screen, 480 by 360 on a 640 by 480 one. Popups and children without a
    // size start empty.
    if (isOverlapped(style)) {
      cs.cx = s.cx * 3 / 4;
      cs.cy = s.cy * 3 / 4;
    } else {
      cs.cx = cs.cy = 0;
    }
  }
  // WM_GETMINMAXINFO arrives before WM_NCCREATE, as in Win32, so a window procedure must cope with
  // it before its own data is set up.
  if (hasMinMax(style)) {
    MINMAXINFO info;
    fillMinMax(*w, info);
    SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    applyTrackingLimits(h, info);
    // The minimum is applied last and wins if a handler returns a minimum above its maximum.
    cs.cx = std::max<int>(std::min<int>(cs.cx, info.ptMaxTrackSize.x), info.ptMinTrackSize.x);
    cs.cy = std::max<int>(std::min<int>(cs.cy, info.ptMaxTrackSize.y), info.ptMinTrackSize.y);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // A handler may have destroyed the window. The local shared pointer keeps the object alive, so
    // the table is what tells whether the handle still counts.
    if (!find(h)) return nullptr;
    w->rect = RECT{cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0)};
    if (!w->parent) makeFrame(*w);
  }
  // Refusal at this stage is answered with WM_NCDESTROY alone; WM_CREATE was not sent, so
  // WM_DESTROY is not either.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    removeWindow(h);
    return nullptr;
  }
  RECT calc = w->rect;
  SendMessageA(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  // Here WM_CREATE has run, so failure goes through DestroyWindow and the window gets the full
  // sequence of destruction messages.
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  SIZE client;
  POINT origin;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (!find(h)) return nullptr;
    // Opened after WM_CREATE succeeded, so a refused window need not appear on screen. If the
    // procedure already called ShowWindow on itself, this does nothing.
    openNative(*w);
    client = SIZE{clientRectOf(*w).right - clientRectOf(*w).left, clientRectOf(*w).bottom - clientRectOf(*w).top};
    origin = POINT{clientRectOf(*w).left, clientRectOf(*w).top};
  }
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
  SendMessageA(h, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (visible && IsWindow(h)) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

// Works only on the thread that created the window. The order is hook, owned windows, hiding,
// marking, WM_DESTROY from the top down, then WM_NCDESTROY from the bottom up.
BOOL WINAPI DestroyWindow(HWND window) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
  }
  // The hook can refuse while nothing has changed yet.
  if (callCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(window), 0)) return FALSE;
  for (HWND owned : ownedBy(window)) DestroyWindow(owned);
  bool native = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    // The hook or an owned window's handlers may have destroyed this window already, which counts
    // as success.
    if (!w) return TRUE;
    w->visible = false;
    native = w->nativeOpen;
  }
  if (native) screen().showWindow(window, false);
  markDestroying(window);
  sendDestroy(window);
  sendNcDestroy(window);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return find(window) != nullptr;
}

// Every ancestor must be visible as well, so a shown child of a hidden parent gives FALSE.
BOOL WINAPI IsWindowVisible(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (Window* w = find(window); w; w = w->parent ? find(w->parent) : nullptr) {
    if (!w->visible) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  return w && !w->disabled;
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only on a change: disabling an enabled window sends it and returns FALSE.
BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return FALSE;
    wasDisabled = w->disabled;
    w->disabled = !enable;
  }
  if (wasDisabled == !enable) return wasDisabled;
  SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Null without an error code means a top-level window that has no owner.
HWND WINAPI GetParent(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->parent ? w->parent : w->owner;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = 1;
  return w->thread;
}

// Any command other than SW_HIDE shows the window. The result is the previous visibility, and a
// call that changes nothing sends no message.
BOOL WINAPI ShowWindow(HWND window, int command) {
  bool was, now = command != SW_HIDE, native;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return FALSE;
    was = w->visible;
    native = !w->parent;
  }
  if (was == now) return was;
  SendMessageA(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return was;
    w->visible = now;
    if (now) w->style |= WS_VISIBLE;
    else w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (native) openNative(*w);
  }
  if (native) screen().showWindow(window, now);
  if (now) invalidate(window, nullptr, true);
  // A top-level window coming forward on a palette display may realise its palette.
  if (now && native && gdi::displayBitsPerPixel() <= 8) SendMessageA(window, WM_QUERYNEWPALETTE, 0, 0);
  else if (HWND parent = GetParent(window); parent && !native) invalidate(parent, nullptr, true);
  // Marks the frame as changed on each showing, even if the repaint has not drawn anything yet.
  if (now) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (Window* w = find(window); w && w->frame) {
      std::lock_guard<std::mutex> frameHold(w->frame->mutex);
      w->frame->dirty = true;
    }
  }
  return was;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return setWindowPos(window, insertAfter, x, y, cx, cy, flags, false);
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return setWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW),
                      false);
}

// Goes through WM_SETTEXT so that a subclassed procedure sees the new text; null is passed on as
// an empty string.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Leaves the caller with a terminated string even if the message writes nothing.
  text[0] = 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND window) {
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // The visible bit comes from the separate flag. The cast through LONG sign-extends, so a
    // WS_POPUP style reads as negative where LONG_PTR has 64 bits, as with GetWindowLongA.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0)));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
      // The whole value must fit: 16 extra bytes with an 8-byte LONG_PTR allow offsets 0 to 8.
      // memcpy is used because an offset need not be aligned.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, &w->extra[static_cast<size_t>(index)], sizeof v);
        return v;
      }
      SetLastError(1413);  // ERROR_INVALID_INDEX
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Read under the same hold of the recursive mutex, so no other thread can change the value
  // between the read and the write.
  LONG_PTR previous = GetWindowLongPtrA(window, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    // Writes to the field in use: the parent of a child window, otherwise the owner.
    case GWLP_HWNDPARENT: (w->parent ? w->parent : w->owner) = reinterpret_cast<HWND>(value); break;
    case GWLP_ID: w->id = value; break;
    // Visibility changes through ShowWindow, not here. The insets keep their old widths until
    // SetWindowPos is called with SWP_FRAMECHANGED.
    case GWL_STYLE: w->style = static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&w->extra[static_cast<size_t>(index)], &value, sizeof value);
        break;
      }
      SetLastError(1413);
      return 0;
  }
  return previous;
}

// Cuts the value to 32 bits, so pointers such as a window procedure need the LongPtr calls on
// 64-bit builds.
LONG WINAPI GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT c = clientRectOf(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->rect;
  // A child's rect is relative to its parent's client area and is shifted by that area's screen
  // origin.
  if (w->parent) {
    POINT o = clientOrigin(w->parent);
    rect->left += o.x, rect->right += o.x, rect->top += o.y, rect->bottom += o.y;
  }
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
  if (!point || !IsWindow(window)) return FALSE;
  POINT o = clientOrigin(window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
  if (!point || !IsWindow(window)) return FALSE;
  POINT o = clientOrigin(window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// The inverse of clientRectOf. A client of 640 by 480 at (0, 0) with a caption and sizing border
// becomes (-4, -23, 644, 484). The menu argument is ignored and adds no height.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  if (isOverlapped(style)) style |= WS_CAPTION;
  RECT in = insetsFor(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  const SIZE s = gdi::screenSize();
  switch (index) {
    // Read again after screen() has been called, not taken from the copy made before it.
    case SM_CXSCREEN: screen(); return gdi::screenSize().cx;
    case SM_CYSCREEN: screen(); return gdi::screenSize().cy;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingBorder;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return s.cx + 2 * kSizingBorder;
    case SM_CYMAXTRACK: return s.cy + 2 * kSizingBorder;
    default: return 0;
  }
}
