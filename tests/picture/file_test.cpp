// `zvo make --from` and `zvo demo` from file to file: the picture files are made, read
// back by the viewer's decoder and rendered by its renderer, and every sampled pixel
// must show the scene's colour in the direction it looks at. Bad inputs fail with one
// line and leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_stream.h"
#include "foundation/geometry.h"
#include "imagefile/image_decoder.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "render/accelerated_warp_renderer.h"
#include "render/memory_bitmap.h"
#include "tests/picture/picture_probe.h"
#include "picture/demo_scene.h"
#include "picture/equirectangular.h"
#include "picture/png_encoder.h"
#include "tools/zvo/make_from.h"

#include <png.h>

namespace zevo {
namespace {

using testing::colourDistance;
using testing::directionColour;
using testing::PictureProbe;

constexpr float kPiF = kPi;
namespace fs = std::filesystem;

// Answers S_OK to both callbacks, so a decode runs to its end without being asked to stop.
class QuietObserver final : public ComponentBase, public LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN
  HResult queryContinue() override { return S_OK; }
  HResult reportProgress(int32_t) override { return S_OK; }

 protected:
  // Handles the LoadObserver id here and passes other ids on to the base class. The class has two
  // bases, so the cast picks the LoadObserver part of the object; the caller will use the pointer
  // as exactly that interface.
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }
};

// The picture file decoded at 24 bits, as the viewer loads it.
ComHolder<ImageDecoder> decodeFile(const std::string& path) {
  // One wide unit per byte is room enough, since a multibyte character never gives more UTF-16
  // units than it has bytes. The extra unit takes the terminator, which the length of -1 makes the
  // call convert as well.
  std::vector<WCHAR> wide(path.size() + 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  ComHolder<ByteStream> stream(static_cast<ByteStream*>(new FileStream()));
  EXPECT_EQ(queryOrThrow<FileOpen>(stream.get())->open(wide.data()), S_OK);
  ComHolder<QuietObserver> observer(new QuietObserver());
  ComHolder<ImageDecoder> decoder(new ImageDecoder());
  // EXPECT and not ASSERT here: gtest's ASSERT macros return without a value, which a function
  // that returns a decoder cannot do. Loading goes on after start returns, so the loop below polls
  // until it is over and the caller gets a fully decoded picture.
  EXPECT_EQ(decoder->start(stream.get(), 24, observer.get()), S_OK);
  while (decoder->isLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Any non-negative HRESULT counts as success, not just S_OK.
  EXPECT_GE(decoder->stop(), 0);
  return decoder;
}

// A folder of its own for each test, removed afterwards. Its name is unique to the run,
// so that runs of the suite side by side (other build trees) do not share it.
class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    // Gives names such as pictures_PictureFiles_ExistingOutputIsKeptUnlessForced_123456. The
    // test's own name keeps tests apart, the random number keeps runs apart.
    folder_ = fs::temp_directory_path() / (std::string("pictures_") + info->test_suite_name() + "_" + info->name() +
                                           "_" + std::to_string(random()));
    // Clears anything left under the same name before the folder is made, because some tests count
    // files or expect an output to be absent. Removing a folder that does not exist is no error.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // Runs after the test body has returned, so the holders local to the body are already destroyed
  // when the files are deleted.
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  static void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns. An existing file is truncated, which lets a test reuse one name
    // in a loop, and binary mode keeps newline bytes as they are.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void writePng(const std::string& file, const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> png;
    std::string error;
    // The rows are packed RGB, hence a stride of width * 3. A failed ASSERT leaves only this
    // helper: the calling test is marked as failed but carries on without the file.
    ASSERT_TRUE(zevo::encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error)) << error;
    writeBytes(file, png);
  }

  // Runs `zvo make` with these arguments the way the make verb hands over --from
  // (--force replaces an existing file).
  static int make(const std::vector<std::string>& args, std::string& errorText) {
    zvo::Arguments arguments("usage");
    arguments.option("-o");
    declareMakeFromOptions(arguments);
    // Parsed before the capture starts, so errorText holds only what the conversion itself writes.
    EXPECT_TRUE(arguments.parse(args));
    ::testing::internal::CaptureStderr();
    const int status = runMakeFrom(arguments, arguments.valueOr("-o", ""), arguments.has("--force"));
    // Fetched even when the status is 0, because gtest allows one stderr capture at a time and the
    // next call of make would abort if this one were still open.
    errorText = ::testing::internal::GetCapturedStderr();
    return status;
  }

  fs::path folder_;
};

