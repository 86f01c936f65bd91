// Test interface of the headless backend: frames stay in memory, input is injected.
//
// The backend is chosen with ZEVO_BACKEND=headless (or when no display can be opened).
// Windows are the top-level windows of the layer; coordinates are client pixels of the
// window. The screen is 1024 x 768 unless ZEVO_SCREEN=WxH gives another size (read
// when the backend starts). Injected input reaches the window's thread through its queue, as real input
// does: the thread must be retrieving messages for it to arrive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace zevo::headless {

// Makes the headless backend the one in use if no backend has started yet; true when
// it is (or already was) the backend in use.
bool use();
// True when the headless backend is the one in use.
bool active();

// A presented frame: top-down rows of 0x00RRGGBB pixels, width x height.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint64_t serial = 0;  // how many frames the window had presented, this one included
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What the backend knows of one native window.
struct WindowState {
  HWND window = nullptr;
  std::string title;
  RECT client{};          // the client area in screen coordinates
  SIZE minClient{};       // tracking limits of the client area, 0 when none
  SIZE maxClient{};
  bool visible = false;
  bool hasIcon = false;
  bool borderless = false;  // no caption and border (a full-screen window, a menu)
  bool resizable = false;
  uint64_t presented = 0; // frames presented so far
};

// The cursor the pointer shows.
struct CursorState {
  bool hidden = false;     // ShowCursor count below 0, or no cursor set
  bool system = false;     // a system cursor (systemId says which, e.g. 32512 arrow)
  int systemId = 0;
  HINSTANCE instance = nullptr;  // the module of a cursor resource
  int resourceId = 0;            // the cursor group's identifier, 0 when not from one
  int width = 0;
  int height = 0;
  POINT hotspot{};
};

struct Confinement {
  bool active = false;
  RECT screen{};  // the rectangle given to ClipCursor
};

std::vector<WindowState> windows();
bool window(HWND window, WindowState& state);
// The frame last presented for the window; false when it has none.
bool frame(HWND window, Frame& out);
// Waits (up to timeoutMs) until the window has presented more than `after` frames.
bool waitForPresent(HWND window, uint64_t after, int timeoutMs);
CursorState cursor();
Confinement confinement();

enum class Button { Left, Right, Middle };
void mouseMove(HWND window, int x, int y);
void mouseButton(HWND window, Button button, bool down, int x, int y);
// A key press or release by virtual-key code; held keys repeat as the keyboard does.
void key(HWND window, int virtualKey, bool down);
// A turn of the wheel by `delta` (WHEEL_DELTA a notch, forward positive) over x, y.
void mouseWheel(HWND window, int delta, int x, int y);
// The user resizing the native window to a client size (clamped by the window's
// tracking limits before the window sees it).
void resize(HWND window, int clientWidth, int clientHeight);
// The user pressing the native window's close button.
void close(HWND window);
// Auto-repeat of held keys: first repeat after delayMs, then every intervalMs
// (defaults 500 and 33, as the keyboard settings of the real system).
void setKeyRepeat(int delayMs, int intervalMs);

}  // namespace zevo::headless
