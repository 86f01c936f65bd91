// Version information of this program (its linked-in VERSIONINFO) and of other files,
// read the way the viewer's About box reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resource/appended_archive.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"
#include "tests/platform_resource/resource_bytes.h"

namespace {

// Asks for the size, then reads that many bytes. A file without usable version data gives an empty
// block, which callers must test before querying it.
std::vector<uint8_t> versionBlock(const std::string& file) {
  DWORD handle = 99;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  // The handle starts at 99 so that this check proves the call set it to zero.
  EXPECT_EQ(handle, 0u);
  if (size == 0) return {};
  std::vector<uint8_t> block(size);
  EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
  return block;
}

std::string ownPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), path, MAX_PATH);
  // Built from the returned length, so the path does not depend on a terminator in the buffer.
  return std::string(path, n);
}

TEST(VersionInfo, TheAboutBoxQueriesAnswer) {
  std::vector<uint8_t> block = versionBlock(ownPath());
  ASSERT_FALSE(block.empty());
  LPVOID value = nullptr;
  UINT length = 0;
  // The query "\\" names the root of the block, whose value is the fixed, language-independent
  // record.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  // Copied out because value points into a byte vector; the copy needs no assumption about its
  // alignment there.
  std::memcpy(&fixed, value, sizeof(fixed));
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit parts, so 0x00010000 and 0x00000003 together mean version 1.0.0.3.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00000003u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0x00000003u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const auto* words = static_cast<const uint8_t*>(value);
  char prefix[16];
  // The translation is a language word and a code page word. Printed as four hex digits each,
  // 0x0409 and 0x04E4 form the name of the string table that the queries below go through.
  std::snprintf(prefix, sizeof(prefix), "%04x%04x\\", zevo::test::u16(words), zevo::test::u16(words + 2));
  EXPECT_STREQ(prefix, "040904e4\\");

  struct Case {
    std::string key;
    const char* text;
  };
  const Case cases[] = {
      {"ProductName", "ZEVO Viewer"},
      {"ProductVersion", "1.003"},
      {"productversion", "1.003"},
      {"Comments", "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  for (const Case& c : cases) {
    // Keys match in either case, as the "productversion" row shows.
    const std::string query = "\\StringFileInfo\\" + std::string(prefix) + c.key;
    ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), &value, &length)) << query;
    EXPECT_STREQ(static_cast<const char*>(value), c.text);
    // The length of a string value includes its terminator, so "1.003" reports 6. It counts the
    // converted UTF-8 bytes, so the Comments text of 7 bytes reports 8.
    EXPECT_EQ(length, std::strlen(c.text) + 1);
  }
  // These miss at different depths: a string, a string table, a top-level block, and a path that
  // goes on below a value.
  for (const char* missing : {"\\StringFileInfo\\040904e4\\LegalCopyright", "\\StringFileInfo\\04070000\\ProductName",
                              "\\NoSuchBlock", "\\VarFileInfo\\Translation\\Deeper"})
    EXPECT_FALSE(VerQueryValueA(block.data(), missing, &value, &length)) << missing;
}

TEST(VersionInfo, SizesAndFailures) {
  const std::string self = ownPath();
  const DWORD size = GetFileVersionInfoSizeA(self.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size);
  // One byte too few is refused as a whole. The block is allocated at full size, so the refusal
  // rests on the size argument alone.
  EXPECT_FALSE(GetFileVersionInfoA(self.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  zevo::test::ScratchDir dir;
  EXPECT_EQ(GetFileVersionInfoSizeA(dir.file("missing").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // This file exists, so the failure is reported as a missing resource type and not as a missing
  // file.
  zevo::test::writeWholeFile(dir.file("plain"), "no resources here");
  EXPECT_EQ(GetFileVersionInfoSizeA(dir.file("plain").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(VersionInfo, OtherFilesAnswerFromTheirAppendedArchive) {
  // Our own version resource, appended to another file.
  const std::vector<uint8_t> resource = zevo::test::resourceBytes(MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_FALSE(resource.empty());
  zevo::test::ScratchDir dir;
  // The host is 100 zero bytes, so the version data can come only from the archive. Type 16 is
  // RT_VERSION, name 1 is the one read from this program above, and 1033 is US English.
  const std::vector<uint8_t> packed = zevo::resources::appendArchive(
      std::vector<uint8_t>(100, 0),
      {zevo::resources::ResourceEntry{zevo::resources::ResourceId::of(uint16_t{16}),
                                      zevo::resources::ResourceId::of(uint16_t{1}), 1033, resource}});
  zevo::test::writeWholeFile(dir.file("other"), std::string(packed.begin(), packed.end()));
  std::vector<uint8_t> block = versionBlock(dir.file("other"));
  ASSERT_FALSE(block.empty());
  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\CompanyName", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "ZEVO team");

  // A damaged resource: lengths that run past its end.
  std::vector<uint8_t> damaged = resource;
  // The first word of a version resource is the length of its whole tree. It now claims 65535
  // bytes, and the lookup must reject that when asked for the size, before any caller allocates a
  // block.
  damaged[0] = 0xFF;
  damaged[1] = 0xFF;
  const std::vector<uint8_t> bad = zevo::resources::appendArchive(
      std::vector<uint8_t>(100, 0),
      {zevo::resources::ResourceEntry{zevo::resources::ResourceId::of(uint16_t{16}),
                                      zevo::resources::ResourceId::of(uint16_t{1}), 1033, damaged}});
  zevo::test::writeWholeFile(dir.file("bad"), std::string(bad.begin(), bad.end()));
  EXPECT_EQ(GetFileVersionInfoSizeA(dir.file("bad").c_str(), nullptr), 0u);
}

}  // namespace
