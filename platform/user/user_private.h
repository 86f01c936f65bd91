// The USER layer's own state: classes, windows, per-thread message queues. Shared by
// the files of platform/user only.
//
// Locking: `lock()` (one recursive mutex) guards classes, the window table and every
// field of every window; it is never held while a window procedure, hook or backend
// call runs. Each thread queue has its own mutex and condition variable, taken after
// `lock()` when both are needed. Frames have their own locks (platform/gdi).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/resource/resource.h"
#include "platform/win32.h"

namespace zevo::user {

using Clock = std::chrono::steady_clock;

struct WindowClass {
  WNDCLASSA info{};
  std::string name;
  bool system = false;  // found for every instance
};

struct ThreadQueue;

struct Menu {
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
  };
  std::vector<Item> items;
  HWND owner = nullptr;
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // owned top-level windows
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  std::string text;
  RECT rect{};       // screen coordinates (top-level) or parent client coordinates (child)
  RECT insets{};     // frame widths: rect minus insets is the client area
  RECT update{};     // invalid part of the client area, client coordinates
  bool erase = false;
  bool visible = false;
  bool disabled = false;
  bool destroying = false;
  bool nativeOpen = false;
  SIZE minTrack{};
  SIZE maxTrack{};
  std::shared_ptr<gdi::Frame> frame;  // top-level windows
  std::unique_ptr<Menu> systemMenu;
  // Dialogs.
  DLGPROC dialogProc = nullptr;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  HFONT font = nullptr;
  SIZE baseUnits{};
  // Static controls.
  HBITMAP image = nullptr;
  bool ownsImage = false;
};

// A message sent from another thread, waiting for its result.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

// Raw input, turned into messages when the thread retrieves it.
struct Input {
  enum class Kind { MouseMove, MouseButton, Key, Wheel } kind;
  HWND window;
  int x = 0;
  int y = 0;
  int button = 0;
  int key = 0;
  bool down = false;
  int delta = 0;   // Wheel
  DWORD time = 0;  // GetTickCount when the backend produced it
};

struct QueueItem {
  enum class Kind { Message, Input, Task } kind = Kind::Message;
  MSG msg{};
  Input input{Input::Kind::MouseMove, nullptr};
  std::function<void()> task;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;  // something changed: look again before sleeping
  bool alive = true;
  std::deque<QueueItem> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  // Keyboard auto-repeat of the last key pressed.
  int repeatKey = 0;
  HWND repeatWindow = nullptr;
  Clock::time_point nextRepeat{};
  // Hooks of this thread (WH_CBT), newest first.
  std::vector<std::pair<HHOOK, HOOKPROC>> hooks;
  void signal();
};

std::recursive_mutex& lock();
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOf(DWORD thread);

// Window table. `find` gives the window of a handle or null; call with lock() held.
Window* find(HWND handle);
std::shared_ptr<Window> findShared(HWND handle);
std::vector<HWND> windowsOfThread(DWORD thread);
std::vector<HWND> childrenOf(HWND parent);
HWND topLevelOf(HWND window);
void removeWindow(HWND handle);

// Classes.
std::shared_ptr<WindowClass> findClass(HINSTANCE instance, LPCSTR name);
void registerSystemClasses();

// Messages.
LRESULT callProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postTask(const std::shared_ptr<ThreadQueue>& queue, std::function<void()> task);
void purgeMessages(HWND window);
// Runs messages sent by other threads to the calling thread's windows.
void processSent(const std::shared_ptr<ThreadQueue>& queue);
// Runs a modal loop until `done` is true or WM_QUIT (which is posted again).
void modalLoop(const std::function<bool()>& done);

// Hooks.
LRESULT callCbtHooks(int code, WPARAM wParam, LPARAM lParam);

// Windows.
RECT clientRectOf(const Window& w);  // client area in the coordinates of w.rect
POINT clientOrigin(HWND window);     // client (0, 0) in screen coordinates
RECT insetsFor(DWORD style, DWORD exStyle);
void fillMinMax(const Window& w, MINMAXINFO& info);
void applyTrackingLimits(HWND window, const MINMAXINFO& info);

// Painting.
void invalidate(HWND window, const RECT* rect, bool erase);
void presentDirty(DWORD thread);
HDC windowDc(HWND window, const RECT* clipClient);
COLORREF sysColour(int index);
HBRUSH brushOf(HBRUSH brush);  // resolves a system colour + 1

// Backend.
const backend::Operations& screen();
void openNative(Window& w);
void updateCursorOnScreen();

// Input.
void handleInput(const Input& input, MSG& msg, bool& deliver);
void updateRepeat(ThreadQueue& q, Clock::time_point now);
void setInjectedPointer(HWND window, int& x, int& y);
// A destroyed window's press begins no double click of a later window.
void forgetPresses(HWND window);

// System menu.
void openSystemMenu(HWND window);
// A button pressed in a window the open system menu disables closes the menu.
void cancelOpenMenu(HWND clicked);

// Dialogs.
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
// A push button's face in `r`, its label centred; a default button has a dark rim.
void drawPushButton(HDC dc, const RECT& r, const char* label, bool pressed, bool isDefault);
// The default of a control that draws its whole client area: a new text repaints it,
// its background is never erased apart, and WM_PAINT calls `paint` with the paint DC
// and the client rectangle; other messages go to DefWindowProcA.
LRESULT drawnControlDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            const std::function<void(HDC, const RECT&)>& paint);
LRESULT CALLBACK dialogWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK menuWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK messageBoxProc(HWND, UINT, WPARAM, LPARAM);

int drawTextLines(HDC dc, const char* text, int count, RECT* rect, UINT format);

inline bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT unite(const RECT& a, const RECT& b);
RECT intersect(const RECT& a, const RECT& b);

}  // namespace zevo::user

namespace zevo::user {
HWND addWindow(std::shared_ptr<Window> w);
std::vector<HWND> ownedBy(HWND owner);
std::vector<HWND> topLevelWindows();
}  // namespace zevo::user

namespace zevo::user {
BOOL setWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool fromBackend);
}  // namespace zevo::user

namespace zevo::user {
// The bytes of a resource of the program, or null.
const uint8_t* resourceData(HINSTANCE instance, LPCSTR name, LPCSTR type, DWORD* size);
// A DIB section made from a packed DIB (a BITMAPINFOHEADER, colour table and pixels).
HBITMAP bitmapFromPackedDib(const uint8_t* data, DWORD size);
// The image of an icon for a native window.
bool iconImage(HICON icon, backend::Image& out);
}  // namespace zevo::user

// The files of this layer define Win32 calls at global scope and use these there.
namespace gdi = zevo::gdi;
namespace backend = zevo::backend;
