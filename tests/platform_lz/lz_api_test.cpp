// LZOpenFileA, LZCopy and LZClose as the launcher uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lz/szdd_compressor.h"
#include "platform/win32.h"
#include "tests/platform_kernel/scratch_dir.h"

namespace {

using zevo::test::readWholeFile;
using zevo::test::ScratchDir;
using zevo::test::writeWholeFile;

// Expands `in` to `out` the way the launcher does; the LZCopy result.
LONG expandWithTheApi(std::string in, std::string out) {
  // The paths arrive by value because LZOpenFileA takes a non-const char pointer, and data() on a
  // local copy supplies one.
  OFSTRUCT sourceInfo, destInfo;
  const INT source = LZOpenFileA(in.data(), &sourceInfo, OF_SHARE_DENY_WRITE);
  if (source < 0) return source;
  const INT dest = LZOpenFileA(out.data(), &destInfo, OF_CREATE | OF_WRITE);
  if (dest < 0) {
    LZClose(source);
    // The shift by 100 tells a destination that did not open from a source that did not:
    // LZERROR_BADINHANDLE, which is -1, comes back as -101 for the destination and as -1 for the
    // source.
    return dest - 100;
  }
  const LONG copied = LZCopy(source, dest);
  // Both handles are closed before returning, since the caller reads the output file back straight
  // away.
  LZClose(source);
  LZClose(dest);
  return copied;
}

std::string compressed(const std::string& data) {
  const std::vector<uint8_t> packed =
      zevo::lz::compressSzdd(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return std::string(packed.begin(), packed.end());
}

TEST(LzApi, ExpandsCompressedFilesAndCopiesPlainOnes) {
  ScratchDir dir;
  std::string program;
  // Of every 251 bytes, 200 cycle through seven letters and 51 follow the counter, so the data
  // offers long matches as well as stretches of changing bytes. The second stretch starts at i =
  // 451 with byte 195, the first at i = 200 with byte 200, so they are not identical.
  for (int i = 0; i < 20000; ++i) program += static_cast<char>(i % 251 < 200 ? 'a' + i % 7 : i % 256);
  struct Case {
    const char* what;
    std::string stored;
    std::string expanded;
  };
  const Case cases[] = {
      {"compressed", compressed(program), program},
      {"plain", program, program},
      {"empty plain", "", ""},
      {"compressed empty", compressed(""), ""},
  };
  for (const Case& c : cases) {
    writeWholeFile(dir.file("raw"), c.stored);
    // The old content matters most for the two empty cases: if opening with OF_CREATE did not
    // truncate, this text would still be there when the output is read back.
    writeWholeFile(dir.file("out"), "previous content that must go");
    EXPECT_EQ(expandWithTheApi(dir.file("raw"), dir.file("out")), static_cast<LONG>(c.expanded.size())) << c.what;
    EXPECT_EQ(readWholeFile(dir.file("out")), c.expanded) << c.what;
  }
}

TEST(LzApi, DamagedSourcesFail) {
  ScratchDir dir;
  const std::string good = compressed(std::string(10000, 'q') + "tail");
  std::string badMode = good;
  // The mode byte follows the 8 bytes of magic. The magic stays intact, so the stream is still
  // taken as SZDD and refused for its mode, not copied as a plain file.
  badMode[8] = 'B';
  struct Case {
    const char* what;
    std::string stored;
    LONG result;
  };
  // Eleven bytes keep the magic, the mode, the byte after it and one of the four length bytes. The
  // magic is complete, so the result has to be a read error and not a plain copy.
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() - 1), LZERROR_READ},
      {"header cut", good.substr(0, 11), LZERROR_READ},
      {"another mode", badMode, LZERROR_UNKNOWNALG},
  };
  for (const Case& c : cases) {
    writeWholeFile(dir.file("raw"), c.stored);
    EXPECT_EQ(expandWithTheApi(dir.file("raw"), dir.file("out")), c.result) << c.what;
  }
  EXPECT_EQ(expandWithTheApi(dir.file("missing"), dir.file("out")), LZERROR_BADINHANDLE);
  writeWholeFile(dir.file("raw"), good);
  // The source opens and the destination does not, so the result carries the shift by 100 that
  // expandWithTheApi adds.
  EXPECT_EQ(expandWithTheApi(dir.file("raw"), dir.file("no/such/dir/out")), LZERROR_BADINHANDLE - 100);
}

TEST(LzApi, HandlesAndStyles) {
  ScratchDir dir;
  writeWholeFile(dir.file("raw"), "abc");
  std::string raw = dir.file("raw"), out = dir.file("out");
  OFSTRUCT info;
  const INT source = LZOpenFileA(raw.data(), &info, OF_READ);
  // Failures are negative, so 0 would be a valid handle.
  ASSERT_GE(source, 0);
  EXPECT_EQ(info.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(std::string(info.szPathName), raw);
  const INT dest = LZOpenFileA(out.data(), &info, OF_CREATE | OF_WRITE);
  ASSERT_GE(dest, 0);
  EXPECT_NE(source, dest);
  EXPECT_EQ(LZCopy(dest, source), LZERROR_BADINHANDLE);  // the wrong way round
  // As a source this handle is fine, so the call gets as far as the output side and is refused
  // there.
  EXPECT_EQ(LZCopy(source, source), LZERROR_BADOUTHANDLE);
  EXPECT_EQ(LZCopy(-1, dest), LZERROR_BADINHANDLE);
  EXPECT_EQ(LZCopy(source, 9999), LZERROR_BADOUTHANDLE);
  // All 3 bytes of "abc" still arrive, so the refused calls above used up nothing of the source.
  EXPECT_EQ(LZCopy(source, dest), 3);
  LZClose(source);
  EXPECT_EQ(LZCopy(source, dest), LZERROR_BADINHANDLE);  // closed
  LZClose(dest);
  LZClose(dest);  // twice: harmless
  LZClose(-5);
  // The access bits know read as 0, write as 1 and read-write as 2. The value 3 is none of them.
  EXPECT_EQ(LZOpenFileA(raw.data(), &info, OF_READ | 3), LZERROR_BADVALUE);
  // OF_EXIST and OF_DELETE return 0 without leaving a handle to close. The order counts: the
  // delete removes the file that the last open then fails to find.
  EXPECT_EQ(LZOpenFileA(raw.data(), &info, OF_EXIST), 0);
  EXPECT_EQ(LZOpenFileA(raw.data(), &info, OF_DELETE), 0);
  EXPECT_EQ(LZOpenFileA(raw.data(), &info, OF_READ), LZERROR_BADINHANDLE);
  EXPECT_EQ(info.nErrCode, ERROR_FILE_NOT_FOUND);
}

}  // namespace
