/*
 * Builds one program file out of a launcher, a viewer, a picture and a flags block. Both packers
 * turn the CarriedFiles into three resources keyed by type, name and language, then hand them to
 * the archive writer or to the PE writer. They also record the sizes of the parts in
 * PackedProgram. The viewer passes through the same compress-or-store choice on both paths.
 */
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

}  // namespace

#if !defined(_WIN32)
PackedProgram packForLinux(CarriedFiles files) {
  using zevo::resources::ResourceEntry;
  using zevo::resources::ResourceId;
  PackedProgram out;
  std::vector<uint8_t> viewer = carriedViewer(files);
  // The sizes are taken before the entries are built, because the viewer and the image are moved
  // into them and would then report nothing useful. flagsOf still works afterwards, since it reads
  // just autoTurn.
  out.viewerSize = files.viewer.size();
  out.carriedViewerSize = viewer.size();
  out.pictureSize = files.image.size();
  std::vector<ResourceEntry> entries;
  using namespace zevo::launcher;
  entries.push_back({ResourceId::of(kViewerResourceType), ResourceId::of(kViewerResource), kCarriedLanguage,
                     std::move(viewer)});
  entries.push_back({ResourceId::of(kImageResourceType), ResourceId::of(kImageResource), kCarriedLanguage,
                     std::move(files.image)});
  entries.push_back({ResourceId::of(kFlagsResourceType), ResourceId::of(kFlagsResource), kCarriedLanguage,
                     flagsOf(files)});
  out.bytes = zevo::resources::appendArchive(files.launcher, entries);
  out.launcherSize = zevo::resources::sizeWithoutAppendedArchive(files.launcher);
  return out;
}
#endif

bool packForWindows(CarriedFiles files, PackedProgram& out, std::string& reason) {
  // The build's programs keep their debug information; the packed one needs none.
  files.launcher = pe::withoutDebugInformation(files.launcher);
  // Stripped before carriedViewer compresses it, so viewerSize below is the stripped size too.
  files.viewer = pe::withoutDebugInformation(files.viewer);
  std::vector<pe::Resource> added;
  using namespace zevo::launcher;
  added.push_back({pe::ResourceKey::of(kViewerResourceType), pe::ResourceKey::of(kViewerResource), kCarriedLanguage,
                   carriedViewer(files)});
  added.push_back({pe::ResourceKey::of(kImageResourceType), pe::ResourceKey::of(kImageResource), kCarriedLanguage,
                   files.image});
  added.push_back({pe::ResourceKey::of(kFlagsResourceType), pe::ResourceKey::of(kFlagsResource), kCarriedLanguage,
                   flagsOf(files)});
  out.launcherSize = files.launcher.size();
  out.viewerSize = files.viewer.size();
  // The indexes follow the order of the push_back calls above: 0 is the viewer, 1 the picture.
  out.carriedViewerSize = added[0].data.size();
  out.pictureSize = added[1].data.size();
  return pe::addResources(files.launcher, added, out.bytes, reason);
}

}  // namespace zvo::pack
