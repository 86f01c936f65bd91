// zvo pack --target html run in-process: the page holds the plain picture and its
// parameters within its size bound, and what the launcher pack refuses it refuses with
// the same lines, writing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "tests/foundation/scratch_file.h"
#include "tests/support/verb_run.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"
#include "picture/png_encoder.h"
#include "tools/zvo/pack/page_pack.h"
#include "tools/zvo/pack/page_pack_check.h"

namespace zvo {
namespace {

namespace fs = std::filesystem;

using zevo::testing::runVerb;
using zevo::testing::VerbRun;

// Binary mode keeps the bytes as stored, with no line-end translation, so that sizes and payloads
// can be compared exactly. A file that cannot be opened reads as an empty string, not as an error.
std::string text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a verb
// run on the next line sees all of it. An existing file is replaced; a write that fails is not
// reported here.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The text between `before` and the next `after`, or "" when `before` is missing.
std::string between(const std::string& page, const std::string& before, const std::string& after) {
  const size_t start = page.find(before);
  if (start == std::string::npos) return "";
  const size_t from = start + before.size();
  // When `after` is missing, find gives npos, the count becomes huge and substr cuts it at the end
  // of the page, so the result is the whole rest of the page and not "".
  return page.substr(from, page.find(after, from) - from);
}

// Undoes the page's base64 with code of the test's own, so that pack::base64 is not checked
// against itself. The input may hold only the alphabet's characters and '=' padding; nothing here
// reports another character.
std::vector<uint8_t> fromBase64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    // Padding ends the data. The 2 or 4 bits still waiting in `bits` are filler and are dropped.
    if (c == '=') break;
    // Six more bits come in at the low end, and old ones fall off the top of the 32 bits unharmed,
    // since only the lowest `count` are still wanted. For "Zg==": Z is 25 and g is 32, so bits =
    // 25 * 64 + 32 = 1632 with count 12; count drops to 4 and 1632 >> 4 = 102, the letter 'f'.
    bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// Gives each test a folder of its own, made before the test body and removed with all its contents
// afterwards. The refusal tests compare names() before and after a run to show that nothing was
// written, so all input files must be in place before the first call.
class PagePack : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(folder_.path()); }
  void TearDown() override { fs::remove_all(folder_.path()); }
  fs::path path(const std::string& name) const { return folder_.path() / name; }
  // Sorted, because a directory iterator promises no order and the lists are compared as wholes.
  // Only names are listed: a file overwritten in place does not show up here.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_.path())) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  zevo::testing::ScratchFile folder_{"zevo-page-pack"};
};

