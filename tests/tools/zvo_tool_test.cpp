/*
 * Drives the zvo verbs make, info, extract and render through runVerb and checks the exit status,
 * the text printed and the files left behind. Inputs are synthetic pictures written as PNG or JPEG
 * into the fixture's folder. What make writes is then examined from several sides: through info's
 * text, through loadImageFile and decipheredPayload, and at fixed byte offsets. A picture has to
 * be written before the verb that reads it, and a test that writes one output name repeatedly
 * passes --force, since make and extract refuse to overwrite.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <png.h>

#include "imagefile/des_cipher.h"
#include "imagefile/jpeg_encoder.h"
#include "imagefile/payload_key.h"
#include "picture/rgb_image.h"
#include "tests/foundation/scratch_file.h"
#include "tests/support/verb_run.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"

namespace zvo {
namespace {

using zevo::testing::runVerb;
using zevo::testing::VerbRun;

// A folder of its own for each test, removed afterwards.
class ZvoTool : public ::testing::Test {
 protected:
  // folder_ supplies a path, and the folder itself is made here. It has to exist before the test
  // body runs, because writeAll and writePng open files inside it and create no folders.
  void SetUp() override { std::filesystem::create_directory(folder_.path()); }
  // remove_all is needed because the folder still holds the test's files. GoogleTest also calls
  // this after a failed ASSERT in the body, so a failing test clears up too.
  void TearDown() override { std::filesystem::remove_all(folder_.path()); }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

  // A file that cannot be opened gives an empty vector and no failure, so a test comparing two
  // reads needs another check that there was something to read.
  std::vector<uint8_t> readAll(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Replaces what the file held before. The stream closes at the end of the function, so a verb
  // run right afterwards finds the bytes on disk.
  void writeAll(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // An RGB picture: red rises to the right, green downwards, blue is constant.
  static zevo::RgbImage gradient(int width, int height, uint8_t blue = 60) {
    zevo::RgbImage p;
    p.width = width;
    p.height = height;
    // Three bytes a pixel. The cast comes first so that the whole product is computed in size_t
    // and not in int.
    p.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* px = p.at(x, y);
        // Dividing by width - 1 makes the last column exactly 255: with width 300, x = 100 gives
        // 25500 / 299 = 85 and x = 299 gives 255. Width and height must therefore be at least 2,
        // as 1 would divide by zero.
        px[0] = static_cast<uint8_t>(x * 255 / (width - 1));
        px[1] = static_cast<uint8_t>(y * 255 / (height - 1));
        px[2] = blue;
      }
    }
    return p;
  }
  // Goes through libpng's simplified API. A failed ASSERT in here leaves this helper but not the
  // test that called it, which carries on and then fails at the verb reading the picture.
  void writePng(const std::string& name, const zevo::RgbImage& picture) const {
    png_image image;
    // libpng wants the structure cleared and its version set before the call; the fields not
    // assigned below rely on being zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = picture.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that rows follow each other without gaps, which is how
    // gradient lays them out. The null colour map fits the two formats above, neither of which
    // uses one.
    ASSERT_TRUE(png_image_write_to_file(&image, path(name).c_str(), 0, picture.pixels.data(), 0, nullptr));
  }
  void writeJpeg(const std::string& name, const zevo::RgbImage& picture) const {
    // Row length and channel count are fixed at three bytes a pixel, so unlike writePng this must
    // not be given a picture with four channels.
    writeAll(name, zevo::encodeJpeg(picture.pixels.data(), picture.width, picture.height, picture.width * 3, 3, 90, false));
  }

  // "name: value" lines of zvo info.
  static std::map<std::string, std::string> fields(const std::string& text) {
    // A map drops the order of the lines, and a name that occurs twice keeps its last value.
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      // On a last line without a newline, end is npos and the count becomes huge; substr cuts it
      // off at the end of the text.
      const std::string line = text.substr(start, end - start);
      const size_t colon = line.find(": ");
      // Splits at the first colon followed by a space and skips lines without one. In "lensScale:
      // 250" the colon is at 9, so the name is characters 0 to 8 and the value starts at 11.
      if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  // A missing field is recorded as a failure and answered with a value no test expects, so the
  // remaining checks still run, whereas f.at would throw and end the test. Text that is no number
  // makes stod throw.
  static double number(const std::map<std::string, std::string>& f, const std::string& name) {
    const auto found = f.find(name);
    if (found == f.end()) {
      ADD_FAILURE() << "no field " << name;
      return -12345.0;
    }
    return std::stod(found->second);
  }

  zevo::testing::ScratchFile folder_{"zevo-zvo"};
};

// The numbers passed to the options all differ, so a value stored in another option's field shows
// up in the checks below.
TEST_F(ZvoTool, MakeThenInfoShowsTheFieldsGiven) {
  writePng("in.png", gradient(512, 512));
  const VerbRun made = runVerb("make", {path("in.png"), "-o", path("out.zvo"), "--kind", "mirrored", "--scale", "250", "--lens",
                                "10,20,-30", "--view", "5,-10,15,2", "--zoom-limits", "0.5,4", "--logo-delay", "7",
                                "--quality", "80", "--baseline", "--palette", "16"});
  ASSERT_EQ(kExitOk, made.status) << made.err;
  EXPECT_EQ("", made.err);

  const VerbRun info = runVerb("info", {path("out.zvo")});
  ASSERT_EQ(kExitOk, info.status) << info.err;
  const auto f = fields(info.out);
  EXPECT_EQ("6", f.at("version"));
  EXPECT_EQ("false", f.at("twoHemispheres"));
  EXPECT_EQ("true", f.at("mirrored"));
  EXPECT_EQ(250.0, number(f, "lensScale"));
  // Angles get a small tolerance for rounding, while the lens scale and the zooms are compared
  // exactly: 250, 2, 0.5 and 4 have exact binary floating-point forms.
  EXPECT_NEAR(10.0, number(f, "lensOrientation.pan"), 1e-4);
  EXPECT_NEAR(20.0, number(f, "lensOrientation.tilt"), 1e-4);
  EXPECT_NEAR(-30.0, number(f, "lensOrientation.roll"), 1e-4);
  EXPECT_NEAR(5.0, number(f, "defaultView.pan"), 1e-4);
  EXPECT_NEAR(-10.0, number(f, "defaultView.tilt"), 1e-4);
  EXPECT_NEAR(15.0, number(f, "defaultView.roll"), 1e-4);
  EXPECT_EQ(2.0, number(f, "defaultView.zoom"));
  EXPECT_EQ(0.5, number(f, "minimumZoom"));
  EXPECT_EQ(4.0, number(f, "maximumZoom"));
  EXPECT_EQ(180.0, number(f, "lensAngle"));
  EXPECT_EQ(7.0, number(f, "logoDelay"));
  EXPECT_EQ(16.0, number(f, "paletteCount"));
  EXPECT_EQ(460.0, number(f, "headerLength"));
  // The palette lies between header and payload at four bytes an entry, so 16 entries put the
  // payload at 460 + 64 = 524.
  EXPECT_EQ(460.0 + 16 * 4, number(f, "payloadOffset"));
  EXPECT_EQ(number(f, "payloadLength"), number(f, "payloadBytes"));
  // DES works on blocks of 8 bytes, so the enciphered payload must be a whole number of blocks.
  EXPECT_EQ(0, static_cast<long>(number(f, "payloadBytes")) % 8);
  // The payload runs to the end of the file, with nothing after it.
  EXPECT_EQ(readAll("out.zvo").size(), static_cast<size_t>(number(f, "payloadOffset") + number(f, "payloadBytes")));

  const VerbRun json = runVerb("info", {path("out.zvo"), "--json"});
  ASSERT_EQ(kExitOk, json.status);
  EXPECT_EQ('{', json.out.front());
  EXPECT_NE(std::string::npos, json.out.find("\"logoDelay\": 7"));
  EXPECT_NE(std::string::npos, json.out.find("\"mirrored\": true"));
  // The text form has dotted names such as defaultView.pan; JSON nests the same values in an
  // object. Whole numbers are expected without a decimal point.
  EXPECT_NE(std::string::npos, json.out.find("\"defaultView\": {\"pan\": 5, \"tilt\": -10, \"roll\": 15, \"zoom\": 2}"));
  EXPECT_NE(std::string::npos, json.out.find("\"headerLength\": 460"));

  // Baseline was asked for.
  LoadedImageFile file;
  std::string reason;
  ASSERT_EQ(S_OK, loadImageFile(path("out.zvo"), file, reason));
  const std::vector<uint8_t> jpeg = decipheredPayload(file);
  bool progressiveMarker = false;
  // FF C2 is the JPEG marker that opens a progressive frame. Within coded picture data an FF byte
  // is followed by 00 or a restart marker, so the pair does not turn up there by chance. Writing k
  // + 1 < size() also keeps an empty payload from wrapping around, as size() - 1 would.
  for (size_t k = 0; k + 1 < jpeg.size(); ++k) progressiveMarker |= jpeg[k] == 0xFF && jpeg[k + 1] == 0xC2;
  EXPECT_FALSE(progressiveMarker);
}

TEST_F(ZvoTool, MakeChoosesKindSizeAndScale) {
  struct Case {
    const char* name;
    int width, height;
    bool png;
    std::vector<std::string> extra;
    int storedWidth, storedHeight;
    bool two;
    double lensScale;
  };
  // Widths go to the nearest power of two, at most 4096 here: 300 becomes 256 and 1000 becomes
  // 1024. The height equals the width for one hemisphere and is double for two. Without --scale
  // the lens scale is half the stored width less one, so 256 gives 127 and 1024 gives 511. A given
  // scale counts input pixels and shrinks with the picture: 1500 * 4096 / 6000 = 1024.
  const Case cases[] = {
      {"two stacked hemispheres", 256, 512, true, {}, 256, 512, true, 127},
      {"one hemisphere, small", 300, 300, false, {}, 256, 256, false, 127},
      {"nearest power of two", 1000, 1000, true, {}, 1024, 1024, false, 511},
      {"wide input, scale in input pixels", 2048, 128, false, {"--scale", "1000"}, 2048, 2048, false, 1000},
      {"wider than the largest width", 6000, 300, false, {"--scale", "1500"}, 4096, 4096, false, 1024},
      {"square input forced to two", 512, 512, true, {"--kind", "two"}, 512, 1024, true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.png ? "in.png" : "in.jpg";
    if (c.png) {
      writePng(input, gradient(c.width, c.height));
    } else {
      writeJpeg(input, gradient(c.width, c.height));
    }
    // All cases write the same out.zvo, so every run after the first would be refused without
    // --force.
    std::vector<std::string> args = {path(input), "-o", path("out.zvo"), "--force"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const VerbRun made = runVerb("make", args);
    ASSERT_EQ(kExitOk, made.status) << made.err;
    LoadedImageFile file;
    std::string reason;
    ASSERT_EQ(S_OK, loadImageFile(path("out.zvo"), file, reason)) << reason;
    EXPECT_EQ(c.two, file.header.twoHemispheres);
    EXPECT_FALSE(file.header.mirrored);
    EXPECT_EQ(c.lensScale, file.header.lensScale);
    // No case passes --palette, and a gradient has far more than 256 colours, so the palette comes
    // out full. A picture with fewer colours gets a shorter one, as the three-colour test further
    // down shows.
    EXPECT_EQ(256, file.header.paletteCount);
    zevo::RgbImage stored;
    // The stored size is read from the JPEG itself, so this also proves that the deciphered
    // payload decodes.
    ASSERT_EQ(S_OK, zevo::decodePicture(decipheredPayload(file), stored));
    EXPECT_EQ(c.storedWidth, stored.width);
    EXPECT_EQ(c.storedHeight, stored.height);
  }
}

TEST_F(ZvoTool, ExtractGivesBackTheEmbeddedJpegInTheFilesComponentOrder) {
  // The gradient merely supplies a picture of the right size; the loop overwrites all its pixels
  // with one colour. Its three values differ by more than the tolerance used below, so swapped
  // channels cannot pass.
  zevo::RgbImage red = gradient(256, 256);
  for (size_t k = 0; k < red.pixels.size(); k += 3) {
    red.pixels[k] = 250;
    red.pixels[k + 1] = 10;
    red.pixels[k + 2] = 20;
  }
  writePng("red.png", red);
  // With no palette the payload begins directly after the 460 header bytes, which the offset used
  // below depends on.
  ASSERT_EQ(kExitOk, runVerb("make", {path("red.png"), "-o", path("red.zvo"), "--palette", "0"}).status);
  const VerbRun extracted = runVerb("extract", {path("red.zvo"), "-o", path("red.jpg")});
  ASSERT_EQ(kExitOk, extracted.status) << extracted.err;

  // The payload deciphered by hand, up to its end marker, is the extracted file.
  const std::vector<uint8_t> file = readAll("red.zvo");
  std::vector<uint8_t> payload(file.begin() + 460, file.end());
  zevo::DesCipher cipher;
  cipher.setKey(zevo::kPayloadKeyLow, zevo::kPayloadKeyHigh);
  cipher.decipherBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  const std::vector<uint8_t> jpeg = readAll("red.jpg");
  // This has to hold before the next check, whose range would otherwise run past the end of
  // payload.
  ASSERT_LE(jpeg.size(), payload.size());
  EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<long>(jpeg.size())), jpeg);
  // What follows the JPEG is at most the filling of the last 8-byte cipher block: a JPEG of 1003
  // bytes would sit in a payload of 1008, leaving 5.
  EXPECT_LT(payload.size() - jpeg.size(), 8u);
  EXPECT_EQ(0xD9, jpeg.back());

  // Stored blue, green, red: a decoder reading it as RGB sees red in the third channel.
  zevo::RgbImage decoded;
  ASSERT_EQ(S_OK, zevo::decodePicture(jpeg, decoded));
  // The picture is one flat colour, so its middle stands for all of it; the tolerance of 8 covers
  // JPEG loss.
  const uint8_t* centre = decoded.at(128, 128);
  EXPECT_NEAR(20, centre[0], 8);
  EXPECT_NEAR(10, centre[1], 8);
  EXPECT_NEAR(250, centre[2], 8);

  // red.jpg exists from the extraction above, so this run must refuse, and the next one shows that
  // --force lifts the refusal.
  EXPECT_EQ(kExitFailure, runVerb("extract", {path("red.zvo"), "-o", path("red.jpg")}).status) << "no overwrite";
  EXPECT_EQ(kExitOk, runVerb("extract", {path("red.zvo"), "-o", path("red.jpg"), "--force"}).status);
}

TEST_F(ZvoTool, MakeHandsConversionsOver) {
  writePng("pano.png", gradient(512, 256));
  const VerbRun made = runVerb("make", {path("pano.png"), "-o", path("pano.zvo"), "--from", "equirect", "--width", "256"});
  ASSERT_EQ(kExitOk, made.status) << made.err;
  LoadedImageFile file;
  std::string reason;
  ASSERT_EQ(S_OK, loadImageFile(path("pano.zvo"), file, reason)) << reason;
  // An equirectangular panorama covers the whole sphere, which takes both hemispheres to store.
  EXPECT_TRUE(file.header.twoHemispheres);
}

// A photograph taken as it is takes the conversion's width, background and circle: each
// makes another file than the photo's defaults do.
TEST_F(ZvoTool, MakeFromAPhotographAppliesTheConversionOptions) {
  writePng("pano.png", gradient(512, 256));
  // Runs make on the panorama and returns the resulting file's bytes. It checks with EXPECT
  // because ASSERT can be used only in functions returning void.
  const auto make = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {path("pano.png"), "-o", path("photo.zvo"), "--force"};
    args.insert(args.end(), extra.begin(), extra.end());
    const VerbRun made = runVerb("make", args);
    EXPECT_EQ(kExitOk, made.status) << made.err;
    return readAll("photo.zvo");
  };
  struct Case {
    std::vector<std::string> plain, with;
  };
  // The two lists of a row differ in a single option, so a difference between the files comes from
  // that option. Without --kind the 512 by 256 picture is taken for an equirectangular panorama,
  // hence the explicit fisheye kinds for centre and radius.
  const Case cases[] = {
      {{}, {"--width", "1024"}},
      {{"--kind", "fisheye"}, {"--kind", "fisheye", "--background", "white"}},
      {{"--kind", "fisheye"}, {"--kind", "fisheye", "--centre", "200,100"}},
      {{"--kind", "fisheye"}, {"--kind", "fisheye", "--radius", "90"}},
      {{"--kind", "dual-fisheye"}, {"--kind", "dual-fisheye", "--radius", "100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with.back());
    // Both calls write photo.zvo, but they return copies of its bytes, so it does not matter which
    // of them the compiler runs first.
    EXPECT_NE(make(c.plain), make(c.with));
  }
  // The width asked for: two hemispheres of 1024, lens scale 511 (the photo's own: 256).
  make({"--width", "1024"});
  LoadedImageFile file;
  std::string reason;
  ASSERT_EQ(S_OK, loadImageFile(path("photo.zvo"), file, reason)) << reason;
  EXPECT_EQ(511.0f, file.header.lensScale);
}

// A conversion stores what the make options ask for, as a fisheye picture does: a
// fisheye shot pointing at the zenith can be stored looking up.
TEST_F(ZvoTool, MakeFromStoresTheFileOptions) {
  writePng("pano.png", gradient(512, 256));
  const VerbRun made = runVerb("make", {path("pano.png"), "-o", path("pano.zvo"), "--from", "equirect", "--width", "256",
                                    "--lens", "0,90,0", "--view", "5,-10,15,2", "--zoom-limits", "0.5,4", "--logo-delay",
                                    "7", "--palette", "16", "--baseline", "--quality", "60"});
  ASSERT_EQ(kExitOk, made.status) << made.err;
  // Options that are all accepted must leave the error stream empty, so even a warning would fail
  // here.
  EXPECT_EQ("", made.err);
  const VerbRun info = runVerb("info", {path("pano.zvo")});
  ASSERT_EQ(kExitOk, info.status) << info.err;
  const auto f = fields(info.out);
  EXPECT_NEAR(0.0, number(f, "lensOrientation.pan"), 1e-4);
  // A tilt of 90 is still accepted; the usage test further down has 91 refused.
  EXPECT_NEAR(90.0, number(f, "lensOrientation.tilt"), 1e-4);
  EXPECT_NEAR(5.0, number(f, "defaultView.pan"), 1e-4);
  EXPECT_NEAR(-10.0, number(f, "defaultView.tilt"), 1e-4);
  EXPECT_NEAR(15.0, number(f, "defaultView.roll"), 1e-4);
  EXPECT_EQ(2.0, number(f, "defaultView.zoom"));
  EXPECT_EQ(0.5, number(f, "minimumZoom"));
  EXPECT_EQ(4.0, number(f, "maximumZoom"));
  EXPECT_EQ(7.0, number(f, "logoDelay"));
  EXPECT_EQ(16.0, number(f, "paletteCount"));
  LoadedImageFile file;
  std::string reason;
  ASSERT_EQ(S_OK, loadImageFile(path("pano.zvo"), file, reason)) << reason;
  // Shows that --baseline also reaches the encoder when the picture goes through a conversion, by
  // the same marker search as in the first test.
  const std::vector<uint8_t> jpeg = decipheredPayload(file);
  bool progressiveMarker = false;
  for (size_t k = 0; k + 1 < jpeg.size(); ++k) progressiveMarker |= jpeg[k] == 0xFF && jpeg[k + 1] == 0xC2;
  EXPECT_FALSE(progressiveMarker);
}

// No palette is allowed, but 8-bit displays then show black: make says so and still
// writes the file, whichever way it is made.
TEST_F(ZvoTool, APaletteOfNoColoursWarnsAndStillWrites) {
  writePng("in.png", gradient(256, 256));
  writePng("pano.png", gradient(512, 256));
  // The output path must stay third in these lists, because the loop below loads args[2].
  const std::vector<std::vector<std::string>> cases = {
      {path("in.png"), "-o", path("a.zvo"), "--palette", "0"},
      {path("pano.png"), "-o", path("b.zvo"), "--from", "equirect", "--width", "256", "--palette", "0"}};
  for (const auto& args : cases) {
    const VerbRun r = runVerb("make", args);
    EXPECT_EQ(kExitOk, r.status) << r.err;
    // The whole error text is compared, so the warning must appear exactly once and with nothing
    // beside it, although the status is success.
    EXPECT_EQ("zvo: warning: --palette 0 stores no colours: 8-bit displays will show the picture black\n", r.err);
    LoadedImageFile file;
    std::string reason;
    ASSERT_EQ(S_OK, loadImageFile(args[2], file, reason)) << reason;
    EXPECT_EQ(0, file.header.paletteCount);
  }
}

TEST_F(ZvoTool, PaletteHoldsThePicturesColours) {
  zevo::RgbImage three = gradient(256, 256);
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 128, 255}, {40, 200, 40}};
  for (int y = 0; y < 256; ++y) {
    // Paints three vertical bands: columns 0 to 85 give index 0, 86 to 171 give 1 and 172 to 255
    // give 2. PNG keeps the colours exactly, so the picture holds three and no more.
    for (int x = 0; x < 256; ++x) std::memcpy(three.at(x, y), colours[(x / 86) % 3], 3);
  }
  writePng("three.png", three);
  ASSERT_EQ(kExitOk, runVerb("make", {path("three.png"), "-o", path("three.zvo")}).status);
  LoadedImageFile file;
  std::string reason;
  ASSERT_EQ(S_OK, loadImageFile(path("three.zvo"), file, reason));
  // Must stop the test on a mismatch, since the loop below reads three entries from the file's
  // bytes.
  ASSERT_EQ(3, file.header.paletteCount);
  for (int entry = 0; entry < 3; ++entry) {
    const uint8_t* e = &file.bytes[460 + 4 * static_cast<size_t>(entry)];  // blue, green, red, 0
    bool found = false;
    // Entries may come in any order, but must equal a colour exactly, without the tolerance the
    // decoded JPEG gets in the extract test.
    for (const auto& c : colours) found |= e[0] == c[2] && e[1] == c[1] && e[2] == c[0] && e[3] == 0;
    EXPECT_TRUE(found) << "entry " << entry;
  }
}

TEST_F(ZvoTool, FailuresPrintOneLineAndExitOne) {
  writePng("in.png", gradient(256, 256));
  ASSERT_EQ(kExitOk, runVerb("make", {path("in.png"), "-o", path("good.zvo")}).status);
  const std::vector<uint8_t> good = readAll("good.zvo");
  std::vector<uint8_t> badSum = good;
  // Flipping one bit inside the header is enough to make the stored checksum disagree.
  badSum[100] ^= 1;
  writeAll("badsum.zvo", badSum);
  // 100 bytes are fewer than the 460 of a header.
  writeAll("short.zvo", std::vector<uint8_t>(good.begin(), good.begin() + 100));
  // The header is whole and passes its checksum, but of the 256 * 4 = 1024 palette bytes it
  // announces just 100 follow, so the payload's start lies beyond the end.
  std::vector<uint8_t> noPayload(good.begin(), good.begin() + 460 + 100);
  writeAll("nopayload.zvo", noPayload);
  writeAll("text.txt", {'h', 'e', 'l', 'l', 'o'});
  // One byte beyond the bound, and sparse: no disk is spent on it.
  writeAll("huge.png", {0x89, 'P', 'N', 'G'});
  // The file begins like a PNG, so its size and not its kind has to be the reason for the refusal.
  std::filesystem::resize_file(path("huge.png"), (std::uintmax_t{256} << 20) + 1);

  struct Case {
    const char* name;
    std::string verb;
    std::vector<std::string> args;
    std::string subject;
    std::string message;
  };
  // The subject is the file at fault, which is the input except in the last row, where it is the
  // existing output. /dev/zero has no end to reach, so that row finishes only if make stops
  // reading at the bound by itself.
  const Case cases[] = {
      {"missing file", "info", {path("none.zvo")}, path("none.zvo"), "cannot open the file (0x80000080)"},
      {"bad checksum", "info", {path("badsum.zvo")}, path("badsum.zvo"), "header checksum does not match (0x80000081)"},
      {"truncated header", "info", {path("short.zvo")}, path("short.zvo"), "file ends inside the header (0x80000080)"},
      {"not an image file", "info", {path("in.png")}, path("in.png"), "not a valid file of this kind (0x80004005)"},
      {"sections beyond the end", "extract", {path("nopayload.zvo"), "-o", path("x.jpg")}, path("nopayload.zvo"),
       "file ends before the payload (0x80000080)"},
      {"make from text", "make", {path("text.txt"), "-o", path("t.zvo")}, path("text.txt"),
       "not a JPEG or PNG picture"},
      {"make from nothing", "make", {path("none.png"), "-o", path("t.zvo")}, path("none.png"),
       "cannot read the file (0x80000080)"},
      {"make from a file larger than any picture", "make", {path("huge.png"), "-o", path("t.zvo")}, path("huge.png"),
       "is larger than 256 MB, the most an input file may hold"},
#ifndef _WIN32
      {"make from an endless device", "make", {"/dev/zero", "-o", path("t.zvo")}, "/dev/zero",
       "is larger than 256 MB, the most an input file may hold"},
#endif
      {"make over an existing file", "make", {path("in.png"), "-o", path("good.zvo")}, path("good.zvo"),
       "already exists (--force replaces it) (0x80070050)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VerbRun r = runVerb(c.verb, c.args);
    EXPECT_EQ(kExitFailure, r.status);
    // Comparing the complete error text proves that there is one line, with no usage text or
    // second message after it.
    EXPECT_EQ(c.subject + ": " + c.message + "\n", r.err);
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ(good, readAll("good.zvo")) << "the refused make left the file alone";
  // The failing make and extract runs must not leave a partial output file; t.zvo and x.jpg are
  // the names they were given.
  EXPECT_FALSE(std::filesystem::exists(path("t.zvo")));
  EXPECT_FALSE(std::filesystem::exists(path("x.jpg")));
}

// A 32-bit render shows the 24-bit one's colours: the same PNG, with each method.
TEST_F(ZvoTool, RenderAtThirtyTwoBitsGivesTheTwentyFourBitPicture) {
  writePng("in.png", gradient(512, 512));
  ASSERT_EQ(runVerb("make", {path("in.png"), "-o", path("in.zvo")}).status, kExitOk);
  // The empty string stands for the default method. The three rounds reuse 24.png and 32.png,
  // which is why the arguments hold --force.
  for (const char* method : {"", "--plain", "--exact"}) {
    SCOPED_TRACE(method);
    for (const char* depth : {"24", "32"}) {
      std::vector<std::string> args = {path("in.zvo"), "-o", path(std::string(depth) + ".png"), "--depth", depth,
                                       "--view", "20,10,5,1.3", "--force"};
      // An empty method is left out, as it would otherwise reach the verb as an argument of its
      // own.
      if (method[0] != '\0') args.emplace_back(method);
      ASSERT_EQ(runVerb("render", args).status, kExitOk) << depth;
    }
    const std::vector<uint8_t> narrow = readAll("24.png");
    // Two missing files would both read as empty and compare equal; asking for more than 1000
    // bytes rules that out.
    EXPECT_GT(narrow.size(), 1000u);
    EXPECT_TRUE(narrow == readAll("32.png"));
  }
}

TEST_F(ZvoTool, UsageErrorsExitTwoAndNameTheOption) {
  // The pictures are real and readable, so in the make rows nothing but the options can be at
  // fault.
  writePng("in.png", gradient(256, 256));
  writePng("pano.png", gradient(512, 256));
  const std::string in = path("in.png"), pano = path("pano.png"), out = path("o.zvo"), png = path("o.png");
  struct Case {
    std::string verb;
    std::vector<std::string> args;
    std::string named;  // what the first line of the message names
  };
  // Several rows sit just past a limit: palette 257, logo delay 128, tilt 91. 1e39 is a finite
  // double but beyond the largest float, about 3.4e38. Width 300 is no power of two, and 8192 is
  // above 4096. The render and extract rows pass a PNG where an image file belongs, so their
  // status shows that options are checked before the input's content is judged.
  const Case usage[] = {
      {"make", {in}, "-o"},
      {"make", {in, "-o", out, "--kind", "three"}, "--kind"},
      {"make", {in, "-o", out, "--palette", "257"}, "--palette"},
      {"make", {in, "-o", out, "--quality", "0"}, "--quality"},
      {"make", {in, "-o", out, "--logo-delay", "128"}, "--logo-delay"},
      {"make", {in, "-o", out, "--lens", "1,2"}, "--lens"},
      {"make", {in, "-o", out, "--lens", "nan,nan,nan"}, "--lens"},
      {"make", {in, "-o", out, "--lens", "0,91,0"}, "--lens"},
      {"make", {in, "-o", out, "--view", "1,2,3"}, "--view"},
      {"make", {in, "-o", out, "--view", "0,0,0,nan"}, "--view"},
      {"make", {in, "-o", out, "--view", "1e39,0,0,1"}, "--view"},
      {"make", {in, "-o", out, "--view", "0,0,0,0"}, "--view"},
      {"make", {in, "-o", out, "--zoom-limits", "-1,2"}, "--zoom-limits"},
      {"make", {in, "-o", out, "--zoom-limits", "nan,inf"}, "--zoom-limits"},
      {"make", {in, "-o", out, "--zoom-limits", "5,1"}, "--zoom-limits"},
      {"make", {in, "-o", out, "--scale", "0"}, "--scale"},
      {"make", {in, "-o", out, "--scale", "inf"}, "--scale"},
      {"make", {in, "-o", out, "--baseline", "--progressive"}, "--progressive"},
      {"make", {in, "-o", out, "--unknown"}, "--unknown"},
      {"make", {in, "-o", out, "--fov", "180"}, "--fov"},
      {"make", {in, "-o", out, "--any-aspect"}, "--any-aspect"},
      {"make", {pano, "-o", out, "--from", "equirect", "--width", "300"}, "--width"},
      {"make", {pano, "-o", out, "--from", "equirect", "--width", "8192"}, "--width"},
      {"make", {pano, "-o", out, "--from", "equirect", "--width", "automatic"}, "--width"},
      {"make", {pano, "-o", out, "--from", "equirect", "--scale", "100"}, "--scale"},
      {"make", {pano, "-o", out, "--from", "equirect", "--view", "0,0,0,inf"}, "--view"},
      {"make", {pano, "-o", out, "--from", "equirect", "--zoom-limits", "5,1"}, "--zoom-limits"},
      {"make", {pano, "-o", out, "--from", "sphere"}, "--from"},
      {"make", {pano, "-o", out, "--from", "dual-fisheye", "--centre", "100,100"}, "--centre"},
      // A photograph taken as it is: every option applies or is refused.
      {"make", {pano, "-o", out, "--width", "999"}, "--width"},
      {"make", {pano, "-o", out, "--any-aspect"}, "--any-aspect"},
      {"make", {pano, "-o", out, "--background", "mauve"}, "--background"},
      {"make", {pano, "-o", out, "--centre", "100,100"}, "--centre"},
      {"make", {pano, "-o", out, "--kind", "dual-fisheye", "--centre", "100,100"}, "--centre"},
      {"make", {pano, "-o", out, "--radius", "100"}, "--radius"},
      {"make", {pano, "-o", out, "--kind", "equirect", "--radius", "100"}, "--radius"},
      {"make", {pano, "-o", out, "--kind", "equirect", "--fov", "180"}, "--fov"},
      {"make", {pano, "-o", out, "--fov", "200"}, "--fov"},  // taken for an equirectangular panorama
      {"make", {pano, "-o", out, "--kind", "fisheye", "--fov", "0"}, "--fov"},
      {"render", {in, "-o", png, "--view", "1e39,0,0,1"}, "--view"},
      {"render", {in, "-o", png, "--view", "0,inf,0,1"}, "--view"},
      {"render", {in, "-o", png, "--size", "10x10"}, "--size"},
      {"render", {in, "-o", png, "--depth", "4"}, "--depth"},
      {"info", {}, "FILE"},
      {"info", {path("a"), path("b")}, "FILE"},
      {"extract", {in}, "-o"},
  };
  for (const Case& c : usage) {
    // The row for info without arguments has an empty list, on which back() would be undefined.
    SCOPED_TRACE(c.verb + " " + (c.args.empty() ? "" : c.args.back()));
    const VerbRun r = runVerb(c.verb, c.args);
    EXPECT_EQ(kExitUsage, r.status);
    const std::string firstLine = r.err.substr(0, r.err.find('\n'));
    // rfind with position 0 looks at the start of the line alone, which makes it a test for the
    // prefix.
    EXPECT_EQ(0u, firstLine.rfind("zvo: ", 0)) << firstLine;
    // Searching the first line alone makes the error message itself name the option; usage text
    // after it does not count.
    EXPECT_NE(std::string::npos, firstLine.find(c.named)) << firstLine;
  }
  // All the rows share these two output names, so one look after the loop shows that none of them
  // wrote a file.
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(std::filesystem::exists(path("o.zvo")));
  // The message about a wrong --kind names every kind make takes.
  const VerbRun kind = runVerb("make", {in, "-o", out, "--kind", "bogus"});
  EXPECT_EQ(kExitUsage, kind.status);
  const std::string kindLine = kind.err.substr(0, kind.err.find('\n'));
  for (const char* word : {"two", "one", "mirrored", "equirect", "dual-fisheye", "fisheye"})
    EXPECT_NE(std::string::npos, kindLine.find(word)) << kindLine;
  // --help must succeed without the arguments a verb otherwise needs, and its text belongs on
  // standard output, not with the errors.
  for (const char* verb : {"make", "info", "extract"}) {
    const VerbRun r = runVerb(verb, {"--help"});
    EXPECT_EQ(kExitOk, r.status) << verb;
    EXPECT_EQ(0u, r.out.rfind(std::string("usage: zvo ") + verb, 0)) << r.out;
  }
}

}  // namespace
}  // namespace zvo
