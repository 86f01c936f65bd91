// Input: the backend's events become queued input, turned into Win32 mouse and key
// messages when the window's thread retrieves them; key state, auto-repeat, the
// pointer position and its confinement. Also the layer's link to the backend.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Only bit 0x80, held down, is used. The bits change when handleInput processes an event, not when
// the backend reports it, so a thread sees key states that match the messages it has retrieved.
// Atomic because they are read without lock().
std::atomic<uint8_t> keyState[256];
POINT cursorPosition{0, 0};  // guarded by lock()
// Says whether `clipRect`, in screen coordinates and with exclusive right and bottom edges, is in
// force.
bool clipping = false;
RECT clipRect{};

// May still name a window that has since been destroyed, so readers pass it through find() first.
HWND focusWindow = nullptr;

std::atomic<UINT> doubleClickTime{500};
// The full size of the area around the first press; half of it counts on each side, so the second
// press may be up to 2 pixels away.
constexpr int kDoubleClickWidth = 4;
constexpr int kDoubleClickHeight = 4;

// The press that may become the first of a double click (guarded by lock()).
struct LastPress {
  bool valid = false;
  HWND window = nullptr;
  int button = 0;
  POINT at{};  // screen coordinates
  DWORD time = 0;
} lastPress;

// True when a press of `button` at `at` completes a double click; either way it is
// remembered as the start of the next one, unless it completed one. Call with lock().
bool completesDoubleClick(HWND window, int button, POINT at, DWORD time) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  const bool second = lastPress.valid && lastPress.window == window && lastPress.button == button &&
                      time - lastPress.time <= doubleClickTime.load() &&
                      std::abs(at.x - lastPress.at.x) <= kDoubleClickWidth / 2 &&
                      std::abs(at.y - lastPress.at.y) <= kDoubleClickHeight / 2;
  // A completed pair is forgotten, so of three quick presses the third starts a new pair instead
  // of making a second double click.
  lastPress = second ? LastPress{} : LastPress{true, window, button, at, time};
  return second;
}

// Adds input to the queue of the window's thread and wakes it; input for an unknown window is
// dropped. The time is taken here, so double clicks are measured by when events arrived, not by
// when a slow thread got to them.
void queueInput(Input input) {
  input.time = GetTickCount();
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(input.window);
    if (!w) return;
    // The reference keeps the queue alive past the lock, which is released before the queue's own
    // mutex is taken.
    q = w->queue;
  }
  std::lock_guard<std::mutex> hold(q->mutex);
  // Pointer moves that nobody has retrieved yet collapse into the latest, as on Win32.
  if (input.kind == Input::Kind::MouseMove && !q->posted.empty()) {
    // Only the very last item is replaced. A move before a waiting button press stays where it is,
    // so the order of moves and presses is kept.
    QueueItem& last = q->posted.back();
    if (last.kind == QueueItem::Kind::Input && last.input.kind == Input::Kind::MouseMove &&
        last.input.window == input.window) {
      last.input = input;
      q->signalled = true;
      q->wake.notify_all();
      return;
    }
  }
  QueueItem item;
  item.kind = QueueItem::Kind::Input;
  item.input = input;
  q->posted.push_back(std::move(item));
  q->signalled = true;
  q->wake.notify_all();
}

void sinkMouseMove(HWND window, int x, int y) {
  // Takes the coordinates by reference and moves them into the clip rectangle, so it has to run
  // before they are queued.
  setInjectedPointer(window, x, y);
  queueInput(Input{Input::Kind::MouseMove, window, x, y});
}

void sinkMouseButton(HWND window, int button, bool down, int x, int y) {
  setInjectedPointer(window, x, y);
  Input i{Input::Kind::MouseButton, window, x, y};
  i.button = button;
  i.down = down;
  queueInput(i);
}

void sinkMouseWheel(HWND window, int delta, int x, int y) {
  setInjectedPointer(window, x, y);
  Input i{Input::Kind::Wheel, window, x, y};
  i.delta = delta;
  queueInput(i);
}