TEST(Base64, EncodesTheStandardVectors) {
  // The lengths 0 to 6 cover each remainder modulo three, and with it no, one and two padding
  // characters. The last case has bytes above 0x7F, which would go wrong if taken as signed, and
  // reaches '/': FF FE FD splits into 63, 63, 59, 61, which is "//79".
  const std::pair<std::string, std::string> cases[] = {{"", ""},         {"f", "Zg=="},     {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [plain, encoded] : cases)
    EXPECT_EQ(pack::base64(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), encoded) << plain;
}

TEST_F(PagePack, HoldsThePlainPictureAndItsParametersWithinTheSizeBound) {
  struct Case {
    const char* kind;
    int lensKind;
  };
  // The number is the lens kind the page's parameters must hold for the picture that the demo verb
  // writes for that word.
  for (const Case c : {Case{"two", 0}, Case{"one", 1}, Case{"mirrored", 2}}) {
    const fs::path picture = path(std::string(c.kind) + ".zvo");
    const fs::path page = path(std::string(c.kind) + ".html");
    ASSERT_EQ(runVerb("demo", {"-o", picture.string(), "--kind", c.kind}).status, kExitOk);
    const VerbRun packed = runVerb("pack", {"--target", "html", "--image", picture.string(), "--title", "Sea & <sky>",
                                        "--auto-turn", "-o", page.string()});
    ASSERT_EQ(packed.status, kExitOk) << packed.err;
    const std::string html = text(page);

    // The expected payload is read from the picture file by the loader, not from the page, so the
    // two ways to the same JPEG bytes are checked against each other.
    LoadedImageFile image;
    std::string reason;
    ASSERT_GE(loadImageFile(picture.string(), image, reason), 0) << reason;
    const std::vector<uint8_t> jpeg = fromBase64(between(html, "src=\"data:image/jpeg;base64,", "\""));
    EXPECT_EQ(jpeg, decipheredPayload(image)) << c.kind;
    ASSERT_GE(jpeg.size(), 2u);
    // FF D8 is the marker each JPEG stream starts with. It shows that the page holds the plain
    // picture, not the stored form that decipheredPayload undoes.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    // Base64 turns 3 bytes into 4 characters, a factor of 1.3334 that 1.34 just covers; the 60 KiB
    // are for markup, style, script and parameters. A payload of 300000 bytes becomes 400000
    // characters and may make a page of 402000 + 61440 = 463440 bytes.
    EXPECT_LE(static_cast<double>(html.size()), static_cast<double>(image.payloadBytes()) * 1.34 + 60 * 1024) << c.kind;
    EXPECT_EQ(between(html, "<title>", "</title>"), "Sea &amp; &lt;sky&gt;");
    const std::string parameters = between(html, "<script type=\"application/json\" id=\"zvo-parameters\">", "<");
    // The comma belongs to the searched text: without it, kind 1 would also match a number that
    // merely begins with 1.
    EXPECT_NE(parameters.find("\"kind\":" + std::to_string(c.lensKind) + ","), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("\"lensScale\":511,"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("\"autoTurn\":true"), std::string::npos) << parameters;
    // The policy comes before any script and lets nothing load from a network.
    const std::string policy = between(html, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    // rfind with position 0 can match only at the very start, so this asks whether the policy
    // begins with these words. The script is allowed by its hash, not by a general permission for
    // inline scripts.
    EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
    EXPECT_NE(policy.find("img-src data: blob:;"), std::string::npos) << policy;
    // A policy in a meta element governs only what the parser meets after it, so a script placed
    // earlier would run without it.
    EXPECT_LT(html.find("Content-Security-Policy"), html.find("<script"));
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("https:"), std::string::npos);
  }
}

// JSON has no NaN or infinity: a default view the viewer would show after clamping
// still gives parameters the page can read.
TEST_F(PagePack, WritesNumbersThatAreNotFiniteAsZero) {
  zevo::ImageFileContents contents;
  const uint8_t grey[3 * 16 * 16] = {};
  // A 16 x 16 picture in three channels; 48 is the length of a row in bytes, 16 * 3.
  contents.jpeg = zevo::encodeJpeg(grey, 16, 16, 48, 3, 90, false);
  contents.header.lensScale = 8;
  // The three kinds of value JSON cannot write, followed by an ordinary one: 1.5 must come through
  // unchanged, so that zeroing the entire view would fail the test as well.
  contents.header.defaultView = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1.5f};
  // Must be false for this picture: 16 x 16 holds one square, and pack refuses such a picture when
  // it claims two hemispheres.
  contents.header.twoHemispheres = false;
  const std::vector<uint8_t> bytes = zevo::writeImageFile(contents);
  write(path("odd.zvo"), std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(runVerb("pack", {"--target", "html", "--image", path("odd.zvo").string(), "-o", path("odd.html").string()}).status,
            kExitOk);
  const std::string parameters = between(text(path("odd.html")), "id=\"zvo-parameters\">", "<");
  EXPECT_NE(parameters.find("\"defaultView\":[0,0,0,1.5]"), std::string::npos) << parameters;
}

// A picture without a lens scale has no window range: an end without a limit is
// written as null, and the picture's own limits still hold.
TEST_F(PagePack, WritesAZoomRangeEndWithoutALimitAsNull) {
  struct Case {
    float minimum, maximum;
    const char* range;
  };
  // Zero in the header means no limit at that end, and each end is treated on its own. The values
  // are floats: 0.8f is really about 0.800000012, so the expected text also asks for the short
  // decimal form and not the digits of the number widened to double.
  const Case cases[] = {{0.0f, 0.0f, "\"zoomRange\":[null,null]"}, {0.8f, 0.0f, "\"zoomRange\":[0.8,null]"},
                        {0.8f, 1.2f, "\"zoomRange\":[0.8,1.2]"}};
  for (const Case& c : cases) {
    zevo::ImageFileContents contents;
    const uint8_t grey[3 * 16 * 16] = {};
    contents.jpeg = zevo::encodeJpeg(grey, 16, 16, 48, 3, 90, false);
    contents.header.lensScale = 0;
    contents.header.twoHemispheres = false;
    contents.header.minimumZoom = c.minimum;
    contents.header.maximumZoom = c.maximum;
    const std::vector<uint8_t> bytes = zevo::writeImageFile(contents);
    write(path("unscaled.zvo"), std::string(bytes.begin(), bytes.end()));
    // The same output name is used in each round, and pack refuses an existing output, so from the
    // second round on --force is needed.
    ASSERT_EQ(runVerb("pack", {"--target", "html", "--image", path("unscaled.zvo").string(), "--force", "-o",
                           path("unscaled.html").string()}).status,
              kExitOk);
    const std::string parameters = between(text(path("unscaled.html")), "id=\"zvo-parameters\">", "<");
    EXPECT_NE(parameters.find(c.range), std::string::npos) << parameters;
  }
}

// A picture file of `jpeg` (a one-hemisphere or two-hemisphere picture), at `name`.
void writePicture(const fs::path& path, const std::vector<uint8_t>& jpeg, bool twoHemispheres) {
  // The payload is taken as given, even when it is no JPEG, so the refusal tests can put damaged
  // pictures in a well-formed file and leave the judgement to pack.
  zevo::ImageFileContents contents;
  contents.jpeg = jpeg;
  contents.header.lensScale = 8;
  contents.header.twoHemispheres = twoHemispheres;
  const std::vector<uint8_t> bytes = zevo::writeImageFile(contents);
  write(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> greyJpeg(int width, int height) {
  // Three bytes for each pixel, all 128. Flat grey is enough where only the format and the size of
  // the picture matter.
  const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 128);
  return zevo::encodeJpeg(pixels.data(), width, height, width * 3, 3, 90, false);
}

// The offset of the baseline frame header's marker (FF C0) in `jpeg`.
size_t frameAt(const std::vector<uint8_t>& jpeg) {
  // The search starts after the two bytes of the start marker. As the frame can therefore never be
  // at 0, a result of 0 means that none was found, and the caller must check for it before
  // patching.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
  return 0;
}

// What no browser would show is refused in one line, and nothing is written: the
// payload's coding, its precision, its size.
TEST_F(PagePack, RefusesAPictureNoBrowserCouldShow) {
  const std::vector<uint8_t> good = greyJpeg(16, 16);
  const size_t frame = frameAt(good);
  ASSERT_NE(frame, 0u);
  // Overwrites bytes in a copy of the good picture without changing its length, so each case
  // differs from a picture that pack accepts in one header field only. The offset plus the new
  // bytes must stay within the picture.
  const auto patched = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    return out;
  };
  const std::string text = "no JPEG at all, only words";
  struct Case {
    const char* what;
    std::vector<uint8_t> jpeg;
    bool twoHemispheres;
    const char* reason;
  };
  // From the frame marker on, the bytes are FF, the coding, two for the length, the precision, two
  // for the height and two for the width. So frame + 1 changes the coding (C3 lossless, C9
  // arithmetic), frame + 4 the precision from 8 to 12 bits, and frame + 5 the size: 20 00 twice is
  // 8192 x 8192, though the data still holds 16 x 16.
  const Case cases[] = {
      {"words", std::vector<uint8_t>(text.begin(), text.end()), false, "its payload is not a JPEG picture"},
      {"lossless", patched(frame + 1, {0xC3}), false, "not an 8-bit baseline or progressive picture"},
      {"arithmetic", patched(frame + 1, {0xC9}), false, "not an 8-bit baseline or progressive picture"},
      {"12-bit", patched(frame + 4, {12}), false, "not an 8-bit baseline or progressive picture"},
      {"not a power of two", greyJpeg(24, 32), false, "a power of two up to 4096 pixels"},
      {"two hemispheres in one square", good, true, "with a square for each hemisphere (it is 16 x 16)"},
      {"wider than the viewer shows", patched(frame + 5, {0x20, 0x00, 0x20, 0x00}), false, "(it is 8192 x 8192)"},
  };
  for (const Case& c : cases) {
    writePicture(path("bad.zvo"), c.jpeg, c.twoHemispheres);
    const VerbRun packed = runVerb("pack", {"--target", "html", "--image", path("bad.zvo").string(), "-o", path("bad.html").string()});
    EXPECT_EQ(packed.status, kExitFailure) << c.what;
    EXPECT_NE(packed.err.find("the page cannot show this picture: "), std::string::npos) << c.what << ": " << packed.err;
    EXPECT_NE(packed.err.find(c.reason), std::string::npos) << c.what << ": " << packed.err;
    // Exactly one line end: the reason is told once, with no second message from a later step.
    EXPECT_EQ(std::count(packed.err.begin(), packed.err.end(), '\n'), 1) << c.what;
    EXPECT_FALSE(fs::exists(path("bad.html"))) << c.what;
  }
  // The counter-check: the unpatched picture packs with the same options, so the refusals above
  // come from the patches and not from the way the test builds its files.
  writePicture(path("good.zvo"), good, false);
  EXPECT_EQ(runVerb("pack", {"--target", "html", "--image", path("good.zvo").string(), "-o", path("good.html").string()}).status,
            kExitOk);
}

// A title, or a file name taken as the title, is text: the page's fields are filled
// from the template's own markers once, so a title that names one stays as it is, and
// markup in it is escaped.
TEST_F(PagePack, TakesTitlesAsTextEvenWhenTheyNameAField) {
  ASSERT_EQ(runVerb("demo", {"-o", path("demo.zvo").string(), "--width", "256"}).status, kExitOk);
  const std::string plain = text(path("demo.zvo"));
  struct Case {
    const char* title;  // nullptr: the file name's
    const char* file;
    const char* escaped;
  };
  // The first four titles are field markers of the template; filling fields by repeated search and
  // replace over the whole page would put content in their place. The fifth tries to leave the
  // title element. The last has no title, and the file name without its extension is used.
  const Case cases[] = {
      {"x@PARAMETERS@y", "demo.zvo", "x@PARAMETERS@y"},
      {"@PICTURE@", "demo.zvo", "@PICTURE@"},
      {"@TITLE@ and @CSP@", "demo.zvo", "@TITLE@ and @CSP@"},
      {"@SCRIPT@@STYLE@", "demo.zvo", "@SCRIPT@@STYLE@"},
      {"</script><script>alert(\"x\")</script> 'q'", "demo.zvo",
       "&lt;/script&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; 'q'"},
      {nullptr, "my@PARAMETERS@.zvo", "my@PARAMETERS@"},
  };
  std::string reference;
  for (const Case& c : cases) {
    write(path(c.file), plain);
    // All cases write the same page.html, so --force is needed from the second one on. The name
    // may not change from case to case either, as the pages are compared with one another.
    std::vector<std::string> args = {"--target", "html", "--image", path(c.file).string(), "--force", "-o",
                                     path("page.html").string()};
    if (c.title != nullptr) args.insert(args.end(), {"--title", c.title});
    ASSERT_EQ(runVerb("pack", args).status, kExitOk) << c.escaped;
    const std::string html = text(path("page.html"));
    EXPECT_EQ(between(html, "<title>", "</title>"), c.escaped);
    // Apart from the title, every page is the same.
    std::string rest = html;
    // Puts one fixed word in place of the title, at its first occurrence only. A title that had
    // leaked into another field, or a field filled wrongly because of it, leaves a difference from
    // the page of the first case, which serves as the reference.
    rest.replace(rest.find(c.escaped), std::string(c.escaped).size(), "TITLE");
    if (reference.empty()) reference = rest;
    EXPECT_EQ(rest, reference) << c.escaped;
  }
}

// An EXIF APP1 segment whose IFD 0 holds only the orientation tag.
std::vector<uint8_t> exifOrientationSegment(uint8_t orientation) {
  // A little-endian TIFF header ("II", 42, first directory at offset 8), then a directory with one
  // entry: tag 0x0112, type 3 (a 16-bit number), count 1, and the value padded to four bytes. The
  // last four zeros say that no further directory follows.
  const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), std::begin(tiff), std::end(tiff));
  // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, stored
  // high byte first as 00 22.
  const size_t length = body.size() + 2;
  std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), body.begin(), body.end());
  return segment;
}

