// Photographs opened directly by the viewer on the headless backend: every sampled
// pixel of a table of views must show the colour of the direction it looks at in the
// photographed scene (whose colour tells the direction), for equirectangular photos
// whole, cropped, rolled and with an initial view, for dual-fisheye pairs and fisheyes
// detected or named by --kind; `zvo make PHOTO` makes the same first frame; a picture
// that is none of these is refused with one line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display/display_interfaces.h"
#include "foundation/geometry.h"
#include "imagefile/progress_codes.h"
#include "picture/photo_file.h"
#include "picture/photo_opening.h"
#include "platform/backend/headless/headless.h"
#include "render/view_state.h"
#include "tests/picture/photo_fixtures.h"
#include "tests/support/verb_run.h"
#include "tests/support/viewer_session.h"
#include "tests/viewer/viewer_fixtures.h"
#include "tools/zvo/cli.h"
#include "viewer/application.h"

namespace zevo {
namespace {

using testing::Bytes;
using testing::directionColour;
using testing::gpanoPacket;
using testing::jpegOf;
using testing::instance;
using testing::pumpUntil;
using testing::writeTestFile;
using testing::xmpSegment;

constexpr float kDegree = kPi / 180.0f;
// Two JPEG codings and the resampling between them.
constexpr float kTolerance = 14.0f;

// The viewer with one photo, until the end of the test, and what it shows.
class PhotoViewer : public testing::ViewerSession {
 public:
  explicit PhotoViewer(const std::string& arguments) : ViewerSession("zevo " + arguments) {}

  bool waitShown() {
    return app() != nullptr && waitComplete(30000);
  }
  bool waitFailed() {
    return app() != nullptr && pumpUntil([&] { return app()->failureReported(); }, 30000);
  }

  // The surface as 0xRRGGBB, top row first, after rendering `view` (or the one shown).
  std::vector<uint32_t> frame(const std::optional<ViewAngles>& view, int& width, int& height) {
    if (view) app()->setView(view->pan, view->tilt, view->roll, view->zoom);
    EXPECT_EQ(app()->render(), S_OK);
    Bitmap* target = app()->getTarget();
    target->size(&width, &height);
    return testing::surfaceAs32(target, width, height);
  }

  // The largest difference, over a grid of the view, between the frame and `expected`
  // of the direction each pixel looks at in the scene (skipped where it gives none).
  float viewError(const std::optional<ViewAngles>& request,
                  const std::function<std::optional<Colour>(const Direction&)>& expected, int* compared = nullptr) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = frame(request, width, height);
    ViewAngles view;
    app()->getView(&view);
    const ViewAxes axes = axesOf(view.pan, view.tilt, view.roll);
    const float focal = view.zoom * app()->getSource()->getScale();
    float ox = 0, oy = 0;
    app()->getTarget()->origin(&ox, &oy);
    float worst = 0.0f;
    int n = 0;
    for (int gy = 1; gy < 8; ++gy) {
      for (int gx = 1; gx < 10; ++gx) {
        const int column = gx * width / 10, row = gy * height / 8;
        const float x = column - ox, y = (height - 1 - row) - oy;
        Direction d{x * axes.x.x + y * axes.y.x + focal * axes.z.x, x * axes.x.y + y * axes.y.y + focal * axes.z.y,
                    x * axes.x.z + y * axes.y.z + focal * axes.z.z};
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / length, d.y / length, d.z / length};
        const std::optional<Colour> want = expected(d);
        if (!want) continue;
        const uint32_t p = pixels[static_cast<size_t>(row) * width + column];
        const Colour got{static_cast<float>(p >> 16 & 0xFF), static_cast<float>(p >> 8 & 0xFF), static_cast<float>(p & 0xFF)};
        worst = std::max(worst, testing::colourDistance(got, *want));
        ++n;
      }
    }
    if (compared != nullptr) *compared = n;
    return worst;
  }

};

std::optional<Colour> sceneColour(const Direction& d) { return directionColour(d); }

ViewAngles look(float panDegrees, float tiltDegrees, float rollDegrees = 0.0f, float zoom = 1.0f) {
  return {panDegrees * kDegree, tiltDegrees * kDegree, rollDegrees * kDegree, zoom};
}

