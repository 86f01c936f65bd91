// One running viewer program in-process on the headless backend, for every test of the
// whole program (viewer, screen modes, threads, soak, hostile files, photos): open it
// from a command line, read what it did, close it as a person does and release it as
// the program does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_interfaces.h"
#include "imagefile/progress_codes.h"
#include "platform/backend/headless/headless.h"
#include "platform/win32.h"
#include "tests/support/dib32.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"
#include "viewer/navigation_controller.h"

namespace zevo::testing {

inline HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

// Once per test program: the headless backend and the viewer's window class.
inline bool prepareViewer() {
  static const bool ready = headless::use() && registerViewerClass(instance());
  return ready;
}

inline std::string viewerLine(const std::string& path, const char* switches = "") {
  return std::string("zevo ") + switches + " \"" + path + "\"";
}

// The surface's pixels seen through the layer's own conversion: a 32-bit copy,
// 0xRRGGBB, top row first.
inline std::vector<uint32_t> surfaceAs32(Bitmap* target, int width, int height) {
  ComHolder<DisplaySurfaceInterface> surface = queryOrThrow<DisplaySurfaceInterface>(target);
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info = zevo::testing::dib32(width, -height);
  void* bits = nullptr;
  const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(dc, section);
  {
    LockGuard guard(target->lock());  // as a render holds it: no half-drawn frame
    surface->draw(dc, width, height, 0, 0);
  }
  std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  SelectObject(dc, previous);
  DeleteObject(section);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

class ViewerSession {
 public:
  explicit ViewerSession(const std::string& commandLine) {
    app_ = createViewerWindow(instance(), commandLine.c_str());
    if (app_ != nullptr) window_ = app_->getHandle();
  }
  ~ViewerSession() { close(); }
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;

  Application* app() const { return app_; }
  HWND window() const { return window_; }
  NavigationController* nav() const { return static_cast<NavigationController*>(app_->navigator()); }

  bool has(int32_t code) const {
    for (int32_t event : app_->history())
      if (event == code) return true;
    return false;
  }
  // Progress reports of one family.
  int count(int32_t family) const {
    int n = 0;
    for (int32_t event : app_->history()) n += event > ViewerWindow::kRenderedMark && progressFamily(event) == family;
    return n;
  }
  int renders() const {
    int n = 0;
    for (int32_t event : app_->history()) n += event == ViewerWindow::kRenderedMark;
    return n;
  }
  // Resting frames drawn smoothly since the last frame drawn with nearest pixels.
  int smoothSinceLastRender() const {
    int n = 0;
    for (int32_t event : app_->history()) {
      if (event == ViewerWindow::kRenderedMark) n = 0;
      n += event == ViewerWindow::kSmoothRenderedMark;
    }
    return n;
  }
  bool waitComplete(DWORD timeoutMs = 15000) {
    return pumpUntil([&] { return has(S_LOAD_COMPLETE) && renders() > 0; }, timeoutMs);
  }
  ViewAngles view() const {
    ViewAngles v;
    app_->getView(&v);
    return v;
  }
  // Closes the window as a person does and takes the quit message it posted (so that no
  // later modal loop ends at once); then releases.
  void close() {
    if (app_ == nullptr) return;
    if (IsWindow(window_)) {
      headless::close(window_);
      pumpUntil([&] { return !IsWindow(window_); }, 5000);
      if (IsWindow(window_)) DestroyWindow(window_);
      bool quit = false;
      pumpUntil([&] { return quit; }, 500, &quit);
    }
    app_->shutdown();
    app_->Release();
    app_ = nullptr;
  }

 private:
  Application* app_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace zevo::testing
