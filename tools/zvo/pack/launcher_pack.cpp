#include "tools/zvo/pack/launcher_pack.h"

#include <utility>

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
  std::vector<uint8_t> flags(36, 0);
  if (files.autoTurn) flags[0] = 'S';
  return flags;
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
  out.pictureSize = files.image.size();
  std::vector<ResourceEntry> entries;
  entries.push_back({ResourceId::of("EXE"), ResourceId::of(uint16_t{101}), 1033, std::move(viewer)});
  entries.push_back({ResourceId::of("ZEVO"), ResourceId::of(uint16_t{102}), 1033, std::move(files.image)});
  entries.push_back({ResourceId::of("FLAGS"), ResourceId::of(uint16_t{103}), 1033, flagsOf(files)});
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
  added.push_back({pe::ResourceKey::of("EXE"), pe::ResourceKey::of(uint16_t{101}), 1033, carriedViewer(files)});
  added.push_back({pe::ResourceKey::of("ZEVO"), pe::ResourceKey::of(uint16_t{102}), 1033, files.image});
  added.push_back({pe::ResourceKey::of("FLAGS"), pe::ResourceKey::of(uint16_t{103}), 1033, flagsOf(files)});
  out.launcherSize = files.launcher.size();
  out.viewerSize = files.viewer.size();
  out.carriedViewerSize = added[0].data.size();
  out.pictureSize = added[1].data.size();
  return pe::addResources(files.launcher, added, out.bytes, reason);
}

}  // namespace zvo::pack