// A photograph is opened as the viewer opens it: an upright equirectangular JPEG is
// carried as it is, byte for byte, for the page's own lens kind; a photo a browser
// would not show upright as it is (turned by its EXIF orientation, or a PNG) is
// carried as the picture of hemispheres zvo make writes of it.
TEST_F(PagePack, CarriesAnUprightPanoramaAsItIsAndConvertsOtherPhotos) {
  const int w = 512, h = 256;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // A pattern that changes from byte to byte and repeats only after 251, so the pixels are not
  // flat.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 % 251);
  const std::vector<uint8_t> jpeg = zevo::encodeJpeg(rgb.data(), w, h, w * 3, 3, 90, false);
  // Stored on its side, 2:1 once turned upright.
  std::vector<uint8_t> turned = zevo::encodeJpeg(rgb.data(), h, w, h * 3, 3, 90, false);
  // Orientation 6 asks for a quarter turn clockwise when shown, which makes the 256 x 512 picture
  // 512 x 256.
  const std::vector<uint8_t> exif = exifOrientationSegment(6);
  // The segment goes right after the two-byte start marker, ahead of the tables and the frame,
  // where readers look for EXIF data.
  turned.insert(turned.begin() + 2, exif.begin(), exif.end());
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(zevo::encodePng(rgb.data(), w, h, static_cast<size_t>(w) * 3, png, error)) << error;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool asItIs;
  };
  const Case cases[] = {{"panorama.jpg", jpeg, true}, {"turned.jpg", turned, false}, {"panorama.png", png, false}};
  for (const Case& c : cases) {
    write(path(c.name), std::string(c.bytes.begin(), c.bytes.end()));
    const VerbRun packed = runVerb("pack", {"--target", "html", "--image", path(c.name).string(), "--force", "-o", path("photo.html").string()});
    ASSERT_EQ(packed.status, kExitOk) << c.name << ": " << packed.err;
    const std::string html = text(path("photo.html"));
    const std::vector<uint8_t> carried = fromBase64(between(html, "src=\"data:image/jpeg;base64,", "\""));
    const std::string parameters = between(html, "id=\"zvo-parameters\">", "<");
    // Compared with both JPEG inputs, so for the turned photo and the PNG it also fails when the
    // sideways file is carried unconverted. The expectation works both ways: a panorama that was
    // re-encoded fails too.
    EXPECT_EQ(carried == jpeg || carried == turned, c.asItIs) << c.name;
    EXPECT_EQ(parameters.find("\"kind\":3,") != std::string::npos, c.asItIs) << c.name << ": " << parameters;
    EXPECT_EQ(parameters.find("\"span\":[0,0,1,1]") != std::string::npos, c.asItIs) << c.name << ": " << parameters;
    if (!c.asItIs) {
      // The converted picture: two hemispheres of the photo's resolution.
      EXPECT_NE(parameters.find("\"kind\":0,"), std::string::npos) << c.name << ": " << parameters;
      std::string reason;
      // The page's own check, called directly on the carried bytes; `true` says that they hold two
      // hemispheres, as kind 0 does.
      EXPECT_TRUE(pack::pageCanShow(carried, true, reason)) << c.name << ": " << reason;
    }
  }
}

