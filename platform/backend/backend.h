// Where windows meet a screen. A backend is a table of operations; the slots a backend
// leaves empty get harmless defaults, so the window layer never tests for null.
//
// Operations may be called from any thread. A backend that needs all of its work on
// one thread (SDL) sets `threaded`: the layer then runs start, every waitInput and stop
// on one pump thread of its own, and the backend hands the other operations over to it.
// Input reaches the window layer through the EventSink, from whichever thread the
// backend produces it on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_types.h"

namespace zevo::backend {

// The class of every native window (what taskbars group by) and the name the layer
// signs its own messages with, whatever the program file is called.
inline constexpr const char* kProgramClass = "zevo";

// A cursor or icon image, top-down rows of 0xAARRGGBB, with where it came from (which
// the headless backend shows to tests).
struct Image {
  int width = 0;
  int height = 0;
  POINT hotspot{};
  std::vector<uint32_t> argb;
  bool system = false;  // a system cursor; systemId names it (32512 is the arrow)
  int systemId = 0;
  HINSTANCE instance = nullptr;
  int resourceId = 0;
};

struct EventSink {
  void (*mouseMove)(HWND window, int x, int y);
  void (*mouseButton)(HWND window, int button, bool down, int x, int y);  // 0 left, 1 right, 2 middle
  void (*key)(HWND window, int virtualKey, bool down);
  void (*resized)(HWND window, int clientWidth, int clientHeight);
  void (*moved)(HWND window, int clientX, int clientY);
  void (*closeRequested)(HWND window);
  // A turn of the wheel by `delta` (120 a notch, forward positive), pointer at x, y.
  void (*mouseWheel)(HWND window, int delta, int x, int y);
};

enum WindowFlags : unsigned { kResizable = 1, kBorderless = 2 };

struct Operations {
  const char* name = "";
  bool threaded = false;
  // False when the backend cannot run here (no display).
  bool (*start)(const EventSink* sink) = nullptr;
  // Ends the backend; a threaded backend's runs on the pump thread after its last wait.
  void (*stop)() = nullptr;
  // Waits up to timeoutMs for native events and delivers them (threaded backends).
  void (*waitInput)(int timeoutMs) = nullptr;
  SIZE (*screenSize)() = nullptr;
  // Display `index` (0 the primary one) in screen coordinates, whole and without the
  // desktop's panels; false past the last. A backend without it has one display, the
  // screen.
  bool (*display)(int index, RECT* bounds, RECT* work) = nullptr;
  // A hidden native window whose client area is `client` (screen coordinates).
  void (*openWindow)(HWND window, RECT client, const char* title, unsigned flags) = nullptr;
  void (*closeWindow)(HWND window) = nullptr;
  void (*showWindow)(HWND window, bool visible) = nullptr;
  void (*setGeometry)(HWND window, RECT client) = nullptr;
  // New WindowFlags for an open window (its frame styles changed); setGeometry follows.
  void (*setFrame)(HWND window, unsigned flags) = nullptr;
  void (*setTitle)(HWND window, const char* title) = nullptr;
  void (*setIcon)(HWND window, const Image* icon) = nullptr;
  // Client sizes; 0 means no limit.
  void (*setSizeLimits)(HWND window, SIZE minClient, SIZE maxClient) = nullptr;
  // Top-down 0x00RRGGBB pixels of the whole client area.
  void (*present)(HWND window, const uint32_t* pixels, int width, int height) = nullptr;
  // Null hides the pointer.
  void (*setCursor)(const Image* cursor) = nullptr;
  // Confines the pointer to `client` (client coordinates of `window`); a null window
  // frees it. `screen` is the rectangle the program asked for.
  void (*confinePointer)(HWND window, const RECT* client, const RECT* screen) = nullptr;
};

// The backend in use, started on first use: headless with ZEVO_BACKEND=headless, else
// SDL (when a display is set, or ZEVO_BACKEND=sdl). When SDL cannot open a display the
// program ends: one line on standard error, exit status 1.
const Operations& current();
// Ends the backend in use, once: a threaded backend's pump thread stops the backend
// (SDL quits, its windows go) and ends. Runs by itself when the process exits; the
// operations do nothing afterwards.
void stop();
// The window layer's sink; backends read it at each delivery, so it may be set after
// the backend has started.
void setEventSink(const EventSink* sink);
const EventSink* eventSink();
// Keyboard auto-repeat: first repeat after delayMs, then every intervalMs.
void setKeyRepeat(int delayMs, int intervalMs);
void keyRepeat(int& delayMs, int& intervalMs);
// Chooses the headless backend if none has started; true when it is the one in use.
bool useHeadless();
bool headlessActive();

// The backends, each in its own folder.
Operations headlessOperations();
Operations sdlOperations();

}  // namespace zevo::backend
