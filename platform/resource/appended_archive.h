// A resource archive appended to an executable file, found at run time by FindResourceA
// like the resources linked into the program. `zvo pack` writes one to carry the
// launcher's "EXE", "ZEVO" and "FLAGS" resources.
//
// File layout: [the executable][archive (archive_format.h)][trailer, 20 bytes]
// Trailer (little-endian), at the very end of the file:
//    0  u32      archive size in bytes (the archive ends where the trailer begins)
//    4  u32      CRC-32 of the archive
//    8  u32      trailer version, 1
//   12  char[8]  "ZEVOAPND"
// A file whose trailer, size, checksum or archive does not hold up has no appended
// resources; nothing before the archive's start or past the file's end is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resource/archive_format.h"

namespace zevo::resources {

inline constexpr size_t kTrailerSize = 20;
inline constexpr uint32_t kTrailerVersion = 1;
inline constexpr char kTrailerMagic[8] = {'Z', 'E', 'V', 'O', 'A', 'P', 'N', 'D'};

// The bytes to append to an executable: the archive of the entries and its trailer.
std::vector<uint8_t> buildAppendedArchive(const std::vector<ResourceEntry>& entries);

// The bytes of `executable` with the entries appended. An archive that is already
// appended is replaced, so packing twice does not stack archives.
std::vector<uint8_t> appendArchive(const std::vector<uint8_t>& executable,
                                   const std::vector<ResourceEntry>& entries);

// Where the appended archive lies within a file of `fileSize` bytes whose last
// min(fileSize, kTrailerSize) bytes are `tail`: true with its offset and size when the
// trailer is sound (magic, version, a size that fits); the checksum and the archive are
// checked by the caller once the archive is read (checkAppendedArchive).
bool locateAppendedArchive(const uint8_t* tail, size_t tailSize, uint64_t fileSize, uint64_t& offset,
                           uint32_t& size);
// True when `archive` matches the checksum of the trailer and parses.
bool checkAppendedArchive(const uint8_t* archive, size_t size, const uint8_t* trailer);

// The executable without its appended archive (the whole file when it has none).
size_t sizeWithoutAppendedArchive(const std::vector<uint8_t>& file);

}  // namespace zevo::resources
