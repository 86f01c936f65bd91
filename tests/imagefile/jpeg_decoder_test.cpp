// Decoding a JPEG payload into every pixel depth: progress codes, pixels, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/jpeg_decoder.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/picture_limits.h"
#include "imagefile/progress_codes.h"
#include "imagefile/source_image.h"
#include "platform/win32.h"
#include "tests/imagefile/decode_fixtures.h"
#include "tests/support/reference_decode.h"

namespace zevo {
namespace {

using testing::GrowingStream;
using testing::RecordingObserver;
using testing::ReferencePicture;
using testing::referenceDecode;
using testing::syntheticPicture;

// A picture whose new pixel memory holds a known byte, or whose allocation fails.
class FilledImage final : public SourceImage {
 public:
  // The failure is chosen before the base class runs, so a failing target never gains pixel
  // memory. On success the whole buffer is overwritten with `fill`, padding included. The byte
  // count is stride times `biHeight`, so the height has to be positive; a negative one would turn
  // into a huge size in the unsigned product.
  HResult allocate(const ImageInfo* info) override {
    // Tested by sign, as HRESULTs are: the default S_OK falls through to the real allocation,
    // while a failure code such as E_OUTOFMEMORY goes straight back to the decoder.
    if (failWith < 0) return failWith;
    const HResult result = SourceImage::allocate(info);
    if (result >= 0) std::memset(pixels(), fill, static_cast<size_t>(stride()) * info->header.biHeight);
    return result;
  }
  // Row y of the picture counted from the top.
  uint8_t* topRow(int y) {
    // Memory holds the bottom row first, so the top row sits at the far end: with h = 24, y = 0
    // gives memory row 23 and y = 23 gives memory row 0. The picture must be allocated and y must
    // lie in 0 to h - 1, as neither is checked.
    int32_t w = 0, h = 0;
    size(&w, &h);
    return pixels() + static_cast<size_t>(h - 1 - y) * stride();
  }
  // The tests compare against the literal 0xA5 to recognise bytes the decoder has not written, so
  // a different default here has to be carried into them as well.
  uint8_t fill = 0xA5;
  // Set before decoding starts; a negative value makes `allocate` fail with that very code.
  HResult failWith = S_OK;

