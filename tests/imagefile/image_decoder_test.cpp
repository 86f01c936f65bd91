// The image decoder component: the load stages on the worker thread, their progress
// codes, stops, bad files, the header's hand-over and the decoded pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_stream.h"
#include "imagefile/image_decoder.h"
#include "imagefile/image_file_header.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/progress_codes.h"
#include "platform/win32.h"
#include "tests/foundation/scratch_file.h"
#include "tests/imagefile/decode_fixtures.h"
#include "tests/support/reference_decode.h"

namespace zevo {
namespace {

using testing::GrowingStream;
using testing::ScratchFile;
using testing::RecordingObserver;
using testing::ReferencePicture;
using testing::referenceDecode;
using testing::syntheticPicture;

// Codes are compared as a sequence, not by value: section 2 (0x50) is reported before section 3
// (0x40). The stages appear even for a file given no palette entries, and 0x151 is the pass of
// scan 1, the one scan of a baseline picture. The photo tests expect this same list, since a first
// sight is reported as a file is.
const std::vector<int32_t> kBaselineCodes = {0x10,  0x20,  0x30,  0x50,  0x40,  0x60,           0x110,
                                             0x120, 0x130, 0x140, 0x151, 0x160, S_LOAD_COMPLETE};

// Leaves the header and the palette at their defaults; tests that need others change the returned
// contents before writing them.
ImageFileContents contentsFor(int width, int height, bool progressive) {
  ImageFileContents contents;
  const std::vector<uint8_t> pixels = syntheticPicture(width, height);
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 85, progressive);
  return contents;
}

// A small baseline image file (48 x 32), written once for the tests that only load it.
const std::vector<uint8_t>& baselineFile() {
  // Built on first use and shared by later callers, hence the const reference: a test that wants
  // to damage a file works on its own copy.
  static const std::vector<uint8_t> file = writeImageFile(contentsFor(48, 32, false));
  return file;
}

void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  // Least significant byte first. The value is made unsigned before the shift so that negative
  // numbers keep their bit pattern: -4 is written as FC FF FF FF.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Changes header bytes of a written file and fills the checksum again.
void patchHeader(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& values) {
  std::memcpy(&bytes[offset], values.data(), values.size());
  // The header states its own length, low byte first, in bytes 2 and 3, and the checksum covers
  // byte 8 up to that length. Without the new checksum a patched file would end with
  // E_BAD_CHECKSUM before the changed field was looked at.
  const size_t length = static_cast<size_t>(bytes[2] | (bytes[3] << 8));
  putInt32(bytes, 4, headerChecksum(&bytes[8], length - 8));
}

std::vector<uint8_t> int32Bytes(int32_t value) {
  std::vector<uint8_t> bytes(4);
  putInt32(bytes, 0, value);
  return bytes;
}

// Offset of the payload in a file written from `contents`.
size_t payloadOffset(const ImageFileContents& contents) {
  // A palette entry takes four bytes, so a 460-byte header with 256 entries and empty sections
  // puts the payload at 460 + 1024 = 1484. The header length comes from the contents, so it must
  // be the one the file was written with.
  return static_cast<size_t>(contents.headerLength) + 4 * contents.palette.size() + contents.section1.size() +
         contents.section2.size() + contents.section3.size();
}

struct Load {
  // The load's own stream, for start(bytes) (declared first: it outlives the decoder).
  GrowingStream input;
  // Members are destroyed in reverse order, so the observer's holder goes first, then the
  // decoder's, and the input stream last.
  ComHolder<ImageDecoder> decoder{new ImageDecoder()};
  ComHolder<RecordingObserver> observer{new RecordingObserver()};

  Load() = default;
  // A load whose photographs go through `converter`.
  explicit Load(std::shared_ptr<PhotoConverter> converter) { decoder->setPhotoConverter(std::move(converter)); }