// Views all round, up and down (tilt turns downwards).
const ViewAngles kViews[] = {look(0, 0), look(90, -20), look(-135, 40), look(180, -60), look(45, 80, 15), look(-60, 0, 0, 2)};

class PhotoViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless::use();
    ASSERT_TRUE(registerViewerClass(instance()));
  }
  static std::string quoted(const std::string& path) { return "\"" + path + "\""; }
};

TEST_F(PhotoViewerTest, AnEquirectangularPhotoShowsTheSceneAllRound) {
  const std::string path = writeTestFile("sphere.jpg", jpegOf(testing::equirectPixels(1024, 512, 0, 512), 1024, 512));
  PhotoViewer viewer(quoted(path));
  ASSERT_TRUE(viewer.waitShown());
  // The same progress reports as an image file: the stages, then the decode's steps.
  for (int32_t stage : {kProgressHeader, kProgressPalette, kProgressSection1, kProgressPayload})
    EXPECT_TRUE(viewer.has(stage)) << std::hex << stage;
  for (const ViewAngles& view : kViews)
    EXPECT_LE(viewer.viewError(view, sceneColour), kTolerance) << view.pan / kDegree << ", " << view.tilt / kDegree;
}

TEST_F(PhotoViewerTest, ACroppedBandLiesWhereItsMetadataSaysWithBackgroundAround) {
  // A 360 x 100 degree band of a 1024 x 512 panorama: rows 114 .. 397.
  const int top = 114, height = 284;
  const std::string xmp = gpanoPacket(
      "GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='1024' GPano:FullPanoHeightPixels='512'"
      " GPano:CroppedAreaImageWidthPixels='1024' GPano:CroppedAreaImageHeightPixels='284'"
      " GPano:CroppedAreaLeftPixels='0' GPano:CroppedAreaTopPixels='114'");
  const std::string path = writeTestFile(
      "band.jpg", jpegOf(testing::equirectPixels(1024, height, top, 512), 1024, height, {xmpSegment(xmp)}));
  PhotoViewer viewer(quoted(path));
  ASSERT_TRUE(viewer.waitShown());
  const auto inBand = [](const Direction& d) -> std::optional<Colour> {
    if (std::fabs(std::asin(d.y)) > 45 * kDegree) return std::nullopt;
    return directionColour(d);
  };
  const auto outside = [](const Direction& d) -> std::optional<Colour> {
    if (std::fabs(std::asin(d.y)) < 55 * kDegree) return std::nullopt;
    return Colour{};
  };
  for (const ViewAngles& view : {look(0, 0), look(120, -30), look(-90, 30)}) {
    int compared = 0;
    EXPECT_LE(viewer.viewError(view, inBand, &compared), kTolerance) << view.pan / kDegree;
    EXPECT_GT(compared, 20);
  }
  for (const ViewAngles& view : {look(30, -75), look(-150, 75)}) {
    int compared = 0;
    EXPECT_LE(viewer.viewError(view, outside, &compared), 8.0f) << view.tilt / kDegree;
    EXPECT_GT(compared, 20);
  }
}

