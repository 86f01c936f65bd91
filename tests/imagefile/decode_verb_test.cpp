// zvo decode, run in-process: the traced codes, the PNG it writes at each depth, and
// the stop of a load whose file has stopped growing.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/win32.h"
#include "tests/foundation/scratch_file.h"
#include "tests/imagefile/decode_fixtures.h"
#include "tests/support/reference_decode.h"
#include "tests/support/verb_run.h"
#include "tools/zvo/cli.h"

namespace zevo {
namespace {

using testing::ScratchFile;

using testing::runVerb;
using testing::VerbRun;

// Stays 0 x 0 when the file can't be read, so a caller that asserts the size first never indexes
// an empty `rgb`. The rows are tightly packed, top row first, as red, green, blue.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Png readPng(const std::string& path) {
  Png result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  // The format has to be set before the buffer is sized, because PNG_IMAGE_SIZE counts the bytes
  // of the requested output format: 48 x 32 pixels of three bytes make 4608.
  image.format = PNG_FORMAT_RGB;
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) return {};
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  return result;
}

constexpr int kWidth = 48;
constexpr int kHeight = 32;

ImageFileContents contents() {
  ImageFileContents c;
  const std::vector<uint8_t> pixels = testing::syntheticPicture(kWidth, kHeight);
  // Encoded as a progressive JPEG, so the trace shows passes numbered by scan rather than the
  // single pass of a baseline file.
  c.jpeg = encodeJpeg(pixels.data(), kWidth, kHeight, kWidth * 3, 3, 90, true);
  // A palette of 8 levels of each component.
  for (int i = 0; i < 256; ++i)
    c.palette.push_back(RGBQUAD{static_cast<BYTE>((i & 7) * 36), static_cast<BYTE>(((i >> 3) & 7) * 36),
                                static_cast<BYTE>((i >> 6) * 85), 0});
  // RGBQUAD lists blue, green, red. The index holds blue in bits 0-2, green in bits 3-5 and red in
  // bits 6-7, so entry 166 is blue 6 * 36 = 216, green 4 * 36 = 144, red 2 * 85 = 170.
  return c;
}

TEST(DecodeVerb, TracesEveryCodeInOrder) {
  const ImageFileContents c = contents();
  ScratchFile file("decode-verb");
  file.write(writeImageFile(c));
  const VerbRun run = runVerb("decode", {file.string(), "--trace"});
  EXPECT_EQ(run.status, zvo::kExitOk) << run.err;
  // The stages are matched as one exact prefix, with section 2 (0x50) before section 3 (0x40). A
  // pass code is 0x150 plus its scan number, so 0x15A is scan 10. Passes after the first are left
  // unchecked between this prefix and the tail below.
  const std::string head =
      "0x00000010 header\n0x00000020 palette\n0x00000030 section 1\n0x00000050 section 2\n"
      "0x00000040 section 3\n0x00000060 payload\n0x00000110 JPEG source installed\n0x00000120 JPEG header read\n"
      "0x00000130 decompression started\n0x00000140 pixels allocated\n0x0000015A pass of rows, scan 10\n";
  EXPECT_EQ(run.out.substr(0, head.size()), head);
  const std::string tail = "\n0x00000160 input complete\n0x07000000 load complete\n";
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << "S_LOAD_COMPLETE is the last line";
}

// The PNG is the picture as the decoder holds it, top row first: at 24 and 32 bits
// libjpeg's own pixels, at 16 and 8 bits close to them (5-5-5 with dithering, or
// palette colours with error diffusion).
TEST(DecodeVerb, WritesThePictureAtEachDepth) {
  const ImageFileContents c = contents();
  const testing::ReferencePicture reference = testing::referenceDecode(c.jpeg);
  ScratchFile file("decode-verb");
  file.write(writeImageFile(c));
  struct Case {
    const char* depth;
    int largestError;
    double meanError;
  };
  // A 5-bit component moves in steps of 8, so 24 allows three steps. The palette is far coarser,
  // 36 apart in blue and green and 85 in red, hence the wide limit at 8 bits. The mean limit
  // catches a picture that is wrong overall while each pixel stays within the largest error.
  for (const Case& k : {Case{"24", 0, 0.0}, Case{"32", 0, 0.0}, Case{"16", 24, 6.0}, Case{"8", 110, 20.0}}) {
    SCOPED_TRACE(k.depth);
    ScratchFile out("decode-verb-png");
    const VerbRun run = runVerb("decode", {file.string(), "--depth", k.depth, "-o", out.string()});
    ASSERT_EQ(run.status, zvo::kExitOk) << run.err;
    const Png png = readPng(out.string());
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    int largest = 0;
    double total = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* expected = reference.row(y) + x * 3;  // blue, green, red
        const uint8_t* got = &png.rgb[(static_cast<size_t>(y) * kWidth + x) * 3];  // red, green, blue
        for (int k2 = 0; k2 < 3; ++k2) {
          // The two buffers hold their components in opposite order, so index 0, red in the PNG,
          // is compared with index 2 of the reference.
          const int error = std::abs(got[k2] - expected[2 - k2]);
          largest = std::max(largest, error);
          total += error;
        }
      }
    }
    EXPECT_LE(largest, k.largestError) << "mean " << total / (kWidth * kHeight * 3);
    EXPECT_LE(total / (kWidth * kHeight * 3), k.meanError);
  }
}