  // Passes whichever observer is held at the time of the call. A test that loads twice and wants
  // separate records must replace `observer` before the second start.
  HResult start(ByteStream* stream, uint32_t depth) { return decoder->start(stream, depth, observer.get()); }
  // Starts on `bytes` appended to the load's own stream, where more may follow (once per load).
  HResult start(const std::vector<uint8_t>& bytes, uint32_t depth = 24) {
    // The bytes are in the stream before the worker starts, so a complete file never makes the
    // load wait. A second call would append behind the first file instead of replacing it, which
    // is why tests that load again bring their own streams.
    input.append(bytes);
    return start(input.stream.get(), depth);
  }
  // Waits for the worker to end by itself (bounded, so that a fault fails instead of
  // hanging), then collects the result.
  HResult finish() {
    // Polls for up to 20 seconds. If the load is still running then, the expectation fails and
    // stop() ends it; for a load that ended by itself, stop() returns the result it ended with.
    const DWORD began = GetTickCount();
    while (decoder->isLoading() && GetTickCount() - began < 20000) Sleep(2);
    EXPECT_FALSE(decoder->isLoading()) << "the load did not end by itself";
    return decoder->stop();
  }
  // Stops a load that must still be waiting; returns the result and the time taken.
  HResult stopWaiting(DWORD* elapsed) {
    // Checked before the stop, because stopping a finished load would also return at once and a
    // short time would then prove nothing. The time covers the call to stop() alone.
    EXPECT_TRUE(decoder->isLoading()) << "the load ended before it was stopped";
    const DWORD began = GetTickCount();
    const HResult result = decoder->stop();
    *elapsed = GetTickCount() - began;
    return result;
  }
  // The decoder is itself the bitmap, so this is the live picture: a later load on the same
  // decoder changes what the reference shows.
  Bitmap& bitmap() { return *decoder; }
};

size_t countOf(const std::vector<int32_t>& codes, int32_t code) {
  size_t n = 0;
  // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
  for (int32_t c : codes) n += c == code;
  return n;
}

TEST(ImageDecoder, ABaselineFileReportsTheStagesAndStepsInOrder) {
  const std::vector<uint8_t>& file = baselineFile();
  Load load;
  ASSERT_EQ(load.start(file), S_OK);
  EXPECT_EQ(load.finish(), S_OK);
  EXPECT_EQ(load.observer->codes(), kBaselineCodes);
  // Stopping again after the end changes nothing.
  EXPECT_EQ(load.decoder->stop(), S_OK);
}

TEST(ImageDecoder, BeforeAnyLoad) {
  ComHolder<ImageDecoder> decoder(new ImageDecoder());
  EXPECT_EQ(decoder->stop(), S_OK);
  ComHolder<ImageLoader> loader = queryOrThrow<ImageLoader>(decoder.get());
  // The loader answers to two interface ids, and both must lead to the same pointer.
  ComHolder<ImageLoader> forNavigation = queryOrThrow<ImageLoader>(decoder.get(), ids::ImageLoaderForNavigation);
  EXPECT_EQ(loader.get(), forNavigation.get());
  EXPECT_EQ(loader->getImageInfo(nullptr), E_POINTER);
  ImageInfo info;
  // Filled with a non-zero pattern first, so a field that getImageInfo left unwritten would show
  // up as 0xCD bytes instead of passing for a zero.
  std::memset(&info, 0xCD, sizeof info);
  ASSERT_EQ(loader->getImageInfo(&info), S_OK);
  EXPECT_EQ(info.header.biSize, 40u);
  EXPECT_EQ(info.header.biWidth, 0);
  EXPECT_EQ(info.header.biHeight, 0);
  EXPECT_EQ(info.header.biBitCount, 0);
  EXPECT_EQ(info.header.biClrUsed, 256u);
  const RGBQUAD zero{};
  for (const RGBQUAD& c : info.colors) EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
  EXPECT_EQ(loader->getLensAngle(), 180.0f);
  EXPECT_EQ(loader->getLogoDelay(), 15);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  GrowingStream stream;
  // A missing stream and a missing observer are both refused before a worker exists, so the
  // decoder must not count as loading afterwards.
  EXPECT_EQ(decoder->start(nullptr, 24, observer.get()), E_POINTER);
  EXPECT_EQ(decoder->start(stream.stream.get(), 24, nullptr), E_POINTER);
  EXPECT_FALSE(decoder->isLoading());
}

TEST(ImageDecoder, TheHeaderIsHandedToThePicture) {
  ImageFileContents contents = contentsFor(32, 32, false);
  ImageFileHeader& h = contents.header;
  h.twoHemispheres = false;
  h.mirrored = true;
  h.lensScale = 511.0f;
  h.lensOrientation = ViewAngles{0.5f, -0.25f, 0.125f, 1.0f};
  h.defaultView = ViewAngles{1.0f, 0.2f, -0.3f, 2.5f};
  h.maximumZoom = 8.0f;
  h.minimumZoom = 0.5f;
  h.lensAngle = 200.0f;
  h.logoDelay = -1;
  // The blue component numbers the entries 1, 2, 3. Below, entry 2 must therefore show blue 3,
  // while entry 3, which the file doesn't supply, stays 0.
  for (int i = 0; i < 3; ++i) contents.palette.push_back(RGBQUAD{static_cast<BYTE>(i + 1), 2, 3, 0});
  // The lengths differ and none is a multiple of four, so a section skipped by a wrong length, or
  // rounded up, would put the payload at the wrong place and the JPEG would not decode.
  contents.section1.assign(5, 0x11);
  contents.section2.assign(9, 0x22);
  contents.section3.assign(17, 0x33);
  Load load;
  ASSERT_EQ(load.start(writeImageFile(contents)), S_OK);
  ASSERT_EQ(load.finish(), S_OK);

  ComHolder<LensModel> lens = queryOrThrow<LensModel>(load.decoder.get());
  EXPECT_TRUE(lens->isMirrored());
  EXPECT_FALSE(lens->isTwoHemisphere());
  EXPECT_EQ(lens->getScale(), 511.0f);
  ViewAngles angles;
  lens->getLensOrientation(&angles);
  // Angles are compared within 1e-4, whereas the lens scale, the lens angle and the zooms have to
  // come back exactly.
  EXPECT_NEAR(angles.pan, 0.5f, 1e-4);
  EXPECT_NEAR(angles.tilt, -0.25f, 1e-4);
  EXPECT_NEAR(angles.roll, 0.125f, 1e-4);
  lens->getDefaultView(&angles);
  EXPECT_NEAR(angles.pan, 1.0f, 1e-4);
  EXPECT_NEAR(angles.roll, -0.3f, 1e-4);
  EXPECT_EQ(angles.zoom, 2.5f);
  ComHolder<ImageLoader> loader = queryOrThrow<ImageLoader>(load.decoder.get());
  EXPECT_EQ(loader->getMaximumZoom(), 8.0f);
  EXPECT_EQ(loader->getMinimumZoom(), 0.5f);
  EXPECT_EQ(loader->getLensAngle(), 200.0f);
  EXPECT_EQ(loader->getLogoDelay(), -1);
  ImageInfo info;
  ASSERT_EQ(loader->getImageInfo(&info), S_OK);
  EXPECT_EQ(info.header.biWidth, 32);
  EXPECT_EQ(info.header.biBitCount, 24);
  EXPECT_EQ(info.colors[2].rgbBlue, 3);
  EXPECT_EQ(info.colors[3].rgbBlue, 0);
  float x = 0, y = 0;
  load.bitmap().origin(&x, &y);
  // A single hemisphere has its origin at the centre of the whole picture: (32 - 1) / 2 = 15.5 on
  // both axes.
  EXPECT_EQ(x, 15.5f);
  EXPECT_EQ(y, 15.5f);
}

TEST(ImageDecoder, TheOriginFollowsTheLensKind) {
  struct Case {
    bool twoHemispheres;
    int32_t width, height;
    float x, y;
  };
  // Across, the origin is (width - 1) / 2. Upwards it is (height - 1) / 2 for one hemisphere, but
  // for two it is the centre of one half: 480 rows give halves of 240 and so 119.5, against 239.5
  // for a single lens. The 640 x 480 pair shows that the lens kind decides this, not the shape of
  // the picture.
  for (const Case c : {Case{true, 1024, 2048, 511.5f, 511.5f}, Case{false, 1024, 1024, 511.5f, 511.5f},
                       Case{false, 640, 480, 319.5f, 239.5f}, Case{true, 640, 480, 319.5f, 119.5f}}) {
    ComHolder<ImageDecoder> decoder(new ImageDecoder());
    ImageFileHeader header;
    header.twoHemispheres = c.twoHemispheres;
    // No load runs here: the header is applied and the picture allocated by hand, which tests the
    // origin without encoding a file for each size.
    decoder->applyHeader(header);
    ImageInfo info = ImageInfo::prepared();
    info.header.biWidth = c.width;
    info.header.biHeight = c.height;
    info.header.biBitCount = 8;
    ComHolder<BitmapAllocator> allocator = queryOrThrow<BitmapAllocator>(decoder.get());
    ASSERT_EQ(allocator->allocate(&info), S_OK);
    float x = 0, y = 0;
    decoder->origin(&x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// A file that is not complete makes the stage wait; a stop ends the wait promptly and
// the observer hears E_LOAD_ABORTED last.
TEST(ImageDecoder, AStopEndsAWaitingLoad) {
  ImageFileContents contents = contentsFor(64, 64, true);
  // A full palette takes 1024 bytes, from 460 to 1484, so the cut at 460 + 500 falls well inside
  // it.
  contents.palette.assign(256, RGBQUAD{1, 2, 3, 0});
  const std::vector<uint8_t> file = writeImageFile(contents);
  const size_t payload = payloadOffset(contents);
  struct Case {
    const char* name;
    size_t available;
    int32_t lastStage;  // the last code before the final one
  };
  // A stop during the file stages leaves the stage's own code second to last. Within the payload
  // the JPEG decode reports E_LOAD_ABORTED itself and the load then reports it again as its final
  // code, so the last two codes are equal.
  const Case cases[] = {{"in the header", 300, 0x10},
                        {"in the palette", 460 + 500, 0x20},
                        {"in the JPEG header", payload + 16, E_LOAD_ABORTED},
                        {"in the scans", payload + (file.size() - payload) * 2 / 3, E_LOAD_ABORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowingStream stream;
    stream.append(file.data(), c.available);
    Load load;
    ASSERT_EQ(load.start(stream.stream.get(), 24), S_OK);
    // Gives the worker time to use up the available bytes and reach its wait. A stop that came too
    // early would find an earlier stage as the last one reported.
    Sleep(60);
    DWORD elapsed = 0;
    EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
    EXPECT_LT(elapsed, 2000u);
    const std::vector<int32_t> codes = load.observer->codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.back(), E_LOAD_ABORTED);
    EXPECT_EQ(codes[codes.size() - 2], c.lastStage);
    EXPECT_EQ(countOf(codes, S_LOAD_COMPLETE), 0u);
  }
}

// A complete 4096 x 8192 progressive file: its scans take the decoder hundreds of
// milliseconds to absorb, and it asks its observer between rows of blocks all along.
// Told to stop as the pixels are allocated, the load ends having read little of the
// payload (it used to absorb every scan first); stopped from outside mid-way, it ends
// promptly (a generous bound: the timing is decode_bench's BM_StopMidLoad).
TEST(ImageDecoder, ALargeLoadStopsMidWayWhileItAbsorbsItsScans) {
  const std::vector<uint8_t> file = writeImageFile(contentsFor(4096, 8192, true));
  {
    Load load;
    // Runs on the worker inside the report, so the flag is set before the decoder can ask its
    // observer again; the next queryContinue answers E_LOAD_ABORTED. Nothing calls stop() until
    // the load has ended, so this tests the observer's way of stopping alone.
    load.observer->onReport = [&](int32_t code) {
      if (code == kProgressAllocated) load.observer->stopNow = true;
    };
    ASSERT_EQ(load.start(file), S_OK);
    EXPECT_EQ(load.finish(), E_LOAD_ABORTED);
    EXPECT_EQ(load.observer->codes().back(), E_LOAD_ABORTED);
    // The stream position tells how much was consumed. Under a quarter of the file means that the
    // decoder asked its observer between parts of the scans, not after the last one.
    EXPECT_LT(load.input.stream->position(), file.size() / 4) << "the scans were read before the observer was asked";
  }
  Load load;
  ASSERT_EQ(load.start(file), S_OK);
  // Waits for the allocation so that the stop falls into the absorbing of the scans, not into the
  // short file stages before it. The large picture keeps the load running long enough for
  // stopWaiting to find it still loading.
  const DWORD began = GetTickCount();
  while (!load.observer->saw(kProgressAllocated) && GetTickCount() - began < 20000) Sleep(1);
  ASSERT_TRUE(load.observer->saw(kProgressAllocated));
  DWORD elapsed = 0;
  EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
  EXPECT_LT(elapsed, 2000u);
  EXPECT_EQ(countOf(load.observer->codes(), S_LOAD_COMPLETE), 0u);
}

TEST(ImageDecoder, StartingAgainStopsTheRunningLoad) {
  const std::vector<uint8_t> file = writeImageFile(contentsFor(40, 24, false));
  GrowingStream partial;
  partial.append(file.data(), file.size() - 40);
  Load load;
  ASSERT_EQ(load.start(partial.stream.get(), 24), S_OK);
  Sleep(40);
  ASSERT_TRUE(load.decoder->isLoading());
  // Keeps the first observer alive and within reach, because `load.observer` is replaced below
  // while its record is still to be checked.
  ComHolder<RecordingObserver> first = load.observer;

  GrowingStream whole(file);
  load.observer = new RecordingObserver();
  ASSERT_EQ(load.start(whole.stream.get(), 24), S_OK);
  // Checked straight after start returns, with no waiting: the earlier load must have made its
  // final report before the new one is accepted.
  EXPECT_EQ(first->codes().back(), E_LOAD_ABORTED);
  EXPECT_EQ(load.finish(), S_OK);
  EXPECT_EQ(load.observer->codes(), kBaselineCodes);
}

TEST(ImageDecoder, BadFilesEndTheLoadWithTheirCode) {
  const ImageFileContents good = contentsFor(32, 16, false);
  const std::vector<uint8_t> file = writeImageFile(good);

  std::vector<uint8_t> wrongMagic = file;
  wrongMagic[0] = 'x';
  std::vector<uint8_t> badChecksum = file;
  // Offset 200 lies inside the 460-byte header and its checksum range, so a single flipped bit is
  // enough. The checksum is deliberately not filled in again here, unlike in the patched files
  // below.
  badChecksum[200] ^= 1;
  std::vector<uint8_t> flagA = file;
  patchHeader(flagA, 9, {1});
  std::vector<uint8_t> flagB = file;
  patchHeader(flagB, 12, {1});
  std::vector<uint8_t> palette257 = file;
  // One more than the 256 entries a palette can have. The count is refused in the palette stage,
  // so 0x20 is already reported, while the negative section length below is refused in the header
  // stage, after 0x10 alone.
  patchHeader(palette257, 20, int32Bytes(257));
  std::vector<uint8_t> negativeSection = file;
  patchHeader(negativeSection, 24, int32Bytes(-4));
  ImageFileContents corrupt = good;
  // The file around the payload is valid and its 200 bytes are no JPEG, so all file stages pass
  // and the source is installed (0x110), but no JPEG header is read (0x120). E_FAIL comes twice,
  // from the decode and as the load's final code.
  corrupt.jpeg.assign(200, 0x5A);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    HResult result;
    std::vector<int32_t> codes;  // empty: only the last code is checked
  };
  const Case cases[] = {
      {"wrong magic", wrongMagic, E_FAIL, {0x10, E_FAIL}},
      {"bad checksum", badChecksum, E_BAD_CHECKSUM, {0x10, E_BAD_CHECKSUM}},
      {"feature flag A", flagA, E_UNSUPPORTED_FILE, {0x10, E_UNSUPPORTED_FILE}},
      {"feature flag B", flagB, E_UNSUPPORTED_FILE, {0x10, E_UNSUPPORTED_FILE}},
      {"257 palette entries", palette257, E_UNEXPECTED, {0x10, 0x20, E_UNEXPECTED}},
      {"negative section length", negativeSection, E_FAIL, {0x10, E_FAIL}},
      {"corrupt JPEG data", writeImageFile(corrupt), E_FAIL, {0x10, 0x20, 0x30, 0x50, 0x40, 0x60, 0x110, E_FAIL, E_FAIL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load load;
    ASSERT_EQ(load.start(c.bytes), S_OK);
    EXPECT_EQ(load.finish(), c.result);
    EXPECT_EQ(load.observer->codes(), c.codes);
  }
}

// A stream whose reads fail from a given offset on, as a failing disk would.
class FailingStream final : public ComponentBase, public ByteStream {
 public:
  FailingStream(ByteStream* inner, uint32_t failAt) : inner_(inner), failAt_(failAt) {}
  ZEVO_COMPONENT_UNKNOWN
  uint32_t position() override { return inner_->position(); }
  uint32_t size() override { return inner_->size(); }
  uint32_t seek(int32_t offset, SeekOrigin origin) override { return inner_->seek(offset, origin); }
  uint32_t remaining() override { return inner_->remaining(); }
  void read(void* buffer, uint32_t count) override {
    // Tested before the inner read, so a refused read leaves the position where it was. A read
    // ending exactly at `failAt` still succeeds. size() and remaining() keep telling the inner
    // stream's values, so the load sees the bytes as present and reads them instead of waiting for
    // more.
    if (inner_->position() + count > failAt_) throw CIOException();
    inner_->read(buffer, count);
  }

 protected:
  ~FailingStream() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  ComHolder<ByteStream> inner_;
  uint32_t failAt_;
};

TEST(ImageDecoder, AStreamFailureEndsTheLoadWithFileFailure) {
  ImageFileContents contents = contentsFor(32, 32, false);
  // Sixteen entries take the 64 bytes from 460 to 524, so a failure at 470 hits the palette read
  // and nothing before it.
  contents.palette.assign(16, RGBQUAD{1, 2, 3, 0});
  const std::vector<uint8_t> file = writeImageFile(contents);
  const auto payload = static_cast<uint32_t>(payloadOffset(contents));
  struct Case {
    const char* name;
    uint32_t failAt;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"in the palette", 460 + 10, {0x10, 0x20, E_FILE_FAILURE}},
      {"in the payload", payload + 100, {0x10, 0x20, 0x30, 0x50, 0x40, 0x60, 0x110, E_FILE_FAILURE, E_FILE_FAILURE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowingStream inner(file);
    ComHolder<ByteStream> stream(new FailingStream(inner.stream.get(), c.failAt));
    Load load;
    ASSERT_EQ(load.start(stream.get(), 24), S_OK);
    EXPECT_EQ(load.finish(), E_FILE_FAILURE);
    EXPECT_EQ(load.observer->codes(), c.codes);
  }
}

TEST(ImageDecoder, ACutShortPayloadWaitsUntilStopped) {
  const std::vector<uint8_t> file = writeImageFile(contentsFor(32, 32, false));
  GrowingStream stream;
  stream.append(file.data(), file.size() - 64);
  Load load;
  ASSERT_EQ(load.start(stream.stream.get(), 24), S_OK);
  // Long enough to decode what is there. Missing data alone must not end the load: the decoder has
  // no time limit of its own here and waits for the file to grow.
  Sleep(80);
  EXPECT_TRUE(load.decoder->isLoading());
  DWORD elapsed = 0;
  EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
  const std::vector<int32_t> codes = load.observer->codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], E_LOAD_ABORTED);  // from the JPEG decode
  EXPECT_EQ(codes.back(), E_LOAD_ABORTED);            // the load's final code
}

// A file cut short is waited for, as one still arriving; once it shrinks below the
// position the load has read to, its data can never come and the load ends.
TEST(ImageDecoder, AFileThatShrinksBelowTheReadPositionEndsTheLoadWithFileFailure) {
  ImageFileContents contents = contentsFor(64, 64, true);
  // Gives section 2 enough bytes to be cut in: the first case ends 100 bytes before the section
  // does, so 200 of its 300 bytes are present and the load waits for the others.
  contents.section2.assign(300, 2);
  const std::vector<uint8_t> file = writeImageFile(contents);
  const size_t payload = payloadOffset(contents);
  struct Case {
    const char* name;
    size_t cutAt;
    int32_t waitingStage;
  };
  const Case cases[] = {
      {"waiting in section 2", payload - contents.section3.size() - 100, kProgressSection2},
      {"waiting in the payload", payload + contents.jpeg.size() / 2, kProgressPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile scratch("zevo-shrinking");
    scratch.write(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.cutAt)));
    ComHolder<ByteStream> stream(static_cast<ByteStream*>(new FileStream()));
    // Held in a variable because open() is given a pointer into it.
    const std::u16string wide = scratch.wide();
    ASSERT_EQ(queryOrThrow<FileOpen>(stream.get())->open(reinterpret_cast<const WCHAR*>(wide.c_str())), S_OK);
    Load load;
    ASSERT_EQ(load.start(stream.get(), 24), S_OK);
    const DWORD began = GetTickCount();
    while (!load.observer->saw(c.waitingStage) && GetTickCount() - began < 5000) Sleep(2);
    // The stage code is reported as the stage begins. The pause lets the worker read what is left
    // in the file and settle into waiting, with its position far beyond the 20 bytes the file is
    // cut to next.
    Sleep(50);
    ASSERT_TRUE(load.decoder->isLoading()) << "the cut file is waited for";
    std::filesystem::resize_file(scratch.string(), 20);
    // finish() must see the load end by itself; being ended by stop() would give E_LOAD_ABORTED
    // instead.
    EXPECT_EQ(load.finish(), E_FILE_FAILURE);
    EXPECT_EQ(load.observer->codes().back(), E_FILE_FAILURE);
  }
}

TEST(ImageDecoder, APaletteCountOfZeroKeepsThePalette) {
  ImageFileContents withPalette = contentsFor(16, 16, false);
  withPalette.palette.assign(4, RGBQUAD{9, 8, 7, 0});
  ImageFileContents without = contentsFor(16, 16, false);
  // One decoder serves both loads, since the palette has to survive from the first file to the
  // second. Entry 3 then still holds the first file's colour, and entry 4, which neither file set,
  // is zero.
  Load load;
  for (const ImageFileContents* contents : {&withPalette, &without}) {
    GrowingStream stream(writeImageFile(*contents));
    ASSERT_EQ(load.start(stream.stream.get(), 24), S_OK);
    ASSERT_EQ(load.finish(), S_OK);
  }
  ImageInfo info;
  ASSERT_EQ(queryOrThrow<ImageLoader>(load.decoder.get())->getImageInfo(&info), S_OK);
  EXPECT_EQ(info.colors[3].rgbBlue, 9);
  EXPECT_EQ(info.colors[3].rgbRed, 7);
  EXPECT_EQ(info.colors[4].rgbBlue, 0);
}

TEST(ImageDecoder, EightBitsUseTheFilesPalette) {
  ImageFileContents contents;
  for (int i = 0; i < 256; ++i) {
    contents.palette.push_back(RGBQUAD{static_cast<BYTE>((i % 8) * 36), static_cast<BYTE>(((i / 8) % 8) * 36),
                                       static_cast<BYTE>((i / 64) * 85), 0});
  }
  const int width = 64, height = 32;
  std::vector<uint8_t> pixels(width * height * 3);
  // Makes flat blocks of 16 x 16 pixels, each in one palette colour. Block (3, 1) gets 3 * 53 + 7
  // = 166, the largest index used, so the remainder by 256 never comes into play. The 256 palette
  // colours are all different, which makes the expected index unique.
  auto indexAt = [](int x, int y) { return ((x / 16) * 53 + (y / 16) * 7) % 256; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const RGBQUAD& c = contents.palette[indexAt(x, y)];
      uint8_t* p = &pixels[(y * width + x) * 3];
      p[0] = c.rgbBlue, p[1] = c.rgbGreen, p[2] = c.rgbRed;
    }
  }
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 98, false);
  Load load;
  ASSERT_EQ(load.start(writeImageFile(contents), 8), S_OK);
  ASSERT_EQ(load.finish(), S_OK);
  Bitmap& bitmap = load.bitmap();
  ASSERT_EQ(bitmap.bitsPerPixel(), 8);
  for (int by = 0; by < height / 16; ++by) {
    for (int bx = 0; bx < width / 16; ++bx) {
      // Samples the middle of a block, away from the edges where JPEG loss mixes neighbouring
      // colours. Memory holds the bottom row first, so picture row 8 of 32 is row 23 in memory.
      const int y = by * 16 + 8, x = bx * 16 + 8;
      EXPECT_EQ(bitmap.pixels()[(height - 1 - y) * bitmap.stride() + x], indexAt(x, y));
    }
  }
}

// An enciphered progressive file appended in pieces from another thread: a pass is
// reported after each group of scans, with rising scan numbers, each pass has written
// the whole picture when it is reported, and the end result is libjpeg's own picture.
TEST(ImageDecoder, AGrowingProgressiveFileIsShownPassByPass) {
  const int width = 128, height = 96;
  const ImageFileContents contents = contentsFor(width, height, true);
  const ReferencePicture reference = referenceDecode(contents.jpeg);
  const std::vector<uint8_t> file = writeImageFile(contents);
  GrowingStream stream;
  Load load;
  const size_t rowBytes = width * 3;
  int incompletePasses = 0;
  std::vector<uint8_t> lastPass(rowBytes * height);
  // Runs on the worker within the report, so the pass is examined and the rows are marked again
  // before decoding goes on. The test thread reads `incompletePasses` and `lastPass` after
  // finish(), when the worker is done with them.
  load.observer->onReport = [&](int32_t code) {
    if (progressFamily(code) != kProgressPass) return;
    Bitmap& bitmap = load.bitmap();
    for (int y = 0; y < height; ++y) {
      uint8_t* row = bitmap.pixels() + static_cast<size_t>(height - 1 - y) * bitmap.stride();
      bool untouched = true;
      // After a pass is copied, its rows are filled with 0xA5. A row that is still all 0xA5 at the
      // next report was not written by that pass. The first pass has no marks to find, so the
      // check begins with the second.
      for (size_t i = 0; i < rowBytes; ++i) untouched &= row[i] == 0xA5;
      incompletePasses += untouched;
      std::memcpy(&lastPass[y * rowBytes], row, rowBytes);
      std::memset(row, 0xA5, rowBytes);
    }
  };
  ASSERT_EQ(load.start(stream.stream.get(), 24), S_OK);
  std::thread feeder([&] {
    for (size_t at = 0; at < file.size(); at += 512) {
      // The file arrives in pieces of 512 bytes, the last one possibly shorter. The load started
      // on an empty stream, so even the header has to be waited for.
      stream.append(file.data() + at, std::min<size_t>(512, file.size() - at));
      // Each piece is taken before the next arrives, however busy the machine is, so
      // the decoder sees the file grow scan by scan.
      for (int waited = 0; waited < 200 && stream.stream->remaining() >= 8; ++waited) Sleep(1);
      Sleep(1);
    }
  });
  feeder.join();
  EXPECT_EQ(load.finish(), S_OK);
  EXPECT_EQ(incompletePasses, 0);
  // The last pass was saved before its rows were marked, which is why the copy is compared here:
  // the bitmap itself now holds nothing but 0xA5 in its pixels.
  EXPECT_EQ(lastPass, reference.pixels);

  const std::vector<int32_t> codes = load.observer->codes();
  std::vector<int32_t> passes;
  // Only codes strictly between 0x150 and 0x160 count as passes, that is scans 1 to 15. Their
  // numbers must rise from one pass to the next, though they may skip scans that arrived together.
  for (int32_t code : codes)
    if (code > kProgressPass && code < kProgressPass + 16) passes.push_back(code);
  EXPECT_GE(passes.size(), 2u);
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_GT(passes[i], passes[i - 1]);
  EXPECT_EQ(countOf(codes, S_LOAD_COMPLETE), 1u);
  EXPECT_EQ(codes.back(), S_LOAD_COMPLETE);
}

// A decoder loading again keeps the block of the picture it frees and reuses it for a
// new picture of the same size: the new picture's pixels must be its own, and rows not
// decoded yet must read black, not the previous picture.
TEST(ImageDecoder, ALoadOfTheSameSizeAgainShowsOnlyTheNewPicture) {
  const int width = 64, height = 48;
  const size_t rowBytes = width * 3;
  std::vector<uint8_t> inverted = syntheticPicture(width, height);
  // 255 - b can never equal b, so the two source pictures differ in every byte and pixels left
  // over from the first can't pass for the second.
  for (uint8_t& b : inverted) b = static_cast<uint8_t>(255 - b);
  ImageFileContents second;
  second.jpeg = encodeJpeg(inverted.data(), width, height, width * 3, 3, 85, false);
  const ReferencePicture reference = referenceDecode(second.jpeg);
  const std::vector<uint8_t> firstFile = writeImageFile(contentsFor(width, height, true));
  const std::vector<uint8_t> secondFile = writeImageFile(second);

  Load load;
  // Turns the bottom-up bitmap into packed rows, top row first, leaving out the padding at the end
  // of a stride, so the result compares directly with the reference.
  auto topDown = [&] {
    std::vector<uint8_t> pixels(rowBytes * height);
    Bitmap& bitmap = load.bitmap();
    for (int y = 0; y < height; ++y)
      std::memcpy(&pixels[y * rowBytes], bitmap.pixels() + static_cast<size_t>(height - 1 - y) * bitmap.stride(),
                  rowBytes);
    return pixels;
  };
  GrowingStream firstStream(firstFile);
  ASSERT_EQ(load.start(firstStream.stream.get(), 24), S_OK);
  ASSERT_EQ(load.finish(), S_OK);

  GrowingStream secondStream(secondFile);
  ASSERT_EQ(load.start(secondStream.stream.get(), 24), S_OK);
  ASSERT_EQ(load.finish(), S_OK);
  EXPECT_EQ(topDown(), reference.pixels);

  // The same file cut short: at the allocation nothing is decoded yet.
  std::atomic<bool> allBlack{false}, checked{false};
  // Replaced between two loads, while no worker is running that could be calling it. The results
  // go through atomics because the test thread polls `checked` while the load goes on.
  load.observer->onReport = [&](int32_t code) {
    if (code != kProgressAllocated) return;
    const std::vector<uint8_t> pixels = topDown();
    allBlack.store(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
    checked.store(true);
  };
  GrowingStream cutStream;
  // With 64 bytes missing the load can't finish, so it is sure to be waiting when stopWaiting
  // expects it to be.
  cutStream.append(secondFile.data(), secondFile.size() - 64);
  ASSERT_EQ(load.start(cutStream.stream.get(), 24), S_OK);
  const DWORD began = GetTickCount();
  while (!checked.load() && GetTickCount() - began < 20000) Sleep(2);
  DWORD elapsed = 0;
  EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
  EXPECT_TRUE(checked.load());
  EXPECT_TRUE(allBlack.load()) << "rows of the previous picture show through";
}

// ---- photographs through a converter --------------------------------------------------------

// A converted picture of `width` x 2 `width` (two hemispheres) whose pixel (x, y) is
// (x, y, 7) in the order blue, green, red, with the lens scale `scale`.
ConvertedPixels convertedOf(int32_t width, float scale) {
  ConvertedPixels picture;
  picture.header.lensScale = scale;
  picture.header.defaultView = ViewAngles{0.25f, -0.5f, 0.0f, 1.5f};
  picture.width = width;
  picture.height = 2 * width;
  // The coordinates are stored as bytes, so colours name their pixel uniquely only up to 256
  // columns and rows. The largest picture used here is 64 x 128. A swapped axis or a flipped
  // picture shows at once, as does a wrong component order through the constant red of 7.
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.bgr.insert(picture.bgr.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
  return picture;
}

// Recognises files starting with "PH": hands over `first`, then `refined` (when there
// is one) or the image file `file` on 8-bit displays; counts its calls.
class FakeConverter final : public PhotoConverter {
 public:
  // Sets the result for both firstSight and convert. The other constructor sets the refinement's
  // result instead, so a test of a failing first sight uses this one and leaves the file empty.
  explicit FakeConverter(std::vector<uint8_t> file, HResult result = S_OK) : file_(std::move(file)), result_(result) {}
  // `refined` null: no refinement.
  FakeConverter(ConvertedPixels first, std::shared_ptr<const ConvertedPixels> refined, HResult refineResult = S_OK)
      : first_(std::move(first)), refined_(std::move(refined)), refineResult_(refineResult) {}
  // Two bytes decide, so any test input beginning with "PH" goes to the converter. `wholeSize` is
  // 0 by default, which makes such an input whole at once.
  bool recognises(const uint8_t* first, size_t size) const override {
    return size >= 2 && first[0] == 'P' && first[1] == 'H';
  }
  // Whole from `wholeSize` bytes on.
  bool isWhole(const uint8_t*, size_t size) const override { return size >= wholeSize; }
  HResult firstSight(const std::vector<uint8_t>& input, ConvertedPixels& out,
                     const std::function<bool()>& keepGoing) override {
    // Counted before the wait below, so a test can tell from `calls` that a conversion is in
    // progress and stop it then.
    ++calls;
    received = input;
    while (waitForStop && keepGoing()) Sleep(1);
    if (!keepGoing()) return E_LOAD_ABORTED;
    out = first_;
    // Must follow the assignment of `first_`, which would otherwise overwrite these facts with its
    // own. The cast restricts the copy to the PhotoFacts part and leaves the pixels alone. The
    // facts are handed over with a failing result too, as the failure reason needs.
    static_cast<PhotoFacts&>(out) = facts;
    return result_;
  }
  HResult refine(const std::vector<uint8_t>&, ConvertedPixels& out, const std::function<bool()>&,
                 const PixelRowsFor& into) override {
    ++refinements;
    // S_FALSE says that there is no refinement. A failing `refineResult_`, in contrast, is
    // returned after the picture has been filled in, so the decoder must go by the code and not by
    // the pixels it finds.
    if (!refined_) return S_FALSE;
    out = *refined_;
    // The size is passed on so that the decoder can decline: rows whose `first` is null mean that
    // the picture has to be handed over in `bgr` as usual.
    const PixelRows rows = intoRows ? into(out.width, out.height) : PixelRows{};
    rowsGiven = rows.first != nullptr;
    if (rowsGiven) {
      // As a conversion makes its picture there: every pixel's blue, green, red.
      for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
          std::memcpy(rows.first + y * rows.step + static_cast<ptrdiff_t>(x) * rows.pixelBytes,
                      &out.bgr[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3], 3);
      // Emptying `bgr` proves that the decoder shows what was written into its rows. `inRows`
      // tells it where the pixels are.
      out.bgr.clear();
      out.inRows = true;
    }
    return refineResult_;
  }
  HResult convert(std::vector<uint8_t> input, ConvertedFile& out, const std::function<bool()>& keepGoing) override {
    ++fileCalls;
    received = std::move(input);
    while (waitForStop && keepGoing()) Sleep(1);
    // Asked even when no wait was requested, so a load stopped before the conversion returns
    // E_LOAD_ABORTED and hands over no file.
    if (!keepGoing()) return E_LOAD_ABORTED;
    out.bytes = file_;
    static_cast<PhotoFacts&>(out) = facts;
    return result_;
  }
  // What the first sight or the file tells beside it.
  PhotoFacts facts;
  std::atomic<int> calls{0}, refinements{0}, fileCalls{0};
  std::atomic<bool> waitForStop{false};
  // The refinement made into the rows the decoder gives, if it gives any.
  bool intoRows = false;
  std::atomic<bool> rowsGiven{false};
  std::vector<uint8_t> received;
  size_t wholeSize = 0;

 private:
  std::vector<uint8_t> file_;
  ConvertedPixels first_ = convertedOf(16, 7.0f);
  std::shared_ptr<const ConvertedPixels> refined_;
  HResult result_ = S_OK;
  HResult refineResult_ = S_OK;
};

const std::vector<uint8_t> kPhotoBytes = {'P', 'H', 'O', 'T', 'O', 1, 2, 3, 4, 5, 6, 7};

// Pixel (x, y) of the loaded picture, rows top-down, as blue, green, red.
std::array<int, 3> pictureColour(Bitmap& bitmap, int32_t x, int32_t y) {
  int32_t width = 0, height = 0;
  bitmap.size(&width, &height);
  // The bitmap stores its bottom row first. For a picture 32 rows high, y = 0 is found at memory
  // row 31.
  const uint8_t* row = bitmap.pixels() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(bitmap.stride());
  switch (bitmap.bitsPerPixel()) {
    case 16: {
      const uint16_t word = reinterpret_cast<const uint16_t*>(row)[x];
      // Five bits a component, blue lowest. Shifting back by 3 restores the scale but not the lost
      // low bits: 17 can come back as 16, and the largest value is 248. Callers therefore allow a
      // tolerance at this depth.
      return {(word & 31) << 3, (word >> 5 & 31) << 3, (word >> 10 & 31) << 3};
    }
    case 32: return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    default: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
}

TEST(ImageDecoderPhotos, AFirstSightIsShownWithTheReportsOfAFileAtEveryDepth) {
  // 8 bits is left out because the decoder then asks the converter for a complete image file,
  // which has its own test below.
  for (const uint32_t depth : {16u, 24u, 32u}) {
    auto converter = std::make_shared<FakeConverter>(convertedOf(16, 7.0f), nullptr);
    Load load(converter);
    ASSERT_EQ(load.start(kPhotoBytes, depth), S_OK);
    EXPECT_EQ(load.finish(), S_OK) << depth;
    EXPECT_EQ(load.observer->codes(), kBaselineCodes) << depth;
    EXPECT_EQ(converter->calls, 1);
    EXPECT_EQ(converter->fileCalls, 0);
    EXPECT_EQ(converter->received, kPhotoBytes);  // the whole file, from its first byte
    int32_t width = 0, height = 0;
    load.bitmap().size(&width, &height);
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 32);
    EXPECT_EQ(load.bitmap().bitsPerPixel(), static_cast<int32_t>(depth));
    // Row 0 of the picture is the top row, whatever the memory order.
    const int tolerance = depth == 16 ? 16 : 0;
    // The points are two top corners, one inside, and the bottom right corner of the 16 x 32
    // picture. Point (3, 17) lies in the second hemisphere, so a picture with its halves exchanged
    // would fail.
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {3, 17}, {15, 31}}) {
      const std::array<int, 3> got = pictureColour(load.bitmap(), x, y);
      EXPECT_NEAR(got[0], x, tolerance) << depth << " at " << x << "," << y;
      EXPECT_NEAR(got[1], y, tolerance) << depth << " at " << x << "," << y;
      EXPECT_NEAR(got[2], 7, tolerance) << depth << " at " << x << "," << y;
    }
    ViewAngles view;
    load.decoder->getDefaultView(&view);
    EXPECT_FLOAT_EQ(view.tilt, -0.5f);
    EXPECT_FLOAT_EQ(load.decoder->getScale(), 7.0f);
    float ox = 0, oy = 0;
    load.bitmap().origin(&ox, &oy);
    EXPECT_FLOAT_EQ(ox, 7.5f);  // the centre of the lower half in memory
    EXPECT_FLOAT_EQ(oy, 7.5f);
  }
}

// A photo still being written is waited for as an image file is: the converter gets
// it once it is whole, every byte of it; a stop ends the wait.
TEST(ImageDecoderPhotos, APhotoNotYetWholeIsWaitedFor) {
  // Five bytes are enough to be recognised as a photo but fewer than the `wholeSize` of 12 set
  // below, so the decoder has to wait without calling the converter.
  const std::vector<uint8_t> first(kPhotoBytes.begin(), kPhotoBytes.begin() + 5);
  const std::vector<uint8_t> rest(kPhotoBytes.begin() + 5, kPhotoBytes.end());
  {
    auto converter = std::make_shared<FakeConverter>(convertedOf(16, 7.0f), nullptr);
    converter->wholeSize = kPhotoBytes.size();
    Load load(converter);
    ASSERT_EQ(load.start(first), S_OK);
    Sleep(100);
    EXPECT_EQ(converter->calls, 0);
    EXPECT_TRUE(load.decoder->isLoading());
    // Appended from the test thread while the worker waits. The converter must then receive all 12
    // bytes from the first one on, not just the part that came late.
    load.input.append(rest);
    EXPECT_EQ(load.finish(), S_OK);
    EXPECT_EQ(converter->calls, 1);
    EXPECT_EQ(converter->received, kPhotoBytes);
  }
  auto converter = std::make_shared<FakeConverter>(convertedOf(16, 7.0f), nullptr);
  converter->wholeSize = kPhotoBytes.size();
  Load load(converter);
  ASSERT_EQ(load.start(first), S_OK);
  Sleep(50);
  DWORD elapsed = 0;
  EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
  EXPECT_EQ(converter->calls, 0);
}

TEST(ImageDecoderPhotos, OnAnEightBitDisplayThePhotoIsLoadedAsTheImageFileItBecomes) {
  const std::vector<uint8_t>& file = baselineFile();
  auto converter = std::make_shared<FakeConverter>(file);
  Load load(converter);
  ASSERT_EQ(load.start(kPhotoBytes, 8), S_OK);
  EXPECT_EQ(load.finish(), S_OK);
  // The codes and the 48 x 32 size are those of the file the converter returned, so after the
  // conversion the load follows the ordinary path of an image file.
  EXPECT_EQ(load.observer->codes(), kBaselineCodes);
  EXPECT_EQ(converter->fileCalls, 1);
  EXPECT_EQ(converter->calls, 0);
  EXPECT_EQ(converter->received, kPhotoBytes);
  int32_t width = 0, height = 0;
  load.bitmap().size(&width, &height);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 32);
}

