// Private to platform/: the resources of the program and of other files, as parsed
// archives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/resource/archive_format.h"
#include "platform/win32_types.h"

namespace platform {

// One resource; an HRSRC points at one of these.
struct Resource {
  zevo::resources::ArchiveEntryView entry;
};

// The parsed resources of one archive, owning its bytes when they were read from a file.
struct ResourceSet {
  std::vector<uint8_t> bytes;  // empty for a linked archive
  std::vector<Resource> resources;
};

// The resources of an archive appended to the file at path, or null when there is none
// or it is damaged. Reads only the trailer and the archive.
std::unique_ptr<ResourceSet> readAppendedArchive(const std::string& path);

// The resource of `type` and `name` among the program's resources, or null (the last
// error set). language 0 prefers US English, then neutral, then any.
const Resource* findProgramResource(LPCSTR type, LPCSTR name, WORD language);
// The same search over one set.
const Resource* findResourceIn(const ResourceSet& set, LPCSTR type, LPCSTR name, WORD language);

}  // namespace platform
