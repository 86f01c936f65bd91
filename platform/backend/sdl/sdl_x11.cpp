/*
 * Adjusts how SDL deals with the window system: environment variables and a hint before SDL_Init,
 * Xlib calls after it. The backend's start names the class and picks the driver, checks what SDL
 * chose, then installs the X error handler; openWindow passes each new window through
 * makeTopLevel. The Xlib steps first make sure that SDL runs on X11, so other drivers skip them.
 */
#include "platform/backend/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XDeleteProperty(info.info.x11.display, info.info.x11.window, XA_WM_TRANSIENT_FOR);
  XFlush(info.info.x11.display);
}

}  // namespace zevo::backend