TEST_F(PhotoViewerTest, TheTiltStaysWithinACroppedBand) {
  const auto bandPhoto = [](int top, int height) {
    const std::string xmp = gpanoPacket(
        "GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='1024' GPano:FullPanoHeightPixels='512'"
        " GPano:CroppedAreaImageWidthPixels='1024' GPano:CroppedAreaImageHeightPixels='" + std::to_string(height) +
        "' GPano:CroppedAreaLeftPixels='0' GPano:CroppedAreaTopPixels='" + std::to_string(top) + "'");
    return jpegOf(testing::equirectPixels(1024, height, top, 512), 1024, height, {xmpSegment(xmp)});
  };
  struct Case {
    const char* name;
    int firstRow, rows;  // of the full 1024 x 512 panorama
    double top = 0, bottom = 0;  // the band's latitudes in degrees, from its rows
  };
  Case cases[] = {
      {"about +70 .. -50, taller than the view", 57, 341},
      {"about +20 .. -20, narrower than the view", 199, 114},
      {"about +80 .. +20, off the horizon", 28, 171},
  };
  for (Case& c : cases) {
    c.top = 90.0 - c.firstRow * 180.0 / 512;
    c.bottom = 90.0 - (c.firstRow + c.rows) * 180.0 / 512;
    PhotoViewer viewer(quoted(writeTestFile("limited.jpg", bandPhoto(c.firstRow, c.rows))));
    ASSERT_TRUE(viewer.waitShown()) << c.name;
    RECT client{};
    GetClientRect(viewer.app()->getHandle(), &client);
    for (const float request : {-85.0f, -30.0f, 0.0f, 30.0f, 85.0f}) {
      viewer.app()->setView(0, request * kDegree, 0, 1);
      ViewAngles view;
      viewer.app()->getView(&view);
      const double half = std::atan(client.bottom / 2.0 / (view.zoom * viewer.app()->getSource()->getScale())) / kDegree;
      const double pitch = -view.tilt / kDegree, wanted = -request;
      if (c.top - c.bottom >= 2 * half) {
        EXPECT_NEAR(pitch, wanted, 1e-3) << c.name << " asked " << request;  // free: beyond is background
      } else {
        // The whole band stays in view; as close to the wish as that allows.
        EXPECT_GE(pitch + half, c.top - 1e-3) << c.name << " asked " << request;
        EXPECT_LE(pitch - half, c.bottom + 1e-3) << c.name << " asked " << request;
        EXPECT_NEAR(pitch, std::clamp(wanted, c.top - half, c.bottom + half), 1e-3) << c.name;
      }
    }
  }
  // A whole sphere has no such limit.
  PhotoViewer whole(quoted(writeTestFile("whole.jpg", jpegOf(testing::equirectPixels(1024, 512, 0, 512), 1024, 512))));
  ASSERT_TRUE(whole.waitShown());
  whole.app()->setView(0, 85 * kDegree, 0, 1);
  ViewAngles view;
  whole.app()->getView(&view);
  EXPECT_NEAR(view.tilt, 85 * kDegree, 1e-4);
}

// A camera pitched up by `pitch` and then turned clockwise (as its user sees it) by
// `roll` degrees: the scene direction of each of its directions.
testing::Turn tiltedCamera(double pitch, double roll) {
  const double p = pitch * kDegree, r = roll * kDegree;
  const Direction forward{0, std::sin(p), std::cos(p)}, up0{0, std::cos(p), -std::sin(p)}, right0{1, 0, 0};
  const Direction right{std::cos(r) * right0.x - std::sin(r) * up0.x, std::cos(r) * right0.y - std::sin(r) * up0.y,
                        std::cos(r) * right0.z - std::sin(r) * up0.z};
  const Direction up{std::sin(r) * right0.x + std::cos(r) * up0.x, std::sin(r) * right0.y + std::cos(r) * up0.y,
                     std::sin(r) * right0.z + std::cos(r) * up0.z};
  return [=](const Direction& c) {
    return Direction{c.x * right.x + c.y * up.x + c.z * forward.x, c.x * right.y + c.y * up.y + c.z * forward.y,
                     c.x * right.z + c.y * up.z + c.z * forward.z};
  };
}

TEST_F(PhotoViewerTest, PosePitchAndRollLevelTheHorizon) {
  struct Case {
    const char* name;
    double pitch, roll;
  };
  for (const Case& c : {Case{"roll 10", 0, 10}, Case{"pitch -8 and roll -25", -8, -25}}) {
    const Bytes pixels = testing::equirectPixels(1024, 512, 0, 512, tiltedCamera(c.pitch, c.roll));
    const std::string xmp = gpanoPacket("GPano:ProjectionType='equirectangular' GPano:PosePitchDegrees='" +
                                        std::to_string(c.pitch) + "' GPano:PoseRollDegrees='" + std::to_string(c.roll) + "'");
    const std::string levelled = writeTestFile("rolled.jpg", jpegOf(pixels, 1024, 512, {xmpSegment(xmp)}));
    PhotoViewer viewer(quoted(levelled));
    ASSERT_TRUE(viewer.waitShown()) << c.name;
    for (const ViewAngles& view : kViews)
      EXPECT_LE(viewer.viewError(view, sceneColour), kTolerance) << c.name << " at " << view.pan / kDegree;
  }
  // Without the metadata the same photo shows the camera's tilt: the check sees it.
  const std::string tilted = writeTestFile("tilted.jpg", jpegOf(testing::equirectPixels(1024, 512, 0, 512, tiltedCamera(0, 10)), 1024, 512));
  PhotoViewer viewer(quoted(tilted));
  ASSERT_TRUE(viewer.waitShown());
  EXPECT_GT(viewer.viewError(look(90, 0), sceneColour), kTolerance);
}