TEST_F(PagePack, RefusesWhatTheLauncherPackRefusesWithTheSameLines) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows build packs no programs to compare with";
#endif
  ASSERT_EQ(runVerb("demo", {"-o", path("good.zvo").string(), "--width", "256"}).status, kExitOk);
  std::string damaged = text(path("good.zvo"));
  // Flipping one bit makes sure the byte changes whatever it held, while the length and the other
  // bytes stay as they were.
  damaged[20] = static_cast<char>(damaged[20] ^ 1);
  write(path("checksum.zvo"), damaged);
  write(path("text.zvo"), "hello, not a picture at all\n");
  write(path("taken"), "old");
  struct Case {
    const char* what;
    const char* image;
    const char* output;
  };
  const Case cases[] = {
      {"not a picture", "text.zvo", "out"},
      {"header checksum wrong", "checksum.zvo", "out"},
      {"no such picture", "missing.zvo", "out"},
      {"output exists", "good.zvo", "taken"},
  };
  // Taken once, after all inputs are written: no case may add or remove a file, so the same list
  // holds for the whole loop.
  const std::vector<std::string> before = names();
  for (const Case& c : cases) {
    // Both runs get the same image and output paths, because the messages are compared word for
    // word and may name them.
    const std::vector<std::string> common = {"--image", path(c.image).string(), "-o", path(c.output).string()};
    std::vector<std::string> launcher = common;
    // Any existing files: the picture is checked before they are read.
    for (const char* option : {"--viewer", "--launcher"}) launcher.insert(launcher.end(), {option, path("good.zvo").string()});
    std::vector<std::string> page = common;
    page.insert(page.end(), {"--target", "html"});
    const VerbRun program = runVerb("pack", launcher);
    const VerbRun html = runVerb("pack", page);
    EXPECT_EQ(program.status, kExitFailure) << c.what;
    EXPECT_EQ(html.status, program.status) << c.what;
    EXPECT_FALSE(html.err.empty()) << c.what;
    EXPECT_EQ(html.err, program.err) << c.what;
    EXPECT_EQ(names(), before) << c.what;
    // The list of names cannot show that an existing output was overwritten, so its content is
    // read as well.
    EXPECT_EQ(text(path("taken")), "old") << c.what;
  }
}

