// The resource archive readers on raw bytes: the archive parser on the whole input, and
// the appended-archive lookup on the input taken as an executable's file (its trailer,
// the archive it points at, the checksum). Every entry must lie inside the bytes.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/resource/appended_archive.h"

namespace {

void checkEntries(const uint8_t* bytes, size_t size, const std::vector<zevo::resources::ArchiveEntryView>& entries) {
  for (const auto& e : entries) {
    if (e.size > 0 && (e.data < bytes || e.data + e.size > bytes + size)) std::abort();
    // Names are zero-terminated inside the archive; reading them must stay inside.
    for (const char* name : {e.typeIsNumber ? nullptr : e.typeName, e.nameIsNumber ? nullptr : e.nameName}) {
      if (name == nullptr) continue;
      const char* p = name;
      while (*p != 0) ++p;
      if (reinterpret_cast<const uint8_t*>(p) >= bytes + size) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo::resources;
  // Copies of exactly the input's size, so the address sanitizer sees any read past it.
  const std::vector<uint8_t> whole(data, data + size);
  std::vector<ArchiveEntryView> entries;
  if (parseArchive(whole.data(), whole.size(), entries)) checkEntries(whole.data(), whole.size(), entries);
  else if (!entries.empty()) std::abort();

  const size_t tailSize = size < kTrailerSize ? size : kTrailerSize;
  const std::vector<uint8_t> tail(data + size - tailSize, data + size);
  uint64_t offset = 0;
  uint32_t archiveSize = 0;
  if (locateAppendedArchive(tail.data(), tail.size(), size, offset, archiveSize)) {
    if (offset + archiveSize + kTrailerSize != size) std::abort();
    const std::vector<uint8_t> archive(data + offset, data + offset + archiveSize);
    if (checkAppendedArchive(archive.data(), archive.size(), tail.data())) {
      entries.clear();
      if (!parseArchive(archive.data(), archive.size(), entries)) std::abort();
      checkEntries(archive.data(), archive.size(), entries);
    }
  }
  (void)sizeWithoutAppendedArchive(whole);
  return 0;
}
