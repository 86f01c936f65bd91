/*
 * Reads the resources of a 32-bit Windows program, adds or replaces some, and cuts off trailing
 * debug data. parse checks the headers into a Layout that every other step relies on for its
 * offsets. readTree walks the existing resource tree into a flat list, and layoutTree writes such
 * a list back as a sorted three-level tree. addResources joins the two and appends the new tree as
 * an extra section instead of editing the old one. Input that fails a check gives a reason, or in
 * withoutDebugInformation the unchanged program.
 */
#include "tools/zvo/pack/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace zvo::pe {
namespace {

constexpr uint32_t kSectionHeaderSize = 40;
// Indexes into the optional header's data directory, whose 8-byte entries (address, size) start 96
// bytes into that header.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;
constexpr size_t kMaxResources = 65536;
constexpr uint32_t kInitializedDataRead = 0x00000040u | 0x40000000u;

// The get and put helpers work in little-endian order, whatever the host's, and check no bounds:
// the caller must know that the bytes exist.
uint16_t get16(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t get32(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void put16(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Rounds up to a multiple: 0x1234 with alignment 0x200 gives 0x1400. The alignment must not be
// zero, which parse ensures for both header alignments.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
bool powerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A section with rawSize 0 has no bytes in the file, so its rawOffset means nothing; parse leaves
// it unchecked and other code must skip it.
struct Section {
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
  uint32_t characteristics = 0;
};

// The headers of a PE32 file, checked to lie inside it.
struct Layout {
  uint64_t coff = 0;      // file offset of the COFF header
  uint64_t optional = 0;  // of the optional header
  uint64_t table = 0;     // of the section table
  uint32_t sectionCount = 0;
  uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0;
  uint32_t resourceRva = 0, resourceSize = 0;
  uint32_t securityRva = 0, securitySize = 0;
  std::vector<Section> sections;
};

// Expects a fresh Layout, as sections are appended to it. The failure returns use the comma
// operator: the reason is assigned and false is returned. Offsets are held in 64 bits so that sums
// of 32-bit fields from the file can't wrap past the size tests.
bool parse(const std::vector<uint8_t>& file, Layout& l, std::string& reason) {
  const uint64_t size = file.size();
  // 64 bytes is the DOS header, whose last field, at 0x3C, locates the PE header.
  if (size < 64 || file[0] != 'M' || file[1] != 'Z') return reason = "not a Windows program (no MZ header)", false;
  const uint64_t pe = get32(file, 0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte COFF header.
  if (pe + 24 > size) return reason = "truncated Windows program (PE header outside the file)", false;
  if (std::memcmp(file.data() + pe, "PE\0\0", 4) != 0) return reason = "not a Windows program (no PE signature)", false;
  l.coff = pe + 4;
  l.sectionCount = get16(file, l.coff + 2);
  const uint32_t optionalSize = get16(file, l.coff + 16);
  l.optional = l.coff + 20;
  // 96 bytes is the fixed part of a PE32 optional header, up to the data directory.
  if (optionalSize < 96 || l.optional + optionalSize > size)
    return reason = "truncated Windows program (optional header)", false;
  // The field offsets used here hold for PE32. The 64-bit format has another magic number and
  // places some of these fields elsewhere.
  if (get16(file, l.optional) != 0x10B) return reason = "not a 32-bit Windows program (PE32)", false;
  l.sectionAlignment = get32(file, l.optional + 32);
  l.fileAlignment = get32(file, l.optional + 36);
  l.sizeOfHeaders = get32(file, l.optional + 60);
  if (!powerOfTwo(l.sectionAlignment) || !powerOfTwo(l.fileAlignment) || l.fileAlignment > l.sectionAlignment)
    return reason = "the program's section or file alignment is not sound", false;
  const uint32_t directories = get32(file, l.optional + 92);
  // All 16 entries need 96 + 8 * 16 = 224 bytes.
  if (directories > 16 || 96 + 8ull * directories > optionalSize)
    return reason = "the program's data directory does not fit its optional header", false;
  // addResources overwrites this entry in place and can't make room for one, so a directory
  // without it is refused here.
  if (directories <= kResourceDirectory) return reason = "the program has no resource directory entry", false;
  l.resourceRva = get32(file, l.optional + 96 + 8 * kResourceDirectory);
  l.resourceSize = get32(file, l.optional + 100 + 8 * kResourceDirectory);
  // A directory too short for this entry leaves both values at zero, which addResources reads as
  // unsigned.
  if (directories > kSecurityDirectory) {
    l.securityRva = get32(file, l.optional + 96 + 8 * kSecurityDirectory);
    l.securitySize = get32(file, l.optional + 100 + 8 * kSecurityDirectory);
  }
  l.table = l.optional + optionalSize;
  if (l.sectionCount == 0 || l.table + uint64_t{kSectionHeaderSize} * l.sectionCount > size)
    return reason = "truncated Windows program (section table)", false;
  for (uint32_t i = 0; i < l.sectionCount; ++i) {
    const uint64_t at = l.table + uint64_t{kSectionHeaderSize} * i;
    Section s{get32(file, at + 8), get32(file, at + 12), get32(file, at + 16), get32(file, at + 20),
              get32(file, at + 36)};
    if (s.rawSize != 0 && uint64_t{s.rawOffset} + s.rawSize > size)
      return reason = "truncated Windows program (a section lies outside the file)", false;
    l.sections.push_back(s);
  }
  return true;
}

// The file offset of `length` bytes at `rva`, when they lie in one section's file data.
bool fileOffset(const Layout& l, uint64_t rva, uint64_t length, uint64_t& offset) {
  for (const Section& s : l.sections) {
    // Measured against rawSize, not virtualSize, because the bytes must exist in the file. With a
    // section at address 0x3000, raw offset 0x1400 and raw size 0x200, rva 0x3010 maps to 0x1410.
    if (rva >= s.virtualAddress && rva - s.virtualAddress + length <= s.rawSize) {
      offset = s.rawOffset + (rva - s.virtualAddress);
      return true;
    }
  }
  return false;
}

// Walks the tree depth first and appends one Resource for each data entry. Offsets inside the tree
// count from `base`. The three allowances bound the work and memory: `budget` for tree bytes read,
// `copyBudget` for name characters copied, `dataLeft` for resource data copied.
struct TreeReader {
  const std::vector<uint8_t>& file;
  const Layout& layout;
  std::vector<Resource>& out;
  std::string& reason;
  uint64_t base = 0;  // file offset of the tree
  uint64_t limit = 0; // bytes of the tree readable in its section
  uint64_t dataLeft = 0;  // the sections' bytes: distinct resources cannot hold more
  // The tree's bytes not yet accounted for. Every directory, entry, data entry and name
  // read takes its size from it, so a tree whose parts point at each other again and again
  // (65535 types sharing one directory of 65535 names) is refused once it has claimed more
  // than the tree holds: the work stays linear in the file's size.
  uint64_t budget = 0;
  // Names may be shared (a writer stores each string once); each is read once, and the
  // characters copied for every entry and resource that carries one come from a budget of
  // a fixed multiple of the tree's size.
  std::map<uint64_t, std::u16string> names = {};
  uint64_t copyBudget = 0;
  static constexpr uint64_t kCopiesPerByte = 16;
  static constexpr uint64_t kCopiesAtLeast = 1u << 16;

  // Subtracts rather than adds, so a huge length can't overflow into a passing test.
  bool in(uint64_t offset, uint64_t length) const { return offset <= limit && length <= limit - offset; }
  bool claim(uint64_t bytes) {
    if (bytes > budget) return reason = "the resource tree holds more entries than its bytes can (a hostile tree)", false;
    budget -= bytes;
    return true;
  }
  bool copy(uint64_t characters) {
    if (characters > copyBudget) return reason = "the resource tree repeats its names too often (a hostile tree)", false;
    copyBudget -= characters;
    return true;
  }

  bool key(uint32_t field, ResourceKey& k) {
    // The top bit tells the two forms apart: clear means a numeric id, set means that the other 31
    // bits are the offset of a name string in the tree.
    if ((field & 0x80000000u) == 0) {
      if (field > 0xFFFF) return reason = "a resource id is out of range", false;
      k = ResourceKey::of(static_cast<uint16_t>(field));
      return true;
    }
    const uint64_t at = field & 0x7FFFFFFFu;
    auto known = names.find(at);
    if (known == names.end()) {
      if (!in(at, 2)) return reason = "a resource name lies outside the resource section", false;
      const uint16_t length = get16(file, base + at);
      // The string is a 16-bit length followed by that many UTF-16 units, hence two bytes for
      // each.
      if (!in(at + 2, 2ull * length)) return reason = "a resource name lies outside the resource section", false;
      // Charged on the first reading; later uses find the name in the map and pay through copy
      // instead.
      if (!claim(2 + 2ull * length)) return false;
      std::u16string name;
      for (uint16_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(get16(file, base + at + 2 + 2 * i)));
      known = names.emplace(at, std::move(name)).first;
    }
    if (!copy(known->second.size())) return false;
    k.isName = true;
    k.id = 0;
    k.name = known->second;
    return true;
  }

  // Level 0 types, 1 names, 2 languages, whose entries point at data entries.
  bool directory(uint64_t at, int level, Resource& path) {
    if (!in(at, 16)) return reason = "a resource directory lies outside the resource section", false;
    // Named entries and id entries are counted separately and follow each other in one array. The
    // sum is taken in 64 bits, as it can pass 65535.
    const uint64_t count = uint64_t{get16(file, base + at + 12)} + get16(file, base + at + 14);
    if (!in(at + 16, 8 * count)) return reason = "a resource directory lies outside the resource section", false;
    if (!claim(16 + 8 * count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t entry = base + at + 16 + 8 * i;
      const uint32_t nameField = get32(file, entry), target = get32(file, entry + 4);
      const bool subdirectory = (target & 0x80000000u) != 0;
      // Also ends the recursion: a directory that points back at itself is met again at level 2,
      // where a subdirectory is refused.
      if (subdirectory != (level < 2)) return reason = "the resource tree is not three levels deep", false;
      // `path` is shared by the whole walk. Each level overwrites its own part, so at a data entry
      // it holds the type, name and language that led there.
      if (level == 0) {
        if (!key(nameField, path.type)) return false;
      } else if (level == 1) {
        if (!key(nameField, path.name)) return false;
      } else {
        if (nameField > 0xFFFF) return reason = "a resource language is out of range", false;
        path.language = static_cast<uint16_t>(nameField);
      }
      if (subdirectory) {
        if (!directory(target & 0x7FFFFFFFu, level + 1, path)) return false;
        continue;
      }
      if (!in(target, 16)) return reason = "a resource data entry lies outside the resource section", false;
      if (!claim(16)) return false;
      // Unlike the other links in the tree, the data's address is relative to the image, so it
      // goes through the section table and may lie in another section.
      const uint32_t dataRva = get32(file, base + target), dataSize = get32(file, base + target + 4);
      uint64_t dataAt = 0;
      if (!fileOffset(layout, dataRva, dataSize, dataAt))
        return reason = "a resource's data lies outside the program's sections", false;
      if (out.size() >= kMaxResources) return reason = "the program has too many resources", false;
      if (dataSize > dataLeft) return reason = "the program's resources share their data (a hostile tree)", false;
      // Pays for the two names before the Resource below copies them.
      if (!copy(path.type.name.size() + path.name.name.size())) return false;
      dataLeft -= dataSize;
      Resource r{path.type, path.name, path.language, {}, get32(file, base + target + 8)};
      r.data.assign(file.begin() + static_cast<std::ptrdiff_t>(dataAt),
                    file.begin() + static_cast<std::ptrdiff_t>(dataAt + dataSize));
      out.push_back(std::move(r));
    }
    return true;
  }
};

bool readTree(const std::vector<uint8_t>& file, const Layout& l, std::vector<Resource>& out, std::string& reason) {
  out.clear();
  // A program without resources is valid and gives an empty list.
  if (l.resourceRva == 0 && l.resourceSize == 0) return true;
  const Section* home = nullptr;
  for (const Section& s : l.sections)
    if (l.resourceRva >= s.virtualAddress && l.resourceRva - s.virtualAddress < s.rawSize) home = &s;
  if (home == nullptr) return reason = "the resource directory lies outside the program's sections", false;
  TreeReader reader{file, l, out, reason};
  // The readable range runs to the end of the section's file data, whatever size the directory
  // entry states. For a section at raw offset 0x1400 with 0x400 bytes and a tree 0x10 into it,
  // base is 0x1410 and limit 0x3F0.
  reader.base = home->rawOffset + (l.resourceRva - home->virtualAddress);
  reader.limit = uint64_t{home->rawOffset} + home->rawSize - reader.base;
  reader.budget = reader.limit;
  reader.copyBudget = TreeReader::kCopiesPerByte * reader.limit + TreeReader::kCopiesAtLeast;
  for (const Section& s : l.sections) reader.dataLeft += s.rawSize;
  Resource path;
  return reader.directory(0, 0, path);
}

// The order of a resource directory: names first, compared without case, then ids.
bool before(const ResourceKey& a, const ResourceKey& b) {
  if (a.isName != b.isName) return a.isName;
  if (!a.isName) return a.id < b.id;
  // Folds the ASCII letters a to z; other characters compare by their code.
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

// Lays out a whole resource tree for `resources` as the contents of a section at `rva`.
std::vector<uint8_t> layoutTree(std::vector<const Resource*> resources, uint32_t rva) {
  // Windows looks entries up in sorted order, so each level must be sorted. The sort also brings
  // equal types, and equal names within a type, together for the runs below.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource* a, const Resource* b) {
    if (before(a->type, b->type)) return true;
    if (before(b->type, a->type)) return false;
    if (before(a->name, b->name)) return true;
    if (before(b->name, a->name)) return false;
    return a->language < b->language;
  });
  // Runs of equal keys: [first, last) per type, and per name inside it.
  struct Run {
    size_t first, last;
  };
  // Relies on the sort: equal keys are neighbours. Types A, A, B give the runs [0, 2) and [2, 3).
  auto runs = [&](size_t first, size_t last, bool byType) {
    std::vector<Run> result;
    for (size_t i = first; i < last;) {
      size_t j = i + 1;
      while (j < last && (byType ? resources[j]->type == resources[i]->type : resources[j]->name == resources[i]->name)) ++j;
      result.push_back({i, j});
      i = j;
    }
    return result;
  };
  const std::vector<Run> types = runs(0, resources.size(), true);
  std::vector<std::vector<Run>> names;
  names.reserve(types.size());
  for (const Run& t : types) names.push_back(runs(t.first, t.last, false));

  auto directorySize = [](size_t entries) { return 16 + 8 * entries; };
  // Offsets: root, type directories, name directories (language level), then data entries,
  // strings and the data.
  uint64_t at = directorySize(types.size());
  // All offsets are fixed before a byte is written, because parents store the offsets of their
  // children. With one numeric type, name and language, the root takes 0 to 24, the type directory
  // starts at 24, the name directory at 48, the data entry at 72 and the data at 88.
  std::vector<uint64_t> typeAt, nameAt;
  for (size_t t = 0; t < types.size(); ++t) {
    typeAt.push_back(at);
    at += directorySize(names[t].size());
  }
  for (size_t t = 0; t < types.size(); ++t)
    for (const Run& n : names[t]) {
      nameAt.push_back(at);
      at += directorySize(n.last - n.first);
    }
  const uint64_t entriesAt = at;
  at += 16 * resources.size();
  std::map<std::u16string, uint64_t> stringAt;
  // emplace succeeds for the first use of a string, so a name shared by several keys takes space
  // once. The map compares exactly, so spellings that differ in case are stored apart.
  for (const Resource* r : resources)
    for (const ResourceKey* k : {&r->type, &r->name})
      if (k->isName && stringAt.emplace(k->name, at).second) at += 2 + 2 * k->name.size();
  std::vector<uint64_t> dataAt;
  for (const Resource* r : resources) {
    at = alignUp(at, 8);
    dataAt.push_back(at);
    at += r->data.size();
  }

  // Zero filled, so the header fields not written below and the padding between data blocks stay
  // zero.
  std::vector<uint8_t> tree(at, 0);
  // Entries must come with names before ids, as the sort leaves them: the header records just the
  // two counts, and a reader takes the first `named` entries for names.
  auto writeDirectory = [&](uint64_t where, const std::vector<std::pair<const ResourceKey*, uint32_t>>& entries) {
    uint16_t named = 0;
    for (const auto& e : entries) named = static_cast<uint16_t>(named + (e.first->isName ? 1 : 0));
    put16(tree, where + 12, named);
    put16(tree, where + 14, static_cast<uint16_t>(entries.size() - named));
    for (size_t i = 0; i < entries.size(); ++i) {
      const ResourceKey& k = *entries[i].first;
      put32(tree, where + 16 + 8 * i,
            k.isName ? 0x80000000u | static_cast<uint32_t>(stringAt[k.name]) : uint32_t{k.id});
      put32(tree, where + 20 + 8 * i, entries[i].second);
    }
  };
  std::vector<std::pair<const ResourceKey*, uint32_t>> rootEntries;
  size_t nameIndex = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    // The top bit marks the target as a subdirectory. A run's keys are equal, so its first
    // resource supplies the key.
    rootEntries.push_back({&resources[types[t].first]->type, 0x80000000u | static_cast<uint32_t>(typeAt[t])});
    std::vector<std::pair<const ResourceKey*, uint32_t>> typeEntries;
    for (const Run& n : names[t]) {
      // Counts through all types without a reset, in the order in which nameAt was filled.
      const uint64_t here = nameAt[nameIndex++];
      typeEntries.push_back({&resources[n.first]->name, 0x80000000u | static_cast<uint32_t>(here)});
      std::vector<std::pair<const ResourceKey*, uint32_t>> languageEntries;
      std::vector<ResourceKey> languages;
      // languageEntries keeps pointers into this vector; without the reservation, growth would
      // move the keys and leave those pointers dangling.
      languages.reserve(n.last - n.first);
      for (size_t i = n.first; i < n.last; ++i) {
        languages.push_back(ResourceKey::of(resources[i]->language));
        // No top bit here: the target is a data entry, and entry i belongs to resources[i] after
        // sorting.
        languageEntries.push_back({&languages.back(), static_cast<uint32_t>(entriesAt + 16 * i)});
      }
      writeDirectory(here, languageEntries);
    }
    writeDirectory(typeAt[t], typeEntries);
  }
  writeDirectory(0, rootEntries);
  for (size_t i = 0; i < resources.size(); ++i) {
    const uint64_t entry = entriesAt + 16 * i;
    // The data address includes the section's rva, so the finished tree is right at that address
    // alone.
    put32(tree, entry, static_cast<uint32_t>(rva + dataAt[i]));
    put32(tree, entry + 4, static_cast<uint32_t>(resources[i]->data.size()));
    put32(tree, entry + 8, resources[i]->codePage);
    if (!resources[i]->data.empty())
      std::memcpy(tree.data() + dataAt[i], resources[i]->data.data(), resources[i]->data.size());
  }
  for (const auto& [name, where] : stringAt) {
    put16(tree, where, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) put16(tree, where + 2 + 2 * i, static_cast<uint16_t>(name[i]));
  }
  return tree;
}

// A section's name: its 8 bytes, or, for "/N", the string at N in the COFF string table.
std::string sectionName(const std::vector<uint8_t>& file, const Layout& l, uint32_t index, uint64_t strings,
                        uint64_t stringsEnd) {
  const uint64_t at = l.table + uint64_t{kSectionHeaderSize} * index;
  std::string name(reinterpret_cast<const char*>(file.data() + at), 8);
  // A name that fills all 8 bytes has no terminator; find then returns npos and the minimum keeps
  // 8.
  name.resize(std::min<size_t>(name.find('\0'), 8));
  if (name.size() < 2 || name[0] != '/' || strings == 0) return name;
  uint64_t offset = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
    offset = offset * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  std::string full;
  // N counts from the start of the string table, including its 4-byte length, so the first string
  // is "/4". Reading stops at a zero byte, at the table's end or after 256 characters.
  for (uint64_t p = strings + offset; p < stringsEnd && file[p] != 0 && full.size() < 256; ++p)
    full.push_back(static_cast<char>(file[p]));
  return full;
}

}  // namespace

// Cuts only when the debug sections and symbols form the tail of both the section table and the
// file. In every other case it returns the program unchanged, so the caller can't tell whether
// anything was removed.
std::vector<uint8_t> withoutDebugInformation(const std::vector<uint8_t>& program) {
  Layout l;
  std::string reason;
  if (!parse(program, l, reason)) return program;
  const uint64_t size = program.size();
  // The COFF symbol table (18 bytes a symbol) and the string table after it, which starts
  // with its own length.
  const uint64_t symbols = get32(program, l.coff + 8), symbolCount = get32(program, l.coff + 12);
  uint64_t strings = 0, symbolsEnd = symbols;
  if (symbols != 0) {
    strings = symbols + 18 * symbolCount;
    // Four bytes must be there for the string table's length, which is read next and counts
    // itself.
    if (strings + 4 > size) return program;
    symbolsEnd = strings + get32(program, strings);
    if (symbolsEnd > size || symbolsEnd < strings + 4) return program;
  }
  uint32_t first = l.sectionCount;  // the first of the trailing debug sections
  while (first > 0 && sectionName(program, l, first - 1, strings, symbolsEnd).rfind(".debug", 0) == 0) --first;
  // A debug section in front of a kept one can't be dropped by shortening the table, so the
  // program stays as it is.
  for (uint32_t i = 0; i < first; ++i)
    if (sectionName(program, l, i, strings, symbolsEnd).rfind(".debug", 0) == 0) return program;
  if (first == 0 || (first == l.sectionCount && symbols == 0)) return program;

  // Everything from `cut` to the end is debug data or symbols, and nothing kept lies there.
  uint64_t cut = symbols != 0 ? symbols : size, end = symbolsEnd;
  // Widens the range to cover the debug sections' file data: cut moves down to the earliest byte,
  // end up to the last.
  for (uint32_t i = first; i < l.sectionCount; ++i) {
    const Section& s = l.sections[i];
    if (s.rawSize == 0) continue;
    cut = std::min<uint64_t>(cut, s.rawOffset);
    end = std::max<uint64_t>(end, uint64_t{s.rawOffset} + s.rawSize);
  }
  // Bytes after `end` would belong to something else and be lost in the cut. `end` is still zero
  // when there are no symbols and the debug sections hold no file data; then there is nothing to
  // cut but the headers can still go.
  if (end != size && !(symbols == 0 && end == 0)) return program;
  if (symbols == 0 && first == l.sectionCount) return program;
  uint64_t imageEnd = l.sizeOfHeaders;
  for (uint32_t i = 0; i < first; ++i) {
    const Section& s = l.sections[i];
    // Kept data that reaches past the cut would be truncated.
    if (s.rawSize != 0 && uint64_t{s.rawOffset} + s.rawSize > cut) return program;
    imageEnd = std::max<uint64_t>(imageEnd, uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize));
  }
  const uint32_t directories = get32(program, l.optional + 92);
  for (uint32_t d = 0; d < directories; ++d) {
    const uint64_t rva = get32(program, l.optional + 96 + 8 * d);
    if (d == kSecurityDirectory || rva == 0) continue;  // the signature's field is a file offset
    // A directory that points beyond the kept sections refers to something about to be removed.
    if (rva >= imageEnd) return program;
  }

  std::vector<uint8_t> out(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(cut));
  uint32_t removedData = 0;
  for (uint32_t i = first; i < l.sectionCount; ++i) {
    // 0x40 marks initialized data; these sizes are taken off the header's total below.
    if (l.sections[i].characteristics & 0x40u) removedData += l.sections[i].rawSize;
    const uint64_t at = l.table + uint64_t{kSectionHeaderSize} * i;
    // The cleared headers also give addResources the zero bytes that it requires for its new
    // section header.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
              out.begin() + static_cast<std::ptrdiff_t>(at + kSectionHeaderSize), 0);
  }
  put16(out, l.coff + 2, static_cast<uint16_t>(first));
  // Kept sections with names longer than 8 characters (.eh_frame) name them through the
  // string table: a new one holds just those, after an empty symbol table, so that tools
  // that read section names still find them.
  std::vector<uint8_t> names(4, 0);
  // `names` starts with 4 bytes for its length, so the first name becomes "/4". If that is
  // .eh_frame, with 9 characters and a terminator, the next one becomes "/14".
  for (uint32_t i = 0; i < first; ++i) {
    const uint64_t at = l.table + uint64_t{kSectionHeaderSize} * i;
    if (out[at] != '/') continue;
    const std::string name = sectionName(program, l, i, strings, symbolsEnd);
    const std::string field = "/" + std::to_string(names.size());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + 8), 0);
    std::memcpy(out.data() + at, field.data(), std::min<size_t>(field.size(), 8));
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
  }
  if (names.size() > 4) {
    put32(names, 0, static_cast<uint32_t>(names.size()));
    put32(out, l.coff + 8, static_cast<uint32_t>(out.size()));  // PointerToSymbolTable: no symbols, then the names
    out.insert(out.end(), names.begin(), names.end());
  } else {
    put32(out, l.coff + 8, 0);
  }
  put32(out, l.coff + 12, 0);  // NumberOfSymbols
  const uint32_t initialized = get32(out, l.optional + 8);
  // Stops at zero, since the header's total may be smaller than the sizes removed.
  put32(out, l.optional + 8, initialized >= removedData ? initialized - removedData : 0);
  // The image now ends with the last kept section, so its size in memory is computed anew.
  put32(out, l.optional + 56, static_cast<uint32_t>(alignUp(imageEnd, l.sectionAlignment)));
  put32(out, l.optional + 64, 0);  // CheckSum
  return out;
}