TEST_F(PagePack, TellsWhatDoesNotApplyToAPage) {
  ASSERT_EQ(runVerb("demo", {"-o", path("good.zvo").string(), "--width", "256"}).status, kExitOk);
  const std::string image = path("good.zvo").string();
  const std::string out = path("out.html").string();
  // An option for programs given to a page (twice), a title without the html target, and a target
  // that does not exist. All are errors of the command line, hence kExitUsage and not the
  // kExitFailure of a bad picture.
  const std::vector<std::string> cases[] = {
      {"--target", "html", "--image", image, "--store", "-o", out},
      {"--target", "html", "--image", image, "--viewer", image, "-o", out},
      {"--image", image, "--title", "a title", "-o", out},
      {"--target", "web", "--image", image, "-o", out},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(runVerb("pack", args).status, kExitUsage) << args[1];
    EXPECT_FALSE(fs::exists(out));
  }
}

// The photo options are those zvo make takes for a photograph, checked alike; they
// apply to a photograph only, for a page and for a program; nothing is written.
TEST_F(PagePack, RefusesPhotoOptionsThatDoNotApply) {
  ASSERT_EQ(runVerb("demo", {"-o", path("picture.zvo").string(), "--width", "256"}).status, kExitOk);
  write(path("tour.json"), R"({"scenes": {"a": {"panorama": "picture.zvo"}}})");
  // 512 x 256 is 2:1 and is taken for an equirectangular panorama without being told; 400 x 300 is
  // not. The cases need one of each.
  const std::vector<uint8_t> panorama = greyJpeg(512, 256), photo = greyJpeg(400, 300);
  write(path("panorama.jpg"), std::string(panorama.begin(), panorama.end()));
  write(path("photo.jpg"), std::string(photo.begin(), photo.end()));
  struct Case {
    const char* what;
    const char* image;
    std::vector<std::string> options;
    const char* line;  // in the usage error
  };
  // The angles 0 and 361 lie just outside what --fov takes. `line` is only a part of the message,
  // enough to tell that the refusal came for the intended reason and not from another check.
  const Case cases[] = {
      {"an angle for a .zvo file", "picture.zvo", {"--fov", "200"}, "apply to a photograph"},
      {"a kind for a tour", "tour.json", {"--kind", "fisheye"}, "apply to a photograph"},
      {"a kind that is no photo's", "photo.jpg", {"--kind", "two"}, "--kind of a photograph"},
      {"an angle of no size", "photo.jpg", {"--kind", "fisheye", "--fov", "0"}, "--fov takes an angle"},
      {"an angle beyond a turn", "photo.jpg", {"--kind", "fisheye", "--fov", "361"}, "--fov takes an angle"},
      {"an angle for an equirectangular kind", "photo.jpg", {"--kind", "equirect", "--fov", "100"}, "--kind equirect"},
      {"an angle for a photo that is a panorama", "panorama.jpg", {"--fov", "100"}, "it is an equirectangular panorama"},
      {"a centre for a dual fisheye", "panorama.jpg", {"--kind", "dual-fisheye", "--centre", "10,10"}, "--centre needs"},
      {"a width no picture has", "photo.jpg", {"--kind", "fisheye", "--width", "300"}, "--width must be"},
  };
  const std::vector<std::string> before = names();
  for (const Case& c : cases) {
    // Each case runs for both targets, as the photo options have to be refused alike whichever
    // kind of output is asked for.
    for (const char* target : {"html", "linux"}) {
      std::vector<std::string> args = {"--target", target, "--image", path(c.image).string(), "-o", path("out").string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
#if defined(_WIN32)
      if (std::string(target) == "linux") continue;  // the Windows build packs no Linux programs
#endif
      const VerbRun r = runVerb("pack", args);
      EXPECT_EQ(r.status, kExitUsage) << c.what << ", " << target;
      EXPECT_NE(r.err.find(c.line), std::string::npos) << c.what << ", " << target << ": " << r.err;
      EXPECT_EQ(names(), before) << c.what << ", " << target;
    }
  }
  // A photograph that is not there is told as such, options or not.
  for (const char* target : {"html", "linux"}) {
#if defined(_WIN32)
    if (std::string(target) == "linux") continue;
#endif
    // The same --fov was a usage error above for files that exist. Here the missing file must win,
    // with kExitFailure, since without the picture nobody can tell whether the option applies.
    const VerbRun r = runVerb("pack", {"--target", target, "--image", path("gone.jpg").string(), "--fov", "200", "-o",
                                   path("out").string()});
    EXPECT_EQ(r.status, kExitFailure) << target << ": " << r.err;
    EXPECT_NE(r.err.find("cannot be"), std::string::npos) << target << ": " << r.err;
    EXPECT_EQ(names(), before) << target;
  }
}

// A tour's page: each picture file once (scenes that share one share its image), the
// first scene's picture the page's own, and every text of the tour a JSON string that
// cannot close its script element, read back as it was written.
TEST_F(PagePack, HoldsEveryPictureOnceAndTheToursTextsAsText) {
  ASSERT_EQ(runVerb("demo", {"-o", path("a.zvo").string(), "--width", "256"}).status, kExitOk);
  ASSERT_EQ(runVerb("demo", {"-o", path("b.zvo").string(), "--width", "256", "--kind", "one"}).status, kExitOk);
  // Holds what could break out of a script element or a JSON string: a closing tag, a comment
  // opener, quotes, a backslash, an ampersand, and the bytes E2 80 A8, the line separator U+2028,
  // which older JavaScript takes for a line end.
  const std::string hostile = "</script><script>alert(\"1\")</script> <!-- \\ ' & \xE2\x80\xA8 end";
  // Three scenes on two picture files: "first" and "third" share a.zvo, and the tour starts at
  // "second" with b.zvo. The first hot spot has an address that is no web address, the second a
  // web address with a closing tag in it, the third a link that keeps the direction of view.
  nlohmann::json tour = {
      {"default", {{"firstScene", "second"}, {"hfov", 100}}},
      {"scenes",
       {{"first", {{"title", hostile}, {"panorama", "a.zvo"}, {"hotSpots", nlohmann::json::array({
           {{"type", "info"}, {"yaw", 10}, {"pitch", 5}, {"text", hostile}, {"URL", "javascript:alert(1)"}},
           {{"type", "info"}, {"yaw", 20}, {"pitch", 5}, {"text", "web"}, {"URL", "https://example.org/</script>"}},
           {{"type", "scene"}, {"yaw", 30}, {"pitch", 0}, {"sceneId", "second"}, {"targetYaw", "same"}}})}}},
        {"second", {{"title", "Second"}, {"panorama", "b.zvo"}, {"hotSpots", nlohmann::json::array({
           {{"type", "scene"}, {"yaw", 0}, {"pitch", 0}, {"sceneId", "third"}}})}}},
        {"third", {{"title", "Third"}, {"panorama", "a.zvo"}}}}}};
  write(path("tour.json"), tour.dump());
  const VerbRun r = runVerb("pack", {"--target", "html", "--image", path("tour.json").string(), "-o", path("tour.html").string()});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string html = text(path("tour.html"));
  // The page's own picture has no number and counts as image 0, so two files for three scenes give
  // a picture 1 and no picture 2.
  EXPECT_NE(html.find("id=\"zvo-picture-1\""), std::string::npos);
  EXPECT_EQ(html.find("id=\"zvo-picture-2\""), std::string::npos);
  // The first scene shown is "second": its picture (b.zvo) is the page's own.
  LoadedImageFile b;
  std::string reason;
  ASSERT_GE(loadImageFile(path("b.zvo").string(), b, reason), 0) << reason;
  EXPECT_EQ(fromBase64(between(html, "id=\"zvo-picture\" alt=\"\" hidden src=\"data:image/jpeg;base64,", "\"")),
            decipheredPayload(b));
  const std::string parameters = between(html, "id=\"zvo-parameters\">", "</script>");
  // Asks for more than the absence of "</script>": with no '<' at all, a comment opener in a title
  // cannot change how the browser reads the element either. The text must still parse to the
  // original below, so it has to be escaped and not removed.
  EXPECT_EQ(parameters.find('<'), std::string::npos);
  EXPECT_EQ(parameters.find("\xE2\x80\xA8"), std::string::npos);
  const nlohmann::json read = nlohmann::json::parse(parameters);
  const nlohmann::json& scenes = read["tour"]["scenes"];
  // Must stop the test when it fails, as the indexing of a constant array below does not check its
  // range.
  ASSERT_EQ(scenes.size(), 3u);
  // Scenes are referred to by their place in the list, not by name: "second" is 1, and the same
  // number is the target of the link further down.
  EXPECT_EQ(read["tour"]["first"], 1);
  EXPECT_EQ(scenes[0]["title"], hostile);
  EXPECT_EQ(scenes[0]["spots"][0]["text"], hostile);
  // The refused address becomes empty, but the hot spot itself and its text stay.
  EXPECT_EQ(scenes[0]["spots"][0]["url"], "");
  EXPECT_EQ(scenes[0]["spots"][1]["url"], "https://example.org/</script>");
  EXPECT_EQ(scenes[0]["spots"][2]["target"], 1);
  EXPECT_EQ(scenes[0]["spots"][2]["samePan"], 1);
  // Scenes 0 and 2 both point at image 1, the shared a.zvo, while the starting scene uses image 0,
  // the page's own.
  EXPECT_EQ(scenes[0]["image"], 1);
  EXPECT_EQ(scenes[1]["image"], 0);
  EXPECT_EQ(scenes[2]["image"], 1);
  EXPECT_EQ(scenes[1]["picture"]["kind"], 1);  // the one-hemisphere demo
  EXPECT_NE(r.err.find("javascript:alert(1)"), std::string::npos);  // the address dropped, with a warning
}

// Every scene of a tour's page carries its picture's zoom range, as the page of that
// picture alone does; the page's own is its first scene's.
TEST_F(PagePack, GivesEveryTourSceneItsPicturesZoomRange) {
  // The two widths are chosen so that the zoom ranges differ; the check further down stops the
  // test if they do not, because a range given to the wrong scene would then go unseen.
  ASSERT_EQ(runVerb("demo", {"-o", path("small.zvo").string(), "--width", "256"}).status, kExitOk);
  ASSERT_EQ(runVerb("demo", {"-o", path("large.zvo").string(), "--width", "1024", "--kind", "one"}).status, kExitOk);
  const auto parametersOf = [&](const std::string& name) {
    const std::string html = text(path(name));
    return nlohmann::json::parse(between(html, "id=\"zvo-parameters\">", "</script>"));
  };
  // Filled in the order of the loop: alone[0] is the range of the small picture, alone[1] that of
  // the large one.
  std::vector<nlohmann::json> alone;
  for (const char* name : {"small", "large"}) {
    const std::string page = std::string(name) + ".html";
    ASSERT_EQ(runVerb("pack", {"--target", "html", "--image", path(std::string(name) + ".zvo").string(), "-o", path(page).string()}).status,
              kExitOk);
    alone.push_back(parametersOf(page)["zoomRange"]);
  }
  ASSERT_NE(alone[0], alone[1]);
  // This JSON type keeps its keys sorted, so dump writes "large" before "small" although they are
  // listed the other way round here. That gives "large" index 0 below.
  const nlohmann::json tour = {{"default", {{"firstScene", "large"}}},
                               {"scenes", {{"small", {{"panorama", "small.zvo"}}}, {"large", {{"panorama", "large.zvo"}}}}}};
  write(path("ranges.json"), tour.dump());
  ASSERT_EQ(runVerb("pack", {"--target", "html", "--image", path("ranges.json").string(), "-o", path("ranges.html").string()}).status,
            kExitOk);
  const nlohmann::json read = parametersOf("ranges.html");
  const nlohmann::json& scenes = read["tour"]["scenes"];
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["picture"]["zoomRange"], alone[0]);  // scenes in the file's order: large, small
  EXPECT_EQ(scenes[0]["picture"]["zoomRange"], alone[1]);
  EXPECT_EQ(read["zoomRange"], alone[1]);
}