 protected:
  // Protected, so a FilledImage can't be a local variable: each test creates it with new and
  // leaves its lifetime to a ComHolder.
  ~FilledImage() override = default;
};

// Rows go to the encoder tightly packed at three bytes a pixel, hence the stride of width * 3 with
// no padding, even for odd widths.
std::vector<uint8_t> pictureJpeg(int width, int height, bool progressive, int quality = 85) {
  const std::vector<uint8_t> pixels = syntheticPicture(width, height);
  return encodeJpeg(pixels.data(), width, height, width * 3, 3, quality, progressive);
}

// The codes are handed back by value because the observer that gathered them belongs to `decode`
// and is let go when it returns.
struct Decoded {
  HResult result;
  std::vector<int32_t> codes;
};

// Runs one decode with the payload in the stream from the start and a fresh decoder and observer
// for each call. Tests that change decoder settings, feed the stream slowly or read the dither
// table afterwards call `decodeJpeg` themselves, since none of those objects outlive this helper.
Decoded decode(const std::vector<uint8_t>& jpeg, FilledImage* target, uint32_t depth, const RGBQUAD* palette = nullptr) {
  GrowingStream stream(jpeg);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  JpegDecoder decoder;
  // Stands in for a missing palette, so the decoder is handed 256 black entries rather than a null
  // pointer.
  RGBQUAD zeros[256] = {};
  const HResult result = decodeJpeg(decoder, target, stream.stream.get(), depth, palette != nullptr ? palette : zeros,
                                    observer.get());
  return {result, observer->codes()};
}

TEST(DecodeJpeg, ABaselinePayloadReportsEveryStepInOrder) {
  ComHolder<FilledImage> target(new FilledImage());
  const Decoded d = decode(pictureJpeg(40, 24, false), target.get(), 24);
  EXPECT_EQ(d.result, S_OK);
  // The whole list is compared, so an extra, missing or swapped code fails the test. The
  // completion code is expected twice at the end, and a baseline payload gives one pass, 0x151.
  EXPECT_EQ(d.codes, (std::vector<int32_t>{0x110, 0x120, 0x130, 0x140, 0x151, 0x160, S_LOAD_COMPLETE, S_LOAD_COMPLETE}));
}

TEST(DecodeJpeg, RefusedArgumentsReportNothing) {
  struct Case {
    uint32_t depth;
    bool withStream;
    HResult expected;
  };
  // The depths are near misses around the supported 8, 16, 24 and 32. The missing stream is paired
  // with a valid depth, so E_POINTER can't be confused with a depth refusal; which of the two
  // checks comes first is left open.
  const Case cases[] = {{4, true, E_NOTIMPL},  {0, true, E_NOTIMPL},  {12, true, E_NOTIMPL},
                        {15, true, E_NOTIMPL}, {33, true, E_NOTIMPL}, {24, false, E_POINTER}};
  const std::vector<uint8_t> jpeg = pictureJpeg(16, 16, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    GrowingStream stream(jpeg);
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    ComHolder<FilledImage> target(new FilledImage());
    JpegDecoder decoder;
    RGBQUAD palette[256] = {};
    EXPECT_EQ(decodeJpeg(decoder, target.get(), c.withStream ? stream.stream.get() : nullptr, c.depth, palette,
                         observer.get()),
              c.expected);
    // No code at all, not even the failure itself. This differs from a bad payload, whose failure
    // is reported as the last code.
    EXPECT_TRUE(observer->codes().empty());
    EXPECT_EQ(target->pixels(), nullptr);
  }
}

// 24 bits are libjpeg's own output, rows bottom-up; 32 bits the same bytes with the
// fourth left alone; odd widths exercise the row padding.
TEST(DecodeJpeg, TwentyFourAndThirtyTwoBitsEqualLibjpegsOwnDecode) {
  struct Case {
    int width, height;
    bool progressive;
  };
  // At 24 bits, width 37 needs 111 bytes and is padded to 112, and width 5 needs 15 and is padded
  // to 16, while 64 and 16 need no padding. The sizes also mix baseline with progressive payloads
  // and include a single-row picture.
  for (const Case c : {Case{37, 23, false}, Case{64, 48, true}, Case{5, 9, true}, Case{16, 1, false}}) {
    SCOPED_TRACE(::testing::PrintToString(c.width) + "x" + ::testing::PrintToString(c.height));
    const std::vector<uint8_t> jpeg = pictureJpeg(c.width, c.height, c.progressive);
    const ReferencePicture reference = referenceDecode(jpeg);
    // The comparison below steps through the reference three bytes at a time, so any other
    // component count must stop the test here.
    ASSERT_EQ(reference.components, 3);
    for (uint32_t depth : {24u, 32u}) {
      ComHolder<FilledImage> target(new FilledImage());
      ASSERT_EQ(decode(jpeg, target.get(), depth).result, S_OK);
      int32_t w = 0, h = 0;
      target->size(&w, &h);
      ASSERT_EQ(w, c.width);
      ASSERT_EQ(h, c.height);
      ASSERT_EQ(target->bitsPerPixel(), static_cast<int32_t>(depth));
      const int bytes = static_cast<int>(depth / 8);
      for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = target->topRow(y);
        for (int x = 0; x < c.width; ++x) {
          for (int k = 0; k < 3; ++k) ASSERT_EQ(row[x * bytes + k], reference.row(y)[x * 3 + k]) << x << "," << y;
          if (depth == 32) {
            // The value comes from the fill in `FilledImage::allocate`; a decoder that cleared the
            // byte or set it to opaque would fail.
            ASSERT_EQ(row[x * 4 + 3], 0xA5);
          }
        }
      }
    }
  }
}

TEST(DecodeJpeg, APictureOfHeightOneLandsInMemoryRowZero) {
  const std::vector<uint8_t> jpeg = pictureJpeg(24, 1, false);
  const ReferencePicture reference = referenceDecode(jpeg);
  ComHolder<FilledImage> target(new FilledImage());
  ASSERT_EQ(decode(jpeg, target.get(), 24).result, S_OK);
  // Reads `pixels()` directly instead of going through `topRow`, so the check does not lean on the
  // helper's own flipping arithmetic.
  EXPECT_EQ(std::memcmp(target->pixels(), reference.row(0), 24 * 3), 0);
}

TEST(ConvertRow16, DitheredLevelsAndPacking) {
  struct Case {
    uint8_t c0, c1, c2;
    int d;
    uint16_t expected;
  };
  // The first byte lands in bits 0 to 4, the second in bits 5 to 9 and the third in bits 10 to 14:
  // {8, 16, 248} gives levels 1, 2 and 31, packed as 0x7C41. A value of 100 becomes level 13 at
  // offset 0 but 12 at offset 5. The extremes 0 and 255 must keep levels 0 and 31 at the offsets
  // tried, so an offset can't push them out of range.
  const Case cases[] = {
      {255, 255, 255, -16, 0x7FFF}, {255, 255, 255, 0, 0x7FFF}, {255, 255, 255, 15, 0x7FFF},
      {0, 0, 0, -16, 0},            {0, 0, 0, 15, 0},           {4, 4, 4, 0, 0x0421},
      {100, 0, 0, 0, 13},           {100, 0, 0, 5, 12},         {100, 0, 0, -16, 13},
      {0, 100, 0, 5, 12 << 5},      {0, 0, 100, 5, 12 << 10},   {8, 16, 248, 0, (31 << 10) | (2 << 5) | 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.d));
    DitherTable table;
    // With the same offset in all entries, the result does not depend on which one is looked up;
    // the indexing has a test of its own below.
    for (int16_t& v : table.values) v = static_cast<int16_t>(c.d);
    const uint8_t scratch[3] = {c.c0, c.c1, c.c2};
    // Starts with all bits set, so the expected values also prove that bit 15 is cleared and not
    // merely left alone.
    uint16_t out = 0xFFFF;
    convertRow16(scratch, &out, 1, 1, table);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ConvertRow16, TheTableIsIndexedByColumnThenScanline) {
  DitherTable table{};
  // Only the entry of column 33 (33 & 31 = 1) and scanline 34 (34 & 31 = 2) differs.
  table.values[1 * 32 + 2] = 5;
  // 100 is a value whose level reacts to the offset: 13 with 0 and 12 with 5. Forty columns are
  // enough for the index to wrap, so columns 1 and 33 must both pick up the odd entry.
  std::vector<uint8_t> scratch(40 * 3, 100);
  std::vector<uint16_t> out(40);
  convertRow16(scratch.data(), out.data(), 40, 34, table);
  for (int x = 0; x < 40; ++x) {
    const uint16_t level = (x & 31) == 1 ? 12 : 13;
    EXPECT_EQ(out[x], (level << 10) | (level << 5) | level) << x;
  }
}

// Rows of several widths: each pixel's three bytes land in its first three, its fourth
// byte and everything past the row stay as they were (each holds a byte of its own,
// so a byte from the wrong place shows).
// Both the copy the decoder uses (wide where the processor allows) and the plain one,
// on widths below, at and around multiples of sixteen pixels.
TEST(ConvertRow32, CopiesThreeBytesAPixelAndKeepsTheFourth) {
  using Copy = void (*)(const uint8_t*, uint8_t*, uint32_t);
  for (const Copy copy : {Copy{convertRow32}, Copy{convertRow32Plain}}) {
    for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
      SCOPED_TRACE(::testing::PrintToString(width) + (copy == convertRow32 ? " wide" : " plain"));
      std::vector<uint8_t> scratch(width * 3);
      for (size_t i = 0; i < scratch.size(); ++i) scratch[i] = static_cast<uint8_t>(i * 7 + 1);
      // The eight bytes past the row are guards: a wide store that runs over the end of the last
      // pixel changes them.
      std::vector<uint8_t> out(width * 4 + 8);
      // Counts down and wraps below zero. The longest buffer is 208 bytes, under 256, so no value
      // occurs twice in it.
      for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(200 - i);
      const std::vector<uint8_t> before = out;
      copy(scratch.data(), out.data(), width);
      for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(out[x * 4 + k], scratch[x * 3 + k]) << x << "," << k;
        ASSERT_EQ(out[x * 4 + 3], before[x * 4 + 3]) << x;
      }
      for (size_t i = width * 4; i < out.size(); ++i) ASSERT_EQ(out[i], before[i]) << i;
    }
  }
}