TEST(ImageDecoderPhotos, ARefinedPictureReplacesTheFirstSightWithItsLensScale) {
  struct Case {
    const char* name;
    bool observerApplies;     // within its kProgressRefined report
    int32_t largestWidth;     // of the decoder
    HResult refineResult;
    HResult expected;
    int32_t widthAfter;
  };
  // The refined picture is 64 x 128 and the first sight 16 x 32. With the limit at 32 x 64 the
  // first fits and the second doesn't. Among the failing refinements, E_FAIL is swallowed and the
  // load succeeds with the first sight, whereas E_LOAD_ABORTED becomes the result of the load.
  const Case cases[] = {
      {"applied by the observer", true, 4096, S_OK, S_OK, 64},
      {"applied by the decoder", false, 4096, S_OK, S_OK, 64},
      {"larger than the decoder takes: the first sight stays", false, 32, S_OK, S_OK, 16},
      {"a failed refinement leaves the first sight", false, 4096, E_FAIL, S_OK, 16},
      {"a stop during the refinement ends the load", false, 4096, E_LOAD_ABORTED, E_LOAD_ABORTED, 16},
  };
  for (const Case& c : cases) {
    ConvertedPixels first = convertedOf(16, 7.0f);
    first.refinedScale = 31.0f;
    auto converter = std::make_shared<FakeConverter>(first, std::make_shared<const ConvertedPixels>(convertedOf(64, 31.0f)),
                                                     c.refineResult);
    Load load;
    load.decoder->setLargestPicture(c.largestWidth, 2 * c.largestWidth);
    load.decoder->setPhotoConverter(converter);
    std::atomic<int32_t> widthAtFirstPass{0}, widthAfterApplying{0};
    std::atomic<float> refinedScaleAtFirstPass{0.0f};
    std::atomic<HResult> applied{E_FAIL}, appliedAgain{E_FAIL};
    ComHolder<PictureRefinement> refinement = queryOrThrow<PictureRefinement>(load.decoder.get());
    // Called on the worker. At the first pass it records that the first sight is in place and that
    // refinedScale() already announces 31. At kProgressRefined it may apply the new picture
    // itself; if it doesn't, the decoder applies it after the report.
    load.observer->onReport = [&](int32_t code) {
      int32_t width = 0, height = 0;
      if (code == kProgressPass + 1) {
        load.bitmap().size(&width, &height);
        widthAtFirstPass.store(width);
        refinedScaleAtFirstPass.store(refinement->refinedScale());
      }
      if (code == kProgressRefined && c.observerApplies) {
        applied.store(refinement->applyRefinement());
        load.bitmap().size(&width, &height);
        widthAfterApplying.store(width);
        // The refinement is used up by the first call, so a second one finds nothing and answers
        // S_FALSE.
        appliedAgain.store(refinement->applyRefinement());
      }
    };
    ASSERT_EQ(load.start(kPhotoBytes), S_OK) << c.name;
    EXPECT_EQ(load.finish(), c.expected) << c.name;
    EXPECT_EQ(widthAtFirstPass.load(), 16) << c.name;  // the first sight is shown first
    EXPECT_EQ(refinedScaleAtFirstPass.load(), 31.0f) << c.name;  // and tells what follows
    // Back to 0 once the load is over, whether the refinement was shown, refused or failed:
    // nothing more is to follow.
    EXPECT_EQ(refinement->refinedScale(), 0.0f) << c.name;
    int32_t width = 0, height = 0;
    load.bitmap().size(&width, &height);
    EXPECT_EQ(width, c.widthAfter) << c.name;
    EXPECT_EQ(height, 2 * c.widthAfter) << c.name;
    EXPECT_FLOAT_EQ(load.decoder->getScale(), c.widthAfter == 64 ? 31.0f : 7.0f) << c.name;
    const std::vector<int32_t> codes = load.observer->codes();
    const bool refined = c.widthAfter == 64;
    EXPECT_EQ(countOf(codes, kProgressRefined), refined ? 1u : 0u) << c.name;
    if (refined) {
      std::vector<int32_t> expected = kBaselineCodes;
      // Two codes end the baseline list, 0x160 and S_LOAD_COMPLETE, so inserting at end - 2 puts
      // the refinement after the pass and before both.
      expected.insert(expected.end() - 2, kProgressRefined);  // before input complete
      EXPECT_EQ(codes, expected) << c.name;
      // Pixel (63, 100) lies outside the 16 x 32 first sight, so its colour can come only from the
      // refined picture.
      EXPECT_EQ(pictureColour(load.bitmap(), 63, 100), (std::array<int, 3>{63, 100, 7})) << c.name;
      float ox = 0, oy = 0;
      load.bitmap().origin(&ox, &oy);
      EXPECT_FLOAT_EQ(ox, 31.5f) << c.name;
    }
    if (c.observerApplies) {
      EXPECT_EQ(applied.load(), S_OK) << c.name;
      EXPECT_EQ(widthAfterApplying.load(), 64) << c.name;
      EXPECT_EQ(appliedAgain.load(), S_FALSE) << c.name;
    }
    EXPECT_EQ(refinement->applyRefinement(), S_FALSE) << c.name;  // nothing waits after the load
  }
}