void sinkKey(HWND window, int vk, bool down) {
  Input i{Input::Kind::Key, window};
  // Keeps the code within the 256 entries of the key table.
  i.key = vk & 0xFF;
  i.down = down;
  queueInput(i);
}

RECT frameSize(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  return w ? w->insets : RECT{};
}

// The backend reports the client size, while setWindowPos takes the outer one: 640 with insets of
// 3 on either side becomes 646. The work is posted as a task to the window's queue rather than
// done in the backend's call, and reads the insets when it runs.
void sinkResized(HWND window, int width, int height) {
  auto w = findShared(window);
  if (!w) return;
  postTask(w->queue, [window, width, height] {
    RECT in = frameSize(window);
    setWindowPos(window, nullptr, 0, 0, width + in.left + in.right, height + in.top + in.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE, true);
    // The window's limits may have kept another size: give the native window that one.
    RECT c;
    if (GetClientRect(window, &c) && (c.right != width || c.bottom != height)) {
      POINT o = clientOrigin(window);
      screen().setGeometry(window, RECT{o.x, o.y, o.x + c.right, o.y + c.bottom});
    }
  });
}

// The backend reports where the client area starts, so the insets are taken off to get the outer
// corner: x 100 with a left inset of 3 gives 97.
void sinkMoved(HWND window, int x, int y) {
  auto w = findShared(window);
  if (!w) return;
  postTask(w->queue, [window, x, y] {
    RECT in = frameSize(window);
    setWindowPos(window, nullptr, x - in.left, y - in.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true);
  });
}

// Takes the route of the system menu's Close, so the window procedure can still refuse.
void sinkClose(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool down(int vk) { return (keyState[vk & 0xFF].load() & 0x80) != 0; }

// Built from the key table, so handleInput must record a button before calling this: a press then
// includes its own button and a release does not.
WPARAM mouseFlags() {
  WPARAM f = 0;
  if (down(VK_LBUTTON)) f |= MK_LBUTTON;
  if (down(VK_RBUTTON)) f |= MK_RBUTTON;
  if (down(VK_MBUTTON)) f |= MK_MBUTTON;
  if (down(VK_SHIFT)) f |= MK_SHIFT;
  if (down(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

void setKey(int vk, bool isDown) {
  if (isDown) keyState[vk & 0xFF] |= 0x80;
  else keyState[vk & 0xFF] &= static_cast<uint8_t>(~0x80);
}

}  // namespace

// The first call links the layer to the backend, and the static initialiser makes that happen once
// even with several threads. The sink is set before the backend is first asked for anything. Both
// statics live on, so the pointers handed out stay valid.
const backend::Operations& screen() {
  static const backend::Operations* ops = [] {
    static const backend::EventSink sink{sinkMouseMove, sinkMouseButton, sinkKey, sinkResized, sinkMoved, sinkClose,
                                         sinkMouseWheel};
    backend::setEventSink(&sink);
    const backend::Operations& o = backend::current();
    SIZE s = o.screenSize();
    gdi::setScreenSize(s.cx, s.cy);
    return &o;
  }();
  return *ops;
}

// Clamps a client point of `window` to the clip rectangle, in place. With the client origin at x
// 50 and a clip from 100 to 200, x 180 is 230 on screen, becomes 199 and returns as 149.
void setInjectedPointer(HWND window, int& x, int& y) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (!clipping) return;
  POINT o = clientOrigin(window);
  // The right edge is exclusive, hence the 1. For an empty rectangle std::max keeps the upper
  // bound from falling below the lower one, which std::clamp does not allow.
  int sx = std::clamp<int>(x + o.x, clipRect.left, std::max(clipRect.left, clipRect.right - 1));
  int sy = std::clamp<int>(y + o.y, clipRect.top, std::max(clipRect.top, clipRect.bottom - 1));
  x = sx - o.x;
  y = sy - o.y;
}

// Makes the next press on this window start a new pair. Otherwise a press could be paired with one
// made earlier on the same handle.
void forgetPresses(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (lastPress.window == window) lastPress = LastPress{};
}

namespace {

// The window under the client point `at` of `window` that takes the mouse: the deepest
// visible, enabled child there whose hit test lets nothing through (a static control
// without SS_NOTIFY lets the click through to its dialog). `at` becomes a point of its
// client area.
HWND mouseTarget(HWND window, POINT& at) {
  // Goes down one level per round and stops when no child takes the point. The first fitting child
  // in list order wins, so where siblings overlap that order decides.
  for (HWND hit = window; hit != nullptr;) {
    window = hit;
    hit = nullptr;
    for (HWND child : childrenOf(window)) {
      RECT client{};
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        const Window* c = find(child);
        if (!c || !c->visible || c->disabled) continue;
        // The child's client area in the coordinates of its parent's client area, the same ones
        // `at` is in. A point on the child's border thus stays with the parent.
        client = RECT{c->rect.left + c->insets.left, c->rect.top + c->insets.top, c->rect.right - c->insets.right,
                      c->rect.bottom - c->insets.bottom};
      }
      if (at.x < client.left || at.x >= client.right || at.y < client.top || at.y >= client.bottom) continue;
      POINT onScreen = at;
      ClientToScreen(window, &onScreen);
      // Sent after the lock is released, as it runs the child's window procedure.
      if (SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(onScreen.x, onScreen.y)) == HTTRANSPARENT) continue;
      // Moves the point into the child's coordinates for the next round: (50, 40) in a child whose
      // client area starts at (30, 20) becomes (20, 20).
      at = POINT{at.x - client.left, at.y - client.top};
      hit = child;
      break;
    }
  }
  return window;
}

}  // namespace

