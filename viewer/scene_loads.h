// The pictures of a tour's scenes, each loading on its own decoder: the scene shown
// and the scenes it links to (decoded ahead, on their decoders' workers, so that
// following a link shows the next scene at once), and the scene shown before (for the
// way back). Memory stays bounded: at most the current scene, kScenesAhead of its
// links and the one before; keepOnly stops and lets go of the rest.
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

namespace zevo {

// How many linked scenes are decoded ahead, in the order of their hot spots.
inline constexpr size_t kScenesAhead = 3;

class SceneObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN
  explicit SceneObserver(CriticalSectionLock* windowLock) : windowLock_(windowLock) {}

  HResult queryContinue() override;
  HResult reportProgress(int32_t code) override;

  // With the window's lock held: replays what was kept to `window` and forwards from
  // now on; null stops forwarding.
  void forwardTo(LoadObserver* window);

 protected:
  ~SceneObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  CriticalSectionLock* windowLock_;
  std::atomic<LoadObserver*> window_{nullptr};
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
  SceneLoads(const PhotoOptions& options, uint32_t pixelDepth, CriticalSectionLock* windowLock)
      : options_(options), pixelDepth_(pixelDepth), windowLock_(windowLock) {}
  ~SceneLoads() { stopAll(); }
  SceneLoads(const SceneLoads&) = delete;
  SceneLoads& operator=(const SceneLoads&) = delete;

  // The load of `scene` from `path`, started now unless it runs already; null with a
  // line ("PATH: no such file") in `error` when the file cannot be opened.
  SceneLoad* ensure(int32_t scene, const std::string& path, std::string& error);
  // Stops and lets go of every load but those of `wanted`. Never with the window's
  // lock held: a stop waits for the decoder's worker, which may wait for that lock.
  void keepOnly(const std::vector<int32_t>& wanted);
  void stopAll() { keepOnly({}); }
  // The scenes loading now (for tests and the memory bound).
  std::vector<int32_t> scenes() const;

 private:
  PhotoOptions options_;
  uint32_t pixelDepth_;
  CriticalSectionLock* windowLock_;
  std::vector<std::unique_ptr<SceneLoad>> loads_;
};

}  // namespace zevo