// A converter may make the refinement straight into the block the decoder shows it
// from (no copy of the picture): the decoder offers its rows at the depths that take
// the converter's bytes as they are, for a picture it takes, and shows the same picture
// either way.
TEST(ImageDecoderPhotos, ARefinementMadeIntoTheDecodersRowsShowsThePictureAsAHandedOverOne) {
  struct Case {
    uint32_t depth;
    bool intoRows;        // the converter takes rows where it is given some
    int32_t largestWidth;  // of the decoder
    bool rowsGiven;
    int32_t widthAfter;
  };
  // Rows are offered at 24 and 32 bits. At 16 bits the converter asks and gets none, since its
  // bytes need converting, yet the refinement is still shown from `bgr`. With a largest width of
  // 32 the 64-wide picture is declined as well, and there the first sight stays.
  const Case cases[] = {
      {24, true, 4096, true, 64},  {32, true, 4096, true, 64},   {16, true, 4096, false, 64},
      {24, false, 4096, false, 64}, {32, false, 4096, false, 64}, {24, true, 32, false, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + (c.intoRows ? " into rows" : " handed over") + ", largest " +
                 std::to_string(c.largestWidth));
    ConvertedPixels first = convertedOf(16, 7.0f);
    first.refinedScale = 31.0f;
    auto converter = std::make_shared<FakeConverter>(first, std::make_shared<const ConvertedPixels>(convertedOf(64, 31.0f)));
    converter->intoRows = c.intoRows;
    GrowingStream stream(kPhotoBytes);
    Load load;
    load.decoder->setLargestPicture(c.largestWidth, 2 * c.largestWidth);
    load.decoder->setPhotoConverter(converter);
    ASSERT_EQ(load.start(stream.stream.get(), c.depth), S_OK);
    EXPECT_EQ(load.finish(), S_OK);
    EXPECT_EQ(converter->rowsGiven.load(), c.rowsGiven);
    int32_t width = 0, height = 0;
    load.bitmap().size(&width, &height);
    ASSERT_EQ(width, c.widthAfter);
    ASSERT_EQ(height, 2 * c.widthAfter);
    EXPECT_EQ(load.bitmap().bitsPerPixel(), static_cast<int32_t>(c.depth));
    EXPECT_FLOAT_EQ(load.decoder->getScale(), c.widthAfter == 64 ? 31.0f : 7.0f);
    const int tolerance = c.depth == 16 ? 16 : 0;
    // The last point is the bottom right corner of whichever picture is shown: (63, 127) after a
    // refinement, (15, 31) without one. It would expose a wrong row step or a picture written only
    // in part.
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {3, 17}, {15, 31}, {c.widthAfter - 1, 2 * c.widthAfter - 1}}) {
      const std::array<int, 3> got = pictureColour(load.bitmap(), x, y);
      EXPECT_NEAR(got[0], x, tolerance) << x << "," << y;
      EXPECT_NEAR(got[1], y, tolerance) << x << "," << y;
      EXPECT_NEAR(got[2], 7, tolerance) << x << "," << y;
    }
  }
}

