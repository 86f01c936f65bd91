// The windows of real programs started by a test under Wine, found and read from
// outside as a person sees them: by class and caption, and by the pixels of their
// client area as the screen shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "tests/support/dib32.h"

namespace zevo::testing {

constexpr DWORD kPatienceMs = 20000;

// Polls `done` every 20 ms until it holds or `timeoutMs` passed.
inline bool waitFor(const std::function<bool()>& done, DWORD timeoutMs = kPatienceMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return done();
    Sleep(20);
  }
  return true;
}

inline std::string fullPath(const char* path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : std::string(path);
}

// A string resource of the program file at `path`, read by the system from the file.
inline std::string programString(const std::string& path, UINT id) {
  const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char text[1024] = {};
  const int length = module != nullptr ? LoadStringA(module, id, text, sizeof text) : 0;
  if (module != nullptr) FreeLibrary(module);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : "<no string " + std::to_string(id) + ">";
}

inline std::string className(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

inline std::string windowText(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

namespace detail {
struct Found {
  DWORD process;  // 0: any process
  std::function<bool(HWND)> accept;
  HWND window;
};

inline BOOL CALLBACK acceptWindow(HWND window, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if ((f->process != 0 && owner != f->process) || !IsWindowVisible(window) || !f->accept(window)) return TRUE;
  f->window = window;
  return FALSE;
}
}  // namespace detail

// A visible top-level window of `process` (of any process when 0) that `accept` takes.
inline HWND findWindow(DWORD process, std::function<bool(HWND)> accept) {
  detail::Found found{process, std::move(accept), nullptr};
  EnumWindows(&detail::acceptWindow, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// The client area as the screen shows it, 0x00RRGGBB per pixel, top row first.
inline std::vector<uint32_t> capture(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return {};
  BITMAPINFO info = dib32(width, -height);
  void* bits = nullptr;
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> pixels;
  if (section != nullptr) {
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    pixels.assign(p, p + static_cast<size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(section);
  }
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

inline size_t colours(const std::vector<uint32_t>& pixels) {
  return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

// A key pressed and released, as the keyboard sends it to the focused window.
inline void pressKey(HWND window, WPARAM key) {
  PostMessageA(window, WM_KEYDOWN, key, 1);
  PostMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace zevo::testing