// Angles are in radians. A positive pan turns right and a positive tilt looks down, as the "right"
// and "down" entries below show. The name appears only in failure messages.
struct View {
  const char* name;
  float pan, tilt, roll, zoom;
};
const View kViews[] = {
    {"front", 0.0f, 0.0f, 0.0f, 1.0f},           {"back", kPiF, 0.0f, 0.0f, 1.0f},
    {"left", -kPiF / 2, 0.0f, 0.0f, 1.0f},       {"right", kPiF / 2, 0.0f, 0.0f, 1.0f},
    {"up", 0.0f, -kPiF / 2 + 0.01f, 0.0f, 1.0f}, {"down", 0.0f, kPiF / 2 - 0.01f, 0.0f, 1.0f},
    {"boundary", 1.5f, -0.3f, 0.2f, 0.8f},
};

// Renders `view` of the decoded picture with the viewer's renderer into a 320 x 240
// frame and compares a grid of its pixels with `expected` (false: no expectation).
template <typename Expected>
void expectRenderedViewsMatch(ImageDecoder* decoded, const View& view, float tolerance, Expected expected,
                              int minimumChecked = 30) {
  const int32_t w = 320, h = 240;
  ComHolder<MemoryBitmap> frame(new MemoryBitmap(w, h, 24));
  ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer());
  ComHolder<LensModel> lens = queryOrThrow<LensModel>(decoded);
  // The scale comes from the decoded picture, so that the renderer projects with the lens the file
  // describes. Scale, view, source and target are all set before render is called.
  renderer->setScale(lens->getScale());
  renderer->setView(view.pan, view.tilt, view.roll, view.zoom);
  ASSERT_EQ(renderer->setSourceAndTarget(lens.get(), frame.get()), S_OK);
  ASSERT_EQ(renderer->render(), S_OK);
  // The probe gets the same four view values as the renderer. Its directionAt then says which
  // scene direction a frame pixel looks at; if the two views differed, each pixel would be
  // compared with the wrong colour.
  PictureProbe probe(static_cast<SourceImage*>(decoded));
  probe.look(view.pan, view.tilt, view.roll, view.zoom);
  int checked = 0;
  // Rows 12 to 228 in steps of 36 and columns 10 to 310 in steps of 30 make 7 x 11 = 77 samples.
  for (int32_t row = 12; row < h; row += 36) {
    for (int32_t column = 10; column < w; column += 30) {
      // Offsets from the middle of the frame, which lies between pixels: column 10 gives x = 10 -
      // 159.5 = -149.5, and row 12 gives y = 12 - 119.5 = -107.5.
      const float x = column - (w * 0.5f - 0.5f), y = row - (h * 0.5f - 0.5f);
      Colour want;
      if (!expected(probe.directionAt(x, y), want)) continue;
      // The 24-bit frame stores blue, green, red, so red is read from p[2]. Rows are stepped by
      // the bitmap's own stride, which may include padding.
      const uint8_t* p = frame->pixels() + static_cast<size_t>(row) * frame->stride() + static_cast<size_t>(column) * 3;
      const Colour got{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
      ++checked;
      EXPECT_LE(colourDistance(got, want), tolerance) << view.name << " pixel " << column << "," << row << ": got " << got.r
                                                      << "," << got.g << "," << got.b << " want " << want.r << ","
                                                      << want.g << "," << want.b;
    }
  }
  // Keeps a view from passing because `expected` declined nearly every sample and little or
  // nothing was compared.
  EXPECT_GE(checked, minimumChecked) << view.name;
}