TEST(ImageDecoderPhotos, ImageFilesAndUnrecognisedFilesNeverReachTheConverter) {
  const std::vector<uint8_t>& file = baselineFile();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {{"image file", file, true}, {"neither", std::vector<uint8_t>(64, 'x'), false}};
  for (const Case& c : cases) {
    auto converter = std::make_shared<FakeConverter>(file);
    Load load(converter);
    ASSERT_EQ(load.start(c.bytes), S_OK);
    // Only success or failure is compared, as the subject here is who gets the bytes: the image
    // file loads by itself, and 64 bytes of 'x' fail as neither kind.
    EXPECT_EQ(load.finish() >= 0, c.ok) << c.name;
    EXPECT_EQ(converter->calls, 0) << c.name;
  }
}

TEST(ImageDecoderPhotos, AFailedConversionEndsTheLoadWithItsCode) {
  auto converter = std::make_shared<FakeConverter>(std::vector<uint8_t>(), E_FAIL);
  Load load(converter);
  ASSERT_EQ(load.start(std::vector<uint8_t>{'P', 'H', '!', '!'}), S_OK);
  EXPECT_EQ(load.finish(), E_FAIL);
  // A single code: the conversion fails before the file stages begin, so not even the header stage
  // (0x10) is reported.
  EXPECT_EQ(load.observer->codes(), std::vector<int32_t>{E_FAIL});
}