TEST(DitherTable, HoldsOffsetsFromMinus16To15) {
  DitherTable table;
  // A fixed seed pins the C library's random sequence, so the counts below do not vary from run to
  // run.
  std::srand(12345);
  fillDitherTable(table);
  std::set<int> seen;
  int zeros = 0;
  for (int16_t v : table.values) {
    ASSERT_GE(v, -16);
    ASSERT_LE(v, 15);
    seen.insert(v);
    zeros += v == 0;
  }
  // -16 needs r = 0 exactly; every other offset is common.
  for (int v = -15; v <= 15; ++v) EXPECT_EQ(seen.count(v), 1u) << v;
  // 0 covers twice the interval of any other value: about 64 of 1024.
  EXPECT_GT(zeros, 40);
}

TEST(DecodeJpeg, SixteenBitsAreTheDitheredConversionOfLibjpegsRows) {
  const int width = 45, height = 40;
  const std::vector<uint8_t> jpeg = pictureJpeg(width, height, true);
  const ReferencePicture reference = referenceDecode(jpeg);
  GrowingStream stream(jpeg);
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  ComHolder<FilledImage> target(new FilledImage());
  JpegDecoder decoder;
  RGBQUAD palette[256] = {};
  // Called directly because `decoder.ditherTable` is needed after the decode: the expected rows
  // are worked out with the same offsets the decoder used.
  ASSERT_EQ(decodeJpeg(decoder, target.get(), stream.stream.get(), 16, palette, observer.get()), S_OK);
  // 45 pixels of two bytes make 90, rounded up to a multiple of four. The row comparison below
  // covers the 90 pixel bytes and leaves out the two of padding.
  ASSERT_EQ(target->stride(), 92);
  std::vector<uint16_t> expected(width);
  for (int y = 0; y < height; ++y) {
    // Scanlines count from 1 here, so the top row y = 0 uses table row 1. Passing y instead would
    // shift the dither pattern by one row and fail.
    convertRow16(reference.row(y), expected.data(), width, static_cast<uint32_t>(y + 1), decoder.ditherTable);
    ASSERT_EQ(std::memcmp(target->topRow(y), expected.data(), width * 2), 0) << y;
  }
}

