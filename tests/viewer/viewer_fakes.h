// Stand-ins for the viewer window and the picture, so that the navigation can be driven
// step by step with a clock of the test's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/component.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/lens_model.h"
#include "render/memory_bitmap.h"
#include "viewer/viewer_interfaces.h"

namespace zevo::testing {

// A test clock in milliseconds.
inline std::atomic<DWORD> fakeNow{1000};
// Has the signature of GetTickCount, so it can stand wherever a tick function is expected. Time
// stands still until fakeNow is written, which may happen on another thread because it is atomic.
inline DWORD WINAPI fakeTicks() { return fakeNow.load(); }

// One object answers both as the lens geometry and as the loader. A test shapes it by writing
// `kind`, `defaultView` and `logoDelay`; the other answers are fixed. The protected destructor
// keeps it off the stack, so it has to live on the heap behind a holder.
class FakeLens : public ComponentBase, public LensModel, public ImageLoader {
 public:
  ZEVO_COMPONENT_UNKNOWN

  LensKind kind = LensKind::TwoHemispheres;
  ViewAngles defaultView{};
  int32_t logoDelay = 15;

  float getScale() override { return 512.0f; }
  ViewAngles* getLensOrientation(ViewAngles* out) override {
    *out = ViewAngles{};
    return out;
  }
  ViewAngles* getDefaultView(ViewAngles* out) override {
    *out = defaultView;
    return out;
  }
  // Reports success and leaves the vector as it was, so coordinates pass through unchanged in both
  // directions.
  HResult bitmapToLens(Vec3&) override { return S_OK; }
  HResult lensToBitmap(Vec3&) override { return S_OK; }
  // Both answers derive from `kind`, so they can never be true together, and a kind other than
  // these two makes both false.
  bool isTwoHemisphere() override { return kind == LensKind::TwoHemispheres; }
  bool isMirrored() override { return kind == LensKind::MirroredHemisphere; }

  HResult getImageInfo(ImageInfo*) override { return E_NOTIMPL; }
  float getMaximumZoom() override { return 0.0f; }
  float getMinimumZoom() override { return 0.0f; }
  float getLensAngle() override { return 180.0f; }
  int32_t getLogoDelay() override { return logoDelay; }
  HResult loadHeader(ByteStream*, ImageFileHeader*) override { return E_NOTIMPL; }
  HResult loadPalette(ByteStream*, ImageFileHeader*) override { return E_NOTIMPL; }
  HResult skipSection1(ByteStream*, ImageFileHeader*) override { return E_NOTIMPL; }
  HResult decodePayload(ByteStream*, ImageFileHeader*, uint32_t) override { return E_NOTIMPL; }
  HResult skipSection2(ByteStream*, ImageFileHeader*) override { return E_NOTIMPL; }
  HResult skipSection3(ByteStream*, ImageFileHeader*) override { return E_NOTIMPL; }

 protected:
  ~FakeLens() override = default;
  // The cast must come before the pointer is handed out: with several bases, each interface sits
  // at its own address inside the object. Two ids lead to the same ImageLoader, and unknown ids go
  // on to the base.
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LensModel::iid) return handOut(static_cast<LensModel*>(this), out);
    if (id == ids::ImageLoader || id == ids::ImageLoaderForNavigation) {
      return handOut(static_cast<ImageLoader*>(this), out);
    }
    return ComponentBase::queryChain(id, out);
  }
};

// The window side: keeps the view as given (no clamping), counts renders and resets.
class FakeHost : public ComponentBase, public NativeWindow, public ViewerHost {
 public:
  ZEVO_COMPONENT_UNKNOWN

  FakeHost() : lens(new FakeLens()), target(new MemoryBitmap(64, 32, 24)) {}

  ComHolder<FakeLens> lens;
  ComHolder<MemoryBitmap> target;
  RECT client{0, 0, 640, 480};
  HINSTANCE instance = nullptr;
  HWND handle = nullptr;
  ViewAngles view{};
  // Atomic, so that a test can read the counters while another thread drives the navigation.
  std::atomic<int> renders{0};
  std::atomic<int> resets{0};
  std::atomic<int> viewsSet{0};
  // Handed out by stepLock for the caller to hold; the view methods here do not take it
  // themselves.
  CriticalSectionLock viewLock;

  // NativeWindow
  HResult create(LPCSTR, LPCSTR, DWORD, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) override {
    return E_NOTIMPL;
  }
  HResult attach(HWND) override { return E_NOTIMPL; }
  HResult detach() override { return E_NOTIMPL; }
  void getClientRect(RECT* out) override { *out = client; }
  HINSTANCE getInstance() override { return instance; }
  // Drops the message and returns 0, the result WindowBase also gives when it has no window.
  LRESULT postMessage(UINT, WPARAM, LPARAM) override { return 0; }
  HWND getHandle() override { return handle; }

  // ViewerHost
  ViewAngles* getView(ViewAngles* out) override {
    *out = view;
    return out;
  }
  HResult setView(float pan, float tilt, float roll, float zoom) override {
    view = ViewAngles{pan, tilt, roll, zoom};
    ++viewsSet;
    return S_OK;
  }
  // Writes the lens's default straight into `view` without going through setView, so a reset
  // raises `resets` and leaves `viewsSet` alone.
  HResult resetView() override {
    ++resets;
    lens->getDefaultView(&view);
    return S_OK;
  }
  float getScale() override { return 1.0f; }
  LensModel* getSource() override { return lens.get(); }
  Bitmap* getTarget() override { return target.get(); }
  HResult render() override {
    ++renders;
    return S_OK;
  }
  HResult load(ByteStream*) override { return E_NOTIMPL; }
  CriticalSectionLock* stepLock() override { return &viewLock; }

 protected:
  ~FakeHost() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == NativeWindow::iid) return handOut(static_cast<NativeWindow*>(this), out);
    if (id == ViewerHost::iid) return handOut(static_cast<ViewerHost*>(this), out);
    return ComponentBase::queryChain(id, out);
  }
};

// Packs a mouse position as messages carry it, x in the low word and y in the high word: at(100,
// 50) gives 0x00320064.
inline LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace zevo::testing