// Turns one queued input into a message while keeping the key table, pointer position and
// auto-repeat up to date. That state changes even for a disabled window; only the message is
// withheld. `msg` is meant for dispatch only when `deliver` comes back true.
void handleInput(const Input& in, MSG& msg, bool& deliver) {
  deliver = false;
  DWORD exStyle = 0;
  bool disabled = true;
  bool doubleClick = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(in.window);
    if (!w) return;
    exStyle = w->exStyle;
    // A window being destroyed is treated as disabled, so it gets no further input messages.
    disabled = w->disabled || w->destroying;
    if (in.kind != Input::Kind::Key) {
      POINT o = clientOrigin(in.window);
      cursorPosition = POINT{o.x + in.x, o.y + in.y};
    }
    if (in.kind == Input::Kind::MouseButton && in.down && !disabled) {
      // Asked even if the class lacks CS_DBLCLKS; the second press of a pair is then an ordinary
      // button-down message.
      const bool second = completesDoubleClick(in.window, in.button, cursorPosition, in.time);
      doubleClick = second && w->cls && (w->cls->info.style & CS_DBLCLKS);
    }
  }
  msg = MSG{};
  msg.hwnd = in.window;
  msg.time = in.time;
  switch (in.kind) {
    case Input::Kind::Wheel: {
      if (disabled) return;
      POINT at{};
      GetCursorPos(&at);
      msg.message = WM_MOUSEWHEEL;
      // The delta goes into the high word as a signed 16-bit value: -120 is stored as 0xFF88.
      msg.wParam = MAKEWPARAM(mouseFlags(), static_cast<WORD>(static_cast<short>(in.delta)));
      // Wheel messages carry screen coordinates, unlike the other mouse messages, which use those
      // of the receiving client area.
      msg.lParam = MAKELPARAM(at.x, at.y);
      deliver = IsWindow(in.window) != FALSE;
      return;
    }
    case Input::Kind::MouseMove:
    case Input::Kind::MouseButton: {
      UINT message = WM_MOUSEMOVE;
      if (in.kind == Input::Kind::MouseButton) {
        static const UINT kMessages[3][3] = {{WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK},
                                             {WM_RBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK},
                                             {WM_MBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK}};
        static const int kKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        int b = std::clamp(in.button, 0, 2);
        // Done before the disabled check, so a button released over a disabled window does not
        // stay down in the table.
        setKey(kKeys[b], in.down);
        // The column is 0 for a release, 1 for a press and 2 for the press that completes a double
        // click.
        message = kMessages[b][in.down ? (doubleClick ? 2 : 1) : 0];
        if (disabled && in.down) cancelOpenMenu(in.window);
      }
      if (disabled) return;
      // The cursor is chosen again for moves and presses, not for releases.
      if (message == WM_MOUSEMOVE || in.down)
        SendMessageA(in.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(in.window), MAKELPARAM(HTCLIENT, message));
      POINT at{in.x, in.y};
      msg.hwnd = mouseTarget(in.window, at);
      msg.message = message;
      msg.wParam = mouseFlags();
      msg.lParam = MAKELPARAM(at.x, at.y);
      // The messages sent just above ran window procedures, which may have destroyed the window.
      deliver = IsWindow(in.window) != FALSE;
      return;
    }
    case Input::Kind::Key: {
      const int vk = in.key;
      setKey(vk, in.down);
      // Left and right modifier keys also set the general code, which is the one mouseFlags and
      // the Alt test below look at.
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) setKey(VK_SHIFT, in.down);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) setKey(VK_CONTROL, in.down);
      if (vk == VK_LMENU || vk == VK_RMENU) setKey(VK_MENU, in.down);
      auto q = currentQueue();
      {
        std::lock_guard<std::mutex> hold(q->mutex);
        // A new press takes over the repeat from the key before it, and only the release of the
        // repeating key stops it. A release counts even if the window has been disabled meanwhile,
        // or the key would repeat on.
        if (in.down && !disabled) {
          int delay, interval;
          backend::keyRepeat(delay, interval);
          q->repeatKey = vk;
          q->repeatWindow = in.window;
          q->nextRepeat = Clock::now() + std::chrono::milliseconds(delay);
        } else if (!in.down && q->repeatKey == vk) {
          q->repeatKey = 0;
        }
      }
      if (disabled) return;
      const bool alt = down(VK_MENU);
      if (vk == VK_F1 && !alt && (exStyle & WS_EX_CONTEXTHELP)) {
        // The caption's help button has no counterpart here: F1 stands in for it.
        {
          std::lock_guard<std::mutex> hold(q->mutex);
          // The press was entered for repeat just above; without this, holding F1 would go on to
          // send ordinary key messages.
          if (q->repeatKey == vk) q->repeatKey = 0;
        }
        if (!in.down) return;
        msg.message = WM_SYSCOMMAND;
        msg.wParam = SC_CONTEXTHELP;
        msg.lParam = 0;
        deliver = true;
        return;
      }
      // Keys pressed with Alt held, and F10 by itself, use the system key messages. `alt` was read
      // after the table was updated, so pressing Alt itself counts too.
      const bool system = alt || vk == VK_F10;
      msg.message = in.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      msg.wParam = static_cast<WPARAM>(vk);
      // The low word is a repeat count of 1, bit 29 tells that Alt is down, and a release sets
      // bits 30 and 31: a plain press is 1, a plain release 0xC0000001.
      LONG l = 1;
      if (alt) l |= 1 << 29;
      if (!in.down) l |= static_cast<LONG>(0xC0000000u);
      msg.lParam = static_cast<LPARAM>(l);
      deliver = true;
      return;
    }
  }
}