// Paints each pixel with the colour of the direction it stands for, so a rendered pixel tells by
// its colour where it came from. The casts drop fractions, an error of less than one level per
// channel and small beside the tolerance of 10 used on these pictures.
std::vector<uint8_t> directionPanoramaRgb(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Colour c = directionColour(equirectDirection(x, y, width, height));
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  return rgb;
}

TEST_F(PictureFiles, EquirectPanoramaRendersEveryDirectionWhereItBelongs) {
  // Through JPEG inputs, as panoramas usually come: one read at its full size, one
  // large enough for the JPEG library to decode it at half size.
  struct Case {
    int width, height, pictureWidth;
  };
  for (const Case& c : {Case{1200, 600, 512}, Case{2048, 1024, 256}}) {
    const std::vector<uint8_t> rgb = directionPanoramaRgb(c.width, c.height);
    writeBytes(path("pano.jpg"), encodeJpeg(rgb.data(), c.width, c.height, c.width * 3, 3, 95, false));
    std::string error;
    // Both rounds write the same pano.zvo, so the second one needs --force; without it the
    // existing output would make the run return 1.
    ASSERT_EQ(make({"--from", "equirect", path("pano.jpg"), "-o", path("pano.zvo"), "--width",
                    std::to_string(c.pictureWidth), "--force"},
                   error),
              0)
        << error;
    ComHolder<ImageDecoder> decoded = decodeFile(path("pano.zvo"));
    EXPECT_TRUE(decoded->isTwoHemisphere());
    // Half the hemisphere's width less one pixel: 255 for a width of 512 and 127 for 256.
    EXPECT_EQ(decoded->getScale(), c.pictureWidth / 2 - 1.0f);
    ViewAngles view;
    decoded->getDefaultView(&view);
    EXPECT_EQ(view.pan, 0.0f);
    EXPECT_EQ(view.tilt, 0.0f);
    for (const View& v : kViews) {
      SCOPED_TRACE(c.width);
      // A full panorama covers the whole sphere, so no direction is declined and all 77 samples of
      // each view are compared.
      expectRenderedViewsMatch(decoded.get(), v, 10.0f, [](const Direction& d, Colour& want) {
        want = directionColour(d);
        return true;
      });
    }
  }
}

