// The SDL2 backend: one SDL window per top-level window. SDL wants its video calls on
// one thread, so every operation is queued for the pump thread, which runs them
// between waiting for events.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/frame_dump.h"
#include "platform/backend/sdl/sdl_keys.h"
#include "platform/backend/sdl/sdl_x11.h"

namespace zevo::backend {
namespace {

struct SdlWindow {
  SDL_Window* window = nullptr;
  int width = 0;
  int height = 0;
  RECT client{};  // where the window layer wants the client area, screen coordinates
  bool borderless = false;
  bool frameBack = false;  // the frame came back: the next move gives the window its place
  bool hasLimits = false;  // the size limits last given to SDL
  SIZE minClient{};
  SIZE maxClient{};
  std::shared_ptr<std::vector<uint32_t>> frame;  // the last frame, shown again when exposed
  int frameWidth = 0;
  int frameHeight = 0;
  int number = 0;          // order of opening, for dump file names
  uint64_t presented = 0;  // frames presented so far
};

// Copies a frame onto the window's surface.
void show(SdlWindow& sw) {
  if (!sw.frame) return;
  SDL_Surface* target = SDL_GetWindowSurface(sw.window);
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(sw.frame->data(), sw.frameWidth, sw.frameHeight, 32,
                                                         sw.frameWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (target && from) {
    SDL_BlitSurface(from, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(sw.window);
  }
  if (from) SDL_FreeSurface(from);
}

struct State {
  std::mutex lock;  // guards `commands`, `screen` and `stopped`
  std::deque<std::function<void()>> commands;
  bool stopped = false;  // after stop, operations do nothing
  SIZE screen{1024, 768};
  std::vector<std::pair<RECT, RECT>> displays;  // bounds and usable bounds, guarded by `lock`
  Uint32 wakeEvent = 0;
  // Used on the pump thread only.
  std::map<HWND, SdlWindow> windows;
  std::map<Uint32, HWND> byId;
  SDL_Cursor* cursor = nullptr;
  int opened = 0;            // windows opened so far
  std::vector<HWND> raised;  // the shown windows, the one raised last at the end
  Uint32 focusWindow = 0;     // the window that gained the keyboard last, and when
  Uint32 focusTime = 0;
};

State& state() {
  static auto* s = new State();
  return *s;
}

// Queues a command for the pump thread and wakes it. The wake-up is pushed under the
// lock so that stop cannot quit SDL in between.
void post(std::function<void()> command) {
  std::lock_guard<std::mutex> hold(state().lock);
  if (state().stopped) return;
  state().commands.push_back(std::move(command));
  SDL_Event e{};
  e.type = state().wakeEvent;
  SDL_PushEvent(&e);
}

SDL_Window* find(HWND window) {
  auto found = state().windows.find(window);
  return found == state().windows.end() ? nullptr : found->second.window;
}

// A window that goes away while it is the front one hands the keyboard to the window
// raised before it, as Win32 activates the owner when a dialog closes. Without a window
// manager nobody else would: X gives the focus to no window, and keys are lost.
void leaveFront(HWND window) {
  auto& raised = state().raised;
  const bool front = !raised.empty() && raised.back() == window;
  raised.erase(std::remove(raised.begin(), raised.end(), window), raised.end());
  if (!front || raised.empty()) return;
  if (SDL_Window* next = find(raised.back())) {
    SDL_RaiseWindow(next);
    SDL_SetWindowInputFocus(next);
  }
}

SDL_Surface* surfaceOf(const Image& image) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  for (int y = 0; y < image.height; ++y)
    SDL_memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &image.argb[static_cast<size_t>(y) * image.width],
               static_cast<size_t>(image.width) * 4);
  return s;
}

HWND windowOf(Uint32 id) {
  auto found = state().byId.find(id);
  return found == state().byId.end() ? nullptr : found->second;
}

// A window gaining the keyboard hears from SDL, at once, of the modifier keys the X
// server has down, as if just pressed. They were pressed before, mostly in our own
// window that opened this one: the Alt of Alt+Space must not reach the menu it opened
// as a fresh press, which would close it again.
bool synthesizedOnFocus(const SDL_KeyboardEvent& key) {
  switch (key.keysym.sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
      return key.windowID == state().focusWindow && key.timestamp - state().focusTime <= 5;
    default:
      return false;
  }
}

RECT rectOf(const SDL_Rect& r) { return RECT{r.x, r.y, r.x + r.w, r.y + r.h}; }

// The displays as SDL sees them now (pump thread).
void readDisplays() {
  std::vector<std::pair<RECT, RECT>> displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
    displays.emplace_back(rectOf(bounds), rectOf(usable));
  }
  std::lock_guard<std::mutex> hold(state().lock);
  state().displays = std::move(displays);
}

// A borderless window placed exactly over a display is a full-screen window: SDL makes
// it one, so that the window manager puts it above its panels.
bool coversDisplay(const SdlWindow& sw) {
  if (!sw.borderless) return false;
  std::lock_guard<std::mutex> hold(state().lock);
  for (const auto& display : state().displays) {
    const RECT& d = display.first;
    const RECT& c = sw.client;
    if (c.left == d.left && c.top == d.top && c.right == d.right && c.bottom == d.bottom) return true;
  }
  return false;
}

void deliver(const SDL_Event& e) {
  const EventSink* sink = eventSink();
  if (!sink) return;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (HWND w = windowOf(e.motion.windowID)) sink->mouseMove(w, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND w = windowOf(e.button.windowID);
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      if (w) sink->mouseButton(w, button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The window layer repeats held keys itself.
      if (e.key.repeat) break;
      if (e.type == SDL_KEYDOWN && synthesizedOnFocus(e.key)) break;
      HWND w = windowOf(e.key.windowID);
      int vk = virtualKeyOf(e.key.keysym.sym, e.key.keysym.mod);
      if (w && vk) sink->key(w, vk, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND w = windowOf(e.wheel.windowID);
      const float turned = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
      const int delta = static_cast<int>(std::lround(turned * 120.0f));
      if (w && delta != 0) sink->mouseWheel(w, delta, e.wheel.mouseX, e.wheel.mouseY);
      break;
    }
    case SDL_DISPLAYEVENT:
      readDisplays();
      break;
    case SDL_WINDOWEVENT: {
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        state().focusWindow = e.window.windowID;
        state().focusTime = e.window.timestamp;
      }
      HWND w = windowOf(e.window.windowID);
      if (!w) break;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SdlWindow& sw = state().windows[w];
        if (sw.width != e.window.data1 || sw.height != e.window.data2) {
          sw.width = e.window.data1;
          sw.height = e.window.data2;
          sink->resized(w, e.window.data1, e.window.data2);
        }
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        show(state().windows[w]);
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
        sink->moved(w, e.window.data1, e.window.data2);
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        sink->closeRequested(w);
      }
      break;
    }
    default:
      break;
  }
}

