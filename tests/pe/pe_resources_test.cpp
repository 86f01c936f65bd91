// Resources added to a PE32 program: the output is read back by a small reader of this
// test's own (headers, section table, the resource tree from the data directory), and
// damaged or hostile programs must be refused without reading outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/pe/pe_fixture.h"
#include "tools/zvo/pack/pe_resources.h"

namespace zvo::pe {
namespace {

using namespace fixture;

// Feeds PE32 programs to addResources and readResources and checks the results byte by byte. Most
// tests start from the fixture's minimal program, add the three resources a packed viewer carries,
// and look them up again through a separate reader, so that an error shared by the library's
// writer and reader does not go unseen. The refusal tests damage a fresh copy instead and expect
// false together with a reason. One test works on a real launcher when a build of it is present.
std::vector<Resource> packedResources(const Bytes& viewer) {
  Bytes flags(36, 0);
  flags[0] = 'S';
  return {{ResourceKey::of("EXE"), ResourceKey::of(uint16_t{101}), 1033, viewer},
          {ResourceKey::of("ZEVO"), ResourceKey::of(uint16_t{102}), 1033, text("picture bytes")},
          {ResourceKey::of("FLAGS"), ResourceKey::of(uint16_t{103}), 1033, flags}};
}

TEST(PeResources, AddsANewSectionWithTheWholeTreeAndKeepsTheRest) {
  const Bytes program = minimalProgram();
  Bytes out;
  std::string reason;
  ASSERT_TRUE(addResources(program, packedResources(text("the viewer")), out, reason)) << reason;
  const Reader r(out);

  // Headers: one more section, after the last one and aligned; the image grows to cover it.
  ASSERT_EQ(r.sections, 2u);
  // Section headers are 40 bytes each, so the second one starts at kTable + 40.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + kTable + 40), 6), ".rsrc2");
  // The field offsets within a section header are 8 for the virtual size, 12 for the address, 16
  // for the raw size, 20 for the file position and 36 for the flags.
  const uint32_t va = r.sectionField(1, 12), virtualSize = r.sectionField(1, 8);
  const uint32_t rawSize = r.sectionField(1, 16), rawAt = r.sectionField(1, 20);
  // The old section starts at 0x1000 and holds 0xE0 bytes; rounded up to the section alignment of
  // 0x1000, the next free address is 0x2000.
  EXPECT_EQ(va, 0x2000u);
  // The original file is 0x400 bytes long, already a multiple of the file alignment 0x200, so the
  // new data starts right at its end.
  EXPECT_EQ(rawAt, 0x400u);
  EXPECT_EQ(rawSize % 0x200, 0u);
  EXPECT_GE(rawSize, virtualSize);
  EXPECT_EQ(out.size(), size_t{rawAt} + rawSize);
  EXPECT_EQ(r.sectionField(1, 36), 0x40000040u);
  // The image size is the end of the new section rounded up to a whole 0x1000: a virtual size of
  // 0x300 would end at 0x2300 and give 0x3000.
  EXPECT_EQ(get32(out, kOptional + 56), (va + virtualSize + 0xFFF) / 0x1000 * 0x1000);
  EXPECT_EQ(get32(out, kOptional + 64), 0u) << "the checksum must not stay stale";
  // The data directory now names the tree in the new section. The old tree's bytes stay in the
  // file, but nothing finds them through the directory any more.
  EXPECT_EQ(get32(out, kResourceDir), va);
  EXPECT_EQ(get32(out, kResourceDir + 4), virtualSize);

  // The new entries and the old ones, with their bytes.
  Bytes flags(36, 0);
  flags[0] = 'S';
  EXPECT_EQ(r.find("EXE", "#101", 1033), text("the viewer"));
  EXPECT_EQ(r.find("ZEVO", "#102", 1033), text("picture bytes"));
  EXPECT_EQ(r.find("FLAGS", "#103", 1033), flags);
  EXPECT_EQ(r.find("ZZ", "#5", 0), text("old"));
  EXPECT_EQ(r.find("#14", "#128", 1033), text("icon-group"));
  // The language is part of the key: the entry exists for 1033, so asking for language 0 finds
  // nothing.
  EXPECT_EQ(r.find("EXE", "#101", 0), std::nullopt);

  // Named types first in case-insensitive order, then ids ascending.
  EXPECT_EQ(r.keys(0), (std::vector<std::string>{"EXE", "FLAGS", "ZEVO", "ZZ", "#14"}));

  // Every byte of the original but the patched header fields is kept.
  std::vector<size_t> patched = {kCoff + 2, kOptional + 8, kOptional + 56, kOptional + 64, kResourceDir,
                                 kResourceDir + 4};
  // The changed fields are copied from the output into the expected bytes, which leaves all other
  // bytes to be compared with the original. The section count is two bytes wide, the other fields
  // four.
  Bytes expected = program;
  for (size_t at : patched)
    for (size_t i = 0; i < (at == kCoff + 2 ? 2u : 4u); ++i) expected[at + i] = out[at + i];
  // The new section header fills 40 bytes that were zero in the original, so it is taken over as
  // well.
  std::memcpy(expected.data() + kTable + 40, out.data() + kTable + 40, 40);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));