TEST_F(PictureFiles, FisheyeOf210DegreesRendersWhereItBelongs) {
  // An off-centre circle in a PNG frame; outside it the frame is black.
  const int width = 800, height = 640;
  // The circle spans x 100 to 680 and y 40 to 620, inside the frame but 10 pixels off its middle
  // (400, 320) both ways. At 290 pixels for 105 degrees, 10 pixels are about 3.6 degrees, so a
  // conversion that took the frame's middle would show shifted colours.
  const double cx = 390, cy = 330, radius = 290, half = 105.0 * kPiD / 180.0;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows count downwards while the scene's y points up, hence cy - y.
      const double dx = x - cx, dy = cy - y, r = std::sqrt(dx * dx + dy * dy);
      if (r > radius) continue;
      // Equidistant projection: the angle from the axis grows linearly with r, so r = 145 gives
      // 52.5 degrees. The factor s scales (dx, dy) to length sin(theta), which makes the direction
      // a unit vector. At r = 0 it is set to 0 to avoid dividing by zero, and the direction is
      // straight ahead.
      const double theta = r / radius * half, s = r > 0 ? std::sin(theta) / r : 0.0;
      const Colour c = directionColour({dx * s, dy * s, std::cos(theta)});
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  writePng(path("fisheye.png"), rgb, width, height);
  std::string error;
  // Field of view, centre and radius must repeat the numbers the circle was drawn with above.
  ASSERT_EQ(make({"--from", "fisheye", path("fisheye.png"), "--fov", "210", "--centre", "390,330", "--radius", "290", "-o",
                  path("fisheye.zvo")},
                 error),
            0)
      << error;
  // The lens sees 15 degrees behind itself: two hemispheres, the front at the photo's
  // full resolution (its 90-degree circle filling the square), the rest behind.
  ComHolder<ImageDecoder> decoded = decodeFile(path("fisheye.zvo"));
  EXPECT_TRUE(decoded->isTwoHemisphere());
  int32_t w = 0, h = 0;
  decoded->size(&w, &h);
  EXPECT_EQ(w, 512);  // 290 pixels across 105 degrees: 497 for 180
  EXPECT_EQ(decoded->getScale(), 255.0f);
  // Both pans lie between 90 and 105 degrees, so these views centre on the part the lens
  // photographed behind its own plane, which is stored in the back hemisphere.
  const View beyondTheSide[] = {{"97 degrees right", 97.0f * kPiF / 180, 0.0f, 0.0f, 2.0f},
                                {"100 degrees left, up a little", -100.0f * kPiF / 180, -0.2f, 0.0f, 2.0f}};
  std::vector<View> views = {kViews[0], kViews[1], kViews[2], kViews[3], kViews[4], kViews[5]};
  views.insert(views.end(), std::begin(beyondTheSide), std::end(beyondTheSide));
  for (const View& v : views) {
    expectRenderedViewsMatch(decoded.get(), v, 10.0f, [](const Direction& d, Colour& want) {
      // Angle from the lens axis in degrees. The clamp keeps a z that rounding has pushed just
      // past 1 from turning acos into NaN.
      const double theta = std::acos(std::clamp(d.z, -1.0, 1.0)) * 180.0 / kPiD;
      if (std::fabs(theta - 105.0) < 3.0 || std::fabs(theta - 90.0) < 1.5) return false;  // the rims
      // No --background is given, so directions beyond the lens's 105 degrees must come out black.
      want = theta < 105.0 ? directionColour(d) : Colour{0, 0, 0};
      return true;
    });
  }
}

TEST_F(PictureFiles, DualFisheyeRendersEachLensTheRightWayRound) {
  // Two 190-degree circles side by side; the back camera is the front one turned half
  // a turn about the vertical, so its photograph's right looks west (-x).
  // A JPEG large enough to be decoded at half size for a 256-wide picture.
  const int width = 2048, height = 1024;
  const double half = 95.0 * kPiD / 180.0, radius = 512;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool backLens = x >= width / 2;
      // The middle of each 1024-pixel square in pixel coordinates: 511.5, and 1024 + 511.5 =
      // 1535.5. With a radius of 512 each circle just fills its square.
      const double cx = backLens ? 1535.5 : 511.5, cy = 511.5;
      const double dx = x - cx, dy = cy - y, r = std::sqrt(dx * dx + dy * dy);
      // The centres fall between pixels, so r is never below about 0.7 with these numbers; the
      // zero test protects the divisions by r below.
      if (r > radius || r == 0) continue;
      const double theta = r / radius * half;
      Direction d{dx / r * std::sin(theta), dy / r * std::sin(theta), std::cos(theta)};
      // Half a turn about the vertical negates x and z and leaves y alone: the middle of the back
      // circle, (0, 0, 1), becomes (0, 0, -1).
      if (backLens) d = {-d.x, d.y, -d.z};
      const Colour c = directionColour(d);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  writeBytes(path("dual.jpg"), encodeJpeg(rgb.data(), width, height, width * 3, 3, 95, false));
  std::string error;
  ASSERT_EQ(make({"--from", "dual-fisheye", path("dual.jpg"), "-o", path("dual.zvo"), "--width", "256"}, error), 0) << error;
  ComHolder<ImageDecoder> decoded = decodeFile(path("dual.zvo"));
  EXPECT_TRUE(decoded->isTwoHemisphere());
  for (const View& v : kViews) {
    // Each lens reaches 95 degrees from its axis, so the two overlap in a band between 85 and 95
    // degrees and together cover the sphere. No direction is declined, not even along the seam.
    expectRenderedViewsMatch(decoded.get(), v, 10.0f, [](const Direction& d, Colour& want) {
      want = directionColour(d);
      return true;
    });
  }
}