// The band a photo covers and the reason its conversion failed travel with the picture
// or the file, and the decoder tells them until the next load: the band already when the
// header is reported, where the viewer sets its view.
TEST(ImageDecoderPhotos, TheDecoderTellsTheBandAndTheReasonTheConverterGives) {
  const std::vector<uint8_t>& file = baselineFile();
  struct Case {
    const char* name;
    uint32_t depth;
    HResult result;
    std::optional<LatitudeBand> band;
    std::string failure;
  };
  const Case cases[] = {
      {"a band, first sight", 24, S_OK, LatitudeBand{0.5, -0.25}, ""},
      {"a band, file", 8, S_OK, LatitudeBand{0.75, -0.5}, ""},
      {"no band", 24, S_OK, std::nullopt, ""},
      {"a failed first sight", 24, E_FAIL, std::nullopt, "too many scans"},
      {"a failed file", 8, E_FAIL, std::nullopt, "not a 360 picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Picks the constructor by what has to be controlled: a file for 8 bits, a failing first sight
    // through the constructor that takes a result, and otherwise a first sight that succeeds.
    auto converter = c.depth == 8 ? std::make_shared<FakeConverter>(file, c.result)
                     : c.result < 0 ? std::make_shared<FakeConverter>(std::vector<uint8_t>(), c.result)
                                    : std::make_shared<FakeConverter>(convertedOf(16, 7.0f), nullptr);
    converter->facts.band = c.band;
    converter->facts.failure = c.failure;
    Load load(converter);
    ComHolder<PhotoReport> report = queryOrThrow<PhotoReport>(load.decoder.get());
    std::atomic<bool> bandAtHeader{false};
    // Notes whether the band can already be read within the header report. Not every case has a
    // band; without one the flag stays false and isn't checked.
    load.observer->onReport = [&](int32_t code) {
      LatitudeBand at;
      if (code == kProgressHeader && c.band)
        bandAtHeader.store(report->coveredBand(&at) == S_OK && at.top == c.band->top);
    };
    ASSERT_EQ(load.start(kPhotoBytes, c.depth), S_OK);
    EXPECT_EQ(load.finish(), c.result);
    LatitudeBand band;
    EXPECT_EQ(report->coveredBand(&band), c.band ? S_OK : S_FALSE);
    if (c.band) {
      EXPECT_EQ(band.top, c.band->top);
      EXPECT_EQ(band.bottom, c.band->bottom);
      // Has to be checked before the next load starts: the observer's function is still installed,
      // and the header report of that image file sets the flag to false again.
      EXPECT_TRUE(bandAtHeader.load());
    }
    EXPECT_EQ(report->failureReason(), c.failure);
    // The next load, of an image file, tells nothing of the photo before it.
    GrowingStream next(file);
    // Uses the same decoder on purpose, because what is tested is that a new load clears the band
    // and the failure reason left by the photo.
    ASSERT_EQ(load.start(next.stream.get(), 24), S_OK);
    EXPECT_EQ(load.finish(), S_OK);
    EXPECT_EQ(report->coveredBand(&band), S_FALSE);
    EXPECT_EQ(report->failureReason(), "");
  }
}

TEST(ImageDecoderPhotos, StopEndsAConversionInProgress) {
  auto converter = std::make_shared<FakeConverter>(baselineFile());
  // Set before the start, so the conversion can't slip through before the stop. It then goes on
  // until keepGoing() turns false, which stop() has to bring about; otherwise the conversion would
  // never return.
  converter->waitForStop = true;
  Load load(converter);
  ASSERT_EQ(load.start(std::vector<uint8_t>{'P', 'H', '!', '!'}), S_OK);
  while (converter->calls == 0) Sleep(1);
  DWORD elapsed = 0;
  EXPECT_EQ(load.stopWaiting(&elapsed), E_LOAD_ABORTED);
  EXPECT_LT(elapsed, 2000u);
}

}  // namespace
}  // namespace zevo