  // The output reads back with the library's own reader too, and takes a second round.
  std::vector<Resource> all;
  ASSERT_TRUE(readResources(out, all, reason)) << reason;
  // Three added resources and the two the fixture program had: "ZZ" and the icon group.
  EXPECT_EQ(all.size(), 5u);
  Bytes twice;
  ASSERT_TRUE(addResources(out, {{ResourceKey::of("EXE"), ResourceKey::of(uint16_t{101}), 1033, text("v2")}}, twice,
                           reason))
      << reason;
  const Reader r2(twice);
  // The second round adds a section of its own rather than rewriting the one from the first round.
  EXPECT_EQ(r2.sections, 3u);
  EXPECT_EQ(r2.find("EXE", "#101", 1033), text("v2")) << "the same type, name and language replaces the old entry";
  EXPECT_EQ(r2.find("ZEVO", "#102", 1033), text("picture bytes"));
  // Still five types, so the replaced EXE entry did not leave a second one beside it.
  EXPECT_EQ(r2.keys(0).size(), 5u);
}

TEST(PeResources, DataEntriesAreAlignedAndEmptyDataIsKept) {
  std::vector<Resource> added;
  // The sizes are 3, 6, 0, 12 and 15 bytes. All but the empty one and the 12 need padding before
  // the next data can start at a multiple of four.
  for (uint16_t id = 1; id <= 5; ++id)
    added.push_back({ResourceKey::of("ODD"), ResourceKey::of(id), 1033, Bytes(id == 3 ? 0 : id * 3, 'a')});
  Bytes out;
  std::string reason;
  ASSERT_TRUE(addResources(minimalProgram(), added, out, reason)) << reason;
  const Reader r(out);
  const auto type = r.child(0, "ODD");
  ASSERT_TRUE(type);
  // The high bit of an entry's target marks a subdirectory; the lower 31 bits are its offset from
  // the root, so the bit is masked off before the offset is used.
  EXPECT_EQ(r.keys(*type & 0x7FFFFFFF), (std::vector<std::string>{"#1", "#2", "#3", "#4", "#5"}));
  for (uint16_t id = 1; id <= 5; ++id) {
    EXPECT_EQ(r.find("ODD", "#" + std::to_string(id), 1033), Bytes(id == 3 ? 0 : id * 3, 'a')) << id;
    const auto name = r.child(*type & 0x7FFFFFFF, "#" + std::to_string(id));
    const auto leaf = r.child(*name & 0x7FFFFFFF, "#1033");
    // A language entry points at a data entry, so its target has no high bit to remove. The first
    // field there is the address of the data.
    EXPECT_EQ(get32(out, r.root() + *leaf) % 4, 0u) << "data of " << id << " is not aligned";
  }
}