// What the tour reader or a scene's picture refuses: one line naming the file (and the
// scene), nothing written.
TEST_F(PagePack, RefusesABadTourWithOneLineAndWritesNothing) {
  ASSERT_EQ(runVerb("demo", {"-o", path("a.zvo").string(), "--width", "256"}).status, kExitOk);
  write(path("junk.zvo"), "no picture at all");
  std::string manyScenes = R"({"scenes": {)";
  // The loop includes 1000, so it writes 1001 scenes, s0 to s1000, with a comma before each but
  // the first. All share a.zvo, so their number is the only thing wrong with them.
  for (int k = 0; k <= 1000; ++k) manyScenes += (k ? "," : "") + ("\"s" + std::to_string(k) + "\": {\"panorama\": \"a.zvo\"}");
  manyScenes += "}}";
  // Forty arrays inside one another, with as many closing brackets, so the text is well-formed
  // JSON. The case asks only that the message name the file.
  const std::string deep = "{\"scenes\": " + std::string(40, '[') + std::string(40, ']') + "}";
  struct Case {
    const char* what;
    std::string tour;
    const char* says;
  };
  const Case cases[] = {
      {"not JSON", R"({"scenes": {"a": )", "not a valid JSON file"},
      {"a missing picture", R"({"scenes": {"a": {"panorama": "missing.zvo"}}})", "scene 'a'"},
      {"not a picture", R"({"scenes": {"a": {"panorama": "junk.zvo"}}})", "scene 'a'"},
      {"a link to no scene", R"({"scenes": {"a": {"panorama": "a.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "nowhere"}]}}})", "nowhere"},
      {"a network panorama", R"({"scenes": {"a": {"panorama": "https://example.org/a.jpg"}}})", "scene 'a'"},
      {"a cubemap", R"({"scenes": {"a": {"type": "cubemap", "panorama": "a.zvo"}}})", "cubemap"},
      {"a wrong type", R"({"scenes": {"a": {"panorama": "a.zvo", "hfov": "wide"}}})", "'hfov'"},
      {"too many scenes", manyScenes, "scenes"},
      {"too deep", deep, "tour.json"},
  };
  for (const Case& c : cases) {
    write(path("tour.json"), c.tour);
    // Taken in each round after tour.json is written; taken before the loop, the list would lack
    // that file and the comparison would fail without any output from pack.
    const std::vector<std::string> before = names();
    const VerbRun r = runVerb("pack", {"--target", "html", "--image", path("tour.json").string(), "-o", path("tour.html").string()});
    // The command line is in order and the tour is not, hence kExitFailure and not kExitUsage.
    EXPECT_EQ(r.status, kExitFailure) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("tour.json"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(names(), before) << c.what;
  }
}

}  // namespace
}  // namespace zvo
