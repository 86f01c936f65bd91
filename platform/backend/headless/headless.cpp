// The headless backend: native windows are records in memory, presented frames are
// kept (and written as PNG files when ZEVO_DUMP_FRAMES names a folder), and input is
// injected by tests through headless.h.
#include "platform/backend/headless/headless.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/frame_dump.h"

namespace zevo::headless {
namespace {

// What is remembered of one open window; it goes, last frame included, when the window closes.
struct NativeWindow {
  WindowState state;
  Frame frame;
  int number = 0;  // order of opening, for dump file names
};

// All fields are guarded by `lock`. `presented` is signalled after each stored frame and is what
// waitForPresent sleeps on.
struct State {
  std::mutex lock;
  std::condition_variable presented;
  std::map<HWND, NativeWindow> windows;
  CursorState cursor;
  Confinement confinement;
  int opened = 0;
};

// Created on first use and never destroyed, so it stays usable while the process runs its exit
// handlers and static destructors.
State& state() {
  static auto* s = new State();
  return *s;
}

// ZEVO_SCREEN=WxH, or 1024 x 768 when it is unset or not two positive sizes.
SIZE screenSizeFromEnvironment() {
  const char* text = std::getenv("ZEVO_SCREEN");
  int width = 0, height = 0;
  char rest = 0;
  // The trailing %c detects leftover text: "800x600" converts two items and is accepted,
  // "800x600x" converts three and is refused. Sides above 16384 also fall back to the default.
  if (text && std::sscanf(text, "%dx%d%c", &width, &height, &rest) == 2 && width > 0 && height > 0 &&
      width <= 16384 && height <= 16384)
    return SIZE{width, height};
  return SIZE{1024, 768};
}

bool start(const backend::EventSink*) {
  std::lock_guard<std::mutex> hold(state().lock);
  // The pointer counts as hidden until setCursor is given an image.
  state().cursor.hidden = true;
  return true;
}

void setFlags(WindowState& w, unsigned flags) {
  w.borderless = (flags & backend::kBorderless) != 0;
  w.resizable = (flags & backend::kResizable) != 0;
}

void openWindow(HWND window, RECT client, const char* title, unsigned flags) {
  std::lock_guard<std::mutex> hold(state().lock);
  NativeWindow& w = state().windows[window];
  w.state.window = window;
  w.state.title = title ? title : "";
  w.state.client = client;
  setFlags(w.state, flags);
  // Incremented before use, so numbers start at 1; present relies on this, taking 0 to mean that
  // nothing is to be dumped.
  w.number = ++state().opened;
}

void closeWindow(HWND window) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().windows.erase(window);
}

// Runs `f` on the window's record, or does nothing if the handle is unknown, so operations on a
// closed window have no effect. `f` runs with the lock held and must not call anything that takes
// it again: the mutex is not recursive.
template <class F>
void withWindow(HWND window, F f) {
  std::lock_guard<std::mutex> hold(state().lock);
  auto found = state().windows.find(window);
  if (found != state().windows.end()) f(found->second);
}

// Stores the frame under the lock, then wakes waiters and writes the dump after releasing it, so
// slow file output does not block other callers.
void present(HWND window, const uint32_t* pixels, int width, int height) {
  Frame copy;
  int number = 0;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    NativeWindow& w = found->second;
    w.frame.width = width;
    w.frame.height = height;
    w.frame.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    // The frame's serial and the window's count of presents move together, so the first frame has
    // serial 1 and serial 0 means none yet.
    w.frame.serial = ++w.state.presented;
    if (backend::dumpingFrames()) {
      // A private copy, because another present may replace the stored frame once the lock is
      // released.
      copy = w.frame;
      number = w.number;
    }
  }
  state().presented.notify_all();
  if (number != 0) backend::dumpFrame(number, copy.serial, copy.pixels.data(), copy.width, copy.height);
}

void setCursor(const backend::Image* image) {
  std::lock_guard<std::mutex> hold(state().lock);
  // Built afresh, so nothing of the previous cursor remains.
  CursorState c;
  if (!image) {
    c.hidden = true;
  } else {
    c.system = image->system;
    c.systemId = image->systemId;
    c.instance = image->instance;
    c.resourceId = image->resourceId;
    c.width = image->width;
    c.height = image->height;
    c.hotspot = image->hotspot;
  }
  state().cursor = c;
}

void confinePointer(HWND, const RECT*, const RECT* screen) {
  std::lock_guard<std::mutex> hold(state().lock);
  // Only the screen rectangle is recorded; a null one ends the confinement.
  state().confinement.active = screen != nullptr;
  state().confinement.screen = screen ? *screen : RECT{};
}

// Fetched anew for each event, since the window layer may set it after the backend has started.
const backend::EventSink* sink() { return backend::eventSink(); }

}  // namespace

