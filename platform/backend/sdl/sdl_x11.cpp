#include "platform/backend/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"

namespace zevo::backend {
namespace {

std::atomic<bool> xErrorLogged{false};

int logXError(Display* display, XErrorEvent* error) {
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
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, xwindow, &attributes) && attributes.map_state == IsUnmapped &&
      managerSupports(display, "_NET_REQUEST_FRAME_EXTENTS")) {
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
  do {
    XSync(display, False);
    const std::vector<long> extents = property(display, xwindow, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4 && std::any_of(extents.begin(), extents.end(), [](long e) { return e != 0; })) break;
    SDL_Delay(10);
  } while (SDL_GetTicks() - start < kLongestWaitMs);
  SDL_PumpEvents();  // SDL reads the extents when it sees them change
}

}  // namespace zevo::backend
