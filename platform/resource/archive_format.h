// The resource archive: the resources of one program in one block of bytes, as our
// resource compiler links it into a program and as `zvo pack` appends it to one.
//
// Layout (numbers little-endian):
//    0  char[4]  "ZRES"
//    4  u32      format version, 1
//    8  u32      entry count n
//   12  u32      size of the whole archive in bytes
//   16  n entries of 20 bytes:
//         u32  type: an id below 0x10000, or 0x80000000 | offset of a name
//         u32  name: the same
//         u32  language (low 16 bits)
//         u32  data offset from the archive's start, a multiple of 8
//         u32  data size
//   then the names (upper-case UTF-8, each ending in a zero byte), then the data blocks.
// Resource data keeps the layouts the system uses for each type (RT_STRING blocks,
// RT_GROUP_ICON directories, RT_DIALOG templates, RT_VERSION trees ...); the archive only
// files them under type, name and language.
//
// Nothing here depends on the operating system: the resource compiler and `zvo` use it
// as well as the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::resources {

inline constexpr uint32_t kArchiveVersion = 1;
inline constexpr size_t kArchiveHeaderSize = 16;
inline constexpr size_t kArchiveEntrySize = 20;
inline constexpr uint32_t kNameFlag = 0x80000000u;

// A resource type or name: a number (below 0x10000) or a string, compared without
// regard to case.
struct ResourceId {
  bool isNumber = true;
  uint16_t number = 0;
  std::string name;  // upper case when isNumber is false

  static ResourceId of(uint16_t id) { return ResourceId{true, id, {}}; }
  static ResourceId of(std::string_view text);
  bool operator==(const ResourceId& other) const;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0x0409;
  std::vector<uint8_t> data;
};

// Upper-cases the ASCII letters of a resource name.
std::string upperName(std::string_view text);

// Lays the entries out as an archive.
std::vector<uint8_t> writeArchive(const std::vector<ResourceEntry>& entries);

// One entry of a parsed archive; the pointers point into the archive's bytes.
struct ArchiveEntryView {
  bool typeIsNumber;
  uint16_t typeNumber;
  const char* typeName;  // when !typeIsNumber: NUL-terminated, inside the archive
  bool nameIsNumber;
  uint16_t nameNumber;
  const char* nameName;
  uint16_t language;
  const uint8_t* data;
  uint32_t size;
};

// Checks an archive completely (header, every entry, name and data range) and lists its
// entries. False, with `entries` empty, for anything damaged; nothing outside
// [bytes, bytes + size) is read.
bool parseArchive(const uint8_t* bytes, size_t size, std::vector<ArchiveEntryView>& entries);

// CRC-32 (the common reflected polynomial 0xEDB88320).
uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t crc = 0);

}  // namespace zevo::resources