ResourceKey ResourceKey::of(uint16_t number) { return ResourceKey{false, number, {}}; }

ResourceKey ResourceKey::of(const std::string& ascii) {
  ResourceKey k{true, 0, {}};
  // Goes through unsigned char so that a byte of 0x80 or more is not sign-extended into 0xFF80 and
  // up.
  for (char c : ascii) k.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return k;
}

bool ResourceKey::operator==(const ResourceKey& other) const {
  // Names are equal when neither sorts before the other, so "exe" equals "EXE". Sharing `before`
  // with the sort keeps grouping and replacement in step with the directory order.
  return isName == other.isName && (isName ? !before(*this, other) && !before(other, *this) : id == other.id);
}

bool readResources(const std::vector<uint8_t>& program, std::vector<Resource>& resources, std::string& reason) {
  Layout layout;
  return parse(program, layout, reason) && readTree(program, layout, resources, reason);
}

// Builds a complete new tree from the existing and added resources, appends it as a section and
// points the resource directory at it. `out` is written after the last check, so a failure leaves
// it untouched.
bool addResources(const std::vector<uint8_t>& program, const std::vector<Resource>& added,
                  std::vector<uint8_t>& out, std::string& reason) {
  Layout l;
  std::vector<Resource> existing;
  if (!parse(program, l, reason) || !readTree(program, l, existing, reason)) return false;
  if (l.securityRva != 0 || l.securitySize != 0)
    return reason = "the program is signed; its signature would not cover the added resources", false;
  for (const Resource& r : added)
    if (r.type.name.size() > 0xFFFF || r.name.name.size() > 0xFFFF || r.data.size() > 0x7FFFFFFFu)
      return reason = "a resource to add is too large", false;

  // One more section header must fit before the headers end and before any section's data,
  // over bytes that are still unused.
  const uint64_t headerAt = l.table + uint64_t{kSectionHeaderSize} * l.sectionCount;
  // The headers' free space ends at SizeOfHeaders or at the first section's data, whichever comes
  // first.
  uint64_t room = l.sizeOfHeaders;
  for (const Section& s : l.sections)
    if (s.rawSize != 0) room = std::min<uint64_t>(room, s.rawOffset);
  if (headerAt + kSectionHeaderSize > room || headerAt + kSectionHeaderSize > program.size() ||
      std::any_of(program.begin() + static_cast<std::ptrdiff_t>(headerAt),
                  program.begin() + static_cast<std::ptrdiff_t>(headerAt + kSectionHeaderSize),
                  [](uint8_t b) { return b != 0; }))
    return reason = "the program has no room for one more section header", false;
  if (l.sectionCount >= 96) return reason = "the program has too many sections", false;

  std::vector<const Resource*> merged;
  for (const Resource& r : existing) {
    // All three parts must match for a replacement: the same type and name in another language
    // stays beside the added one.
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const Resource& a) {
      return a.type == r.type && a.name == r.name && a.language == r.language;
    });
    if (!replaced) merged.push_back(&r);
  }
  // `merged` holds pointers, so neither `existing` nor `added` may change before layoutTree
  // returns.
  for (const Resource& a : added) merged.push_back(&a);

  uint64_t imageEnd = l.sizeOfHeaders;
  for (const Section& s : l.sections)
    imageEnd = std::max<uint64_t>(imageEnd, uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize));
  // The new section goes behind the furthest end of the existing ones, taking the larger of
  // virtual and raw size so that nothing overlaps.
  const uint64_t rva = alignUp(imageEnd, l.sectionAlignment);
  if (rva > 0x7FFFFFFFu) return reason = "the program's image is too large", false;
  const std::vector<uint8_t> tree = layoutTree(merged, static_cast<uint32_t>(rva));
  const uint64_t rawAt = alignUp(program.size(), l.fileAlignment);
  // File space rounds to the file alignment and memory to the section alignment. A tree of 0x1234
  // bytes at rva 0x5000, with alignments 0x200 and 0x1000, takes 0x1400 bytes in the file and ends
  // the image at 0x7000.
  const uint64_t rawSize = alignUp(tree.size(), l.fileAlignment);
  const uint64_t sizeOfImage = alignUp(rva + tree.size(), l.sectionAlignment);
  if (sizeOfImage > 0xFFFFFFFFu || rawAt + rawSize > 0xFFFFFFFFu)
    return reason = "the program with its resources would be 4 GiB or larger", false;

  out = program;
  // The resize adds both the padding up to rawAt and the rounded end of the section, all zero.
  out.resize(rawAt + rawSize, 0);
  std::memcpy(out.data() + rawAt, tree.data(), tree.size());
  static const char kName[8] = {'.', 'r', 's', 'r', 'c', '2', 0, 0};
  std::memcpy(out.data() + headerAt, kName, 8);
  // The virtual size is the tree's exact length, while the raw size is the rounded one.
  put32(out, headerAt + 8, static_cast<uint32_t>(tree.size()));
  put32(out, headerAt + 12, static_cast<uint32_t>(rva));
  put32(out, headerAt + 16, static_cast<uint32_t>(rawSize));
  put32(out, headerAt + 20, static_cast<uint32_t>(rawAt));
  put32(out, headerAt + 36, kInitializedDataRead);
  put16(out, l.coff + 2, static_cast<uint16_t>(l.sectionCount + 1));
  put32(out, l.optional + 8, static_cast<uint32_t>(get32(out, l.optional + 8) + rawSize));  // SizeOfInitializedData
  put32(out, l.optional + 56, static_cast<uint32_t>(sizeOfImage));
  put32(out, l.optional + 64, 0);  // CheckSum: no longer valid, and not needed by programs
  // From here the loader finds the new tree. The old one stays in its section, no longer pointed
  // to, and the resources kept from it have been copied.
  put32(out, l.optional + 96 + 8 * kResourceDirectory, static_cast<uint32_t>(rva));
  put32(out, l.optional + 100 + 8 * kResourceDirectory, static_cast<uint32_t>(tree.size()));
  return true;
}

}  // namespace zvo::pe
