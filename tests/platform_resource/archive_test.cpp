// The resource archive and the archive appended to an executable: what is written reads
// back, and damaged bytes are rejected without reading outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/resource/appended_archive.h"
#include "platform/resource/archive_format.h"
#include "platform/resource/resource_store.h"
#include "tests/platform_kernel/scratch_dir.h"

namespace {

using namespace zevo::resources;

// The three entries mix named and numbered types and names, and their sizes of 5, 300 and 0 bytes
// cover an empty resource and two that need padding to reach a multiple of 8.
std::vector<ResourceEntry> sampleEntries() {
  return {
      ResourceEntry{ResourceId::of("exe"), ResourceId::of(uint16_t{101}), 1033, {1, 2, 3, 4, 5}},
      ResourceEntry{ResourceId::of("ZEVO"), ResourceId::of("picture"), 0, std::vector<uint8_t>(300, 0xAB)},
      ResourceEntry{ResourceId::of(uint16_t{10}), ResourceId::of(uint16_t{7}), 0x0407, {}},
  };
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 becomes 04 03 02 01. The vector is
// not grown, so at + 4 must not exceed its size.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Archive, ReadsBackWhatWasWritten) {
  const std::vector<uint8_t> archive = writeArchive(sampleEntries());
  std::vector<ArchiveEntryView> entries;
  ASSERT_TRUE(parseArchive(archive.data(), archive.size(), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0].typeIsNumber);
  // The type was given as "exe" in small letters. Names come back in capitals, as "picture" does
  // below.
  EXPECT_STREQ(entries[0].typeName, "EXE");
  EXPECT_TRUE(entries[0].nameIsNumber);
  EXPECT_EQ(entries[0].nameNumber, 101);
  EXPECT_EQ(entries[0].language, 1033);
  // The entry's data pointer leads into the archive buffer and is no copy, so the archive has to
  // outlive the entries parsed from it.
  EXPECT_EQ(std::vector<uint8_t>(entries[0].data, entries[0].data + entries[0].size),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_STREQ(entries[1].nameName, "PICTURE");
  EXPECT_EQ(entries[1].size, 300u);
  EXPECT_EQ(entries[2].size, 0u);
  // Alignment is measured from the archive's first byte, not from address 0, and holds for the
  // empty entry too.
  for (const ArchiveEntryView& e : entries) EXPECT_EQ((e.data - archive.data()) % 8, 0);
}

TEST(Archive, RejectsEveryTruncation) {
  const std::vector<uint8_t> archive = writeArchive(sampleEntries());
  std::vector<ArchiveEntryView> entries;
  for (size_t n = 0; n < archive.size(); ++n) {
    // A copy of exactly n bytes, so that a read past it is caught by the sanitizers.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n + 1]);
    std::memcpy(copy.get(), archive.data(), n);
    EXPECT_FALSE(parseArchive(copy.get(), n, entries)) << n;
    // The same vector is handed to each call. It has to be empty after a failure, so a caller
    // never sees the entries that were read before the fault was found.
    EXPECT_TRUE(entries.empty());
  }
}

TEST(Archive, RejectsDamagedFields) {
  const std::vector<uint8_t> good = writeArchive(sampleEntries());
  // The cases below address fields by offset. The header has magic at 0, version at 4, count at 8
  // and total size at 12; an entry has type at 0, name at 4, language at 8, data offset at 12 and
  // data size at 16.
  const size_t firstEntry = kArchiveHeaderSize;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // A type or name field with kNameFlag set holds the offset of a string; without the flag it is a
  // number. That is why 0x10000 in the name field is tested as a number that is too large.
  const Case cases[] = {
      {"magic", 0, 0x53455259},
      {"version", 4, 2},
      {"count beyond the entries that fit", 8, 0x10000000},
      {"size other than the bytes", 12, static_cast<uint32_t>(good.size() + 1)},
      {"name offset past the end", firstEntry, kNameFlag | 0x00FFFFFF},
      {"name offset into the header", firstEntry, kNameFlag | 4},
      {"number above 65535", firstEntry + 4, 0x10000},
      {"language above 65535", firstEntry + 8, 0x10000},
      {"data offset not aligned", firstEntry + 12, 9},
      {"data past the end", firstEntry + 16, 0x7FFFFFFF},
  };
  std::vector<ArchiveEntryView> entries;
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so exactly one field is wrong at a time.
    std::vector<uint8_t> bad = good;
    put32(bad, c.at, c.value);
    EXPECT_FALSE(parseArchive(bad.data(), bad.size(), entries)) << c.what;
  }
  // A name that runs to the end without its terminator.
  std::vector<uint8_t> unterminated = writeArchive({ResourceEntry{ResourceId::of("T"), ResourceId::of("N"), 0, {}}});
  unterminated.resize(unterminated.size() - 1);  // names are last when there is no data
  // The total size is corrected to the shortened length. Otherwise the size check would already
  // refuse the archive, and the missing terminator would not be what is tested.
  put32(unterminated, 12, static_cast<uint32_t>(unterminated.size()));
  EXPECT_FALSE(parseArchive(unterminated.data(), unterminated.size(), entries));
}

TEST(AppendedArchive, IsFoundAtTheEndAndReplacedWhenPackedAgain) {
  const std::vector<uint8_t> program(1000, 0x90);
  const std::vector<uint8_t> packed = appendArchive(program, sampleEntries());
  uint64_t offset = 0;
  uint32_t size = 0;
  ASSERT_TRUE(locateAppendedArchive(packed.data(), packed.size(), packed.size(), offset, size));
  EXPECT_EQ(offset, program.size());
  // The packed file is the program, the archive and the trailer, with nothing after it. The
  // trailer can therefore be found from the end of the file without knowing the program's length.
  EXPECT_EQ(offset + size + kTrailerSize, packed.size());
  EXPECT_TRUE(checkAppendedArchive(packed.data() + offset, size, packed.data() + packed.size() - kTrailerSize));
  EXPECT_EQ(sizeWithoutAppendedArchive(packed), program.size());
  // The input already carries an archive of three entries and gets one entry. The result is
  // shorter than before because the old archive is dropped and not left underneath the new one.
  const std::vector<uint8_t> again = appendArchive(packed, {sampleEntries()[0]});
  EXPECT_EQ(sizeWithoutAppendedArchive(again), program.size());
  EXPECT_LT(again.size(), packed.size());
  // For a program without an archive the answer is its full size.
  EXPECT_EQ(sizeWithoutAppendedArchive(program), program.size());
}

TEST(AppendedArchive, DamagedTrailersAndArchivesAreIgnored) {
  zevo::test::ScratchDir dir;
  const std::vector<uint8_t> program(64, 0x90);
  const std::vector<uint8_t> good = appendArchive(program, sampleEntries());
  // Offsets within the trailer as the cases use them: archive size at 0, checksum at 4, version at
  // 8, and the magic reaching to the last byte of the file.
  const size_t trailer = good.size() - kTrailerSize;
  auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { put32(b, at, v); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The sizes are chosen around the limits. A size of trailer + 1 would place the archive's start
  // one byte before the file's, and a size 8 too small would place it 8 bytes inside the real
  // archive.
  const Case cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}},
      {"magic", [](std::vector<uint8_t>& b) { b.back() = 'x'; }},
      {"trailer version", [&](std::vector<uint8_t>& b) { set32(b, trailer + 8, 2); }},
      {"size larger than the file", [&](std::vector<uint8_t>& b) { set32(b, trailer, 0x7FFFFFFF); }},
      {"size just past the file's start", [&](std::vector<uint8_t>& b) { set32(b, trailer, uint32_t(trailer + 1)); }},
      {"size smaller than a header", [&](std::vector<uint8_t>& b) { set32(b, trailer, 3); }},
      {"size off by 8", [&](std::vector<uint8_t>& b) { set32(b, trailer, uint32_t(trailer - program.size() - 8)); }},
      {"checksum", [&](std::vector<uint8_t>& b) { b[trailer + 4] ^= 0x55; }},
      {"a byte of the data", [&](std::vector<uint8_t>& b) { b[program.size() + 200] ^= 0x01; }},
      {"the last byte cut", [](std::vector<uint8_t>& b) { b.pop_back(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    zevo::test::writeWholeFile(dir.file("program"), std::string(bytes.begin(), bytes.end()));
    const auto set = platform::readAppendedArchive(dir.file("program"));
    // The intact case guards the others: without it, a reader that refused everything would pass.
    EXPECT_EQ(set != nullptr, std::string(c.what) == "intact") << c.what;
    if (set != nullptr) {
      EXPECT_EQ(set->resources.size(), 3u);
    }
  }
  // Four bytes cannot hold a trailer. This file, a missing one and a directory all give a null
  // pointer, not an exception.
  zevo::test::writeWholeFile(dir.file("tiny"), "ZEVO");
  EXPECT_EQ(platform::readAppendedArchive(dir.file("tiny")), nullptr);
  EXPECT_EQ(platform::readAppendedArchive(dir.file("missing")), nullptr);
  EXPECT_EQ(platform::readAppendedArchive(dir.str()), nullptr);
}

}  // namespace