// A picture made of flat 8 x 8 blocks of palette colours comes back as those colours'
// indexes; the colours are lopsided, so a swapped component would show.
TEST(DecodeJpeg, EightBitsIndexTheSuppliedPalette) {
  RGBQUAD palette[256] = {};
  // Each index gets a colour of its own: the low three bits set blue, the next three green and the
  // top two red. Index 101, for example, is blue 5 * 36 = 180, green 4 * 36 = 144 and red 1 * 85 =
  // 85.
  for (int i = 0; i < 256; ++i) {
    palette[i].rgbBlue = static_cast<BYTE>((i % 8) * 36);
    palette[i].rgbGreen = static_cast<BYTE>(((i / 8) % 8) * 36);
    palette[i].rgbRed = static_cast<BYTE>((i / 64) * 85);
  }
  const int width = 128, height = 64;
  std::vector<uint8_t> pixels(width * height * 3);
  // Spreads the 8 by 4 blocks over the palette without repeating an index: block (1, 1) gets 138
  // and block (7, 0) wraps from 259 to 3.
  auto blockIndex = [](int bx, int by) { return (bx * 37 + by * 101) % 256; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A colour covers 16 x 16 pixels, a whole number of JPEG's 8 x 8 blocks, so no block
      // straddles two colours.
      const RGBQUAD& c = palette[blockIndex(x / 16, y / 16)];
      uint8_t* p = &pixels[(y * width + x) * 3];
      p[0] = c.rgbBlue;
      p[1] = c.rgbGreen;
      p[2] = c.rgbRed;
    }
  }
  // High quality keeps the coding error small against the steps of 36 and 85 between palette
  // colours, so the nearest entry is still the one painted.
  const std::vector<uint8_t> jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 98, false);
  ComHolder<FilledImage> target(new FilledImage());
  const Decoded d = decode(jpeg, target.get(), 8, palette);
  ASSERT_EQ(d.result, S_OK);
  ASSERT_EQ(target->bitsPerPixel(), 8);
  for (int by = 0; by < height / 16; ++by) {
    for (int bx = 0; bx < width / 16; ++bx) {
      // Samples the middle of the block, away from the edges where neighbouring colours may blend.
      // At 8 bits a pixel is one byte, so the column is the byte offset.
      EXPECT_EQ(target->topRow(by * 16 + 8)[bx * 16 + 8], blockIndex(bx, by)) << bx << "," << by;
    }
  }
}