TEST_F(PhotoViewerTest, TheInitialViewIsTheFirstFrameAndTheDefaultView) {
  const std::string xmp = gpanoPacket(
      "GPano:ProjectionType='equirectangular' GPano:PoseHeadingDegrees='30' GPano:InitialViewHeadingDegrees='120'"
      " GPano:InitialViewPitchDegrees='20' GPano:InitialHorizontalFOVDegrees='90'");
  const std::string path =
      writeTestFile("initial.jpg", jpegOf(testing::equirectPixels(1024, 512, 0, 512), 1024, 512, {xmpSegment(xmp)}));
  PhotoViewer viewer(quoted(path));
  ASSERT_TRUE(viewer.waitShown());
  ViewAngles shown;
  viewer.app()->getView(&shown);
  EXPECT_NEAR(shown.pan, 90 * kDegree, 1e-4);    // 120 less the pose heading
  EXPECT_NEAR(shown.tilt, -20 * kDegree, 1e-4);  // 20 degrees up
  // 90 degrees across the reference window (within the zoom the viewer allows).
  EXPECT_NEAR(2 * std::atan(kReferenceViewWidth / 2.0 / (shown.zoom * viewer.app()->getSource()->getScale())) / kDegree, 90.0, 0.1);
  EXPECT_LE(viewer.viewError(std::nullopt, sceneColour), kTolerance);
  // Space returns to it.
  viewer.app()->setView(0, 0, 0, 1);
  ASSERT_EQ(viewer.app()->resetView(), S_OK);
  ViewAngles reset;
  viewer.app()->getView(&reset);
  EXPECT_NEAR(reset.pan, shown.pan, 1e-5);
  EXPECT_NEAR(reset.tilt, shown.tilt, 1e-5);
}

TEST_F(PhotoViewerTest, FisheyePhotosAreDetectedOrNamedAndShownTheRightWayRound) {
  // Front and back views; one hemisphere shows up to 90 degrees from its axis.
  const auto frontOnly = [](double reach) {
    return [reach](const Direction& d) -> std::optional<Colour> {
      if (std::acos(std::clamp(d.z, -1.0, 1.0)) > reach * kDegree) return std::nullopt;
      return directionColour(d);
    };
  };
  struct Case {
    const char* name;
    Bytes photo;
    std::string switches;
    std::function<std::optional<Colour>(const Direction&)> expected;
    std::vector<ViewAngles> views;
  };
  const Case cases[] = {
      {"dual fisheye pair", jpegOf(testing::dualFisheyePixels(400, 190), 800, 400), "", sceneColour,
       {look(0, 0), look(90, -30), look(180, 10), look(-100, 50)}},
      {"dual fisheye on grey, named", jpegOf(testing::dualFisheyePixels(400, 190, 128), 800, 400),
       "--kind dual-fisheye ", sceneColour, {look(0, 0), look(180, 10), look(-70, -40)}},
      {"200 degree fisheye", jpegOf(testing::fisheyePixels(480, 200), 480, 480), "--fov 200 ", frontOnly(88),
       {look(0, 0), look(60, -20), look(-40, 45)}},
  };
  for (const Case& c : cases) {
    PhotoViewer viewer(c.switches + quoted(writeTestFile("lens.jpg", c.photo)));
    ASSERT_TRUE(viewer.waitShown()) << c.name;
    for (const ViewAngles& view : c.views) {
      int compared = 0;
      EXPECT_LE(viewer.viewError(view, c.expected, &compared), kTolerance) << c.name << " at " << view.pan / kDegree;
      EXPECT_GT(compared, 10) << c.name;
    }
  }
}

TEST_F(PhotoViewerTest, AWrongGuessIsOverriddenByKind) {
  // On grey the pair's circles are not found: it is taken for a panorama, and looks wrong.
  const std::string path = writeTestFile("grey-pair.jpg", jpegOf(testing::dualFisheyePixels(400, 190, 128), 800, 400));
  PhotoViewer guessed(quoted(path));
  ASSERT_TRUE(guessed.waitShown());
  EXPECT_GT(guessed.viewError(look(0, 0), sceneColour), 2 * kTolerance);
}