TEST(PeResources, TheRealWindowsLauncherKeepsItsResources) {
  std::ifstream in(ZEVO_WINDOWS_LAUNCHER, std::ios::binary);
  if (!in) GTEST_SKIP() << "no Windows build of the launcher at " << ZEVO_WINDOWS_LAUNCHER;
  const Bytes program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Resource> before;
  std::string reason;
  ASSERT_TRUE(readResources(program, before, reason)) << reason;
  ASSERT_FALSE(before.empty()) << "the launcher carries its icon and version";
  Bytes out;
  ASSERT_TRUE(addResources(program, packedResources(Bytes(100000, 7)), out, reason)) << reason;
  const Reader r(out);
  // The field at 0x3C gives the position of the PE signature, and the section count is six bytes
  // after it.
  EXPECT_EQ(r.sections, get16(program, get32(program, 0x3C) + 6) + 1u);
  // The image size must be a multiple of the section alignment, which is read from the file
  // because a real launcher need not use the fixture's value.
  EXPECT_EQ(get32(out, r.optional + 56) % get32(out, r.optional + 32), 0u);
  EXPECT_EQ(r.find("EXE", "#101", 1033), Bytes(100000, 7));
  EXPECT_EQ(r.find("#14", "#128", 1033).has_value(), true) << "the icon group 128 is lost";
  for (const Resource& old : before) {
    // Entries keyed by a name string are passed over; only those with a number for both type and
    // name are compared.
    if (old.type.isName || old.name.isName) continue;
    EXPECT_EQ(r.find("#" + std::to_string(old.type.id), "#" + std::to_string(old.name.id), old.language), old.data)
        << old.type.id << "/" << old.name.id;
  }
  // The size of the headers is where the comparison starts, because the header fields are meant to
  // change. From there to the end of the original the bytes must match, so new data can only
  // follow them.
  const std::ptrdiff_t headers = get32(program, r.optional + 60);
  EXPECT_TRUE(std::equal(program.begin() + headers, program.end(), out.begin() + headers))
      << "the launcher's sections and trailing data must stay as they were";
}