TEST(DecodeJpeg, PayloadsWithoutThreeComponentsAreRefused) {
  const int width = 32, height = 16;
  // One byte a pixel, matching the stride of `width` and the component count of 1 given to the
  // encoder.
  std::vector<uint8_t> grey(width * height, 128);
  const std::vector<uint8_t> jpeg = encodeJpeg(grey.data(), width, height, width, 1, 85, false);
  for (uint32_t depth : {8u, 16u, 24u, 32u}) {
    SCOPED_TRACE(depth);
    ComHolder<FilledImage> target(new FilledImage());
    const Decoded d = decode(jpeg, target.get(), depth);
    EXPECT_EQ(d.result, E_UNSUPPORTED_FILE);
    ASSERT_FALSE(d.codes.empty());
    EXPECT_EQ(d.codes.back(), E_UNSUPPORTED_FILE);
    // The refusal has to come before `allocate`, at each depth alike.
    EXPECT_EQ(target->pixels(), nullptr);
  }
}

// A frame header larger than the decoder's largest picture is refused as soon as it
// is read: nothing of the picture is allocated, nothing past the header reported. The
// largest picture itself decodes.
TEST(DecodeJpeg, AHeaderBeyondTheLargestPictureIsRefusedBeforeAnyAllocation) {
  struct Case {
    const char* name;
    int largestWidth, largestHeight, width, height;
    HResult result;
  };
  // Width and height are each exceeded alone, so a check on one side or on the area only would let
  // a case through. The bound is inclusive: 64 x 128 passes where 65 x 128 does not.
  const Case cases[] = {
      {"the renderer's largest, one wider", kLargestPictureWidth, kLargestPictureHeight, kLargestPictureWidth + 1, 16,
       E_PICTURE_TOO_LARGE},
      {"the renderer's largest, one higher", kLargestPictureWidth, kLargestPictureHeight, 16, kLargestPictureHeight + 1,
       E_PICTURE_TOO_LARGE},
      {"65500 x 10900", kLargestPictureWidth, kLargestPictureHeight, 65500, 10900, E_PICTURE_TOO_LARGE},
      {"a bound of its own, one wider", 64, 128, 65, 128, E_PICTURE_TOO_LARGE},
      {"exactly a bound of its own", 64, 128, 64, 128, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the frame header is rewritten; the coded data remains that of a 16 x 16 picture. That
    // is why the accepted case checks the result and the size but not the pixels.
    GrowingStream stream(testing::withFrameSize(pictureJpeg(16, 16, true), c.width, c.height));
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    ComHolder<FilledImage> target(new FilledImage());
    JpegDecoder decoder;
    // The bounds belong to the decoder object and must be set before `decodeJpeg`, as the header
    // is measured against them during the call.
    decoder.largestWidth = c.largestWidth;
    decoder.largestHeight = c.largestHeight;
    EXPECT_EQ(decodeJpeg(decoder, target.get(), stream.stream.get(), 24, nullptr, observer.get()), c.result);
    if (c.result == S_OK) {
      int32_t w = 0, h = 0;
      target->size(&w, &h);
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
      continue;
    }
    EXPECT_EQ(target->pixels(), nullptr);
    // The exact list shows that reading stopped at the header: the source was installed, then the
    // refusal was reported, with nothing between.
    EXPECT_EQ(observer->codes(), (std::vector<int32_t>{kProgressSourceInstalled, c.result}));
  }
}

TEST(DecodeJpeg, FailuresAreReportedLast) {
  std::vector<uint8_t> notJpeg(64, 0x42);
  std::vector<uint8_t> zeroWidth = pictureJpeg(16, 16, false);
  // The frame header (FFC0): length(2) precision(1) height(2) width(2).
  for (size_t i = 0; i + 1 < zeroWidth.size(); ++i) {
    // Finds the first FFC0 marker. With the marker at i, the length is at i + 2, the precision at
    // i + 4, the height at i + 5 and the width at i + 7 and i + 8. The payload has to be baseline,
    // because a progressive one marks its frame with FFC2.
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
      zeroWidth[i + 7] = 0;
      zeroWidth[i + 8] = 0;
      break;
    }
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    HResult allocation;
    HResult expected;
  };
  // The first two payloads fail while being read, with an allocation that would succeed; the last
  // is sound and fails through `failWith`, whose code must come back unchanged.
  const Case cases[] = {{"not a JPEG stream", notJpeg, S_OK, E_FAIL},
                        {"zero width", zeroWidth, S_OK, E_FAIL},
                        {"allocation fails", pictureJpeg(16, 16, false), E_OUTOFMEMORY, E_OUTOFMEMORY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComHolder<FilledImage> target(new FilledImage());
    target->failWith = c.allocation;
    const Decoded d = decode(c.bytes, target.get(), 24);
    EXPECT_EQ(d.result, c.expected);
    ASSERT_FALSE(d.codes.empty());
    // Once the arguments are accepted the first step is reported even if the payload turns out to
    // be useless, so an observer sees a start before the failure.
    EXPECT_EQ(d.codes.front(), 0x110);
    EXPECT_EQ(d.codes.back(), c.expected);
    for (int32_t code : d.codes) EXPECT_NE(code, S_LOAD_COMPLETE);
  }
}

// A payload cut short at several points is waited for until the observer says stop.
TEST(DecodeJpeg, ACutShortPayloadWaitsUntilStopped) {
  const std::vector<uint8_t> jpeg = pictureJpeg(64, 64, true);
  // The cuts fall 100 bytes in, halfway, and ten bytes before the end, so even a nearly complete
  // payload must not be taken for a finished one.
  for (size_t cut : {size_t{100}, jpeg.size() / 2, jpeg.size() - 10}) {
    SCOPED_TRACE(cut);
    GrowingStream stream;
    stream.append(jpeg.data(), cut);
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    ComHolder<FilledImage> target(new FilledImage());
    // `decodeJpeg` blocks this thread waiting for bytes that never come, so the stop has to be
    // raised from another one.
    std::thread stopper([&] {
      Sleep(60);
      observer->stopNow.store(true);
    });
    JpegDecoder decoder;
    RGBQUAD palette[256] = {};
    const HResult result = decodeJpeg(decoder, target.get(), stream.stream.get(), 24, palette, observer.get());
    // Joined before any assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process. The thread also uses the observer, which lives only
    // for this round of the loop.
    stopper.join();
    EXPECT_EQ(result, E_LOAD_ABORTED);
    const std::vector<int32_t> codes = observer->codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), E_LOAD_ABORTED);
    // More than two queries show that the decoder kept asking while it waited, instead of asking
    // once and giving up.
    EXPECT_GT(observer->queries.load(), 2);
  }
}

