// A small PE32 program made at test time, and the tests' own reader of such files
// (headers, section table, the resource tree found through the data directory).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zvo::pe::fixture {

using Bytes = std::vector<uint8_t>;

inline uint32_t get16(const Bytes& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }
inline void put16(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// Offsets of the fixture program.
constexpr size_t kCoff = 0x44, kOptional = 0x58, kTable = 0x138, kResourceDir = kOptional + 112;
constexpr size_t kRaw = 0x200, kLeafOld = kRaw + 0x80, kRootTypeEntry = kRaw + 0x18;

// A small PE32 program: headers in 0x200 bytes, one section ".rsrc" (RVA 0x1000) holding
// a named type "ZZ" (name 5, language 0, "old") and a group icon (14, 128, 1033).
inline Bytes minimalProgram() {
  Bytes b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3C, 0x40);
  std::memcpy(b.data() + 0x40, "PE\0\0", 4);
  put16(b, kCoff, 0x14C);
  put16(b, kCoff + 2, 1);
  put16(b, kCoff + 16, 224);
  put16(b, kCoff + 18, 0x0102);
  put16(b, kOptional, 0x10B);
  put32(b, kOptional + 16, 0x1000);
  put32(b, kOptional + 28, 0x400000);
  put32(b, kOptional + 32, 0x1000);
  put32(b, kOptional + 36, 0x200);
  put32(b, kOptional + 56, 0x2000);
  put32(b, kOptional + 60, 0x200);
  put32(b, kOptional + 64, 0x1234);
  put16(b, kOptional + 68, 2);
  put32(b, kOptional + 92, 16);
  put32(b, kResourceDir, 0x1000);
  put32(b, kResourceDir + 4, 0xE0);
  std::memcpy(b.data() + kTable, ".rsrc", 5);
  put32(b, kTable + 8, 0xE0);
  put32(b, kTable + 12, 0x1000);
  put32(b, kTable + 16, 0x200);
  put32(b, kTable + 20, kRaw);
  put32(b, kTable + 36, 0x40000040);
  // Directory at `at` with `named` name entries then id entries: {name field, target}.
  auto directory = [&](size_t at, uint16_t named, std::vector<std::pair<uint32_t, uint32_t>> entries) {
    put16(b, kRaw + at + 12, named);
    put16(b, kRaw + at + 14, static_cast<uint16_t>(entries.size() - named));
    for (size_t i = 0; i < entries.size(); ++i) {
      put32(b, kRaw + at + 16 + 8 * i, entries[i].first);
      put32(b, kRaw + at + 20 + 8 * i, entries[i].second);
    }
  };
  directory(0x00, 1, {{0x800000A0, 0x80000020}, {14, 0x80000038}});
  directory(0x20, 0, {{5, 0x80000050}});
  directory(0x38, 0, {{128, 0x80000068}});
  directory(0x50, 0, {{0, 0x80}});
  directory(0x68, 0, {{1033, 0x90}});
  put32(b, kRaw + 0x80, 0x10C0);
  put32(b, kRaw + 0x84, 3);
  put32(b, kRaw + 0x90, 0x10D0);
  put32(b, kRaw + 0x94, 10);
  put16(b, kRaw + 0xA0, 2);
  put16(b, kRaw + 0xA2, 'Z');
  put16(b, kRaw + 0xA4, 'Z');
  std::memcpy(b.data() + kRaw + 0xC0, "old", 3);
  std::memcpy(b.data() + kRaw + 0xD0, "icon-group", 10);
  return b;
}

// The test's own reader of a PE32 file's headers and resource tree.
struct Reader {
  const Bytes& file;
  size_t optional = 0, table = 0, sections = 0;

  explicit Reader(const Bytes& f) : file(f) {
    const size_t pe = get32(file, 0x3C);
    sections = get16(file, pe + 6);
    optional = pe + 24;
    table = optional + get16(file, pe + 20);
  }
  uint32_t sectionField(size_t i, size_t field) const { return get32(file, table + 40 * i + field); }
  size_t offsetOf(uint32_t rva) const {
    for (size_t i = 0; i < sections; ++i) {
      const uint32_t va = sectionField(i, 12), raw = sectionField(i, 16);
      if (rva >= va && rva < va + raw) return sectionField(i, 20) + (rva - va);
    }
    throw std::out_of_range("rva outside the sections");
  }
  size_t root() const { return offsetOf(get32(file, optional + 112)); }
  std::u16string name(uint32_t field) const {
    const size_t at = root() + (field & 0x7FFFFFFF);
    std::u16string s;
    for (size_t i = 0; i < get16(file, at); ++i) s.push_back(static_cast<char16_t>(get16(file, at + 2 + 2 * i)));
    return s;
  }
  // The entries of the directory at tree offset `dir`, as text: names as themselves, ids as #n.
  std::vector<std::string> keys(size_t dir) const {
    std::vector<std::string> out;
    const size_t at = root() + dir, count = get16(file, at + 12) + get16(file, at + 14);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t field = get32(file, at + 16 + 8 * i);
      if (field & 0x80000000u) {
        const std::u16string n = name(field);
        out.emplace_back(n.begin(), n.end());
      } else {
        out.push_back("#" + std::to_string(field));
      }
    }
    return out;
  }
  // The tree offset the entry for `key` of directory `dir` points at.
  std::optional<uint32_t> child(size_t dir, const std::string& key) const {
    const std::vector<std::string> all = keys(dir);
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == key) return get32(file, root() + dir + 20 + 8 * i);
    return std::nullopt;
  }
  std::optional<Bytes> find(const std::string& type, const std::string& name, uint16_t language) const {
    const auto t = child(0, type);
    if (!t || !(*t & 0x80000000u)) return std::nullopt;
    const auto n = child(*t & 0x7FFFFFFF, name);
    if (!n || !(*n & 0x80000000u)) return std::nullopt;
    const auto leaf = child(*n & 0x7FFFFFFF, "#" + std::to_string(language));
    if (!leaf || (*leaf & 0x80000000u)) return std::nullopt;
    const size_t entry = root() + *leaf;
    const size_t at = offsetOf(get32(file, entry)), size = get32(file, entry + 4);
    if (at + size > file.size()) throw std::out_of_range("data outside the file");
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
};

}  // namespace zvo::pe::fixture