TEST_F(PhotoViewerTest, APictureThatIsNoImmersivePhotoIsRefusedWithOneLine) {
  Bytes snapshot(400 * 300 * 3);
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = static_cast<uint8_t>(i * 7 / 3);
  const std::string path = writeTestFile("photo.jpg", jpegOf(snapshot, 400, 300));
  ::testing::internal::CaptureStderr();
  {
    PhotoViewer viewer(quoted(path));
    EXPECT_TRUE(viewer.waitFailed());
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, path + ": " + kNotAnImmersivePhoto + "\n");
  EXPECT_NE(err.find("photo.jpg: not a 360\u00b0 or fisheye picture (use --kind to say what it is)"), std::string::npos);
}

TEST_F(PhotoViewerTest, ALargePhotoIsRefinedToItsOwnResolutionWithoutTheViewJumping) {
  // 4096 x 2048: about 11.4 pixels a degree, hemispheres of 2048 (the first sight: 512).
  const std::string path = writeTestFile("large.jpg", jpegOf(testing::equirectPixels(4096, 2048, 0, 2048), 4096, 2048));
  PhotoViewer viewer(quoted(path));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewer.has(ViewerWindow::kRenderedMark); }, 30000));
  // The default view, then a view of the user's, set on the first sight before the
  // refined picture is ready: zoomed in further than the first sight's own pixels
  // allow, as far as the refined picture will.
  const float firstScale = viewer.app()->getSource()->getScale();
  ViewAngles first;
  viewer.app()->getView(&first);
  const ViewAngles chosen = look(70, -25, 0, 3.0f);
  viewer.app()->setView(chosen.pan, chosen.tilt, chosen.roll, chosen.zoom);
  ASSERT_EQ(viewer.app()->getSource()->getScale(), firstScale) << "refined before the view was set";
  ViewAngles set;
  viewer.app()->getView(&set);
  EXPECT_FLOAT_EQ(set.zoom, chosen.zoom);
  // Without an initial angle of view: the angle a 1024-wide picture shows at zoom 1.
  EXPECT_NEAR(first.zoom * firstScale, 511.0f, 1e-2f);
  ASSERT_FALSE(viewer.has(kProgressRefined));
  int w = 0, h = 0;
  const std::vector<uint32_t> before = viewer.frame(std::nullopt, w, h);
  EXPECT_LE(viewer.viewError(std::nullopt, sceneColour), kTolerance);

  ASSERT_TRUE(viewer.waitShown());
  ASSERT_TRUE(viewer.has(kProgressRefined));
  const float refinedScale = viewer.app()->getSource()->getScale();
  EXPECT_EQ(refinedScale, 1023.0f);  // 2048 wide
  EXPECT_EQ(firstScale, 255.0f);     // 512 wide
  ViewAngles view;
  viewer.app()->getView(&view);
  EXPECT_FLOAT_EQ(view.pan, chosen.pan);
  EXPECT_FLOAT_EQ(view.tilt, chosen.tilt);
  EXPECT_NEAR(view.zoom * refinedScale, set.zoom * firstScale, 1e-3 * set.zoom * firstScale);
  const std::vector<uint32_t> after = viewer.frame(std::nullopt, w, h);
  EXPECT_LE(viewer.viewError(std::nullopt, sceneColour), kTolerance);
  // The same frame, sharper: nowhere a shift of the scene.
  double total = 0.0;
  for (size_t i = 0; i < before.size(); ++i)
    for (int shift : {0, 8, 16})
      total += std::abs(static_cast<int>(before[i] >> shift & 0xFF) - static_cast<int>(after[i] >> shift & 0xFF));
  EXPECT_LE(total / (3.0 * static_cast<double>(before.size())), 3.0);
  // The default view is the first frame's, at either width.
  viewer.app()->resetView();
  viewer.app()->getView(&view);
  EXPECT_NEAR(view.zoom * refinedScale, first.zoom * firstScale, 1e-3f * first.zoom * firstScale);
  EXPECT_FLOAT_EQ(view.pan, first.pan);
}