// Fed in small pieces from another thread, a progressive payload is shown after each
// pass with strictly increasing scan numbers, and each pass rewrites the whole picture.
TEST(DecodeJpeg, ASlowProgressivePayloadIsShownPassByPass) {
  const int width = 96, height = 64;
  const std::vector<uint8_t> jpeg = pictureJpeg(width, height, true);
  const ReferencePicture reference = referenceDecode(jpeg);
  GrowingStream stream;
  ComHolder<RecordingObserver> observer(new RecordingObserver());
  ComHolder<FilledImage> target(new FilledImage());
  // 96 pixels take 288 bytes, already a multiple of four, so the rows have no padding and can be
  // compared as one block with the reference.
  const size_t stride = static_cast<size_t>(width) * 3;
  int untouchedRows = 0;
  std::vector<uint8_t> lastPass(stride * height);
  // Inspects the picture at the moment a pass is reported. The first pass is checked against the
  // fill from `allocate`, later ones against the bytes put back here. Since it reads and
  // overwrites the target, it relies on the decoder not writing pixels until the callback has
  // returned.
  observer->onReport = [&](int32_t code) {
    if (progressFamily(code) != kProgressPass) return;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = target->topRow(y);
      bool untouched = true;
      // A row counts as untouched only if all its bytes still hold the fill; one differing byte
      // clears the flag.
      for (size_t i = 0; i < stride; ++i) untouched &= row[i] == 0xA5;
      untouchedRows += untouched;
      std::memcpy(&lastPass[y * stride], row, stride);
      std::memset(row, 0xA5, stride);  // the next pass must write it again
    }
  };
  std::thread feeder([&] {
    // The pauses let the decoder run dry between pieces, which is what gives it several passes to
    // show. The last piece is whatever remains, so the reads stay inside the payload.
    for (size_t at = 0; at < jpeg.size(); at += 300) {
      stream.append(jpeg.data() + at, std::min<size_t>(300, jpeg.size() - at));
      Sleep(3);
    }
  });
  JpegDecoder decoder;
  RGBQUAD palette[256] = {};
  const HResult result = decodeJpeg(decoder, target.get(), stream.stream.get(), 24, palette, observer.get());
  feeder.join();
  ASSERT_EQ(result, S_OK);
  EXPECT_EQ(untouchedRows, 0);
  // The copy from the final pass must equal the reference. The target itself can't be compared,
  // because the callback wiped it after copying.
  EXPECT_EQ(lastPass, reference.pixels);

  std::vector<int32_t> passes;
  const std::vector<int32_t> codes = observer->codes();
  // The input-complete code lies within 0x100 of `kProgressPass`, so the range test alone would
  // count it as a pass; it is left out by name.
  for (int32_t code : codes)
    if (code >= kProgressPass && code < kProgressPass + 0x100 && code != kProgressInputComplete) passes.push_back(code);
  EXPECT_GE(passes.size(), 2u);
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_GT(passes[i], passes[i - 1]);
  // Guards the index three from the end in the next check, which would otherwise wrap on a short
  // list.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[codes.size() - 3], kProgressInputComplete);
  EXPECT_EQ(codes[codes.size() - 1], S_LOAD_COMPLETE);
}

