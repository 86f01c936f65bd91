/*
 * Feeds hand-built header bytes to the header reader and checks the result code, the decoded
 * fields, the stream position and the observer's reports. Most tests build bytes with
 * HeaderBuilder, pass them through parse and look at the Parsed it returns. The later tests go
 * around parse: one passes null pointers, one uses a stream that throws, and a fixture runs the
 * reader on a worker thread against a stream that is still being filled. The reader waits for
 * absent bytes until the observer asks it to stop, so a test with too few bytes needs either a
 * stop or a later append.
 */
#include "imagefile/image_file_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory_stream.h"
#include "tests/imagefile/header_builder.h"
#include "tests/imagefile/test_observer.h"

namespace zevo {
namespace {

using testing::appendBytes;
using testing::HeaderBuilder;
using testing::RecordingObserver;

// What one readFrom call left behind, copied out because the stream and the observer do not
// outlive parse.
struct Parsed {
  HResult result;
  ImageFileHeader header;
  std::vector<int32_t> reports;
  uint32_t position;
};

// stopAfter limits how many queries the observer answers before it asks for a stop. It keeps a
// test with truncated input from waiting for good.
Parsed parse(const std::vector<uint8_t>& bytes, int stopAfter = 1000) {
  auto* stream = new MemoryStream();
  // The holders own the objects. The raw pointers remain for members that the interfaces lack,
  // such as reports() and stopAfter.
  ComHolder<ByteStream> holder(stream);
  appendBytes(stream, bytes.data(), bytes.size());
  auto* observer = new RecordingObserver();
  ComHolder<LoadObserver> observerHolder(observer);
  observer->stopAfter = stopAfter;
  Parsed p;
  p.result = p.header.readFrom(stream, observer);
  p.reports = observer->reports();
  p.position = stream->position();
  return p;
}

// With exceptVersionBlock set, the four fields stored in bytes 8 to 19 are skipped, because a
// header of 20 bytes supplies them itself. Everything checked below that block is stored at offset
// 20 or later.
void expectDefaults(const ImageFileHeader& h, bool exceptVersionBlock = false) {
  if (!exceptVersionBlock) {
    EXPECT_EQ(6, h.version);
    EXPECT_EQ(180.0f, h.lensAngle);
    EXPECT_EQ(0, h.reservedByte);
    EXPECT_EQ(0.0f, h.lensScale);
  }
  EXPECT_EQ(0, h.paletteCount);
  EXPECT_EQ(0, h.payloadLength);
  EXPECT_EQ(0, h.extraLength1);
  EXPECT_EQ(0, h.extraLength2);
  EXPECT_EQ(0, h.extraLength3);
  EXPECT_TRUE(h.twoHemispheres);
  EXPECT_FALSE(h.mirrored);
  EXPECT_EQ(15, h.logoDelay);
  EXPECT_EQ(0.0f, h.lensOrientation.pan);
  EXPECT_EQ(1.0f, h.lensOrientation.zoom);
  EXPECT_EQ(0.0f, h.defaultView.tilt);
  EXPECT_EQ(1.0f, h.defaultView.zoom);
  EXPECT_EQ(0.0f, h.minimumZoom);
  EXPECT_EQ(0.0f, h.maximumZoom);
}

TEST(HeaderChecksum, KnownValues) {
  struct Case {
    std::string bytes;
    uint16_t expect;
  };
  // The five zero bytes use the count constructor, since a literal would be cut at its first NUL.
  // Zero bytes leave the sum at zero whatever their number.
  const Case cases[] = {{"abc", 0x3F60}, {"", 0x0000}, {std::string(5, '\0'), 0x0000}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expect, headerChecksum(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
        << "'" << c.bytes << "'";
  }
}

// Gives the fields distinct values, so that a read from a wrong offset shows up as a wrong number.
TEST(ImageFileHeader, ReadsEveryFieldInPlace) {
  HeaderBuilder b;
  b.i16(10, 190).u8(13, 0xFE).i32(16, 511).i32(20, 256).i32(24, 11).i32(32, 123456).u8(40, 0).u8(41, 1).u8(43, 30);
  // The last four values, at 380, 384, 416 and 420, are addends of one length. Leaving out any of
  // them would give 9, 8, 7 or 6 instead of 10.
  b.i32(376, 22).i32(380, 1).i32(384, 2).i32(416, 3).i32(420, 4);
  b.f32(388, 90.0f).f32(392, -45.0f).f32(396, 180.0f).f32(400, 10.0f).f32(404, 20.0f).f32(408, 30.0f).f32(412, 2.5f);
  b.f32(428, 4.0f).f32(432, 0.5f);
  // Bytes that must not be interpreted.
  b.i16(14, -1).i32(28, -1).i32(36, -1).u8(42, 0xFF).i32(372, -1).i32(424, -1).u8(100, 0xFF).u8(455, 0xFF);
  // finish comes after all the setters, because it computes the checksum over the bytes as they
  // stand, the uninterpreted ones included.
  const Parsed p = parse(b.finish());
  ASSERT_EQ(S_OK, p.result);
  const ImageFileHeader& h = p.header;
  EXPECT_EQ(6, h.version);
  EXPECT_EQ(190.0f, h.lensAngle);
  // The stored 0xFE is read as a signed byte.
  EXPECT_EQ(-2, h.reservedByte);
  EXPECT_EQ(511.0f, h.lensScale);
  EXPECT_EQ(256, h.paletteCount);
  EXPECT_EQ(11, h.extraLength1);
  EXPECT_EQ(123456, h.payloadLength);
  EXPECT_FALSE(h.twoHemispheres);
  EXPECT_TRUE(h.mirrored);
  EXPECT_EQ(30, h.logoDelay);
  EXPECT_EQ(22, h.extraLength2);
  // 1 + 2 + 3 + 4, the sum of the addends set above.
  EXPECT_EQ(10, h.extraLength3);
  EXPECT_FLOAT_EQ(90.0f * kDegreesToRadians, h.lensOrientation.pan);
  EXPECT_FLOAT_EQ(-45.0f * kDegreesToRadians, h.lensOrientation.tilt);
  EXPECT_FLOAT_EQ(180.0f * kDegreesToRadians, h.lensOrientation.roll);
  // The lens orientation has no stored zoom: its three angles end at byte 399 and the view's pan
  // follows at 400. The value therefore stays at its default.
  EXPECT_EQ(1.0f, h.lensOrientation.zoom);
  EXPECT_FLOAT_EQ(10.0f * kDegreesToRadians, h.defaultView.pan);
  EXPECT_FLOAT_EQ(20.0f * kDegreesToRadians, h.defaultView.tilt);
  EXPECT_FLOAT_EQ(30.0f * kDegreesToRadians, h.defaultView.roll);
  EXPECT_EQ(2.5f, h.defaultView.zoom);
  EXPECT_EQ(4.0f, h.maximumZoom);
  EXPECT_EQ(0.5f, h.minimumZoom);
  // The reader stops right behind the header, where the data that follows it begins.
  EXPECT_EQ(460u, p.position);
  EXPECT_EQ(std::vector<int32_t>{S_LOAD_COMPLETE}, p.reports);
}

TEST(ImageFileHeader, SignedFieldsStaySigned) {
  // -90 is stored as 0xFFA6, which would come out as 65446 if it were read unsigned.
  const Parsed p = parse(HeaderBuilder().i16(10, -90).i32(16, -7).finish());
  ASSERT_EQ(S_OK, p.result);
  EXPECT_EQ(-90.0f, p.header.lensAngle);
  EXPECT_EQ(-7.0f, p.header.lensScale);
}

// Each row breaks one rule and names the code expected for it. Values set through the builder get
// a matching checksum, so those rows reach the field checks; corrupt edits bytes after finish and
// leaves the stored checksum as it was.
TEST(ImageFileHeader, BadHeadersFailAndReportOnce) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    HResult expect;
  };
  auto corrupt = [](std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
    bytes[offset] = value;
    return bytes;
  };
  // Order matters in some rows: version 5 with flag A must give E_UNSUPPORTED_FILE and not E_FAIL,
  // so the flag is judged before the version. Section 3 is judged by its sum: 4 + -5 is negative,
  // and INT32_MAX + 1 does not fit. The six loose bytes announce a length of 0x01CC, which is 460,
  // but end before the eight-byte lead is complete.
  const Case cases[] = {
      {"magic is not 'sb'", [&] { return corrupt(HeaderBuilder().finish(), 1, 'c'); }, E_FAIL},
      {"header length 7", [&] { return corrupt(HeaderBuilder(8).finish(), 2, 7); }, E_FAIL},
      {"header length -1", [&] { return corrupt(corrupt(HeaderBuilder(8).finish(), 2, 0xFF), 3, 0xFF); }, E_FAIL},
      {"header length 0", [&] { return corrupt(HeaderBuilder(8).finish(), 2, 0); }, E_FAIL},
      {"checksum differs", [&] { return corrupt(HeaderBuilder().finish(), 4, 0x55); }, E_BAD_CHECKSUM},
      {"checksum upper half nonzero", [] { return HeaderBuilder().finish(1); }, E_BAD_CHECKSUM},
      {"version 5", [] { return HeaderBuilder().u8(8, 5).finish(); }, E_FAIL},
      {"version -6", [] { return HeaderBuilder().u8(8, 0xFA).finish(); }, E_FAIL},
      {"version 5 with flag A", [] { return HeaderBuilder().u8(8, 5).u8(9, 1).finish(); }, E_UNSUPPORTED_FILE},
      {"flag B", [] { return HeaderBuilder().u8(12, 0x80).finish(); }, E_UNSUPPORTED_FILE},
      {"negative section 1", [] { return HeaderBuilder().i32(24, -1).finish(); }, E_FAIL},
      {"negative section 2", [] { return HeaderBuilder().i32(376, -8).finish(); }, E_FAIL},
      {"negative section 3", [] { return HeaderBuilder().i32(380, 4).i32(420, -5).finish(); }, E_FAIL},
      {"section 3 overflows", [] { return HeaderBuilder().i32(380, INT32_MAX).i32(384, 1).finish(); }, E_FAIL},
      {"only 6 bytes and a stop", [] { return std::vector<uint8_t>{0x73, 0x62, 0xCC, 0x01, 0, 0}; }, E_LOAD_ABORTED},
      {"body missing and a stop", [] { auto b = HeaderBuilder().finish(); b.resize(8); return b; }, E_LOAD_ABORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three queries are enough for a complete header, which needs one for the lead and one for the
    // body. The two truncated rows run into the stop at the fourth query.
    const Parsed p = parse(c.bytes(), 3);
    EXPECT_EQ(c.expect, p.result) << resultName(p.result);
    // A failure is reported once, with the same code that readFrom returns.
    EXPECT_EQ(std::vector<int32_t>{c.expect < 0 ? c.expect : S_LOAD_COMPLETE}, p.reports);
  }
}

TEST(ImageFileHeader, WrongMagicFailsBeforeTheBodyIsRead) {
  std::vector<uint8_t> bytes = HeaderBuilder().finish();
  bytes[0] = 'x';
  const Parsed p = parse(bytes);
  EXPECT_EQ(E_FAIL, p.result);
  // All 460 bytes were available, so a position of 8 shows that the magic is judged before the
  // body is consumed.
  EXPECT_EQ(8u, p.position);
}

TEST(ImageFileHeader, SectionAddendsMayBeNegativeWhenTheSumIsNot) {
  // -5 + 10 + 7 - 2 = 10. Only the total has to be non-negative, so a check on the single addends
  // would wrongly refuse this header.
  const Parsed p = parse(HeaderBuilder().i32(380, -5).i32(384, 10).i32(416, 7).i32(420, -2).finish());
  ASSERT_EQ(S_OK, p.result);
  EXPECT_EQ(10, p.header.extraLength3);
}

// A length of 8 leaves no body: the stored checksum of zero matches the sum over no bytes, and
// each field keeps its default.
TEST(ImageFileHeader, EightByteHeaderWithChecksumZeroGivesTheDefaults) {
  const std::vector<uint8_t> bytes = {0x73, 0x62, 0x08, 0x00, 0, 0, 0, 0};
  const Parsed p = parse(bytes);
  ASSERT_EQ(S_OK, p.result);
  expectDefaults(p.header);
  EXPECT_EQ(LensKind::TwoHemispheres, p.header.lensKind());
  EXPECT_EQ(8u, p.position);
  EXPECT_EQ(std::vector<int32_t>{S_LOAD_COMPLETE}, p.reports);
}

// A header may end anywhere from byte 8 on. Fields that lie wholly inside it are read, the others
// keep their defaults, and the version and flag checks still apply to the bytes that are there.
TEST(ImageFileHeader, ShortHeadersStopEarlyAndStillCheck) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    HResult expect;
    // This and lensScale are compared only in rows that expect S_OK.
    float lensAngle;
    float lensScale;
  };
  // In the 11-byte row only the low byte of the two-byte angle at offset 10 is present. The field
  // is then left at 180 and not read as 90.
  const Case cases[] = {
      {"20 bytes", HeaderBuilder(20).i16(10, 90).u8(13, 3).i32(16, 300).finish(), S_OK, 90.0f, 300.0f},
      {"20 bytes, flag A", HeaderBuilder(20).u8(9, 1).finish(), E_UNSUPPORTED_FILE, 0.0f, 0.0f},
      {"20 bytes, version 5", HeaderBuilder(20).u8(8, 5).finish(), E_FAIL, 0.0f, 0.0f},
      {"11 bytes end inside lensAngle", HeaderBuilder(11).u8(10, 90).finish(), S_OK, 180.0f, 0.0f},
      {"9 bytes, version only", HeaderBuilder(9).finish(), S_OK, 180.0f, 0.0f},
      {"9 bytes, version 0", HeaderBuilder(9).u8(8, 0).finish(), E_FAIL, 180.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = parse(c.bytes);
    EXPECT_EQ(c.expect, p.result) << resultName(p.result);
    // Holds for the failing rows too: their whole body is consumed before the version or flag is
    // refused.
    EXPECT_EQ(c.bytes.size(), p.position);
    if (c.expect == S_OK) {
      EXPECT_EQ(c.lensAngle, p.header.lensAngle);
      EXPECT_EQ(c.lensScale, p.header.lensScale);
      expectDefaults(p.header, true);
    }
  }
}

// Flips the lowest and the highest bit of every byte from 8 on, including bytes that are otherwise
// ignored. Changes to the version or flag bytes must also give E_BAD_CHECKSUM, so the checksum has
// to be compared before any field is judged.
TEST(ImageFileHeader, AnyChangedBodyByteBreaksTheChecksum) {
  const std::vector<uint8_t> good = HeaderBuilder().i32(16, 511).finish();
  ASSERT_EQ(S_OK, parse(good).result);
  for (size_t offset = 8; offset < good.size(); ++offset) {
    for (uint8_t flip : {0x01, 0x80}) {
      std::vector<uint8_t> bytes = good;
      bytes[offset] ^= flip;
      ASSERT_EQ(E_BAD_CHECKSUM, parse(bytes).result) << "offset " << offset << " flip " << int{flip};
    }
  }
}

TEST(ImageFileHeader, LogoDelayZeroMeansFifteen) {
  // Only zero is replaced. Other values are taken as a signed byte, so 0xFF is -1 and 0x80 is
  // -128.
  const std::pair<uint8_t, int32_t> cases[] = {{0, 15}, {0xFF, -1}, {5, 5}, {0x80, -128}};
  for (const auto& [stored, expect] : cases) {
    const Parsed p = parse(HeaderBuilder().u8(43, stored).finish());
    ASSERT_EQ(S_OK, p.result);
    EXPECT_EQ(expect, p.header.logoDelay) << int{stored};
  }
}

TEST(ImageFileHeader, LensKindFromTheTwoFlags) {
  struct Case {
    uint8_t two, mirrored;
    LensKind expect;
  };
  // The first flag wins: with it set, the mirrored flag has no effect on the kind. A flag counts
  // as set when its byte is nonzero, as 0x80 shows.
  const Case cases[] = {{0, 0xFF, LensKind::MirroredHemisphere},
                        {0, 0, LensKind::Hemisphere},
                        {1, 0xFF, LensKind::TwoHemispheres},
                        {0x80, 0, LensKind::TwoHemispheres}};
  for (const Case& c : cases) {
    const Parsed p = parse(HeaderBuilder().u8(40, c.two).u8(41, c.mirrored).finish());
    ASSERT_EQ(S_OK, p.result);
    EXPECT_EQ(c.expect, p.header.lensKind()) << int{c.two} << "," << int{c.mirrored};
  }
}

// Null arguments are the exception to the rule that a failure is reported: even with a usable
// observer, a null stream yields only the return code.
TEST(ImageFileHeader, NullArgumentsReportNothing) {
  auto* observer = new RecordingObserver();
  ComHolder<LoadObserver> holder(observer);
  ComHolder<ByteStream> stream(new MemoryStream());
  ImageFileHeader h;
  EXPECT_EQ(E_POINTER, h.readFrom(nullptr, observer));
  EXPECT_EQ(E_POINTER, h.readFrom(stream.get(), nullptr));
  EXPECT_TRUE(observer->reports().empty());
}

// A stream whose operations fail as a broken file would.
class BrokenStream final : public ComponentBase, public ByteStream {
 public:
  ZEVO_COMPONENT_UNKNOWN
  explicit BrokenStream(bool failRead) : failRead_(failRead) {}
  uint32_t position() override { return 0; }
  uint32_t size() override { return 460; }
  uint32_t seek(int32_t, SeekOrigin) override { throw CIOException(); }
  // Selects the point of failure. With failRead_ false the question for available bytes throws;
  // with it true 460 bytes are promised, so the wait succeeds and read throws.
  uint32_t remaining() override {
    if (!failRead_) throw CIOException();
    return 460;
  }
  void read(void*, uint32_t) override { throw CIOException(); }