TEST_F(PhotoViewerTest, MakeAndTheViewerGiveTheSameFirstFrame) {
  // A small photo with an initial heading, and one the viewer first shows as a first
  // sight and then refines to 2048 (compared once complete).
  const std::string xmp = gpanoPacket("GPano:ProjectionType='equirectangular' GPano:InitialViewHeadingDegrees='-45'");
  struct Case {
    const char* name;
    Bytes photo;
  };
  const Case cases[] = {
      {"small.jpg", jpegOf(testing::equirectPixels(1024, 512, 0, 512), 1024, 512, {xmpSegment(xmp)})},
      {"refined.jpg", jpegOf(testing::equirectPixels(4096, 2048, 0, 2048), 4096, 2048)},
  };
  for (const Case& c : cases) {
    const std::string photoPath = writeTestFile(c.name, c.photo);
    const std::string madePath = photoPath + ".zvo";
    ASSERT_EQ(testing::runVerb("make", {photoPath, "-o", madePath, "--force"}).status, zvo::kExitOk) << c.name;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<uint32_t> fromPhoto, fromFile;
    {
      PhotoViewer viewer(quoted(photoPath));
      ASSERT_TRUE(viewer.waitShown()) << c.name;
      fromPhoto = viewer.frame(std::nullopt, w1, h1);
    }
    {
      PhotoViewer viewer(quoted(madePath));
      ASSERT_TRUE(viewer.waitShown()) << c.name;
      fromFile = viewer.frame(std::nullopt, w2, h2);
    }
    ASSERT_EQ(w1, w2) << c.name;
    ASSERT_EQ(h1, h2) << c.name;
    // The viewer shows the converted picture itself, the file its JPEG coding of it: the
    // same frame but for that coding's small errors.
    double total = 0.0;
    int worst = 0;
    for (size_t i = 0; i < fromPhoto.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const int d =
            std::abs(static_cast<int>(fromPhoto[i] >> shift & 0xFF) - static_cast<int>(fromFile[i] >> shift & 0xFF));
        total += d;
        worst = std::max(worst, d);
      }
    }
    EXPECT_LE(total / (3.0 * static_cast<double>(fromPhoto.size())), 2.0) << c.name;
    EXPECT_LE(worst, 16) << c.name;
  }
}


// A photo still being written is waited for: 40 % of it there when the viewer starts,
// the rest a second later, and the viewer shows the whole photo, as it does the
// finished file (it showed the first 40 % and grey below, for good).
TEST_F(PhotoViewerTest, APhotoStillBeingWrittenIsShownWholeOnceItIs) {
  const Bytes photo = jpegOf(testing::equirectPixels(1024, 512, 0, 512), 1024, 512);
  int width = 0, height = 0;
  std::vector<uint32_t> whole;
  {
    PhotoViewer viewer(quoted(writeTestFile("whole.jpg", photo)));
    ASSERT_TRUE(viewer.waitShown());
    whole = viewer.frame(look(20, 30), width, height);
  }
  testing::GrowingFile growing("growing.jpg", photo, photo.size() * 2 / 5, photo.size(), 1000, photo.size());
  PhotoViewer viewer(quoted(growing.path()));
  ASSERT_NE(viewer.app(), nullptr);
  testing::pumpFor(500);
  EXPECT_FALSE(viewer.has(S_LOAD_COMPLETE));
  EXPECT_FALSE(viewer.app()->failureReported());
  ASSERT_TRUE(viewer.waitShown());
  EXPECT_TRUE(growing.finished());
  EXPECT_EQ(viewer.frame(look(20, 30), width, height), whole);
}

// A small picture of a wide fisheye (256 pixels: lens scale 127) has a lens scale too
// small for the window's own zoom range: it opens at the angle its header says (136
// degrees across a 632-pixel window), not at its zoom divided by the scale (a fourth of
// that angle), and zooming out reaches the widest view its limits allow, zooming in
// never less.
TEST_F(PhotoViewerTest, ASmallWideFisheyeOpensAtItsHeadersView) {
  for (const double fov : {240.0, 210.0}) {
    SCOPED_TRACE(fov);
    const std::string path = writeTestFile("wide.jpg", jpegOf(testing::fisheyePixels(256, fov), 256, 256));
    PhotoViewer viewer("--kind fisheye --fov " + std::to_string(static_cast<int>(fov)) + " " + quoted(path));
    ASSERT_TRUE(viewer.waitShown());
    ViewAngles defaults;
    viewer.app()->getSource()->getDefaultView(&defaults);
    const float scale = viewer.app()->getSource()->getScale();
    EXPECT_NEAR(viewer.view().zoom, defaults.zoom, 1e-4f);
    RECT client{};
    GetClientRect(viewer.window(), &client);
    const double across = 2.0 * std::atan(client.right / 2.0 / (defaults.zoom * scale)) / kDegree;
    EXPECT_NEAR(across, 136.0, 2.0);
    viewer.app()->setView(0.0f, 0.0f, 0.0f, 0.01f);
    const float widest = viewer.view().zoom;
    EXPECT_LE(widest, defaults.zoom + 1e-4f);
    viewer.app()->setView(0.0f, 0.0f, 0.0f, 100.0f);
    EXPECT_GE(viewer.view().zoom, widest);
  }
}

