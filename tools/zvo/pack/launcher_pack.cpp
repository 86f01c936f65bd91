#include "tools/zvo/pack/launcher_pack.h"

#include <utility>

#include "launcher/carried_resources.h"
#include "platform/lz/szdd_compressor.h"
#if !defined(_WIN32)
#include "platform/resource/appended_archive.h"
#endif
#include "tools/zvo/pack/pe_resources.h"

namespace zvo::pack {

namespace {

std::vector<uint8_t> carriedViewer(const CarriedFiles& files) {
  return files.storeViewer ? files.viewer : zevo::lz::compressSzdd(files.viewer.data(), files.viewer.size());
}

std::vector<uint8_t> flagsOf(const CarriedFiles& files) {
  // The block has a fixed length; bytes without a flag stay zero.
  std::vector<uint8_t> flags(zevo::launcher::kFlagsLength, 0);
  if (files.autoTurn) flags[0] = zevo::launcher::kAutoTurnFlag;
  return flags;
}

// A resource to carry: a type named by text, a numbered name, the bytes.
struct Carried {
  const char* type;
  uint16_t id;
  std::vector<uint8_t> data;
};

// What is carried besides the viewer: the image, or the tour and its scenes, then the flags.
std::vector<Carried> carriedBesideViewer(CarriedFiles& files, size_t& pictureSize) {
  using namespace zevo::launcher;
  std::vector<Carried> carried;
  pictureSize = 0;
  if (files.tour.empty()) {
    pictureSize = files.image.size();
    carried.push_back({kImageResourceType, kImageResource, std::move(files.image)});
  } else {
    pictureSize = files.tour.size();
    carried.push_back({kTourResourceType, kTourResource, std::move(files.tour)});
    for (size_t i = 0; i < files.scenes.size(); ++i) {
      pictureSize += files.scenes[i].size();
      carried.push_back({kSceneResourceType, static_cast<uint16_t>(kFirstSceneResource + i), std::move(files.scenes[i])});
    }
  }
  carried.push_back({kFlagsResourceType, kFlagsResource, flagsOf(files)});
  return carried;
}

}  // namespace

#if !defined(_WIN32)
PackedProgram packForLinux(CarriedFiles files) {
  using zevo::resources::ResourceEntry;
  using zevo::resources::ResourceId;
  PackedProgram out;
  std::vector<uint8_t> viewer = carriedViewer(files);
  out.viewerSize = files.viewer.size();
  out.carriedViewerSize = viewer.size();
  std::vector<ResourceEntry> entries;
  using namespace zevo::launcher;
  entries.push_back({ResourceId::of(kViewerResourceType), ResourceId::of(kViewerResource), kCarriedLanguage,
                     std::move(viewer)});
  for (Carried& c : carriedBesideViewer(files, out.pictureSize))
    entries.push_back({ResourceId::of(c.type), ResourceId::of(c.id), kCarriedLanguage, std::move(c.data)});
  out.bytes = zevo::resources::appendArchive(files.launcher, entries);
  out.launcherSize = zevo::resources::sizeWithoutAppendedArchive(files.launcher);
  return out;
}
#endif

bool packForWindows(CarriedFiles files, PackedProgram& out, std::string& reason) {
  // The build's programs keep their debug information; the packed one needs none.
  files.launcher = pe::withoutDebugInformation(files.launcher);
  files.viewer = pe::withoutDebugInformation(files.viewer);
  std::vector<pe::Resource> added;
  using namespace zevo::launcher;
  added.push_back({pe::ResourceKey::of(kViewerResourceType), pe::ResourceKey::of(kViewerResource), kCarriedLanguage,
                   carriedViewer(files)});
  for (Carried& c : carriedBesideViewer(files, out.pictureSize))
    added.push_back({pe::ResourceKey::of(c.type), pe::ResourceKey::of(c.id), kCarriedLanguage, std::move(c.data)});
  out.launcherSize = files.launcher.size();
  out.viewerSize = files.viewer.size();
  out.carriedViewerSize = added[0].data.size();
  return pe::addResources(files.launcher, added, out.bytes, reason);
}

}  // namespace zvo::pack
