/*
 * Builds, finds, verifies and strips a resource archive at the end of an executable. Lookup works
 * backwards from the file's last 20 bytes: the trailer gives the archive's size and so its start,
 * and only then can the checksum and contents be tested. Appending first strips an archive that
 * passes both stages, then adds the new one.
 */
#include "platform/resource/appended_archive.h"

#include <cstring>

namespace zevo::resources {

namespace {

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> buildAppendedArchive(const std::vector<ResourceEntry>& entries) {
  std::vector<uint8_t> out = writeArchive(entries);
  // Size and checksum are taken before the trailer is added, since they cover the archive alone.
  const uint32_t size = static_cast<uint32_t>(out.size());
  const uint32_t crc = crc32(out.data(), out.size());
  append32(out, size);
  append32(out, crc);
  append32(out, kTrailerVersion);
  out.insert(out.end(), kTrailerMagic, kTrailerMagic + sizeof(kTrailerMagic));
  return out;
}

bool locateAppendedArchive(const uint8_t* tail, size_t tailSize, uint64_t fileSize, uint64_t& offset,
                           uint32_t& size) {
  if (tail == nullptr || tailSize < kTrailerSize || fileSize < kTrailerSize) return false;
  const uint8_t* trailer = tail + tailSize - kTrailerSize;
  if (std::memcmp(trailer + 12, kTrailerMagic, sizeof(kTrailerMagic)) != 0) return false;
  if (get32(trailer + 8) != kTrailerVersion) return false;
  size = get32(trailer);
  // fileSize is at least 20 here, so the subtraction cannot wrap, and the bound keeps offset from
  // going below 0. A file of 1000 bytes with a 200-byte archive gives offset 1000 - 20 - 200 =
  // 780.
  if (size < kArchiveHeaderSize || size > fileSize - kTrailerSize) return false;
  offset = fileSize - kTrailerSize - size;
  return true;
}

bool checkAppendedArchive(const uint8_t* archive, size_t size, const uint8_t* trailer) {
  if (archive == nullptr || trailer == nullptr || get32(trailer) != size) return false;
  if (crc32(archive, size) != get32(trailer + 4)) return false;
  // Parsed only for the verdict; the views are discarded.
  std::vector<ArchiveEntryView> entries;
  return parseArchive(archive, size, entries);
}

size_t sizeWithoutAppendedArchive(const std::vector<uint8_t>& file) {
  uint64_t offset = 0;
  uint32_t size = 0;
  if (!locateAppendedArchive(file.data(), file.size(), file.size(), offset, size)) return file.size();
  const uint8_t* trailer = file.data() + file.size() - kTrailerSize;
  // A trailer whose archive fails the check is taken as part of the executable, so nothing is cut
  // off.
  if (!checkAppendedArchive(file.data() + offset, size, trailer)) return file.size();
  return static_cast<size_t>(offset);
}

std::vector<uint8_t> appendArchive(const std::vector<uint8_t>& executable,
                                   const std::vector<ResourceEntry>& entries) {
  // Only the last archive is removed; one lying before it would stay.
  std::vector<uint8_t> out(executable.begin(),
                           executable.begin() + static_cast<std::ptrdiff_t>(sizeWithoutAppendedArchive(executable)));
  const std::vector<uint8_t> archive = buildAppendedArchive(entries);
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

}  // namespace zevo::resources