TEST(DecodeVerb, AFileThatStopsGrowingEndsEarly) {
  const std::vector<uint8_t> bytes = writeImageFile(contents());
  ScratchFile file("decode-verb");
  // With the last 100 bytes absent and nobody appending, the load can end only through the --wait
  // limit.
  file.write(std::vector<uint8_t>(bytes.begin(), bytes.end() - 100));
  const DWORD began = GetTickCount();
  const VerbRun run = runVerb("decode", {file.string(), "--wait", "60"});
  // A lower bound only, since the measured time also covers starting the verb and decoding what is
  // there. The unsigned difference stays right if the tick count wraps.
  EXPECT_GE(GetTickCount() - began, 60u);
  EXPECT_EQ(run.status, zvo::kExitFailure);
  EXPECT_EQ(run.err, file.string() + ": picture data ends early (0x80000083)\n");
}

// Only the decoder's waits for data count against --wait, never the time it spends
// decoding: a complete picture of many long passes decodes even with --wait 0.
TEST(DecodeVerb, DecodingTimeIsNeverTakenForAStall) {
  ImageFileContents c;
  const std::vector<uint8_t> pixels = testing::syntheticPicture(1024, 2048);
  c.jpeg = encodeJpeg(pixels.data(), 1024, 2048, 1024 * 3, 3, 90, true);
  ScratchFile file("decode-verb");
  file.write(writeImageFile(c));
  const VerbRun run = runVerb("decode", {file.string(), "--wait", "0"});
  EXPECT_EQ(run.status, zvo::kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(DecodeVerb, AFileThatKeepsGrowingIsWaitedFor) {
  const std::vector<uint8_t> bytes = writeImageFile(contents());
  ScratchFile file("decode-verb");
  // Adding 1 after the division keeps the file to six pieces at most: 6000 bytes give pieces of
  // 1001, five full ones and a last one of 995.
  const size_t piece = bytes.size() / 6 + 1;
  file.write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + piece));
  std::thread writer([&] {
    for (size_t at = piece; at < bytes.size(); at += piece) {
      Sleep(40);
      file.append(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + piece)));
    }
  });
  // The limit of 400 ms is ten times the 40 ms pause between pieces, which leaves room for a busy
  // machine before a pause is taken for the end of the file.
  const VerbRun run = runVerb("decode", {file.string(), "--wait", "400", "--trace"});
  writer.join();
  EXPECT_EQ(run.status, zvo::kExitOk) << run.err;
  EXPECT_NE(run.out.find("0x07000000"), std::string::npos);
}

TEST(DecodeVerb, RefusesBadArguments) {
  // An unsupported depth, a depth that is no number, a negative wait, no file and two files are
  // usage errors. A well-formed call on a file that doesn't exist is a failure instead, with its
  // own exit status and message.
  const std::vector<std::vector<std::string>> cases = {
      {"x.zvo", "--depth", "12"}, {"x.zvo", "--depth", "abc"}, {"x.zvo", "--wait", "-5"}, {}, {"a.zvo", "b.zvo"}};
  for (const auto& args : cases) EXPECT_EQ(runVerb("decode", args).status, zvo::kExitUsage);
  const VerbRun missing = runVerb("decode", {"/nonexistent/decode-verb.zvo"});
  EXPECT_EQ(missing.status, zvo::kExitFailure);
  EXPECT_EQ(missing.err, "/nonexistent/decode-verb.zvo: cannot read the file (0x80000080)\n");
}

}  // namespace
}  // namespace zevo
