/*
 * Writes and reads the archive that holds resources, and computes the CRC-32 used to check it. An
 * archive is a header, a table of fixed-size entries, the zero-terminated names, then the data
 * blocks, with every reference stored as an offset from the archive's start. Reading copies no
 * names or data: it checks each offset against the size and returns views into the caller's bytes.
 * Those bytes must therefore outlive the views.
 */
#include "platform/resource/archive_format.h"

#include <array>
#include <cstring>

namespace zevo::resources {

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads an id field: a number, or a name that must end inside the archive.
bool readId(const uint8_t* bytes, size_t size, uint32_t field, bool& isNumber, uint16_t& number, const char*& name) {
  // Without the flag the field is the number itself and must fit 16 bits; with it, the remaining
  // bits are the name's offset.
  if ((field & kNameFlag) == 0) {
    if (field > 0xFFFF) return false;
    isNumber = true;
    number = static_cast<uint16_t>(field);
    name = nullptr;
    return true;
  }
  const uint32_t offset = field & ~kNameFlag;
  if (offset < kArchiveHeaderSize || offset >= size) return false;
  // Requires a zero byte before the archive's end, so that reading the name as a C string stays
  // inside it.
  if (std::memchr(bytes + offset, 0, size - offset) == nullptr) return false;
  isNumber = false;
  number = 0;
  name = reinterpret_cast<const char*>(bytes + offset);
  return true;
}

}  // namespace

// Changes only a to z, whatever the locale; other bytes are kept.
std::string upperName(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

ResourceId ResourceId::of(std::string_view text) { return ResourceId{false, 0, upperName(text)}; }

// A number never equals a name, and the member that is not in use is ignored. Names are compared
// exactly as stored, so case is levelled only for ids made through of().
bool ResourceId::operator==(const ResourceId& other) const {
  if (isNumber != other.isNumber) return false;
  return isNumber ? number == other.number : name == other.name;
}

std::vector<uint8_t> writeArchive(const std::vector<ResourceEntry>& entries) {
  // Names first, to know where the data begins.
  std::vector<uint8_t> names;
  // The table's size follows from the entry count, so name offsets are final before any output
  // exists. A name used twice is stored twice.
  const size_t namesStart = kArchiveHeaderSize + entries.size() * kArchiveEntrySize;
  auto nameField = [&](const ResourceId& id) -> uint32_t {
    if (id.isNumber) return id.number;
    const uint32_t at = static_cast<uint32_t>(namesStart + names.size());
    names.insert(names.end(), id.name.begin(), id.name.end());
    names.push_back(0);
    return kNameFlag | at;
  };
  std::vector<std::array<uint32_t, 2>> ids;
  ids.reserve(entries.size());
  for (const ResourceEntry& e : entries) ids.push_back({nameField(e.type), nameField(e.name)});

  std::vector<uint8_t> out(namesStart);
  out.insert(out.end(), names.begin(), names.end());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Rounds up to a multiple of 8 with zero bytes, as parseArchive demands: 61 becomes 64, while
    // 64 stays.
    out.resize((out.size() + 7) & ~size_t{7});
    const size_t at = kArchiveHeaderSize + i * kArchiveEntrySize;
    put32(out, at, ids[i][0]);
    put32(out, at + 4, ids[i][1]);
    put32(out, at + 8, entries[i].language);
    // out.size() is this entry's data offset only until the insert below.
    put32(out, at + 12, static_cast<uint32_t>(out.size()));
    put32(out, at + 16, static_cast<uint32_t>(entries[i].data.size()));
    out.insert(out.end(), entries[i].data.begin(), entries[i].data.end());
  }
  std::memcpy(out.data(), "ZRES", 4);
  put32(out, 4, kArchiveVersion);
  put32(out, 8, static_cast<uint32_t>(entries.size()));
  // The total is known only now; parseArchive rejects an archive whose size differs from it.
  put32(out, 12, static_cast<uint32_t>(out.size()));
  return out;
}

bool parseArchive(const uint8_t* bytes, size_t size, std::vector<ArchiveEntryView>& entries) {
  entries.clear();
  if (bytes == nullptr || size < kArchiveHeaderSize || std::memcmp(bytes, "ZRES", 4) != 0) return false;
  if (get32(bytes + 4) != kArchiveVersion || get32(bytes + 12) != size) return false;
  const uint32_t count = get32(bytes + 8);
  // Dividing instead of multiplying avoids overflow, and it shows that the whole table lies inside
  // the archive before any entry is read or memory is reserved.
  if (count > (size - kArchiveHeaderSize) / kArchiveEntrySize) return false;
  // Collected apart, so a bad entry leaves the caller's list empty instead of half filled.
  std::vector<ArchiveEntryView> found;
  found.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + kArchiveHeaderSize + static_cast<size_t>(i) * kArchiveEntrySize;
    ArchiveEntryView v{};
    if (!readId(bytes, size, get32(e), v.typeIsNumber, v.typeNumber, v.typeName)) return false;
    if (!readId(bytes, size, get32(e + 4), v.nameIsNumber, v.nameNumber, v.nameName)) return false;
    const uint32_t language = get32(e + 8), offset = get32(e + 12), length = get32(e + 16);
    // offset > size is tested before size - offset is computed, which would otherwise wrap. An
    // empty block may start exactly at the end.
    if (language > 0xFFFF || offset % 8 != 0 || offset > size || length > size - offset) return false;
    v.language = static_cast<uint16_t>(language);
    v.data = bytes + offset;
    v.size = length;
    found.push_back(v);
  }
  entries = std::move(found);
  return true;
}

// Passing one block's result as crc continues the sum over the next block, because the inversion
// on entry undoes the one on return.
uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t crc) {
  // Built once, on the first call; entry n is the effect of shifting the byte n through eight
  // steps.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace zevo::resources
