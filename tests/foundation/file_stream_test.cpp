/*
 * Checks the file-backed byte stream against real scratch files: opening, reading, seeking and
 * following a file that grows. A stream is created closed and must be opened once before use;
 * until then its calls raise an I/O exception. Opening reports problems as result codes, while
 * reading and seeking raise exceptions. Test data is numbered bytes, so a wrong offset shows up as
 * a wrong value.
 */
#include "foundation/file_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/scratch_file.h"

namespace zevo {
namespace {

using testing::countingBytes;
using testing::ScratchFile;

// WCHAR is a 16-bit UTF-16 unit everywhere, but wchar_t rather than char16_t on Windows.
static_assert(sizeof(WCHAR) == sizeof(char16_t));
// The result points into s and is valid only as long as s is.
const WCHAR* wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// The holder keeps the stream alive while the raw pointer is used to open it. The check is an
// EXPECT because ASSERT can't be used in a function that returns a value.
ComHolder<ByteStream> openStream(const ScratchFile& file) {
  auto* stream = new FileStream();
  ComHolder<ByteStream> holder(stream);
  EXPECT_EQ(S_OK, stream->open(wide(file.wide())));
  return holder;
}

TEST(FileStream, OpenRules) {
  ScratchFile file("zevo-file-open");
  auto* stream = new FileStream();
  ComHolder<FileOpen> open(stream);
  // A failed open leaves the object closed but usable, so the same object succeeds once the file
  // exists.
  EXPECT_EQ(E_FILE_FAILURE, open->open(wide(file.wide()))) << "does not exist yet";
  file.write(countingBytes(3));
  EXPECT_EQ(S_OK, open->open(wide(file.wide())));
  // A second open is refused and does not disturb the first: the size is still 3.
  EXPECT_EQ(E_UNEXPECTED, open->open(wide(file.wide())));
  EXPECT_EQ(3u, stream->size());
}

TEST(FileStream, PathThatDoesNotFitIsRejected) {
  const std::basic_string<WCHAR> longPath(300, u'a');
  ComHolder<FileOpen> open(new FileStream());
  // The length has a result code of its own, distinct from the one for a file that isn't there.
  EXPECT_EQ(E_PATH_TOO_LONG, open->open(longPath.c_str()));
  EXPECT_EQ(E_POINTER, open->open(nullptr));
}

TEST(FileStream, ReadSeekAndPosition) {
  ScratchFile file("zevo-file-read");
  file.write(countingBytes(10));
  ComHolder<ByteStream> stream = openStream(file);
  uint8_t out[4];
  stream->read(out, 4);
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3}), std::vector<uint8_t>(out, out + 4));
  EXPECT_EQ(4u, stream->position());
  EXPECT_EQ(6u, stream->remaining());

  struct SeekCase {
    int32_t offset;
    SeekOrigin origin;
    uint32_t expect;
  };
  // Only the first case depends on where the read stopped: 4 + 2 = 6. From the end, 10 - 3 = 7,
  // and offset 0 lands exactly on the end, which is allowed.
  const SeekCase cases[] = {{2, SeekFromCurrent, 6}, {1, SeekFromStart, 1}, {-3, SeekFromEnd, 7}, {0, SeekFromEnd, 10}};
  for (const SeekCase& c : cases) {
    EXPECT_EQ(c.expect, stream->seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
    EXPECT_EQ(c.expect, stream->position());
  }
}

TEST(FileStream, ShortReadConsumesWhatIsThereThenRaisesEof) {
  ScratchFile file("zevo-file-short");
  file.write(countingBytes(5));
  ComHolder<ByteStream> stream = openStream(file);
  std::vector<uint8_t> out(8, 0xEE);
  // Five of the eight bytes are delivered before the exception, so a caller that catches it still
  // has them and the position has moved to 5.
  EXPECT_THROW(stream->read(out.data(), 8), CEOFException);
  EXPECT_EQ(countingBytes(5), std::vector<uint8_t>(out.begin(), out.begin() + 5));
  EXPECT_EQ(5u, stream->position());
  EXPECT_EQ(0u, stream->remaining());
  EXPECT_THROW(stream->read(out.data(), 1), CEOFException);
}

TEST(FileStream, SystemFailuresRaiseIoException) {
  ScratchFile file("zevo-file-fail");
  file.write(countingBytes(5));
  ComHolder<ByteStream> stream = openStream(file);
  // A position before the start is a system error here.
  EXPECT_THROW(stream->seek(-1, SeekFromStart), CIOException);

  ComHolder<ByteStream> closed(new FileStream());
  uint8_t byte;
  EXPECT_THROW(closed->position(), CIOException);
  EXPECT_THROW(closed->size(), CIOException);
  EXPECT_THROW(closed->remaining(), CIOException);
  EXPECT_THROW(closed->read(&byte, 1), CIOException);
}

TEST(FileStream, PointerBeyondTheEndLeavesNothingRemaining) {
  ScratchFile file("zevo-file-beyond");
  file.write(countingBytes(5));
  ComHolder<ByteStream> stream = openStream(file);
  // Seeking past the end of a file succeeds. The remaining count must then stop at zero, as 5 - 9
  // in unsigned arithmetic would give a huge number.
  EXPECT_EQ(9u, stream->seek(9, SeekFromStart));
  EXPECT_EQ(0u, stream->remaining());
}

// The size must be asked afresh each time, because a value kept from opening would hide data
// appended later.
TEST(FileStream, RemainingGrowsWhileTheFileIsExtended) {
  ScratchFile file("zevo-file-grow");
  file.write(countingBytes(4));
  ComHolder<ByteStream> stream = openStream(file);
  uint8_t out[6];
  stream->read(out, 4);
  EXPECT_EQ(0u, stream->remaining());
  for (uint32_t step = 1; step <= 3; ++step) {
    // The first values are 4, 6 and 8, so the three appends continue the original 0 to 3 up to 9.
    file.append(countingBytes(2, static_cast<uint8_t>(2 + 2 * step)));
    EXPECT_EQ(2 * step, stream->remaining()) << "after append " << step;
    EXPECT_EQ(4 + 2 * step, stream->size());
  }
  // All six appended bytes come in one read, from the position where the first read stopped.
  stream->read(out, 6);
  EXPECT_EQ(countingBytes(6, 4), std::vector<uint8_t>(out, out + 6));
}

}  // namespace
}  // namespace zevo