TEST_F(PictureFiles, TransparentPanoramaShowsTheBackground) {
  // The sky half transparent, the ground half opaque green; red behind.
  const int width = 400, height = 200;
  // Zero filling leaves the upper half black with alpha 0. A conversion that ignored alpha would
  // therefore show a black sky, not the red background.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (int y = height / 2; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[1] = 200, p[3] = 255;
    }
  png_image image;
  // libpng's simplified API wants the structure zeroed and its version set before use. It is
  // called directly because the writePng helper takes RGB only and could not store alpha.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed without gaps. The call returns zero on
  // failure.
  ASSERT_TRUE(png_image_write_to_file(&image, path("alpha.png").c_str(), 0, rgba.data(), 0, nullptr));
  std::string error;
  ASSERT_EQ(make({"--from", "equirect", path("alpha.png"), "-o", path("alpha.zvo"), "--width", "256", "--background",
                  "#ff0000"},
                 error),
            0)
      << error;
  ComHolder<ImageDecoder> decoded = decodeFile(path("alpha.zvo"));
  for (const View& v : {kViews[4], kViews[5]}) {
    expectRenderedViewsMatch(decoded.get(), v, 12.0f, [](const Direction& d, Colour& want) {
      // Skips about 5.7 degrees on either side of the horizon, where sampling may mix red and
      // green.
      if (std::fabs(d.y) < 0.1) return false;
      want = d.y > 0 ? Colour{255, 0, 0} : Colour{0, 200, 0};
      return true;
    });
  }
}