bool use() { return backend::useHeadless(); }
bool active() { return backend::headlessActive(); }

std::vector<WindowState> windows() {
  std::lock_guard<std::mutex> hold(state().lock);
  std::vector<WindowState> out;
  // The order is that of the map's handles, not the order of opening.
  for (auto& entry : state().windows) out.push_back(entry.second.state);
  return out;
}

bool window(HWND handle, WindowState& out) {
  bool found = false;
  withWindow(handle, [&](NativeWindow& w) {
    out = w.state;
    found = true;
  });
  return found;
}

bool frame(HWND handle, Frame& out) {
  bool found = false;
  withWindow(handle, [&](NativeWindow& w) {
    // A window that has not presented yet counts as having no frame, and `out` is left untouched.
    if (w.frame.serial == 0) return;
    out = w.frame;
    found = true;
  });
  return found;
}

// Waits until the window's count of presents exceeds `after`: with 3, it returns true at the
// fourth frame, or at once if that has already come. The window may be opened during the wait; if
// it is missing or too few frames arrive by the timeout, the answer is false.
bool waitForPresent(HWND handle, uint64_t after, int timeoutMs) {
  std::unique_lock<std::mutex> hold(state().lock);
  return state().presented.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    auto found = state().windows.find(handle);
    return found != state().windows.end() && found->second.state.presented > after;
  });
}

CursorState cursor() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().cursor;
}

Confinement confinement() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().confinement;
}

// Input is delivered on the calling thread without holding the state lock, so a handler may call
// back into the backend's operations. Without a sink the event is dropped.
void mouseMove(HWND window, int x, int y) {
  if (auto* s = sink()) s->mouseMove(window, x, y);
}
void mouseButton(HWND window, Button button, bool down, int x, int y) {
  if (auto* s = sink()) s->mouseButton(window, static_cast<int>(button), down, x, y);
}
void key(HWND window, int virtualKey, bool down) {
  if (auto* s = sink()) s->key(window, virtualKey, down);
}
void mouseWheel(HWND window, int delta, int x, int y) {
  // The wheel slot is tested as well, so a sink that leaves it null just ignores the wheel.
  if (auto* s = sink(); s && s->mouseWheel) s->mouseWheel(window, delta, x, y);
}
void resize(HWND window, int clientWidth, int clientHeight) {
  // The native window has the new size first; the window layer then answers.
  withWindow(window, [&](NativeWindow& w) {
    // The top left corner stays put: a client area at (100, 50) resized to 640 x 480 ends at (740,
    // 530).
    w.state.client.right = w.state.client.left + clientWidth;
    w.state.client.bottom = w.state.client.top + clientHeight;
  });
  if (auto* s = sink()) s->resized(window, clientWidth, clientHeight);
}
void close(HWND window) {
  if (auto* s = sink()) s->closeRequested(window);
}
void setKeyRepeat(int delayMs, int intervalMs) { backend::setKeyRepeat(delayMs, intervalMs); }

}  // namespace zevo::headless

namespace zevo::backend {

// Slots not set here, such as stop and waitInput, are filled with defaults by the backend layer.
// `threaded` stays false, so start runs directly on the thread that chooses the backend.
Operations headlessOperations() {
  using namespace zevo::headless;
  Operations ops;
  ops.name = "headless";
  ops.start = start;
  ops.screenSize = [] {
    // The environment is read once, at the first call; later changes to ZEVO_SCREEN have no
    // effect.
    static const SIZE size = screenSizeFromEnvironment();
    return size;
  };
  ops.openWindow = openWindow;
  ops.closeWindow = closeWindow;
  ops.showWindow = [](HWND window, bool visible) { withWindow(window, [&](NativeWindow& w) { w.state.visible = visible; }); };
  ops.setGeometry = [](HWND window, RECT client) { withWindow(window, [&](NativeWindow& w) { w.state.client = client; }); };
  ops.setFrame = [](HWND window, unsigned flags) { withWindow(window, [&](NativeWindow& w) { setFlags(w.state, flags); }); };
  ops.setTitle = [](HWND window, const char* title) {
    withWindow(window, [&](NativeWindow& w) { w.state.title = title ? title : ""; });
  };
  // Just the presence of an icon is kept, not its pixels.
  ops.setIcon = [](HWND window, const Image* icon) { withWindow(window, [&](NativeWindow& w) { w.state.hasIcon = icon != nullptr; }); };
  ops.setSizeLimits = [](HWND window, SIZE minClient, SIZE maxClient) {
    withWindow(window, [&](NativeWindow& w) {
      w.state.minClient = minClient;
      w.state.maxClient = maxClient;
    });
  };
  ops.present = present;
  ops.setCursor = setCursor;
  ops.confinePointer = confinePointer;
  return ops;
}

}  // namespace zevo::backend
