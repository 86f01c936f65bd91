// The JPEG data source: block-sized reads, suspension, waiting, deciphering, skipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <thread>
#include <vector>

#include "imagefile/des_cipher.h"
#include "imagefile/jpeg_stream_source.h"
#include "imagefile/payload_key.h"
#include "platform/win32.h"
#include "tests/imagefile/decode_fixtures.h"

namespace zevo {
namespace {

using testing::GrowingStream;
using testing::RecordingObserver;

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// A decompressor record with only what the hooks use: the source and the error
// manager through which they leave.
struct Harness {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;

  Harness() {
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&error, 0, sizeof error);
    cinfo.err = &error.pub;
  }
  ~Harness() { JpegStreamSource::destroy(&cinfo); }
  jpeg_source_mgr& src() { return *cinfo.src; }
};

// The hooks are called from frames that hold nothing with a destructor, so that their
// jump back lands here safely.
HResult callFill(Harness* h, boolean* filled) {
  if (setjmp(h->error.jump) != 0) return h->error.failure;
  *filled = h->cinfo.src->fill_input_buffer(&h->cinfo);
  return S_OK;
}

HResult callSkip(Harness* h, long count) {
  if (setjmp(h->error.jump) != 0) return h->error.failure;
  h->cinfo.src->skip_input_data(&h->cinfo, count);
  return S_OK;
}

struct FillCase {
  const char* name;
  bool deciphering;
  size_t available;
  bool filled;
  size_t delivered;
};

class FillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTest, DeliversWholeBlocksUpToTheBuffer) {
  const FillCase& c = GetParam();
  const std::vector<uint8_t> bytes = counting(c.available);
  GrowingStream stream(bytes);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  (c.deciphering ? DecipheringSource::installSource : PlainSource::installSource)(&h.cinfo, stream.stream.get(),
                                                                                   observer.get());
  boolean filled = FALSE;
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  EXPECT_EQ(filled != FALSE, c.filled);
  EXPECT_EQ(h.src().bytes_in_buffer, c.delivered);
  EXPECT_EQ(stream.stream->remaining(), c.available - c.delivered);
  if (!c.deciphering && c.delivered > 0) {
    EXPECT_EQ(std::memcmp(h.src().next_input_byte, bytes.data(), c.delivered), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FillTest,
    ::testing::Values(FillCase{"PlainSevenBytes", false, 7, true, 7},
                      FillCase{"DecipheringSevenBytesSuspends", true, 7, false, 0},
                      FillCase{"PlainNothingSuspends", false, 0, false, 0},
                      FillCase{"PlainTenThousand", false, 10000, true, 4096},
                      FillCase{"Deciphering4100", true, 4100, true, 4096},
                      FillCase{"DecipheringTwenty", true, 20, true, 16},
                      FillCase{"DecipheringExactlyOneBlock", true, 8, true, 8}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(DecipheringSource, HandsOverThePlainBytesAndLeavesAPartialBlock) {
  const std::vector<uint8_t> plain = counting(4096 + 24 + 5);
  std::vector<uint8_t> enciphered = plain;
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  cipher.encipherBuffer(enciphered.data(), static_cast<uint32_t>(enciphered.size() & ~size_t{7}));
  GrowingStream stream(enciphered);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  DecipheringSource::installSource(&h.cinfo, stream.stream.get(), observer.get());

  boolean filled = FALSE;
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  ASSERT_EQ(h.src().bytes_in_buffer, 4096u);
  EXPECT_EQ(std::memcmp(h.src().next_input_byte, plain.data(), 4096), 0);
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  ASSERT_EQ(h.src().bytes_in_buffer, 24u);
  EXPECT_EQ(std::memcmp(h.src().next_input_byte, plain.data() + 4096, 24), 0);
  // The last 5 bytes are not a whole block: never delivered.
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  EXPECT_FALSE(filled);
  EXPECT_EQ(stream.stream->remaining(), 5u);
}

// A large count (a complete file's payload) is read at most kAheadMost at a time and
// deciphered ahead on another thread: libjpeg gets the same plain bytes, in order,
// piece by piece, and the partial block at the end stays in the stream. A payload that
// grows meanwhile is read as it comes, ahead again once enough is there.
TEST(DecipheringSource, ALargePayloadIsDecipheredAheadInOrder) {
  const size_t whole = 2 * DecipheringSource::kAheadMost + 200 * 1024;
  const std::vector<uint8_t> plain = counting(whole + 5);
  std::vector<uint8_t> enciphered = plain;
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  cipher.encipherBuffer(enciphered.data(), static_cast<uint32_t>(whole));
  const size_t firstPart = DecipheringSource::kAheadMost + 100 * 1024 + 3;
  GrowingStream stream;
  stream.append(enciphered.data(), firstPart);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  DecipheringSource::installSource(&h.cinfo, stream.stream.get(), observer.get());

  std::vector<uint8_t> handed;
  size_t mostReadAhead = 0;
  boolean filled = FALSE;
  for (bool appended = false;;) {
    const uint32_t before = stream.stream->remaining();
    ASSERT_EQ(callFill(&h, &filled), S_OK);
    if (!filled && appended) break;
    if (!filled) {
      // Everything there was taken but a partial block: the rest arrives.
      EXPECT_EQ(handed.size(), firstPart & ~size_t{7});
      stream.append(enciphered.data() + firstPart, enciphered.size() - firstPart);
      appended = true;
      continue;
    }
    mostReadAhead = std::max<size_t>(mostReadAhead, before - stream.stream->remaining());
    handed.insert(handed.end(), h.src().next_input_byte, h.src().next_input_byte + h.src().bytes_in_buffer);
  }
  ASSERT_EQ(handed.size(), whole);
  EXPECT_TRUE(std::equal(handed.begin(), handed.end(), plain.begin()));
  EXPECT_EQ(stream.stream->remaining(), 5u);
  EXPECT_EQ(mostReadAhead, size_t{DecipheringSource::kAheadMost});
}

TEST(JpegStreamSource, ReinstallingKeepsTheSourceAndDropsItsBytes) {
  GrowingStream first(counting(100));
  GrowingStream second(counting(50));
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  PlainSource::installSource(&h.cinfo, first.stream.get(), observer.get());
  JpegStreamSource* installed = JpegStreamSource::of(&h.cinfo);
  boolean filled = FALSE;
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  ASSERT_EQ(h.src().bytes_in_buffer, 100u);

  PlainSource::installSource(&h.cinfo, second.stream.get(), observer.get());
  EXPECT_EQ(JpegStreamSource::of(&h.cinfo), installed);
  EXPECT_EQ(h.src().bytes_in_buffer, 0u);
  EXPECT_EQ(h.src().next_input_byte, nullptr);
  EXPECT_EQ(h.src().fill_input_buffer, &JpegStreamSource::fillInputBuffer);
  EXPECT_EQ(h.src().resync_to_restart, &jpeg_resync_to_restart);
  // Still reads the first stream: nothing is left there, so it suspends.
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  EXPECT_FALSE(filled);
  EXPECT_EQ(second.stream->remaining(), 50u);
}

TEST(JpegStreamSource, SkipOfZeroOrLessChangesNothing) {
  GrowingStream stream(counting(64));
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  PlainSource::installSource(&h.cinfo, stream.stream.get(), observer.get());
  boolean filled = FALSE;
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  const JOCTET* before = h.src().next_input_byte;
  for (long count : {0L, -1L, -1000L}) {
    ASSERT_EQ(callSkip(&h, count), S_OK);
    EXPECT_EQ(h.src().next_input_byte, before);
    EXPECT_EQ(h.src().bytes_in_buffer, 64u);
  }
  ASSERT_EQ(callSkip(&h, 10), S_OK);
  EXPECT_EQ(h.src().next_input_byte, before + 10);
  EXPECT_EQ(h.src().bytes_in_buffer, 54u);
}

TEST(JpegStreamSource, SkipBeyondTheBufferRefillsAndWaitsForMore) {
  const std::vector<uint8_t> bytes = counting(10000);
  GrowingStream stream;
  stream.append(bytes.data(), 5000);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  DecipheringSource::installSource(&h.cinfo, stream.stream.get(), observer.get());
  boolean filled = FALSE;
  ASSERT_EQ(callFill(&h, &filled), S_OK);
  ASSERT_EQ(h.src().bytes_in_buffer, 4096u);

  // 7000 bytes reach past what the stream holds: the skip waits for the rest.
  std::thread feeder([&] {
    Sleep(40);
    stream.append(bytes.data() + 5000, 5000);
  });
  const HResult skipped = callSkip(&h, 7000);
  feeder.join();
  ASSERT_EQ(skipped, S_OK);
  // Blocks read: 4096, 904, then 4096 once the rest came; 7000 - 4096 - 904 = 2000
  // bytes into the last one.
  EXPECT_EQ(h.src().bytes_in_buffer, 4096u - 2000u);
  EXPECT_EQ(stream.stream->remaining(), 10000u - 4096u - 904u - 4096u);
  EXPECT_GT(observer->queries.load(), 3);
}

TEST(JpegStreamSource, AStopWhileSkippingLeavesWithLoadAborted) {
  GrowingStream stream(counting(100));
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  PlainSource::installSource(&h.cinfo, stream.stream.get(), observer.get());
  std::thread stopper([&] {
    Sleep(30);
    observer->stopNow.store(true);
  });
  const HResult skipped = callSkip(&h, 500);
  stopper.join();
  EXPECT_EQ(skipped, E_LOAD_ABORTED);
}

TEST(JpegStreamSource, AStreamFailureLeavesWithFileFailure) {
  // A stream that says more is there than it can give.
  class LyingStream final : public ComponentBase, public ByteStream {
   public:
    ZEVO_COMPONENT_UNKNOWN
    uint32_t position() override { return 0; }
    uint32_t size() override { return 100; }
    uint32_t seek(int32_t, SeekOrigin) override { return 0; }
    uint32_t remaining() override { return 100; }
    void read(void*, uint32_t) override { throw CEOFException(); }

   protected:
    HResult queryChain(const InterfaceId& id, void** out) override {
      if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
      return ComponentBase::queryChain(id, out);
    }
  };
  ComHolder<ByteStream> stream(new LyingStream());
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  Harness h;
  PlainSource::installSource(&h.cinfo, stream.get(), observer.get());
  boolean filled = FALSE;
  EXPECT_EQ(callFill(&h, &filled), E_FILE_FAILURE);
}

// A file of 100 bytes that is cut to its read position (0) right after its remaining
// count has been answered `honestAnswers` times: from then on nothing remains, and a
// read of any byte fails, as it would on the cut file.
class ShrinkingStream final : public ComponentBase, public ByteStream {
 public:
  explicit ShrinkingStream(int honestAnswers) : honestAnswers_(honestAnswers) {}
  ZEVO_COMPONENT_UNKNOWN
  uint32_t position() override { return 0; }
  uint32_t size() override { return shrunk() ? 0 : 100; }
  uint32_t seek(int32_t, SeekOrigin) override { return 0; }
  uint32_t remaining() override { return ++asked_ <= honestAnswers_ ? 100 : 0; }
  void read(void* buffer, uint32_t count) override {
    if (count > 0 && shrunk()) throw CEOFException();
    std::memset(buffer, 0x5A, count);
  }

 protected:
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  bool shrunk() const { return asked_ >= honestAnswers_; }
  int honestAnswers_;
  int asked_ = 0;
};

// The count a fill acts on is the one it asked: a file cut right after that answer
// fails the read, one cut later does not matter, and an empty buffer is never handed
// over as filled.
TEST(JpegStreamSource, AFillActsOnTheOneCountItAsked) {
  struct Case {
    int honestAnswers;
    HResult result;
    size_t delivered;
  };
  for (const Case& c : {Case{1, E_FILE_FAILURE, 0}, Case{2, S_OK, 100}, Case{3, S_OK, 100}}) {
    SCOPED_TRACE(c.honestAnswers);
    ComHolder<ByteStream> stream(new ShrinkingStream(c.honestAnswers));
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    Harness h;
    PlainSource::installSource(&h.cinfo, stream.get(), observer.get());
    boolean filled = FALSE;
    EXPECT_EQ(callFill(&h, &filled), c.result);
    if (c.result == S_OK) {
      EXPECT_TRUE(filled);
      EXPECT_EQ(h.src().bytes_in_buffer, c.delivered);
    }
  }
}

}  // namespace
}  // namespace zevo
