/*
 * Opens the file of each tour scene, decodes it on a decoder of its own and passes the load on for
 * release when a switch leaves the scene. Reports travel from a decoder to its SceneObserver and
 * on to the window while one is set; the end of a shown load also tells the SceneRelease to go. A
 * switch builds on three calls: ensure finds or starts a load, forwardTo connects it to the
 * window, and keepOnly drops the loads not wanted.
 */
#include "viewer/scene_loads.h"

#include <algorithm>

#include "foundation/file_stream.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/image_decoder.h"
#include "imagefile/progress_codes.h"

namespace zevo {

namespace {

constexpr int kWidePathLength = 520;

}  // namespace

void stopDecoder(LensModel* source) {
  void* out = nullptr;
  if (source == nullptr || source->QueryInterface(ids::DecoderControl, &out) < 0 || out == nullptr) return;
  ComHolder<DecoderControl> decoder;
  decoder.adopt(static_cast<DecoderControl*>(out));
  decoder->stop();
}

HResult SceneObserver::queryChain(const InterfaceId& id, void** out) {
  if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
  return ComponentBase::queryChain(id, out);
}

// Takes no lock, so a decoder can learn that its scene was left while another thread holds the
// window's lock. With no window set the answer is S_OK, which lets a scene decoded ahead run to
// its end.
HResult SceneObserver::queryContinue() {
  if (left_.load()) return E_LOAD_ABORTED;
  LoadObserver* window = window_.load();
  return window != nullptr ? window->queryContinue() : S_OK;
}

HResult SceneObserver::reportProgress(int32_t code) {
  LockGuard guard(*windowLock_);
  const int32_t family = progressFamily(code);
  if (family == kProgressPass) {
    // One pass stands for all before it: the rows are in the picture already.
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](int32_t c) { return progressFamily(c) == kProgressPass; }),
                kept_.end());
    kept_.push_back(code);
  } else if (family == kProgressPalette || code == S_LOAD_COMPLETE || code < 0) {
    kept_.push_back(code);
  }
  const bool end = code == S_LOAD_COMPLETE || code < 0;
  if (end) ended_.store(true);
  LoadObserver* window = window_.load();
  if (window == nullptr) return S_OK;
  const HResult reported = window->reportProgress(code);
  // The end is drawn: the scenes left can go now, and the next ones load, without
  // slowing this one.
  if (end && release_ != nullptr) release_->go();
  // Posted, not sent: windowLock_ is held here, and a send would wait for the window's thread,
  // which may want that lock.
  if (end && notify_ != nullptr) PostMessageA(notify_, MsgSceneEnded, static_cast<WPARAM>(scene_), 0);
  return reported;
}

// The replay calls the window directly and not this observer's reportProgress, so a replayed end
// neither starts the release nor posts MsgSceneEnded; keepOnly makes up for the first with
// shownAndEnded.
void SceneObserver::forwardTo(LoadObserver* window) {
  window_.store(window);
  if (window == nullptr) return;
  // Kept for the next time as well: a scene shown again replays them again.
  for (const int32_t code : std::vector<int32_t>(kept_)) window->reportProgress(code);
}

void SceneObserver::leave() {
  left_.store(true);
  forwardTo(nullptr);
}

SceneLoad* SceneLoads::ensure(int32_t scene, const std::string& path, std::string& error) {
  for (const auto& load : loads_) {
    if (load->scene == scene) return load.get();
  }
  WCHAR widePath[kWidePathLength];
  if (path.empty() || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, kWidePathLength) == 0) {
    error = path + ": the path cannot be used";
    return nullptr;
  }
  ComHolder<FileOpen> file(new FileStream());
  // Cleared so that an old ERROR_FILE_NOT_FOUND cannot pass for the reason when open fails without
  // setting one.
  SetLastError(0);
  const HResult opened = file->open(widePath);
  if (opened < 0) {
    const DWORD reason = GetLastError();
    error = path + ((reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND)
                        ? std::string(": no such file")
                        : ": " + resultMessage(opened) + " (" + resultHex(opened) + ")");
    return nullptr;
  }
  auto load = std::make_unique<SceneLoad>();
  load->scene = scene;
  load->path = path;
  load->stream = queryOrThrow<ByteStream>(file.get());
  auto* decoder = new ImageDecoder();
  load->source = ComHolder<LensModel>(static_cast<LensModel*>(decoder));
  decoder->setPhotoConverter(std::make_shared<PhotoFileConverter>(options_));
  load->observer = ComHolder<SceneObserver>(new SceneObserver(windowLock_, &release_, window_, scene));
  const HResult started = decoder->start(load->stream.get(), pixelDepth_, load->observer.get());
  if (started < 0) {
    error = path + ": " + resultMessage(started) + " (" + resultHex(started) + ")";
    stopDecoder(load->source.get());
    return nullptr;
  }
  // The load lives behind a unique_ptr, so the returned pointer stays good while loads_ grows or
  // is rebuilt, until keepOnly drops its scene.
  loads_.push_back(std::move(load));
  return loads_.back().get();
}

void SceneLoads::keepOnly(const std::vector<int32_t>& wanted) {
  std::vector<std::unique_ptr<SceneLoad>> kept, left;
  for (auto& load : loads_) {
    if (std::find(wanted.begin(), wanted.end(), load->scene) != wanted.end()) {
      kept.push_back(std::move(load));
    } else {
      load->observer->leave();
      left.push_back(std::move(load));
    }
  }
  loads_ = std::move(kept);
  // At most one switch's scenes wait: those of the one before go now.
  release_.go();
  // Held only after go, which would otherwise make the loads just left due at once as well.
  release_.hold(std::move(left));
  // A scene shown complete already (decoded ahead) has told its end before these
  // were held.
  for (const auto& load : loads_) {
    if (load->observer->shownAndEnded()) release_.go();
  }
}

void SceneLoads::stopAll() {
  keepOnly({});
  release_.finish();
}

LensModel* SceneLoads::source(int32_t scene) const {
  for (const auto& load : loads_) {
    if (load->scene == scene) return load->source.get();
  }
  return nullptr;
}

// False both for a load still running and for a scene with no load; loading tells the two apart.
bool SceneLoads::ended(int32_t scene) const {
  for (const auto& load : loads_) {
    if (load->scene == scene) return load->observer->ended();
  }
  return false;
}

std::vector<int32_t> SceneLoads::scenes() const {
  std::vector<int32_t> out;
  for (const auto& load : loads_) out.push_back(load->scene);
  return out;
}

}  // namespace zevo