// A progressive payload that is there in full is shown once, complete; asked for its
// first scan at once, twice: after its first scan, the whole picture (a first sight
// soon), then complete. A baseline payload is shown once either way.
TEST(DecodeJpeg, ACompletePayloadIsShownOnceOrAfterItsFirstScanWhenAsked) {
  const int width = 96, height = 64;
  struct Case {
    bool progressive;
    bool firstScanAtOnce;
    std::vector<int32_t> passes;
  };
  // The number added to `kProgressPass` is the scan shown: a baseline payload has one scan, while
  // the progressive one ends with its tenth. Asking for the first scan therefore changes the
  // expected passes for the progressive payload alone.
  for (const Case& c : {Case{true, true, {kProgressPass + 1, kProgressPass + 10}}, Case{false, true, {kProgressPass + 1}},
                        Case{true, false, {kProgressPass + 10}}, Case{false, false, {kProgressPass + 1}}}) {
    SCOPED_TRACE(std::string(c.progressive ? "progressive" : "baseline") + (c.firstScanAtOnce ? ", first scan at once" : ""));
    const std::vector<uint8_t> jpeg = pictureJpeg(width, height, c.progressive);
    const ReferencePicture reference = referenceDecode(jpeg);
    GrowingStream stream(jpeg);
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    ComHolder<FilledImage> target(new FilledImage());
    const size_t stride = static_cast<size_t>(width) * 3;
    int untouchedRows = 0;
    std::vector<uint8_t> firstPass, lastPass(stride * height);
    observer->onReport = [&](int32_t code) {
      if (progressFamily(code) != kProgressPass) return;
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = target->topRow(y);
        // The rows are not wiped between passes here, so this mainly proves that the first pass
        // covered the whole picture; a later pass finds them already written.
        untouchedRows += std::all_of(row, row + stride, [](uint8_t b) { return b == 0xA5; });
        std::memcpy(&lastPass[y * stride], row, stride);
      }
      // Kept from the first report alone, because `lastPass` is overwritten by each one that
      // follows.
      if (firstPass.empty()) firstPass = lastPass;
    };
    JpegDecoder decoder;
    decoder.firstScanAtOnce = c.firstScanAtOnce;
    RGBQUAD palette[256] = {};
    ASSERT_EQ(decodeJpeg(decoder, target.get(), stream.stream.get(), 24, palette, observer.get()), S_OK);
    std::vector<int32_t> passes;
    for (int32_t code : observer->codes())
      if (progressFamily(code) == kProgressPass) passes.push_back(code);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(untouchedRows, 0);
    EXPECT_EQ(lastPass, reference.pixels);
    // Checks both directions: with a single pass the first sight must already be the finished
    // picture, and with two it must differ from it, which shows that the early pass really came
    // from incomplete detail.
    EXPECT_EQ(firstPass == reference.pixels, c.passes.size() == 1) << "a first sight is not yet the picture";
  }
}

}  // namespace
}  // namespace zevo
