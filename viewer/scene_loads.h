// The pictures of a tour's scenes, each loading on its own decoder: the scene shown
// and the scenes it links to (decoded ahead, on their decoders' workers, so that
// following a link shows the next scene at once), and the scene shown before (for the
// way back). The decodes ahead of a scene start only once it has its first complete
// frame (MsgSceneEnded), so that they never compete with the decode a person waits
// for. Memory stays bounded: at most the current scene, kScenesAhead of its
// links and the one before; keepOnly hands the rest to a SceneRelease, which lets go
// of them off the window's thread once the scene shown has its first complete frame.
//
// A scene's decoder reports to its SceneObserver. The observer keeps the reports that
// matter (the header, the last pass, the end); each time the scene is shown it replays
// them to the window and then forwards every report until the scene is left, all under
// the window's ViewerLock, so that a switch never falls between two reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "foundation/stream.h"
#include "imagefile/lens_model.h"
#include "picture/photo_file.h"
#include "platform/win32.h"
#include "viewer/scene_release.h"

namespace zevo {

// How many linked scenes are decoded ahead, in the order of their hot spots.
inline constexpr size_t kScenesAhead = 3;

// Posted to the window when the load of the scene shown has ended and its last frame is
// drawn; wParam: the scene.
inline constexpr UINT MsgSceneEnded = WM_USER + 0x102;

class SceneObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN
  // `release` (may be null) is told to go once the end of the load has been shown, and
  // `notify` (may be null) is posted MsgSceneEnded for `scene`.
  SceneObserver(CriticalSectionLock* windowLock, SceneRelease* release, HWND notify = nullptr, int32_t scene = -1)
      : windowLock_(windowLock), release_(release), notify_(notify), scene_(scene) {}

  HResult queryContinue() override;
  HResult reportProgress(int32_t code) override;

  // With the window's lock held: replays what was kept to `window` and forwards from
  // now on; null stops forwarding.
  void forwardTo(LoadObserver* window);
  // The scene is left: no more forwarding, and a load still running is asked to stop
  // (its queryContinue fails) without waiting for it.
  void leave();
  // Whether the load is forwarded to a window and has ended (completely or not).
  bool shownAndEnded() const { return window_.load() != nullptr && ended_.load(); }
  // Whether the load has ended, shown or not.
  bool ended() const { return ended_.load(); }

 protected:
  ~SceneObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  CriticalSectionLock* windowLock_;
  SceneRelease* release_;
  HWND notify_;
  int32_t scene_;
  std::atomic<LoadObserver*> window_{nullptr};
  std::atomic<bool> ended_{false};
  std::atomic<bool> left_{false};
  // The reports kept: the header's, the latest pass, the end.
  std::vector<int32_t> kept_;
};

struct SceneLoad {
  int32_t scene = -1;
  std::string path;
  ComHolder<LensModel> source;  // the scene's decoder (with its photo converter)
  ComHolder<SceneObserver> observer;
  ComHolder<ByteStream> stream;
};

class SceneLoads {
 public:
  // `window` (may be null) is told when the load of the scene it shows ends.
  SceneLoads(const PhotoOptions& options, uint32_t pixelDepth, CriticalSectionLock* windowLock, HWND window = nullptr)
      : options_(options), pixelDepth_(pixelDepth), windowLock_(windowLock), window_(window) {}
  ~SceneLoads() { stopAll(); }
  SceneLoads(const SceneLoads&) = delete;
  SceneLoads& operator=(const SceneLoads&) = delete;

  // The load of `scene` from `path`, started now unless it runs already; null with a
  // line ("PATH: no such file") in `error` when the file cannot be opened.
  SceneLoad* ensure(int32_t scene, const std::string& path, std::string& error);
  // Hands every load but those of `wanted` to the release; those left at an earlier
  // switch go now. Returns at once.
  void keepOnly(const std::vector<int32_t>& wanted);
  // Stops and lets go of every load, returning once all are gone. Never with the
  // window's lock held: a stop waits for the decoder's worker, which may wait for it.
  void stopAll();
  // The scenes loading now, and the loads left but not yet let go of (for tests and
  // the memory bound).
  std::vector<int32_t> scenes() const;
  size_t leaving() const { return release_.pending(); }
  // The decoder of `scene`'s load, or null (for tests).
  LensModel* source(int32_t scene) const;
  // Whether `scene` has a load here (running or ended), and whether that load has ended
  // (completely or not).
  bool loading(int32_t scene) const { return source(scene) != nullptr; }
  bool ended(int32_t scene) const;

 private:
  PhotoOptions options_;
  uint32_t pixelDepth_;
  CriticalSectionLock* windowLock_;
  HWND window_;
  std::vector<std::unique_ptr<SceneLoad>> loads_;
  SceneRelease release_;  // declared last: gone first, with every load it holds
};

// Asks `source`'s decoder to stop and waits until its worker has ended.
void stopDecoder(LensModel* source);

}  // namespace zevo
