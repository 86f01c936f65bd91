// Debug information left out of a PE32 program: the small fixture program gets a kept
// section with a long name, two trailing debug sections and a COFF symbol table; the
// stripped file keeps everything the system loads and names its sections still, and a
// program laid out otherwise comes back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pe/pe_fixture.h"
#include "tools/zvo/pack/pe_resources.h"

namespace zvo::pe {
namespace {

using namespace fixture;

constexpr size_t kSymbols = 0xA00, kSymbolCount = 2;

void sectionHeader(Bytes& b, size_t index, const char* name, uint32_t rva, uint32_t raw, uint32_t size,
                   uint32_t flags) {
  const size_t at = kTable + 40 * index;
  std::memcpy(b.data() + at, name, std::min<size_t>(std::strlen(name), 8));
  put32(b, at + 8, size);
  put32(b, at + 12, rva);
  put32(b, at + 16, size);
  put32(b, at + 20, raw);
  put32(b, at + 36, flags);
}

// The fixture program with .eh_frame (named through the string table) at 0x400, then
// .debug_info ("/15") and .debug (an 8-byte name) at 0x600 and 0x800, then two symbols
// and the string table.
Bytes programWithDebugInformation() {
  Bytes b = minimalProgram();
  b.resize(kSymbols, 0);
  sectionHeader(b, 1, "/4", 0x2000, 0x400, 0x200, 0x40000040);
  sectionHeader(b, 2, "/14", 0x3000, 0x600, 0x200, 0x42000040);
  sectionHeader(b, 3, ".debug", 0x4000, 0x800, 0x200, 0x42000040);
  for (size_t i = 0x400; i < kSymbols; ++i) b[i] = static_cast<uint8_t>(i * 7);
  put16(b, kCoff + 2, 4);
  put32(b, kCoff + 8, kSymbols);
  put32(b, kCoff + 12, kSymbolCount);
  put32(b, kOptional + 56, 0x5000);
  b.resize(kSymbols + 18 * kSymbolCount, 0x11);
  const std::string names(".eh_frame\0.debug_info\0", 22);
  Bytes table(4, 0);
  table.insert(table.end(), names.begin(), names.end());
  put32(table, 0, static_cast<uint32_t>(table.size()));
  b.insert(b.end(), table.begin(), table.end());
  return b;
}

TEST(PeStrip, LeavesOutTrailingDebugSectionsAndSymbols) {
  const Bytes program = programWithDebugInformation();
  const Bytes out = withoutDebugInformation(program);
  const Reader r(out);
  ASSERT_EQ(r.sections, 2u);
  EXPECT_EQ(get32(out, kCoff + 12), 0u) << "symbols are left";
  EXPECT_EQ(get32(out, kOptional + 56), 0x3000u) << "SizeOfImage";
  EXPECT_EQ(get32(out, kOptional + 64), 0u) << "CheckSum";
  // After the kept sections, only the string table naming .eh_frame.
  ASSERT_EQ(get32(out, kCoff + 8), 0x600u);
  const std::string names(out.begin() + 0x600 + 4, out.end());
  EXPECT_EQ(get32(out, 0x600), out.size() - 0x600);
  const std::string field(reinterpret_cast<const char*>(out.data() + kTable + 40), 8);
  EXPECT_EQ(names.substr(std::stoul(field.substr(1)) - 4, 10), std::string(".eh_frame\0", 10));
  for (size_t at = kTable + 80; at < kTable + 160; ++at) EXPECT_EQ(out[at], 0) << "header " << at;
  EXPECT_TRUE(std::equal(program.begin() + 0x200, program.begin() + 0x600, out.begin() + 0x200))
      << "the kept sections' bytes changed";
  std::vector<Resource> before, after;
  std::string reason;
  ASSERT_TRUE(readResources(program, before, reason)) << reason;
  ASSERT_TRUE(readResources(out, after, reason)) << reason;
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].data, before[i].data);
  EXPECT_EQ(withoutDebugInformation(out), out) << "a stripped program strips to itself";
}

TEST(PeStrip, AProgramLaidOutOtherwiseIsLeftAsItIs) {
  struct Case {
    const char* name;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"data after the string table", [](Bytes& b) { b.push_back(0x5A); }},
      {"a debug section before a kept one",
       [](Bytes& b) {
         std::memcpy(b.data() + kTable + 40, ".debug\0\0", 8);
         std::memcpy(b.data() + kTable + 120, ".data\0\0\0", 8);
       }},
      {"a data directory inside a debug section", [](Bytes& b) { put32(b, kOptional + 96 + 8 * 6, 0x3010); }},
      {"a string table running past the file", [](Bytes& b) { put32(b, kSymbols + 18 * kSymbolCount, 0x7000); }},
      {"not a Windows program", [](Bytes& b) { b[0] = 'X'; }},
  };
  for (const Case& c : cases) {
    Bytes program = programWithDebugInformation();
    c.change(program);
    EXPECT_EQ(withoutDebugInformation(program), program) << c.name;
  }
  const Bytes plain = minimalProgram();
  EXPECT_EQ(withoutDebugInformation(plain), plain) << "no debug information";
}

}  // namespace
}  // namespace zvo::pe