void runCommands() {
  for (;;) {
    std::function<void()> command;
    {
      std::lock_guard<std::mutex> hold(state().lock);
      if (state().commands.empty()) return;
      command = std::move(state().commands.front());
      state().commands.pop_front();
    }
    command();
  }
}

bool start(const EventSink*) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Frames are copied in software anyway. An accelerated window surface would make SDL
  // replace a window's native window on the first frame, at the position it was opened
  // with, losing every move made since.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  nameWindowClass();
  chooseVideoDriver();
  // SDL_Quit after a failed start too: it frees the hints set above.
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !onVisibleScreen()) {
    SDL_Quit();
    return false;
  }
  tolerateXErrors();
  state().wakeEvent = SDL_RegisterEvents(1);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().screen = SIZE{mode.w, mode.h};
  }
  readDisplays();
  return true;
}

bool display(int index, RECT* bounds, RECT* work) {
  std::lock_guard<std::mutex> hold(state().lock);
  if (index < 0 || static_cast<size_t>(index) >= state().displays.size()) return false;
  if (bounds) *bounds = state().displays[static_cast<size_t>(index)].first;
  if (work) *work = state().displays[static_cast<size_t>(index)].second;
  return true;
}

void waitInput(int timeoutMs) {
  runCommands();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeoutMs)) {
    do {
      if (e.type != state().wakeEvent) deliver(e);
    } while (SDL_PollEvent(&e));
  }
  runCommands();
}

// Runs on the pump thread after its last waitInput: the windows SDL still has go, then
// SDL itself. Operations called later do nothing.
void quit() {
  {
    std::lock_guard<std::mutex> hold(state().lock);
    state().stopped = true;
    state().commands.clear();
  }
  for (auto& entry : state().windows) SDL_DestroyWindow(entry.second.window);
  state().windows.clear();
  state().byId.clear();
  state().raised.clear();
  if (state().cursor) SDL_FreeCursor(state().cursor);
  state().cursor = nullptr;
  SDL_Quit();
}

SIZE screenSize() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().screen;
}