// Queues one repeat message when it is due. It works on `q.posted` without locking, so the caller
// must hold the queue's mutex.
void updateRepeat(ThreadQueue& q, Clock::time_point now) {
  if (!q.repeatKey || now < q.nextRepeat) return;
  int delay, interval;
  backend::keyRepeat(delay, interval);
  // Moved on before the checks below, so a repeat they suppress is dropped and the next waits a
  // full interval. At least 1 ms keeps an interval of 0 from making a repeat due again at the same
  // instant.
  q.nextRepeat = now + std::chrono::milliseconds(std::max(interval, 1));
  // One repeat waits at a time, so a slow reader does not pile them up; and none comes
  // while real key input waits, which may be the release of this key.
  for (auto& item : q.posted) {
    if (item.kind == QueueItem::Kind::Input && item.input.kind == Input::Kind::Key) return;
    if (item.kind == QueueItem::Kind::Message && item.msg.hwnd == q.repeatWindow &&
        (item.msg.message == WM_KEYDOWN || item.msg.message == WM_SYSKEYDOWN) &&
        item.msg.wParam == static_cast<WPARAM>(q.repeatKey))
      return;
  }
  const bool alt = down(VK_MENU);
  QueueItem item;
  // Posted as a finished message, not as input, so it does not pass through handleInput and cannot
  // restart the initial delay.
  item.msg.hwnd = q.repeatWindow;
  item.msg.message = (alt || q.repeatKey == VK_F10) ? WM_SYSKEYDOWN : WM_KEYDOWN;
  item.msg.wParam = static_cast<WPARAM>(q.repeatKey);
  // Bit 30 tells the receiver that the key was already down: 0x40000001, or 0x60000001 with Alt.
  item.msg.lParam = static_cast<LPARAM>(1 | (1 << 30) | (alt ? (1 << 29) : 0));
  q.posted.push_back(std::move(item));
}

}  // namespace zevo::user

