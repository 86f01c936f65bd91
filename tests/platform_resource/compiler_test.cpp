// The resource compiler on scripts written by the test: the preprocessor, the layouts
// that the linked fixture does not show, and the errors it reports with their place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resource/compiler/rc_compiler.h"
#include "tests/platform_kernel/scratch_dir.h"
#include "tests/platform_resource/resource_bytes.h"

namespace {

using zevo::resources::ResourceEntry;
using zevo::resources::ResourceId;
using zevo::test::ScratchDir;
using zevo::test::writeWholeFile;

// Writes the script as test.rc into the scratch directory, next to the headers a test puts there,
// and replaces the one from an earlier call. A script with a fault makes compileScript throw, so a
// test that calls this expects its script to be accepted.
std::vector<ResourceEntry> compile(const ScratchDir& dir, const std::string& script,
                                   zevo::rc::ReaderOptions options = {}) {
  writeWholeFile(dir.file("test.rc"), script);
  return zevo::rc::compileScript(dir.file("test.rc"), options).entries;
}

// The pointer leads into the caller's vector, so that vector has to stay alive and unchanged while
// it is used. Null means there is no such resource, which is how the tests check that a block was
// skipped.
const ResourceEntry* find(const std::vector<ResourceEntry>& entries, const ResourceId& type, const ResourceId& name) {
  for (const ResourceEntry& e : entries)
    if (e.type == type && e.name == name) return &e;
  return nullptr;
}

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(ResourceCompiler, PreprocessorConditionsMacrosAndHeaders) {
  ScratchDir dir;
  // The header has a comment that spans two lines and ends just before a directive, and a C
  // declaration that the compiler has to pass over; resource scripts commonly include headers
  // shared with C code.
  writeWholeFile(dir.file("ids.h"),
                 "#ifndef IDS_H\n#define IDS_H\n#define BASE 10\n#define NEXT (BASE + 1)\n"
                 "/* a comment\n spanning lines */ #define AFTER_COMMENT 3\n"
                 "struct Ignored { int x; };\n#endif\n");
  // Each resource number stands for one rule, and the checks below tell from its presence or its
  // data whether the rule was kept. The #undef of BASE comes after the last use of NEXT, which
  // needs BASE while it is expanded.
  const std::string script =
      "#include \"ids.h\"\n#include <commctrl.h>\n"
      "#if NEXT == 11 && !defined(MISSING)\n1 RCDATA BEGIN NEXT END\n#else\n1 RCDATA BEGIN 0 END\n#endif\n"
      "#ifdef FROM_COMMAND_LINE\n2 RCDATA BEGIN FROM_COMMAND_LINE END\n#endif\n"
      "#define LONG_MACRO \\\n  0x4142\n3 RCDATA BEGIN LONG_MACRO // trailing comment\nEND\n"
      "#undef BASE\n#ifdef BASE\n4 RCDATA BEGIN 1 END\n#endif\n"
      "#if 0\n#if 1\n5 RCDATA BEGIN 1 END\n#endif\n#elif 1\n6 RCDATA BEGIN 6 END\n#endif\n";
  zevo::rc::ReaderOptions options;
  options.defines.emplace_back("FROM_COMMAND_LINE", "0x77");
  const auto entries = compile(dir, script, options);
  // 10 is the predefined type number of RCDATA.
  const ResourceId rcdata = ResourceId::of(uint16_t{10});
  ASSERT_NE(find(entries, rcdata, ResourceId::of(uint16_t{1})), nullptr);
  // NEXT expands to (10 + 1), and a plain number in RCDATA takes 16 bits with the low byte first,
  // hence 11 and 0.
  EXPECT_EQ(find(entries, rcdata, ResourceId::of(uint16_t{1}))->data, bytes({11, 0}));
  ASSERT_NE(find(entries, rcdata, ResourceId::of(uint16_t{2})), nullptr);
  EXPECT_EQ(find(entries, rcdata, ResourceId::of(uint16_t{2}))->data, bytes({0x77, 0}));
  ASSERT_NE(find(entries, rcdata, ResourceId::of(uint16_t{3})), nullptr);
  // The value is on the line after the backslash, and the comment after the macro's use must not
  // swallow END on the next line.
  EXPECT_EQ(find(entries, rcdata, ResourceId::of(uint16_t{3}))->data, bytes({0x42, 0x41}));
  EXPECT_EQ(find(entries, rcdata, ResourceId::of(uint16_t{4})), nullptr);
  // Inside the skipped #if 0 the inner #if 1 must not switch output on again, and its #endif must
  // close only itself. The #elif that follows then belongs to the outer #if and selects resource
  // 6.
  EXPECT_EQ(find(entries, rcdata, ResourceId::of(uint16_t{5})), nullptr);
  ASSERT_NE(find(entries, rcdata, ResourceId::of(uint16_t{6})), nullptr);
}

TEST(ResourceCompiler, StringTablesFormBlocksOfSixteen) {
  ScratchDir dir;
  // A string goes to block id / 16 + 1, slot id % 16: 17 to block 2 slot 1, 31 to block 2 slot 15,
  // 32 to block 3 slot 0. The comma after the id may be left out.
  const auto entries = compile(dir, "STRINGTABLE\nBEGIN\n  17 \"a\"\n  31, \"bc\"\n  32 \"\"\nEND\n");
  const ResourceId string = ResourceId::of(uint16_t{6});
  const ResourceEntry* second = find(entries, string, ResourceId::of(uint16_t{2}));
  ASSERT_NE(second, nullptr);
  // ids 16..31: 0, "a", 13 empty, "bc"
  std::vector<uint8_t> expected = bytes({0, 0, 1, 0, 'a', 0});
  // Slots 2 to 14 have no string, and each takes only its 16-bit length of zero.
  for (int i = 0; i < 13; ++i) expected.insert(expected.end(), {0, 0});
  // The length counts characters and has no terminator to include: 2 for "bc", followed by two
  // 16-bit characters.
  expected.insert(expected.end(), {2, 0, 'b', 0, 'c', 0});
  EXPECT_EQ(second->data, expected);
  const ResourceEntry* third = find(entries, string, ResourceId::of(uint16_t{3}));
  ASSERT_NE(third, nullptr);
  // Sixteen lengths of 2 bytes each and no text make 32.
  EXPECT_EQ(third->data.size(), 32u);  // "" is stored as an empty slot
  // No id from 0 to 15 is defined, so block 1 is not written at all.
  EXPECT_EQ(find(entries, string, ResourceId::of(uint16_t{1})), nullptr);
}

TEST(ResourceCompiler, VersionTreeLayout) {
  ScratchDir dir;
  const auto entries = compile(dir,
                               "1 VERSIONINFO\nFILEVERSION 2,3\nPRODUCTVERSION 4,5,6,7\nFILEFLAGS VS_FF_DEBUG\n"
                               "BEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904e4\"\n  BEGIN\n"
                               "   VALUE \"Ab\", \"xyz\"\n  END\n END\nEND\n");
  // 16 is the predefined type number of version resources.
  const ResourceEntry* v = find(entries, ResourceId::of(uint16_t{16}), ResourceId::of(uint16_t{1}));
  ASSERT_NE(v, nullptr);
  const uint8_t* p = v->data.data();
  using zevo::test::u16;
  using zevo::test::u32;
  // Each node starts with three 16-bit words: its length with everything inside it, the length of
  // its value, and whether the value is binary (0) or text (1). The root's length therefore equals
  // the whole resource.
  EXPECT_EQ(u16(p), v->data.size());
  // 52 is the size of VS_FIXEDFILEINFO, thirteen 32-bit fields.
  EXPECT_EQ(u16(p + 2), 52);
  EXPECT_EQ(u16(p + 4), 0);
  const uint8_t* key = p + 6;
  EXPECT_EQ(zevo::test::wideAt(key), "VS_VERSION_INFO");
  // 6 + 32 bytes of key = 38, padded to 40.
  const uint8_t* fixed = p + 40;
  EXPECT_EQ(u32(fixed), 0xFEEF04BDu);
  // Two version parts share a 32-bit field, the first in the high half: 2,3 gives 0x00020003. The
  // two parts the script leaves out become the 0 in the next field.
  EXPECT_EQ(u32(fixed + 8), 0x00020003u);
  EXPECT_EQ(u32(fixed + 12), 0u);
  EXPECT_EQ(u32(fixed + 16), 0x00040005u);
  EXPECT_EQ(u32(fixed + 20), 0x00060007u);
  EXPECT_EQ(u32(fixed + 28), 1u);
  // The fixed part ends at 40 + 52 = 92, already a multiple of 4, so the first child follows
  // without padding.
  const uint8_t* sfi = fixed + 52;
  EXPECT_EQ(u16(sfi + 4), 1);
  // StringFileInfo is the only child of the root, so it has to end exactly where the resource
  // ends.
  EXPECT_EQ(static_cast<size_t>(sfi - p) + u16(sfi), v->data.size());
  const uint8_t* sfiKey = sfi + 6;
  EXPECT_EQ(zevo::test::wideAt(sfiKey), "StringFileInfo");
  const uint8_t* table = sfi + 36;  // 6 + 30 bytes of key: already aligned
  const uint8_t* tableKey = table + 6;
  EXPECT_EQ(zevo::test::wideAt(tableKey), "040904e4");
  const uint8_t* value = table + 24;  // 6 + 18 = 24
  EXPECT_EQ(u16(value + 2), 4);  // characters with the terminator
  EXPECT_EQ(u16(value + 4), 1);
  const uint8_t* valueKey = value + 6;
  EXPECT_EQ(zevo::test::wideAt(valueKey), "Ab");
  // Six bytes of header and six for "Ab" with its terminator make 12, so the text needs no padding
  // in front.
  const uint8_t* text = value + 12;
  EXPECT_EQ(zevo::test::wideAt(text), "xyz");
  // The text "xyz" with its terminator is 4 characters, or 8 bytes. The node's own length is in
  // bytes although its value length is in characters.
  EXPECT_EQ(u16(value), 12 + 8);
}

TEST(ResourceCompiler, ReportsFaultsWithTheirPlace) {
  ScratchDir dir;
  // The length of 6 is passed because the text contains zero bytes, at the first of which a plain
  // C string would end. The header announces one icon, and the directory entry filled with 0x7f
  // places its image far outside these 22 bytes.
  writeWholeFile(dir.file("bad.ico"), std::string("\0\0\1\0\1\0", 6) + std::string(16, '\x7f'));
  // The third byte is the kind of file, 1 for icons and 2 for cursors. Here and in the next file
  // it contradicts the extension, so the compiler has to go by the content.
  writeWholeFile(dir.file("not_cursor.cur"), std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
  writeWholeFile(dir.file("not_icon.ico"), std::string("\0\0\2\0\1\0", 6) + std::string(16, '\0'));
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"1 RCDATA BEGIN UNKNOWN_ID END\n", "test.rc:1: unknown identifier 'UNKNOWN_ID'"},
      {"\n1 BITMAP \"missing.bmp\"\n", "test.rc:2: cannot find file \"missing.bmp\""},
      {"1 ICON \"bad.ico\"\n", "lies outside the file"},
      {"STRINGTABLE\nBEGIN\n 1 \"open\n", "test.rc:3: string not closed"},
      {"1 RCDATA BEGIN 1, 2\n", "END expected"},
      {"#if 1\n1 RCDATA BEGIN 1 END\n", "#if without #endif"},
      {"#endif\n", "test.rc:1: #endif without #if"},
      {"1 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 2 END\n", "test.rc:2: resource defined twice"},
      {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END\n", "string 1 defined twice"},
      {"1 MENU BEGIN END\n", "MENU resources are not supported"},
      {"1 DIALOG 0, 0, 10, 10 BEGIN LISTVIEW 1, 2, 3, 4, 5 END\n", "control 'LISTVIEW' is not supported"},
      {"STRINGTABLE BEGIN 1 \"\xC3\" END\n", "not UTF-8"},
      {"#include \"nothere.h\"\n", "test.rc:1: cannot find include file \"nothere.h\""},
      {"#error stop here\n", "test.rc:1: #error stop here"},
      {"70000 RCDATA BEGIN 1 END\n", "resource id above 65535"},
      {"-1 ICON \"bad.ico\"\n", "test.rc:1: resource id is negative"},
      {"NAMED -5 BEGIN 1 END\n", "resource type is negative"},
      {"STRINGTABLE BEGIN -2 \"a\" END\n", "string id is negative"},
      {"1 RCDATA BEGIN 1 END\n/* never\nclosed\n", "test.rc:2: comment /* not closed"},
      {"1 CURSOR \"not_cursor.cur\"\n", "not a cursor file"},
      {"1 ICON \"not_icon.ico\"\n", "not an icon file"},
      {"#pragma code_page(1252)\n", "only #pragma code_page(65001)"},
  };
  for (const Case& c : cases) {
    writeWholeFile(dir.file("test.rc"), c.script);
    try {
      zevo::rc::compileScript(dir.file("test.rc"), {});
      // Reached only when the script was accepted. Only CompileError is caught, so another kind of
      // exception fails the test as well.
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const zevo::rc::CompileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.message;
    }
  }
}

TEST(ResourceCompiler, HostileScriptsEndInAnErrorNotACrash) {
  ScratchDir dir;
  std::string doubling;
  // Each macro uses the one before it twice, so M30 would expand to 2 to the power of 30, over a
  // thousand million tokens, from about thirty short lines. The limit has to act during the
  // expansion; M17 alone, with 131072, already exceeds it.
  for (int i = 1; i <= 30; ++i)
    doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
  doubling = "#define M0 1\n" + doubling + "1 RCDATA BEGIN M30 END\n";
  std::string versionBlocks = "1 VERSIONINFO\nBEGIN\n";
  // The blocks are never closed, so the depth has to be refused while they are being opened,
  // before the missing END can be noticed.
  for (int i = 0; i < 40; ++i) versionBlocks += "BLOCK \"b\" BEGIN\n";
  // The thousand parentheses are balanced and the thousand minus signs are valid too, so nesting
  // depth is the only reason to refuse these two scripts.
  const struct {
    std::string script;
    const char* message;
  } cases[] = {
      {"1 RCDATA BEGIN " + std::string(1000, '(') + "1" + std::string(1000, ')') + " END\n", "nested too deeply"},
      {"1 RCDATA BEGIN " + std::string(1000, '-') + "1 END\n", "nested too deeply"},
      {doubling, "more than 100000 tokens"},
      {versionBlocks, "BLOCK nested too deeply"},
  };
  for (const auto& c : cases) {
    writeWholeFile(dir.file("test.rc"), c.script);
    try {
      zevo::rc::compileScript(dir.file("test.rc"), {});
      // Some of these scripts are thousands of characters long, so only the beginning is printed.
      ADD_FAILURE() << "accepted: " << c.script.substr(0, 60);
    } catch (const zevo::rc::CompileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.message;
    }
  }
}

TEST(ResourceCompiler, GeneratedSourceRegistersTheArchive) {
  const std::string source = zevo::rc::generateSource({1, 2, 255}, "x.rc");
  // The array is aligned to 16, a multiple of the 8 to which data is aligned within an archive, so
  // the resources are aligned in memory as well.
  EXPECT_NE(source.find("alignas(16) const unsigned char kArchive[] = {\n    1, 2, 255,\n};"), std::string::npos);
  // The size is taken with sizeof from the array itself, so the generated source has no separate
  // count that could disagree with the bytes.
  EXPECT_NE(source.find("platform::LinkedResourceArchive registration(kArchive, sizeof(kArchive));"),
            std::string::npos);
}

}  // namespace