void openWindow(HWND window, RECT client, const char* title, unsigned flags) {
  std::string name = title ? title : "";
  post([=] {
    Uint32 f = SDL_WINDOW_HIDDEN | ((flags & kResizable) ? SDL_WINDOW_RESIZABLE : 0) |
               ((flags & kBorderless) ? SDL_WINDOW_BORDERLESS : 0);
    int w = std::max<int>(1, client.right - client.left), h = std::max<int>(1, client.bottom - client.top);
    SDL_Window* sw = SDL_CreateWindow(name.c_str(), client.left, client.top, w, h, f);
    if (!sw) return;
    // Where SDL must still replace the native window for its surface (acceleration
    // asked for through the environment), it does so now, before any move or resize.
    SDL_GetWindowSurface(sw);
    makeTopLevel(sw);
    keepClientWhereAsked(sw);
    SdlWindow& entry = state().windows[window];
    entry.window = sw;
    entry.width = w;
    entry.height = h;
    entry.client = client;
    entry.number = ++state().opened;
    entry.borderless = (flags & kBorderless) != 0;
    state().byId[SDL_GetWindowID(sw)] = window;
  });
}

// Tells the window layer where the client area ended up after a move of ours. SDL says
// nothing of a place its own move waited for, though it may have told of a place the
// window manager gave it on the way (the frame not back yet): the layer would keep that.
void reportPlace(HWND window, SDL_Window* native) {
  // The moves SDL has queued meanwhile are older than the place read below.
  SDL_PumpEvents();
  const Uint32 id = SDL_GetWindowID(native);
  std::vector<SDL_Event> kept;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
    if (e.window.event != SDL_WINDOWEVENT_MOVED || e.window.windowID != id) kept.push_back(e);
  if (!kept.empty()) SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, 0, 0);
  int x = 0, y = 0;
  if (!clientPlace(native, x, y)) SDL_GetWindowPosition(native, &x, &y);
  if (const EventSink* sink = eventSink()) sink->moved(window, x, y);
}

void closeWindow(HWND window) {
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    state().byId.erase(SDL_GetWindowID(found->second.window));
    SDL_DestroyWindow(found->second.window);
    state().windows.erase(found);
    leaveFront(window);
  });
}

void showWindow(HWND window, bool visible) {
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    SDL_Window* w = found->second.window;
    if (!visible) {
      SDL_HideWindow(w);
      leaveFront(window);
      return;
    }
    state().raised.erase(std::remove(state().raised.begin(), state().raised.end(), window), state().raised.end());
    state().raised.push_back(window);
    keepClientWhereAsked(w);  // the window manager may have changed since it was opened
    const RECT& client = found->second.client;
    if (!found->second.borderless) {
      // Mapped where it was made, the window would have its frame, not its client area,
      // at the place asked for: moved first by the frame's extents.
      learnFrame(w);
      SDL_SetWindowPosition(w, client.left, client.top);
    }
    SDL_ShowWindow(w);
    // A move made while the window was hidden is not kept by every video driver.
    SDL_SetWindowPosition(w, client.left, client.top);
    if (!found->second.borderless) {
      settleClientAt(w, client.left, client.top);
      reportPlace(window, w);
    }
    SDL_RaiseWindow(w);  // a window shown comes forward with the keyboard, as on Win32
  });
}

void setGeometry(HWND window, RECT client) {
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    SdlWindow& sw = found->second;
    sw.client = client;
    sw.width = client.right - client.left;
    sw.height = client.bottom - client.top;
    const bool fullScreen = coversDisplay(sw);
    if (!fullScreen && (SDL_GetWindowFlags(sw.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      SDL_SetWindowFullscreen(sw.window, 0);
    keepClientWhereAsked(sw.window);  // for the window manager running now
    SDL_SetWindowPosition(sw.window, client.left, client.top);
    SDL_SetWindowSize(sw.window, sw.width, sw.height);
    // On the display it now stands on.
    if (fullScreen) SDL_SetWindowFullscreen(sw.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (sw.frameBack && !fullScreen) {
      settleClientAt(sw.window, client.left, client.top);
      reportPlace(window, sw.window);
    }
    sw.frameBack = false;
  });
}

void setFrame(HWND window, unsigned flags) {
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    SdlWindow& sw = found->second;
    const bool frameBack = sw.borderless && (flags & kBorderless) == 0;
    sw.frameBack = frameBack;
    sw.borderless = (flags & kBorderless) != 0;
    // SDL ignores a border asked for while the window is full screen: leave first.
    if (frameBack && (SDL_GetWindowFlags(sw.window) & SDL_WINDOW_FULLSCREEN) != 0)
      SDL_SetWindowFullscreen(sw.window, 0);
    SDL_SetWindowBordered(sw.window, sw.borderless ? SDL_FALSE : SDL_TRUE);
    // The moves that follow (SDL's own among them) subtract the frame's extents.
    if (frameBack) learnFrame(sw.window);
    SDL_SetWindowResizable(sw.window, (flags & kResizable) ? SDL_TRUE : SDL_FALSE);
  });
}