 protected:
  // Adds the stream interface to the lookup and leaves other ids to the base class.
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  bool failRead_;
};

TEST(ImageFileHeader, StreamFailuresAreFileFailures) {
  for (bool failRead : {false, true}) {
    ComHolder<ByteStream> stream(new BrokenStream(failRead));
    auto* observer = new RecordingObserver();
    ComHolder<LoadObserver> holder(observer);
    ImageFileHeader h;
    // The stream's exception must not leave readFrom; it has to arrive as a code and as one
    // report.
    EXPECT_EQ(E_FILE_FAILURE, h.readFrom(stream.get(), observer)) << failRead;
    EXPECT_EQ(std::vector<int32_t>{E_FILE_FAILURE}, observer->reports());
  }
}

// Holds a reader that is blocked on a worker thread with 300 of its 460 bytes. The tests then
// release it, either with the rest of the data or with a stop.
class WaitingHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = HeaderBuilder().i32(16, 511).finish();
    stream_ = new MemoryStream();
    streamHolder_ = stream_;
    observer_ = new RecordingObserver();
    observerHolder_ = observer_;
    appendBytes(stream_, bytes_.data(), 300);
    // done_ is set after result_, so a true value means that readFrom has returned.
    worker_ = std::thread([this] { result_ = header_.readFrom(stream_, observer_); done_ = true; });
    // Until the parser is waiting for the body.
    while (observer_->queries.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The lead takes one query, so the third query is the second one for the body, and the reader
    // is really waiting. Without this check a reader that returned too early could go unnoticed.
    ASSERT_FALSE(done_.load());
  }
  // Covers a test that ends before its own join. Destroying a thread that is still joinable would
  // terminate the whole program.
  void TearDown() override {
    if (worker_.joinable()) worker_.join();
  }