using namespace zevo::user;

SHORT WINAPI GetKeyState(int virtualKey) {
  // The high bit makes the result negative while the key is down, which is how callers test it.
  // The toggle bit is not reported.
  return (keyState[virtualKey & 0xFF].load() & 0x80) ? static_cast<SHORT>(0x8000 | 0x80) : 0;
}

UINT WINAPI GetDoubleClickTime() { return doubleClickTime.load(); }

BOOL WINAPI SetDoubleClickTime(UINT milliseconds) {
  // Zero restores the default of 500 ms.
  doubleClickTime = milliseconds == 0 ? 500 : milliseconds;
  return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(lock());
  *point = cursorPosition;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  // The same limits as in setInjectedPointer, here applied directly to screen coordinates.
  if (clipping) {
    x = std::clamp<int>(x, clipRect.left, std::max(clipRect.left, clipRect.right - 1));
    y = std::clamp<int>(y, clipRect.top, std::max(clipRect.top, clipRect.bottom - 1));
  }
  cursorPosition = POINT{x, y};
  return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* rect) {
  HWND target = nullptr;
  RECT client{};
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // A null rectangle lifts the confinement; the backend is then called below with no target
    // window.
    clipping = rect != nullptr;
    if (rect) {
      clipRect = *rect;
      // The native pointer can be held only inside one window: the one the rectangle
      // overlaps most.
      long best = 0;
      for (HWND h : topLevelWindows()) {
        Window* w = find(h);
        if (!w || !w->visible || !w->nativeOpen) continue;
        RECT part = intersect(clientRectOf(*w), *rect);
        long area = static_cast<long>(part.right - part.left) * (part.bottom - part.top);
        // Starting from 0 leaves `target` null when no open window overlaps the rectangle. The
        // clamping in setInjectedPointer still applies then.
        if (area > best) {
          best = area;
          target = h;
          RECT c = clientRectOf(*w);
          // The overlap in the window's own client coordinates: a rectangle starting at 150 over a
          // client area starting at 100 gives 50.
          client = RECT{part.left - c.left, part.top - c.top, part.right - c.left, part.bottom - c.top};
        }
      }
    }
  }
  // Called once the lock is released, with both forms of the rectangle: the part inside the chosen
  // window and the whole in screen coordinates.
  screen().confinePointer(target, target ? &client : nullptr, rect);
  return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (clipping) {
    *rect = clipRect;
  } else {
    // Without confinement the pointer's range is the whole screen.
    SIZE s = gdi::screenSize();
    *rect = RECT{0, 0, s.cx, s.cy};
  }
  return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(lock());
  // Shares one variable with SetFocus, so there is a single notion of focus, and
  // GetForegroundWindow derives the top-level window from it.
  focusWindow = window;
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return find(focusWindow) ? topLevelOf(focusWindow) : nullptr;
}

HWND WINAPI SetFocus(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  HWND previous = find(focusWindow) ? focusWindow : nullptr;
  // An unknown handle leaves the focus as it was, while null is accepted and clears it.
  if (window && !find(window)) return nullptr;
  focusWindow = window;
  return previous;
}

HWND WINAPI GetFocus() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return find(focusWindow) ? focusWindow : nullptr;
}