void setTitle(HWND window, const char* title) {
  std::string name = title ? title : "";
  post([=] {
    if (SDL_Window* w = find(window)) SDL_SetWindowTitle(w, name.c_str());
  });
}

void setIcon(HWND window, const Image* icon) {
  if (!icon) return;
  Image copy = *icon;
  post([=] {
    SDL_Window* w = find(window);
    SDL_Surface* s = w ? surfaceOf(copy) : nullptr;
    if (!s) return;
    SDL_SetWindowIcon(w, s);
    SDL_FreeSurface(s);
  });
}

void setSizeLimits(HWND window, SIZE minClient, SIZE maxClient) {
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    SdlWindow& sw = found->second;
    // The window layer asks on every move; SDL moves the window again with each change
    // (to where it last heard it was), so only a change reaches it.
    if (sw.hasLimits && sw.minClient.cx == minClient.cx && sw.minClient.cy == minClient.cy &&
        sw.maxClient.cx == maxClient.cx && sw.maxClient.cy == maxClient.cy)
      return;
    sw.hasLimits = true;
    sw.minClient = minClient;
    sw.maxClient = maxClient;
    SDL_Window* w = sw.window;
    SDL_SetWindowMinimumSize(w, std::max<int>(1, minClient.cx), std::max<int>(1, minClient.cy));
    // SDL takes no 0 for "no limit": the largest size it would make instead.
    const bool limited = maxClient.cx > 0 && maxClient.cy > 0;
    SDL_SetWindowMaximumSize(w, limited ? maxClient.cx : 16384, limited ? maxClient.cy : 16384);
  });
}

void present(HWND window, const uint32_t* pixels, int width, int height) {
  auto copy = std::make_shared<std::vector<uint32_t>>(pixels, pixels + static_cast<size_t>(width) * height);
  post([=] {
    auto found = state().windows.find(window);
    if (found == state().windows.end()) return;
    SdlWindow& sw = found->second;
    sw.frame = copy;
    sw.frameWidth = width;
    sw.frameHeight = height;
    show(sw);
    ++sw.presented;
    dumpFrame(sw.number, sw.presented, copy->data(), width, height);
  });
}

// A cursor made from the image, or the system arrow for an image without pixels.
SDL_Cursor* cursorOf(const Image& image) {
  if (image.argb.empty()) return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  SDL_Surface* s = surfaceOf(image);
  if (!s) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, image.hotspot.x, image.hotspot.y);
  SDL_FreeSurface(s);
  return cursor;
}

void setCursor(const Image* cursor) {
  if (!cursor) {
    post([] { SDL_ShowCursor(SDL_DISABLE); });
    return;
  }
  Image copy = *cursor;
  post([=] {
    if (SDL_Cursor* next = cursorOf(copy)) {
      SDL_SetCursor(next);
      if (state().cursor) SDL_FreeCursor(state().cursor);
      state().cursor = next;
    }
    SDL_ShowCursor(SDL_ENABLE);
  });
}

void confinePointer(HWND window, const RECT* client, const RECT*) {
  const bool confine = window && client;
  const SDL_Rect r = confine ? SDL_Rect{client->left, client->top, client->right - client->left,
                                        client->bottom - client->top}
                             : SDL_Rect{};
  post([=] {
    for (auto& entry : state().windows) SDL_SetWindowMouseRect(entry.second.window, nullptr);
    if (!confine) return;
    if (SDL_Window* w = find(window)) SDL_SetWindowMouseRect(w, &r);
  });
}

}  // namespace

Operations sdlOperations() {
  Operations ops;
  ops.name = "sdl";
  ops.threaded = true;
  ops.start = start;
  ops.stop = quit;
  ops.waitInput = waitInput;
  ops.screenSize = screenSize;
  ops.display = display;
  ops.openWindow = openWindow;
  ops.closeWindow = closeWindow;
  ops.showWindow = showWindow;
  ops.setGeometry = setGeometry;
  ops.setFrame = setFrame;
  ops.setTitle = setTitle;
  ops.setIcon = setIcon;
  ops.setSizeLimits = setSizeLimits;
  ops.present = present;
  ops.setCursor = setCursor;
  ops.confinePointer = confinePointer;
  return ops;
}

}  // namespace zevo::backend
