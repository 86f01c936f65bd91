#include "platform/backend/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"

namespace zevo::backend {
namespace {

std::atomic<bool> xErrorLogged{false};

int logXError(Display* display, XErrorEvent* error) {
  // The exchange sets the flag and tests it in one step, so one caller at most gets to log.
  if (xErrorLogged.exchange(true)) return 0;
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "%s: ignored an X error: %s (request %d)\n", kProgramClass, text, error->request_code);
  std::fflush(stderr);
  return 0;
}

bool onX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// The X display and window of an SDL window; false off X.
bool nativeOf(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

// The window property `name` of type `type` as 32-bit items (at most 4096).
std::vector<long> property(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && actual == type && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// Whether a running window manager announces `feature` (an EWMH atom's name): its
// check window names itself, and the root's list holds the atom.
bool managerSupports(Display* display, const char* feature) {
  const Window root = DefaultRootWindow(display);
  const std::vector<long> check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty()) return false;
  const std::vector<long> self =
      property(display, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.empty() || self[0] != check[0]) return false;
  const long atom = static_cast<long>(XInternAtom(display, feature, False));
  const std::vector<long> supported = property(display, root, "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

}  // namespace

void nameWindowClass() {
  // The final 0 keeps a value already set in the environment.
  setenv("SDL_VIDEO_X11_WMCLASS", kProgramClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kProgramClass, 0);
}

void chooseVideoDriver() {
  if (std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

bool onVisibleScreen() {
  if (std::getenv("SDL_VIDEODRIVER")) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

void tolerateXErrors() {
  if (onX11()) XSetErrorHandler(logXError);
}

void makeTopLevel(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!nativeOf(window, display, xwindow)) return;
  XDeleteProperty(display, xwindow, XA_WM_TRANSIENT_FOR);
  XFlush(display);
}

void keepClientWhereAsked(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!nativeOf(window, display, xwindow)) return;
  // Where the manager reports the extents SDL subtracts them itself from each position.
  const int gravity = managerSupports(display, "_NET_FRAME_EXTENTS") ? NorthWestGravity : StaticGravity;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  XGetWMNormalHints(display, xwindow, hints, &supplied);
  if (!(hints->flags & PWinGravity) || hints->win_gravity != gravity) {
    hints->flags |= PWinGravity;
    hints->win_gravity = gravity;
    XSetWMNormalHints(display, xwindow, hints);
    XFlush(display);
  }
  XFree(hints);
}

void learnFrame(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!nativeOf(window, display, xwindow) || !managerSupports(display, "_NET_FRAME_EXTENTS")) return;
  auto extents = [&] { return property(display, xwindow, "_NET_FRAME_EXTENTS", XA_CARDINAL); };
  auto framed = [](const std::vector<long>& e) {
    return e.size() == 4 && std::any_of(e.begin(), e.end(), [](long side) { return side != 0; });
  };
  // No extents yet (a window never mapped): the manager's answer to a request, whatever
  // it is. Extents of nothing (full screen just left): the frame's, once it is back.
  const bool answer = extents().size() != 4;
  XWindowAttributes attributes{};
  if (answer) {
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsUnmapped ||
        !managerSupports(display, "_NET_REQUEST_FRAME_EXTENTS"))
      return;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xwindow;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
  }
  constexpr Uint32 kLongestWaitMs = 2000;
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    XSync(display, False);
    const std::vector<long> now = extents();
    if (answer ? now.size() == 4 : framed(now)) break;
    if (SDL_GetTicks() - start >= kLongestWaitMs) break;
    SDL_Delay(10);
  }
  SDL_PumpEvents();  // SDL reads the extents when it sees them change
}

bool clientPlace(SDL_Window* window, int& x, int& y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!nativeOf(window, display, xwindow)) return false;
  Window child = 0;
  return XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

void settleClientAt(SDL_Window* window, int x, int y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!nativeOf(window, display, xwindow)) return;
  // Where the client is once it has kept still for 50 ms (a second at most).
  auto settled = [&](int& atX, int& atY) {
    constexpr Uint32 kStillMs = 50, kLongestWaitMs = 1000;
    const Uint32 start = SDL_GetTicks();
    Uint32 still = start;
    int lastX = INT32_MIN, lastY = INT32_MIN;
    for (;;) {
      XSync(display, False);
      Window child = 0;
      if (!XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &atX, &atY, &child)) return false;
      const Uint32 now = SDL_GetTicks();
      if (atX != lastX || atY != lastY) still = now, lastX = atX, lastY = atY;
      if (now - still >= kStillMs || now - start >= kLongestWaitMs) return true;
      SDL_Delay(10);
    }
  };
  int askX = x, askY = y;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int atX = 0, atY = 0;
    if (!settled(atX, atY) || (atX == x && atY == y)) return;
    // The manager places the client off by as much as it is now: ask that much beside.
    askX += x - atX;
    askY += y - atY;
    SDL_PumpEvents();
    SDL_SetWindowPosition(window, askX, askY);
  }
}

}  // namespace zevo::backend