TEST_F(PictureFiles, DemoFileShowsTheCompassLettersTheRightWayRound) {
  // Cases of one kind stand next to each other, so that the loop makes and decodes a file only
  // when the kind changes: three files for six cases.
  struct Case {
    const char* kind;
    char letter;
    float pan;
  };
  // Panning right is a positive pan.
  const Case cases[] = {{"two", 'N', 0.0f}, {"two", 'E', kPiF / 2}, {"two", 'S', kPiF}, {"two", 'W', -kPiF / 2},
                        {"one", 'N', 0.0f}, {"mirrored", 'N', 0.0f}};
  std::string madeKind;
  ComHolder<ImageDecoder> decoded;
  for (const Case& c : cases) {
    if (madeKind != c.kind) {
      // The result is dereferenced at once, so each kind in the table must be a name that
      // demoKindFromName knows.
      writeBytes(path("demo.zvo"), makeDemoFile(*demoKindFromName(c.kind), 512));
      decoded = decodeFile(path("demo.zvo"));
      madeKind = c.kind;
    }
    const View view{c.kind, c.pan, 0.0f, 0.0f, 1.0f};
    // The whole view agrees with the scene where the scene is even ...
    expectRenderedViewsMatch(decoded.get(), view, 24.0f, [](const Direction& d, Colour& want) {
      // Samples near a change of colour are declined, which leaves fewer than 77 to compare; the
      // minimum is lowered to 15 for that reason. The colour is set even when the answer is false,
      // and the caller then ignores it.
      want = demoDirectionColour(d);
      return testing::demoSceneEvenAround(d, 6.0f);
    }, 15);
    // ... and the letter in the middle reads the right way round.
    const int32_t w = 320, h = 240;
    // The view is rendered a second time because expectRenderedViewsMatch keeps its frame to
    // itself.
    ComHolder<MemoryBitmap> frame(new MemoryBitmap(w, h, 24));
    ComHolder<AcceleratedWarpRenderer> renderer(new AcceleratedWarpRenderer());
    renderer->setScale(decoded->getScale());
    renderer->setView(c.pan, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(renderer->setSourceAndTarget(static_cast<LensModel*>(decoded.get()), frame.get()), S_OK);
    ASSERT_EQ(renderer->render(), S_OK);
    PictureProbe probe(static_cast<SourceImage*>(decoded.get()));
    // Roll and zoom are left to the probe's defaults, which have to agree with the 0 and 1 given
    // to the renderer above.
    probe.look(c.pan, 0.0f);
    const Colour ink = demoLetterColour(c.letter);
    const testing::LetterPoints points = testing::asymmetricLetterPoints(c.letter, 0.07);
    // Goes the opposite way to the grid check: from a point (u, v) on the letter to a scene
    // direction, then to a screen offset and a pixel. Adding 159.5 undoes the centring, so an
    // offset of 0.3 gives 159.8 and rounds to column 160.
    const auto frameColour = [&](double u, double v) {
      float x = 0, y = 0;
      EXPECT_TRUE(probe.screenOf(demoLetterDirection(c.letter, u, v), x, y));
      const int32_t column = static_cast<int32_t>(std::lround(x + (w * 0.5f - 0.5f)));
      const int32_t row = static_cast<int32_t>(std::lround(y + (h * 0.5f - 0.5f)));
      EXPECT_TRUE(column >= 0 && column < w && row >= 0 && row < h);
      const uint8_t* p = frame->pixels() + static_cast<size_t>(row) * frame->stride() + static_cast<size_t>(column) * 3;
      return Colour{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
    };
    // Stroke points must lie within 45 of the ink and gap points more than 60 away. A blurred
    // colour at a distance of 50 fails either check, so a smeared letter cannot pass as both.
    for (const auto& [u, v] : points.strokes)
      EXPECT_LE(colourDistance(frameColour(u, v), ink), 45.0f) << c.kind << " " << c.letter << " stroke " << u << "," << v;
    for (const auto& [u, v] : points.gaps)
      EXPECT_GT(colourDistance(frameColour(u, v), ink), 60.0f) << c.kind << " " << c.letter << " gap " << u << "," << v;
  }
}

TEST_F(PictureFiles, BadInputsFailWithOneLineAndLeaveNoFile) {
  // A 3:1 picture, a small PNG, a text file.
  writePng(path("wide.png"), std::vector<uint8_t>(300 * 100 * 3, 90), 300, 100);
  // This picture is itself 2:1, so the cases that use it fail on the lens options alone: a radius
  // of 500 in a 200 x 100 frame, a centre at x = 300, or no angle of view.
  writePng(path("small.png"), std::vector<uint8_t>(200 * 100 * 3, 90), 200, 100);
  writeBytes(path("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  struct Case {
    std::vector<std::string> args;
    std::string words;
  };
  const Case cases[] = {
      {{"--from", "equirect", path("missing.jpg")}, "missing.jpg: cannot open the file"},
      {{"--from", "equirect", path("notes.txt")}, "notes.txt: not a JPEG or PNG picture"},
      {{"--from", "equirect", path("wide.png")}, "wide.png: 300 x 100 is not a 2:1 equirectangular panorama"},
      {{"--from", "dual-fisheye", path("wide.png")}, "wide.png: 300 x 100 is not a 2:1"},
      {{"--from", "fisheye", path("small.png"), "--fov", "180", "--radius", "500"}, "reaches beyond the 200 x 100 frame"},
      {{"--from", "fisheye", path("small.png"), "--fov", "180", "--centre", "300,50"}, "lies outside the 200 x 100 frame"},
      {{"--from", "fisheye", path("small.png")}, "no angle of view given"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // All cases share one output name and none passes --force; since no case may create the file,
    // it never stands in the way of the next.
    args.push_back("-o");
    args.push_back(path("out.zvo"));
    std::string error;
    EXPECT_EQ(make(args, error), 1) << c.words;
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    // Exactly one newline means one message line with its line end, with no usage text or second
    // error after it.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_FALSE(fs::exists(path("out.zvo"))) << c.words;
  }
  // Nothing else was left in the folder either (no temporary file).
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
  // The three inputs written above: wide.png, small.png and notes.txt.
  EXPECT_EQ(files, 3u);
}

// Without --width (or with auto) a conversion keeps the photo's pixels per degree: the
// power of two nearest to 180 times them; a width given is kept, up to 4096.
TEST_F(PictureFiles, HemisphereWidthFollowsThePhotoUnlessGiven) {
  struct Case {
    const char* from;
    int photoWidth, photoHeight;
    std::vector<std::string> extra;
    int32_t width;
  };
  // The 400-pixel panorama has 1.1 pixels a degree and would want only 200, so its 2048 shows that
  // a given width is not cut down to what the photo offers.
  const Case cases[] = {
      {"equirect", 1200, 600, {}, 512},                   // 3.3 pixels a degree: 600 wanted
      {"equirect", 1200, 600, {"--width", "auto"}, 512},
      {"equirect", 2400, 1200, {}, 1024},                 // 6.7: 1200
      {"equirect", 400, 200, {"--width", "2048"}, 2048},
      {"dual-fisheye", 1200, 600, {}, 512},               // circles of 300 across 190 degrees: 568
      {"fisheye", 900, 900, {"--fov", "180"}, 1024},      // a circle of 450 across 180: 900
      {"fisheye", 900, 900, {"--fov", "240"}, 512},       // 450 across 120: 675, the rest behind
      {"fisheye", 900, 900, {"--fov", "90"}, 2048},       // 450 across 90: the 90-degree circle 1800
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.photoWidth));
    // A plain grey picture is enough, since only its dimensions affect the result. Input and
    // output names are reused in each round, hence --force below.
    writePng(path("photo.png"), std::vector<uint8_t>(static_cast<size_t>(c.photoWidth) * c.photoHeight * 3, 90),
             c.photoWidth, c.photoHeight);
    std::vector<std::string> args = {"--from", c.from, path("photo.png"), "-o", path("photo.zvo"), "--force"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::string error;
    ASSERT_EQ(make(args, error), 0) << error;
    ComHolder<ImageDecoder> decoded = decodeFile(path("photo.zvo"));
    int32_t w = 0, h = 0;
    decoded->size(&w, &h);
    EXPECT_EQ(w, c.width);
    // Two hemispheres are stacked one above the other, so the picture is twice as high as wide,
    // such as 512 x 1024; a single one is square.
    EXPECT_EQ(h, decoded->isTwoHemisphere() ? 2 * c.width : c.width);
  }
}

TEST_F(PictureFiles, ExistingOutputIsKeptUnlessForced) {
  // A valid 2:1 panorama, so the existing output is the only reason left for the first run to
  // fail.
  writePng(path("pano.png"), std::vector<uint8_t>(512 * 256 * 3, 120), 512, 256);
  writeBytes(path("out.zvo"), {'k', 'e', 'e', 'p'});
  std::string error;
  EXPECT_EQ(make({"--from", "equirect", path("pano.png"), "-o", path("out.zvo"), "--width", "256"}, error), 1);
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  // Still the four bytes written above: the refused run neither replaced nor truncated the file.
  EXPECT_EQ(fs::file_size(path("out.zvo")), 4u);
  EXPECT_EQ(make({"--from", "equirect", path("pano.png"), "-o", path("out.zvo"), "--width", "256", "--force"}, error), 0)
      << error;
  EXPECT_GT(fs::file_size(path("out.zvo")), 1000u);
  // Not 2:1: --force only replaces; --any-aspect converts it anyway.
  writePng(path("wide.png"), std::vector<uint8_t>(600 * 200 * 3, 90), 600, 200);
  // Nothing exists under forced.zvo yet, so this failure comes from the 3:1 shape and shows that
  // --force does not waive that check.
  EXPECT_EQ(make({"--from", "equirect", path("wide.png"), "-o", path("forced.zvo"), "--width", "256", "--force"}, error), 1);
  EXPECT_NE(error.find("give --any-aspect to convert it anyway"), std::string::npos) << error;
  // Uses the same output name without --force, so it can succeed only if the refused run before it
  // left no file there.
  EXPECT_EQ(make({"--from", "equirect", path("wide.png"), "-o", path("forced.zvo"), "--width", "256", "--any-aspect"}, error),
            0)
      << error;
}

}  // namespace
}  // namespace zevo