  std::vector<uint8_t> bytes_;
  MemoryStream* stream_;
  ComHolder<ByteStream> streamHolder_;
  RecordingObserver* observer_;
  ComHolder<LoadObserver> observerHolder_;
  ImageFileHeader header_;
  std::thread worker_;
  // Written by the worker without a lock, like header_, so read both only after join. The starting
  // value shows up if the worker never stored a result.
  HResult result_ = E_UNEXPECTED;
  std::atomic<bool> done_{false};
};

TEST_F(WaitingHeader, FinishesOnceTheRestIsAppended) {
  // The append happens on the test thread while the worker polls the same stream.
  appendBytes(stream_, bytes_.data() + 300, bytes_.size() - 300);
  worker_.join();
  EXPECT_EQ(S_OK, result_);
  EXPECT_EQ(511.0f, header_.lensScale);
  EXPECT_EQ(std::vector<int32_t>{S_LOAD_COMPLETE}, observer_->reports());
}

TEST_F(WaitingHeader, EndsSoonAfterAStop) {
  const auto stopped = std::chrono::steady_clock::now();
  // The stream never gets its missing 160 bytes here, so only the stop can end the wait.
  observer_->stop = true;
  worker_.join();
  const auto waited = std::chrono::steady_clock::now() - stopped;
  EXPECT_EQ(E_LOAD_ABORTED, result_);
  EXPECT_EQ(std::vector<int32_t>{E_LOAD_ABORTED}, observer_->reports());
  // One poll interval is 10 ms; the bound is loose so that a loaded machine passes.
  EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST(WaitForBytes, AsksTheObserverBeforeEveryWait) {
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> holder(stream);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  appendBytes(stream, bytes, 4);
  auto* observer = new RecordingObserver();
  ComHolder<LoadObserver> observerHolder(observer);
  // Even a wait that is satisfied at once costs one query.
  EXPECT_EQ(S_OK, waitForBytes(stream, 4, observer));
  EXPECT_EQ(1, observer->queries.load());
  // The query count is not reset. One query is already used, so the second and third let the wait
  // go on and the fourth stops it.
  observer->stopAfter = 3;
  EXPECT_EQ(E_LOAD_ABORTED, waitForBytes(stream, 5, observer));
  EXPECT_EQ(4, observer->queries.load());
  observer->stop = true;
  EXPECT_EQ(E_LOAD_ABORTED, waitForBytes(stream, 0, observer)) << "asked even when the bytes are there";
}

}  // namespace
}  // namespace zevo
