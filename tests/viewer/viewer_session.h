// One running viewer program in-process, for the tests of the whole program on the
// headless backend.
#pragma once

#include <string>

#include "imagefile/progress_codes.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"
#include "viewer/navigation_controller.h"

namespace zevo::testing {

inline HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

// One running viewer: the Application with its window, closed and released at the end.
class Viewer {
 public:
  explicit Viewer(const std::string& commandLine) {
    app_ = createViewerWindow(instance(), commandLine.c_str());
    if (app_ != nullptr) window_ = app_->getHandle();
  }
  ~Viewer() { close(); }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  Application* app() const { return app_; }
  HWND window() const { return window_; }
  NavigationController* nav() const { return static_cast<NavigationController*>(app_->navigator()); }
  bool has(int32_t code) const {
    for (int32_t event : app_->history()) {
      if (event == code) return true;
    }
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
  void close() {
    if (app_ == nullptr) return;
    if (IsWindow(window_)) {
      DestroyWindow(window_);
      // Take the quit message it posted, so that no later modal loop ends at once.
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