TEST(PeResources, RefusesDamagedAndHostilePrograms) {
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
    const char* reason;  // a part of the message
  };
  // Each case breaks one thing in an otherwise good program. The directory that points at itself
  // has target 0x80000000, a subdirectory at offset 0, which is the root, so the descent never
  // arrives at data. The signed case fills data directory entry 4, at 96 + 4 x 8, which is the
  // certificate table.
  const Case cases[] = {
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }, "no MZ"},
      {"PE header beyond the file", [](Bytes& b) { put32(b, 0x3C, 0xFFFFFFF0u); }, "truncated"},
      {"no PE signature", [](Bytes& b) { b[0x41] = 'X'; }, "no PE signature"},
      {"PE32+", [](Bytes& b) { put16(b, kOptional, 0x20B); }, "PE32"},
      {"optional header beyond the file", [](Bytes& b) { put16(b, kCoff + 16, 0xFFFF); }, "truncated"},
      {"too many sections", [](Bytes& b) { put16(b, kCoff + 2, 0xFFFF); }, "truncated"},
      {"bad file alignment", [](Bytes& b) { put32(b, kOptional + 36, 0x300); }, "alignment"},
      {"section data beyond the file", [](Bytes& b) { put32(b, kTable + 16, 0x10000); }, "outside the file"},
      {"no room for a section header", [](Bytes& b) { put32(b, kOptional + 60, kTable + 40); }, "no room"},
      {"section header slot in use", [](Bytes& b) { b[kTable + 40 + 3] = 1; }, "no room"},
      {"resource directory outside the sections", [](Bytes& b) { put32(b, kResourceDir, 0x9000); }, "outside"},
      {"subdirectory outside the section", [](Bytes& b) { put32(b, kRootTypeEntry + 4, 0x8FFFFFF0u); }, "outside"},
      {"directory pointing at itself", [](Bytes& b) { put32(b, kRootTypeEntry + 4, 0x80000000u); }, "three levels"},
      {"entry count beyond the section", [](Bytes& b) { put16(b, kRaw + 0x20 + 14, 0xFFFF); }, "outside"},
      {"name string beyond the section", [](Bytes& b) { put16(b, kRaw + 0xA0, 0xFFFF); }, "outside"},
      {"data outside the sections", [](Bytes& b) { put32(b, kLeafOld, 0x7000); }, "outside"},
      {"data running past its section", [](Bytes& b) { put32(b, kLeafOld + 4, 0x200); }, "outside"},
      {"data entries sharing more than the sections hold",
       [](Bytes& b) {
         // Both data entries claim 0x1F0 bytes from the section's start. Each fits the 0x200 bytes
         // alone, but together they claim 0x3E0, so only a running total can refuse them.
         for (size_t leaf : {kLeafOld, kLeafOld + 16}) {
           put32(b, leaf, 0x1000);
           put32(b, leaf + 4, 0x1F0);
         }
       },
       "share"},
      {"signed", [](Bytes& b) { put32(b, kOptional + 96 + 32, 0x300); }, "signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes program = minimalProgram();
    c.damage(program);
    Bytes out;
    std::string reason;
    EXPECT_FALSE(addResources(program, packedResources(text("v")), out, reason));
    // The message is checked too, so a case cannot pass by being refused for some other fault.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Directories shared by many entries would have the reader visit N x N entries of a tree
// of a few N bytes; such a tree claims more than its bytes hold and is refused.
TEST(PeResources, RefusesATreeWhoseEntriesShareTheirDirectories) {
  struct Case {
    const char* name;
    bool sharedNames;  // every type entry points at one name directory
    bool sharedString; // every name entry names itself with one long string
  };
  const Case cases[] = {
      {"types sharing one directory of names", true, false},
      {"names sharing one long string", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr uint32_t kEntries = 4096;
    Bytes program = minimalProgram();
    // A directory takes 16 bytes plus 8 for each entry. With 4096 entries names starts at 32784
    // and languages at 65568; the latter has no entries, so the string follows 16 bytes later.
    const uint32_t root = 0, names = 16 + 8 * kEntries, languages = names + 16 + 8 * kEntries;
    const uint32_t string = languages + 16, treeSize = string + 2 + 2 * 30000;
    const uint32_t rawSize = (treeSize + 0x1FF) & ~0x1FFu;
    program.resize(kRaw + rawSize, 0);
    // Clears the fixture's old tree while the headers in front of kRaw stay.
    std::fill(program.begin() + kRaw, program.end(), 0);
    // The directory size, both section sizes and the image size are all brought in line with the
    // larger tree, so that the sharing is what gets it refused.
    put32(program, kResourceDir + 4, treeSize);
    put32(program, kTable + 8, treeSize);
    put32(program, kTable + 16, rawSize);
    put32(program, kOptional + 56, 0x1000 + ((treeSize + 0xFFF) & ~0xFFFu));
    const uint16_t rootCount = c.sharedNames ? kEntries : 1;
    put16(program, kRaw + root + 14, rootCount);
    for (uint32_t i = 0; i < rootCount; ++i) {
      put32(program, kRaw + root + 16 + 8 * i, i + 1);
      // All root entries lead to the same name directory: 4096 types with 4096 names each would
      // mean 16,777,216 visits.
      put32(program, kRaw + root + 20 + 8 * i, 0x80000000u | names);
    }
    // A directory counts its named entries at offset 12 and its numbered ones at 14, so the count
    // goes where the kind of entry belongs.
    put16(program, kRaw + names + (c.sharedString ? 12 : 14), kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) {
      // The high bit marks the field as the offset of a string. With one string of 60,000 bytes
      // behind 4096 names, copying them all would take about 245 MB.
      put32(program, kRaw + names + 16 + 8 * i, c.sharedString ? 0x80000000u | string : i + 1);
      put32(program, kRaw + names + 20 + 8 * i, 0x80000000u | languages);
    }
    put16(program, kRaw + string, 30000);
    std::vector<Resource> resources;
    std::string reason;
    EXPECT_FALSE(readResources(program, resources, reason));
    EXPECT_NE(reason.find("hostile tree"), std::string::npos) << reason;
  }
}

TEST(PeResources, RefusesEveryTruncation) {
  const Bytes program = minimalProgram();
  // Cuts at each length from zero to one byte short of the whole, so the end of the file falls
  // once inside every header, table and tree field.
  for (size_t length = 0; length < program.size(); ++length) {
    const Bytes cut(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(length));
    Bytes out;
    std::string reason;
    EXPECT_FALSE(addResources(cut, packedResources(text("v")), out, reason)) << length;
    EXPECT_FALSE(reason.empty()) << length;
  }
}

}  // namespace
}  // namespace zvo::pe