// The EXIF orientation that `stored` pixels (RGB, width x height) need to show `upright`:
// each orientation's inverse (6 and 8 undo each other, the others themselves).
RgbImage storedFor(const RgbImage& upright, int orientation) {
  const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  return orientedRaster(upright, inverse);
}

Bytes jpegWithOrientation(const RgbImage& stored, int orientation) {
  Bytes exif{'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = testing::exifBlock(static_cast<uint16_t>(orientation), true);
  exif.insert(exif.end(), tiff.begin(), tiff.end());
  return jpegOf(stored.pixels, stored.width, stored.height, {testing::segment(0xE1, exif)});
}

double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double total = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) total += std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF));
  return total / (3.0 * static_cast<double>(a.size()));
}

// zvo make and the viewer judge a photo by its upright picture, and read it upright,
// whatever its EXIF orientation: a panorama (made and shown as one) and a stack of two
// squares (made as two hemispheres, which the viewer does not take as a photo) stored
// in each of the eight ways give the same file and the same frame or line as stored
// upright.
TEST_F(PhotoViewerTest, MakeAndTheViewerJudgeTheUprightPictureInEveryOrientation) {
  struct Shape {
    const char* name;
    RgbImage upright;
    bool viewerShows;
  };
  RgbImage panorama(512, 256), stack(128, 256);
  panorama.pixels = testing::equirectPixels(512, 256, 0, 256);
  for (int32_t y = 0; y < stack.height; ++y)
    for (int32_t x = 0; x < stack.width; ++x) {
      uint8_t* p = stack.row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 2), p[1] = static_cast<uint8_t>(y), p[2] = y < 128 ? 40 : 220;
    }
  const Shape shapes[] = {{"panorama", panorama, true}, {"stack of two squares", stack, false}};
  for (const Shape& shape : shapes) {
    std::vector<uint32_t> firstMade, firstShown;
    std::string firstLine;
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(shape.name) + ", orientation " + std::to_string(orientation));
      const std::string photo =
          writeTestFile("turned.jpg", jpegWithOrientation(storedFor(shape.upright, orientation), orientation));
      const std::string made = photo + ".zvo";
      ASSERT_EQ(testing::runVerb("make", {photo, "-o", made, "--force"}).status, zvo::kExitOk);
      int width = 0, height = 0;
      std::vector<uint32_t> fromFile, fromPhoto;
      {
        PhotoViewer viewer(quoted(made));
        ASSERT_TRUE(viewer.waitShown());
        fromFile = viewer.frame(look(30, -20), width, height);
      }
      ::testing::internal::CaptureStderr();
      {
        PhotoViewer viewer(quoted(photo));
        if (shape.viewerShows) {
          ASSERT_TRUE(viewer.waitShown());
          fromPhoto = viewer.frame(look(30, -20), width, height);
        } else {
          EXPECT_TRUE(viewer.waitFailed());
        }
      }
      std::string line = ::testing::internal::GetCapturedStderr();
      line = line.substr(std::min(line.find(": "), line.size()));  // the reason, not the file's name
      if (orientation == 1) {
        firstMade = fromFile, firstShown = fromPhoto, firstLine = line;
        continue;
      }
      // The stored JPEG's own coding differs with the way it is stored, a little.
      EXPECT_LE(meanDifference(fromFile, firstMade), 2.0);
      if (shape.viewerShows) {
        EXPECT_LE(meanDifference(fromPhoto, firstShown), 2.0);
      }
      EXPECT_EQ(line, firstLine);
    }
  }
}

}  // namespace
}  // namespace zevo
