// Turns the user's input in the viewer window into view changes. A MotionThread applies
// one motion step every 33 ms while a button or key is held (so motion goes on while
// the pointer rests) and during automatic turning; cursors show what a press would do;
// a logo is drawn in the lower right corner once the view has been idle a while.
//
// Threads: the window's thread runs the Navigator handlers, the MotionThread runs
// step/computeStep/drawLogo, and noteRender runs wherever a render runs. The fields the
// threads share are std::atomic, each written by one thread, so no lock is taken here.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/component.h"
#include "foundation/geometry.h"
#include "platform/win32.h"
#include "viewer/resource_ids.h"
#include "viewer/viewer_interfaces.h"

namespace zevo {

enum NavigationMode : int32_t { Idle = 0, Drag = 1, Key = 2, AutoTurn = 3 };

// Resource identifiers of the navigation's artwork.
inline constexpr int kDirectionCursorIds[8] = {  // by sector
    IDC_ZEVO_HAND_RIGHT, IDC_ZEVO_HAND_UPRIGHT, IDC_ZEVO_HAND_UP,   IDC_ZEVO_HAND_UPLEFT,
    IDC_ZEVO_HAND_LEFT,  IDC_ZEVO_HAND_DOWNLEFT, IDC_ZEVO_HAND_DOWN, IDC_ZEVO_HAND_DOWNRIGHT};
inline constexpr int kMagnifyCursorId = IDC_ZEVO_MAGNIFY;
inline constexpr int kMinifyCursorId = IDC_ZEVO_MINIFY;
inline constexpr int kLogoIconId = IDI_ZEVO_LOGO;

// One row of the key table: which view values a held key changes, by the step angle s.
// Zoom changes by exp(ln zoom + zoomSign * 0.5 * s).
struct KeyBinding {
  UINT key;
  int8_t panSign;
  int8_t tiltSign;
  int8_t zoomSign;
};
extern const KeyBinding kKeyBindings[];
extern const int kKeyBindingCount;
// The binding of a virtual key, or null (unmapped keys produce no motion).
const KeyBinding* findKeyBinding(UINT key);

// Shift, Ctrl, Alt, the Windows keys and the lock keys: pressed alone they never take
// the key mode.
bool isModifierKey(UINT key);

// The speed ramp: degrees per step after `elapsedMs` of a held input. 1 for the first
// 500 ms, then 0.000004 t^2, capped at 20.
float rampFactor(DWORD elapsedMs);

class NavigationController : public ComponentBase, public Navigator {
 public:
  ZEVO_COMPONENT_UNKNOWN

  using TickSource = DWORD(WINAPI*)();  // the calling convention of GetTickCount

  NavigationController() = default;

  // Navigator
  HResult attach(NativeWindow* window) override;
  HResult noteRender() override;
  HResult paintIdle() override;
  BOOL isActive() override { return mode_ != Idle; }
  LRESULT start(WPARAM wParam, LPARAM lParam) override;
  LRESULT resize(WPARAM wParam, LPARAM lParam) override;
  LRESULT onLeftButtonDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT onLeftButtonUp(WPARAM wParam, LPARAM lParam) override;
  LRESULT onRightButtonDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT onMouseMove(WPARAM wParam, LPARAM lParam) override;
  LRESULT onKeyDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT onKeyUp(WPARAM wParam, LPARAM lParam) override;
  LRESULT stop(WPARAM wParam, LPARAM lParam) override;

  // The controller's own operations.
  virtual void updateCursor(int32_t x, int32_t y);
  virtual void setMode(NavigationMode mode);
  virtual ViewAngles* getView(ViewAngles* out);
  virtual HResult setView(const ViewAngles& view);
  // One motion of the current mode through setView; a failing code when nothing moves.
  virtual HResult computeStep();
  // computeStep and render, or the idle logo once the logo delay has passed.
  virtual HResult step();
  virtual HResult drawLogo();

  NavigationMode mode() const { return static_cast<NavigationMode>(mode_.load()); }
  UINT activeKey() const { return activeKey_; }
  RECT zoomArea() const { return RECT{zoomLeft_, zoomTop_, zoomRight_, zoomBottom_}; }
  DWORD idleSince() const { return idleSince_; }
  bool motionThreadRunning() const { return motionThread_ != nullptr; }
  // The clock of the ramp and the logo delay (GetTickCount by default).
  void setTickSource(TickSource source) { tickSource_ = source != nullptr ? source : &GetTickCount; }
  // The pointer angle of a client point in [0, 2 pi), upwards on the screen positive.
  float pointerAngle(int32_t x, int32_t y) const;

  // The process-wide phase step of automatic turning (its sign flips at the turns).
  static float autoTiltStep();
  static void setAutoTiltStep(float step);

 protected:
  ~NavigationController() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

  DWORD now() const { return tickSource_(); }
  // The step angle s in radians of the ramp for the current mode.
  float rampedStep() const;
  // The window's ViewerHost, a new reference each time; raises CComError.
  ComHolder<ViewerHost> viewerHost() const;
  NativeWindow* host() const { return host_.get(); }

 private:
  static DWORD WINAPI motionThreadMain(LPVOID parameter);
  void releaseArtwork();
  void confinePointer();
  bool insideZoomArea(int32_t x, int32_t y) const;

  ComHolder<NativeWindow> host_;
  std::atomic<int32_t> mode_{Idle};
  std::atomic<DWORD> modeStart_{0};
  std::atomic<UINT> activeKey_{0};
  std::atomic<int32_t> pressX_{0};
  std::atomic<int32_t> pressY_{0};
  std::atomic<int32_t> pointerX_{0};
  std::atomic<int32_t> pointerY_{0};
  // The zoom area: left <= x < right, top <= y < bottom.
  std::atomic<int32_t> zoomLeft_{0};
  std::atomic<int32_t> zoomTop_{0};
  std::atomic<int32_t> zoomRight_{0};
  std::atomic<int32_t> zoomBottom_{0};
  std::atomic<int32_t> centreX_{0};
  std::atomic<int32_t> centreY_{0};
  HCURSOR directionCursors_[8] = {};
  HCURSOR magnifyCursor_ = nullptr;
  HCURSOR minifyCursor_ = nullptr;
  HICON logoIcon_ = nullptr;
  std::atomic<DWORD> idleSince_{0};
  HANDLE motionThread_ = nullptr;
  std::atomic<uint8_t> stopRequested_{0};
  TickSource tickSource_ = &GetTickCount;
};

}  // namespace zevo
