// The viewer showing a tour, in-process on the headless backend: three scenes of the
// demo turned three ways, with green marks painted into the pictures at the hot spots'
// directions, so that where a hot spot is drawn can be checked against where the exact
// projection shows its direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "picture/demo_scene.h"
#include "picture/fisheye_image.h"
#include "render/view_state.h"
#include "tests/foundation/scratch_file.h"
#include "tests/support/viewer_session.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/decoded_picture.h"
#include "tools/zvo/view_render.h"
#include "tour/tour_angles.h"

namespace zevo {
namespace {

using testing::ViewerSession;

constexpr double kDegree = kPiD / 180.0;
// Pixels are compared with these for equality, so they have to match the colours the hot spot
// layer fills its marks with; 0x286EE6 is red 0x28 = 40, green 0x6E = 110, blue 0xE6 = 230.
constexpr uint32_t kLinkFill = 0x286EE6;  // RGB(40, 110, 230)
constexpr uint32_t kNoteFill = 0xF0AA1E;  // RGB(240, 170, 30)
constexpr uint32_t kBoxFill = 0xFFFFE1;

struct Mark {
  double yaw, pitch;
};

// The hot spots of the three scenes (world directions, degrees) and how each scene's
// picture is turned (its lens pan, degrees).
struct SceneFixture {
  const char* id;
  double lensPan;
  std::vector<Mark> marks;
};
// The order is that of the scenes in threeScenes, because an index here is also used as the
// scene's index in the tour. The marks repeat the directions of the hot spots written there; when
// one is changed, the other has to follow.
const std::vector<SceneFixture> kScenes = {
    {"hall", 0, {{90, 30}, {-40, -10}, {15, 5}, {160, 20}}},
    {"garden", 90, {{0, 0}, {-120, 40}}},
    {"cellar", 180, {{45, -20}}},
};

// The demo seen through a lens turned by `lensPan`, dimmed so that nothing in it is
// as green as the marks at `marks`.
std::vector<uint8_t> markedPicture(double lensPan, const std::vector<Mark>& marks) {
  FisheyeImage picture = makeFisheyeImage(LensKind::TwoHemispheres, 512, fullCircleScale(512));
  // The orientation is stored with the picture, so the viewer turns it back by the same angle and
  // a mark shows up in its world direction.
  picture.lensOrientation.pan = static_cast<float>(lensPan * kDegree);
  const ViewAxes lens = axesOf(picture.lensOrientation.pan, 0.0f, 0.0f);
  std::vector<Vec3> directions;
  for (const Mark& m : marks) directions.push_back(tourDirection(m.yaw, m.pitch));
  fillFromDirections(picture, 2, [&](const Direction& d) {
    // Weights the lens's three axes with the components of d, which turns a direction in the
    // lens's own frame into a world one. With a lens pan of 90 degrees the lens's forward axis is
    // +x, so a mark at yaw 90, pitch 0 would be painted straight ahead of the lens.
    const Vec3 world{static_cast<float>(d.x * lens.x.x + d.y * lens.y.x + d.z * lens.z.x),
                     static_cast<float>(d.x * lens.x.y + d.y * lens.y.y + d.z * lens.z.y),
                     static_cast<float>(d.x * lens.x.z + d.y * lens.y.z + d.z * lens.z.z)};
    // The turn keeps lengths, so dividing the product by the length of d gives the cosine of the
    // angle to the mark.
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    for (const Vec3& m : directions) {
      if (dot(world, m) / length > std::cos(1.0 * kDegree)) return Colour{0.0f, 255.0f, 0.0f};
    }
    const Colour c = demoDirectionColour(d);
    // Half of 255 is 127.5, which stays under the 180 of green that the projection test asks of a
    // mark.
    return Colour{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f};
  });
  return encodeSphereFile(picture);
}

// The centre of the pixels that `is` picks, and how many there are.
template <class Pick>
bool centroid(int width, int height, Pick is, double& x, double& y, int& count) {
  // Averages the column and row numbers of the picked pixels: columns 10, 11 and 12 give 11. When
  // none is picked the result is false, count is 0 and x and y keep their values.
  double sx = 0, sy = 0;
  count = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      if (!is(column, row)) continue;
      sx += column;
      sy += row;
      ++count;
    }
  }
  if (count == 0) return false;
  x = sx / count;
  y = sy / count;
  return true;
}

// Folder and pictures are static and shared by the tests of the suite, while each test opens its
// own ViewerSession and starts from a freshly loaded tour or picture.
class TourViewer : public ::testing::Test {
 protected:
  // Runs once before the first test. The viewer has to be prepared and the folder made before the
  // pictures are written.
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing::prepareViewer());
    folder_ = new zevo::testing::ScratchFile("zevo-tour-viewer");
    std::filesystem::create_directory(folder_->path());
    for (const SceneFixture& scene : kScenes) {
      write(std::string(scene.id) + ".zvo", markedPicture(scene.lensPan, scene.marks));
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(folder_->path());
    delete folder_;
  }
  static std::string path(const std::string& name) { return (folder_->path() / name).string(); }
  static void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string tourFile(const std::string& name, const std::string& text) {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
    return path(name);
  }

  // The three scenes: the hall links to the garden (90, 30: at a view of its own) and
  // the cellar (15, 5); the garden and the cellar link back.
  static std::string threeScenes() {
    // The scenes get the indices 0, 1 and 2 in this order, and hot spots are numbered from 0
    // within a scene, so activateHotSpot(2) in the hall follows the link to the cellar. The
    // default hfov of 100 applies to all three, since none gives its own. The delimiter J is
    // needed because alert(1) is followed by a quote.
    return tourFile("tour.json", R"J({"default": {"firstScene": "hall", "hfov": 100}, "scenes": {
      "hall": {"title": "The hall", "panorama": "hall.zvo", "hotSpots": [
        {"type": "scene", "yaw": 90, "pitch": 30, "text": "Garden", "sceneId": "garden",
         "targetYaw": -60, "targetPitch": 10, "targetHfov": 90},
        {"type": "info", "yaw": -40, "pitch": -10, "text": "A <b>note</b> & more", "URL": "https://example.org/a"},
        {"type": "scene", "yaw": 15, "pitch": 5, "text": "Cellar", "sceneId": "cellar"},
        {"type": "info", "yaw": 160, "pitch": 20, "text": "Behind", "URL": "javascript:alert(1)"}]},
      "garden": {"title": "The garden", "panorama": "garden.zvo", "yaw": 30, "hotSpots": [
        {"type": "scene", "yaw": 0, "pitch": 0, "text": "Back in", "sceneId": "hall"},
        {"type": "info", "yaw": -120, "pitch": 40, "text": "Sky"}]},
      "cellar": {"title": "The cellar", "panorama": "cellar.zvo", "hotSpots": [
        {"type": "scene", "yaw": 45, "pitch": -20, "text": "Up", "sceneId": "hall"}]}}})J");
  }

  // Waits up to 15 seconds until the scene is the current one and S_LOAD_COMPLETE stands in the
  // history at historyFrom or later. Callers take the history's size before they start a change of
  // scene; otherwise the completion of an earlier scene would end the wait too soon.
  static bool waitForScene(ViewerSession& viewer, int32_t scene, size_t historyFrom) {
    return testing::pumpUntil(
        [&] {
          const TourState* tour = viewer.app()->tour();
          if (tour == nullptr || tour->current != scene) return false;
          const std::vector<int32_t> history = viewer.app()->history();
          for (size_t k = historyFrom; k < history.size(); ++k) {
            if (history[k] == S_LOAD_COMPLETE) return true;
          }
          return false;
        },
        15000);
  }

  // Draws `view` and waits until the window has presented it.
  static headless::Frame show(ViewerSession& viewer, const ViewAngles& view) {
    viewer.app()->setView(view.pan, view.tilt, view.roll, view.zoom);
    // Takes the serial of the frame on show first and then waits for a greater one, so an old
    // frame is not mistaken for the new view.
    headless::Frame before;
    headless::frame(viewer.window(), before);
    viewer.app()->render();
    headless::Frame after;
    testing::pumpUntil([&] { return headless::frame(viewer.window(), after) && after.serial > before.serial; }, 5000);
    // Lets later presents come in and then reads the frame again, so that the newest one is
    // returned.
    testing::pumpFor(50);
    headless::frame(viewer.window(), after);
    return after;
  }

  // Needs a viewer with an open tour, since tour() is null for a picture alone or a refused tour.
  static int32_t current(const ViewerSession& viewer) { return viewer.app()->tour()->current; }

  static zevo::testing::ScratchFile* folder_;
};

zevo::testing::ScratchFile* TourViewer::folder_ = nullptr;

TEST_F(TourViewer, HotSpotsAreDrawnWhereTheExactProjectionShowsTheirDirections) {
  ViewerSession viewer(testing::viewerLine(threeScenes()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  // Scene by scene: the hall first, then the garden and the cellar through their links.
  const std::vector<int32_t> linkTo = {-1, 0, 2};  // hot spot of the hall that leads there
  for (size_t s = 0; s < kScenes.size(); ++s) {
    if (s > 0) {
      // linkTo counts the hall's hot spots, so the viewer has to be in the hall first. goBack runs
      // in both rounds: for s = 2 it must lead from the garden to the hall, and for s = 1 the hall
      // is already shown, so its result does not matter.
      ASSERT_TRUE(viewer.app()->goBack() || s == 1);
      const size_t from = viewer.app()->history().size();
      ASSERT_TRUE(viewer.app()->activateHotSpot(linkTo[s]));
      ASSERT_TRUE(waitForScene(viewer, static_cast<int32_t>(s), from)) << kScenes[s].id;
    }
    zvo::LoadedPicture picture;
    ASSERT_EQ(zvo::loadPicture(path(std::string(kScenes[s].id) + ".zvo"), zvo::LoadOptions{}, picture), zvo::kExitOk);
    const Scene& scene = viewer.app()->tour()->scene();
    for (size_t k = 0; k < scene.hotSpots.size(); ++k) {
      const HotSpot& spot = scene.hotSpots[k];
      // The hot spot off the centre, in a view turned a little about its own axis too.
      ViewAngles view;
      viewer.app()->getView(&view);
      // Turns the view 12 degrees to the left of the hot spot and 6 above it. For the hall's first
      // one at yaw 90, pitch 30 that is pan 78 and tilt -36, since tilt has the opposite sign to
      // pitch.
      view.pan = static_cast<float>((spot.yaw - 12) * kDegree);
      view.tilt = static_cast<float>(-(spot.pitch + 6) * kDegree);
      view.roll = 0.1f;
      const headless::Frame frame = show(viewer, view);
      ViewAngles drawn;
      // The view is read back from the viewer, so the exact renderer is given the angles the frame
      // was drawn with.
      viewer.app()->getView(&drawn);
      int32_t width = 0, height = 0;
      viewer.app()->getTarget()->size(&width, &height);
      zevo::ComHolder<MemoryBitmap> exact;
      ASSERT_GE(zvo::renderView(picture, width, height, 24, drawn, zvo::RenderMethod::Exact, exact), 0);
      const std::vector<uint8_t> rgb = zvo::bitmapToRgb(*exact, picture.info);
      // Where the layer placed it, and the marks near there (other hot spots may be in
      // view too).
      RECT client{};
      GetClientRect(viewer.window(), &client);
      const PlacedSpot* placed = nullptr;
      const std::vector<PlacedSpot> all = viewer.app()->hotSpots().place(viewer.app()->frameGeometry(), client);
      for (const PlacedSpot& p : all) {
        // The list holds the hot spots in view, not all of the scene's, so its positions are no
        // indices and the wanted one is found by its index field.
        if (p.index == static_cast<int32_t>(k)) placed = &p;
      }
      ASSERT_NE(placed, nullptr) << kScenes[s].id << " hot spot " << k + 1 << " in view";
      const auto near = [&](int x, int y, int reach) { return std::abs(x - placed->x) <= reach && std::abs(y - placed->y) <= reach; };
      double markX = 0, markY = 0, spotX = 0, spotY = 0;
      int markCount = 0, spotCount = 0;
      ASSERT_TRUE(centroid(width, height, [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        // Clearly green: the middle byte is high and the outer two are low, with some room left
        // for blended pixels.
        return near(x, y, 40) && p[1] > 180 && p[0] < 90 && p[2] < 90;
      }, markX, markY, markCount)) << kScenes[s].id << " hot spot " << k + 1;
      const uint32_t fill = spot.kind == HotSpotKind::Link ? kLinkFill : kNoteFill;
      ASSERT_TRUE(centroid(frame.width, frame.height, [&](int x, int y) { return near(x, y, 20) && frame.at(x, y) == fill; },
                           spotX, spotY, spotCount)) << kScenes[s].id << " hot spot " << k + 1;
      EXPECT_GT(spotCount, 60) << "a whole mark, not a few pixels";
      // Compares two separate ways to a position: where the layer drew its mark, and where the
      // exact projection put the green painted into the picture.
      EXPECT_NEAR(spotX, markX, 2.0) << kScenes[s].id << " hot spot " << k + 1;
      EXPECT_NEAR(spotY, markY, 2.0) << kScenes[s].id << " hot spot " << k + 1;
    }
  }
}

TEST_F(TourViewer, TheFirstSceneOpensAtItsViewWithItsTitleInTheCaption) {
  ViewerSession viewer(testing::viewerLine(threeScenes()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  char caption[256] = {};
  GetWindowTextA(viewer.window(), caption, sizeof caption);
  // rfind from position 0 tests for a prefix; what follows the title in the caption is left open.
  EXPECT_EQ(std::string(caption).rfind("The hall - ", 0), 0u) << caption;
  const ViewAngles view = viewer.view();
  EXPECT_NEAR(view.pan, 0.0f, 1e-6);
  // Zoom means an angle only together with the source's scale, so it is turned back to degrees;
  // 100 comes from the tour's default.
  EXPECT_NEAR(tourHfov(view.zoom, viewer.app()->getSource()->getScale()), 100.0, 0.01);
}

TEST_F(TourViewer, AClickFollowsTheLinkToItsViewAndBackspaceComesBack) {
  ViewerSession viewer(testing::viewerLine(threeScenes()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  // The garden link in view, then clicked where it is drawn.
  ViewAngles view = viewer.view();
  // The link at yaw 90, pitch 30 then lies 10 degrees right of the centre and 5 above it.
  view.pan = static_cast<float>(80 * kDegree);
  view.tilt = static_cast<float>(-25 * kDegree);
  show(viewer, view);
  // Kept for the way back: Backspace has to restore this view, not the hall's opening one.
  const ViewAngles left = viewer.view();
  RECT client{};
  GetClientRect(viewer.window(), &client);
  std::vector<PlacedSpot> placed = viewer.app()->hotSpots().place(viewer.app()->frameGeometry(), client);
  ASSERT_FALSE(placed.empty());
  ASSERT_EQ(placed[0].index, 0);
  const size_t from = viewer.app()->history().size();
  const DWORD clicked = GetTickCount();
  headless::mouseButton(viewer.window(), headless::Button::Left, true, placed[0].x, placed[0].y);
  headless::mouseButton(viewer.window(), headless::Button::Left, false, placed[0].x, placed[0].y);
  ASSERT_TRUE(waitForScene(viewer, 1, from));
  // Unsigned subtraction gives the right span even if the tick counter wraps in between.
  EXPECT_LT(GetTickCount() - clicked, 2000u);
  const ViewAngles arrived = viewer.view();
  // The target angles of the link win over the garden's own yaw of 30; the target pitch of 10
  // becomes a tilt of -10.
  EXPECT_NEAR(arrived.pan, -60 * kDegree, 1e-4) << "the link's target view";
  EXPECT_NEAR(arrived.tilt, -10 * kDegree, 1e-4);
  EXPECT_NEAR(tourHfov(arrived.zoom, viewer.app()->getSource()->getScale()), 90.0, 0.01);
  char caption[256] = {};
  GetWindowTextA(viewer.window(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption).rfind("The garden - ", 0), 0u) << caption;

  // Backspace: the hall again, at the view it was left in.
  const size_t back = viewer.app()->history().size();
  headless::key(viewer.window(), VK_BACK, true);
  headless::key(viewer.window(), VK_BACK, false);
  ASSERT_TRUE(waitForScene(viewer, 0, back));
  EXPECT_NEAR(viewer.view().pan, left.pan, 1e-5);
  EXPECT_NEAR(viewer.view().tilt, left.tilt, 1e-5);
  EXPECT_NEAR(viewer.view().zoom, left.zoom, 1e-5);

  // A link without a target view opens the scene at its own (the cellar's: yaw 0).
  const size_t down = viewer.app()->history().size();
  ASSERT_TRUE(viewer.app()->activateHotSpot(2));
  ASSERT_TRUE(waitForScene(viewer, 2, down));
  // The pan is 0 and not the one the hall was left at: without target angles nothing carries over
  // from the view before.
  EXPECT_NEAR(viewer.view().pan, 0.0f, 1e-5);
  EXPECT_NEAR(tourHfov(viewer.view().zoom, viewer.app()->getSource()->getScale()), 100.0, 0.01);
}

TEST_F(TourViewer, ANoteShowsItsTextAndOnlyWebAddressesAreOffered) {
  ViewerSession viewer(testing::viewerLine(threeScenes()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  ViewAngles view = viewer.view();
  // The note at yaw -40, pitch -10 lies 5 degrees left of the centre and 5 below it; a positive
  // tilt looks down.
  view.pan = static_cast<float>(-35 * kDegree);
  view.tilt = static_cast<float>(5 * kDegree);
  show(viewer, view);
  RECT client{};
  GetClientRect(viewer.window(), &client);
  const std::vector<PlacedSpot> placed = viewer.app()->hotSpots().place(viewer.app()->frameGeometry(), client);
  ASSERT_FALSE(placed.empty());
  ASSERT_EQ(placed[0].index, 1);
  headless::mouseButton(viewer.window(), headless::Button::Left, true, placed[0].x, placed[0].y);
  headless::mouseButton(viewer.window(), headless::Button::Left, false, placed[0].x, placed[0].y);
  testing::pumpFor(100);
  EXPECT_EQ(viewer.app()->hotSpots().openedNote(), 1);
  EXPECT_EQ(current(viewer), 0) << "a note is no link";
  // Draws again, as the box can only be in a frame made after the click.
  const headless::Frame frame = show(viewer, viewer.view());
  double x = 0, y = 0;
  int box = 0;
  ASSERT_TRUE(centroid(frame.width, frame.height, [&](int px, int py) { return frame.at(px, py) == kBoxFill; }, x, y, box));
  EXPECT_GT(box, 500) << "the note's box is drawn";
  const RECT address = viewer.app()->hotSpots().addressArea();
  // A width above 0 means that an address is shown; without one, left and right are equal.
  EXPECT_GT(address.right, address.left) << "its address is shown";
  // The note behind: its javascript: address was dropped when the tour was read.
  EXPECT_TRUE(viewer.app()->tour()->scene().hotSpots[3].url.empty());
  // A click beside the box closes it.
  headless::mouseButton(viewer.window(), headless::Button::Left, true, 5, client.bottom - 5);
  headless::mouseButton(viewer.window(), headless::Button::Left, false, 5, client.bottom - 5);
  testing::pumpFor(100);
  EXPECT_EQ(viewer.app()->hotSpots().openedNote(), -1);
}

TEST_F(TourViewer, TabReachesEveryHotSpotInViewAndEnterFollowsIt) {
  ViewerSession viewer(testing::viewerLine(threeScenes()));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  // Two of the hall's four hot spots in view (the note at -40, -10 and the cellar's link).
  ViewAngles view = viewer.view();
  // With an hfov of 100 about 50 degrees are seen to each side. The note at -40 is 28 degrees to
  // the left and the cellar's link at 15 is 27 to the right, while the hot spots at 90 and 160 lie
  // far outside.
  view.pan = static_cast<float>(-12 * kDegree);
  view.tilt = 0.0f;
  show(viewer, view);
  RECT client{};
  GetClientRect(viewer.window(), &client);
  const std::vector<PlacedSpot> placed = viewer.app()->hotSpots().place(viewer.app()->frameGeometry(), client);
  ASSERT_EQ(placed.size(), 2u);
  std::map<int32_t, int> reached;
  // Twice as many presses as hot spots: each must be reached exactly twice, which also shows that
  // the focus wraps round.
  for (size_t k = 0; k < 2 * placed.size(); ++k) {
    headless::key(viewer.window(), VK_TAB, true);
    headless::key(viewer.window(), VK_TAB, false);
    testing::pumpFor(40);
    ++reached[viewer.app()->hotSpots().focused()];
  }
  ASSERT_EQ(reached.size(), placed.size());
  for (const PlacedSpot& p : placed) EXPECT_EQ(reached[p.index], 2) << "hot spot " << p.index + 1;
  // Shift+Tab goes the other way.
  const int32_t before = viewer.app()->hotSpots().focused();
  headless::key(viewer.window(), VK_SHIFT, true);
  headless::key(viewer.window(), VK_TAB, true);
  headless::key(viewer.window(), VK_TAB, false);
  headless::key(viewer.window(), VK_SHIFT, false);
  testing::pumpFor(40);
  // Looks up the position of the focus before the press and steps back by one. Adding size - 1 and
  // taking the remainder avoids going below zero: with 2 placed and position 0, (2 - 1 + 0) % 2 =
  // 1.
  EXPECT_EQ(viewer.app()->hotSpots().focused(), placed[(placed.size() - 1 + [&] {
              for (size_t k = 0; k < placed.size(); ++k)
                if (placed[k].index == before) return k;
              return size_t{0};
            }()) % placed.size()].index);
  // To the cellar's link, then Enter.
  while (viewer.app()->hotSpots().focused() != 2) {
    headless::key(viewer.window(), VK_TAB, true);
    headless::key(viewer.window(), VK_TAB, false);
    testing::pumpFor(40);
  }
  const size_t from = viewer.app()->history().size();
  headless::key(viewer.window(), VK_RETURN, true);
  headless::key(viewer.window(), VK_RETURN, false);
  EXPECT_TRUE(waitForScene(viewer, 2, from));
}

TEST_F(TourViewer, LinkedScenesAreDecodedAheadAndMemoryStaysBounded) {
  // A hub linking to six scenes: at most kScenesAhead of them load beside it.
  std::string scenes = R"("hub": {"panorama": "hall.zvo", "hotSpots": [)";
  // s0 to s5 get the scene indices 1 to 6, as the hub comes first in the file; hot spot k leads to
  // scene k + 1.
  for (int k = 0; k < 6; ++k) {
    scenes += std::string(k ? "," : "") + R"({"type": "scene", "yaw": )" + std::to_string(k * 50) +
              R"(, "pitch": 0, "sceneId": "s)" + std::to_string(k) + "\"}";
  }
  scenes += "]}";
  for (int k = 0; k < 6; ++k) {
    scenes += R"(, "s)" + std::to_string(k) + R"(": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene",
      "yaw": 0, "pitch": 0, "sceneId": "hub"}]})";
  }
  ViewerSession viewer(testing::viewerLine(tourFile("hub.json", "{\"scenes\": {" + scenes + "}}")));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  // Once the hub is complete (its decodes ahead wait for that).
  std::vector<int32_t> loading;
  testing::pumpUntil(
      [&] {
        loading = viewer.app()->tour()->loads->scenes();
        return loading.size() > 1;
      },
      5000);
  // The hub itself, then the scenes of its first three links; the other three do not load.
  EXPECT_EQ(loading, (std::vector<int32_t>{0, 1, 2, 3}));
  // Following a link to a scene decoded ahead shows it whole with the first frame.
  testing::pumpFor(1500);
  const size_t from = viewer.app()->history().size();
  ASSERT_TRUE(viewer.app()->activateHotSpot(1));
  // Read straight after the call without pumping messages, so a completion found here was reported
  // within activateHotSpot.
  const std::vector<int32_t> history = viewer.app()->history();
  bool completeAtOnce = false;
  for (size_t k = from; k < history.size(); ++k) completeAtOnce |= history[k] == S_LOAD_COMPLETE;
  EXPECT_TRUE(completeAtOnce) << "replayed when the scene was shown, not decoded then";
  loading = viewer.app()->tour()->loads->scenes();
  EXPECT_LE(loading.size(), kScenesAhead + 2);
  // Hot spot 1 leads to scene 2, and the hub is kept for the way back. Scenes 1 and 3 are dropped,
  // and s1 links only to the hub, so nothing new is loaded ahead.
  EXPECT_EQ(loading, (std::vector<int32_t>{0, 2})) << "the scene and the one before";
}

TEST_F(TourViewer, DecodesAheadStartOnceTheSceneShownIsComplete) {
  // hub (0) links to a (1), b (2), c (3) and d (4); a links on to e (5); d to e, f (6)
  // and g (7); the rest lead back to the hub.
  const std::string tour = tourFile("onward.json", R"({"scenes": {
    "hub": {"panorama": "hall.zvo", "hotSpots": [
      {"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "a"}, {"type": "scene", "yaw": 60, "pitch": 0, "sceneId": "b"},
      {"type": "scene", "yaw": 120, "pitch": 0, "sceneId": "c"}, {"type": "scene", "yaw": 180, "pitch": 0, "sceneId": "d"}]},
    "a": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"},
      {"type": "scene", "yaw": 90, "pitch": 0, "sceneId": "e"}]},
    "b": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"}]},
    "c": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"}]},
    "d": {"panorama": "cellar.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "e"},
      {"type": "scene", "yaw": 40, "pitch": 0, "sceneId": "f"}, {"type": "scene", "yaw": 80, "pitch": 0, "sceneId": "g"}]},
    "e": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"}]},
    "f": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"}]},
    "g": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hub"}]}}})");
  struct Case {
    const char* what;
    int32_t spot;                       // the hub's hot spot followed
    int32_t followed;                   // its scene
    std::vector<int32_t> atTheClick;    // loading when the click returns, before any report is taken
    std::vector<int32_t> onceComplete;  // loading once the scene followed is complete
  };
  // Scene a links to the hub and e, so following it keeps 0 and 1 and adds 5 at once, while b and
  // c are dropped. Scene d is the fourth link and was not decoded ahead: at first only it and the
  // hub load, and e, f and g follow when it is complete.
  const std::vector<Case> cases = {
      {"to a scene decoded ahead: its own start at once", 0, 1, {0, 1, 5}, {0, 1, 5}},
      {"to a scene not decoded ahead: its own wait for it", 3, 4, {0, 4}, {0, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerSession viewer(testing::viewerLine(tour));
    ASSERT_NE(viewer.app(), nullptr);
    ASSERT_TRUE(waitForScene(viewer, 0, 0));
    SceneLoads& loads = *viewer.app()->tour()->loads;
    // The three must have ended before the click; only then does the first case find its scene
    // finished.
    ASSERT_TRUE(testing::pumpUntil([&] { return loads.ended(1) && loads.ended(2) && loads.ended(3); }, 10000))
        << "the hub's three decoded ahead";
    const size_t from = viewer.app()->history().size();
    ASSERT_TRUE(viewer.app()->activateHotSpot(c.spot));
    // No messages are pumped between the click and this line, so it sees what the click itself
    // started.
    EXPECT_EQ(loads.scenes(), c.atTheClick);
    EXPECT_TRUE(testing::pumpUntil([&] { return loads.scenes() == c.onceComplete; }, 5000))
        << "loading: " << ::testing::PrintToString(loads.scenes());
    // By then the scene followed has ended and its last frame is drawn.
    const std::vector<int32_t> history = viewer.app()->history();
    // Finds the completion of the scene followed, then looks for a rendered frame after it. If
    // there is no completion, end is the end of the history and the next check fails.
    const auto end = std::find(history.begin() + static_cast<ptrdiff_t>(from), history.end(), S_LOAD_COMPLETE);
    EXPECT_NE(std::find(end, history.end(), ViewerWindow::kRenderedMark), history.end());
    EXPECT_EQ(viewer.app()->tour()->current, c.followed);
  }
}

TEST_F(TourViewer, ScenesLeftAreLetGoOfOnceTheSceneFollowedIsComplete) {
  // A hub linking to four scenes: the fourth is not decoded ahead, so following it
  // leaves the three that were.
  std::string scenes = R"("hub": {"panorama": "hall.zvo", "hotSpots": [)";
  for (int k = 0; k < 4; ++k) {
    scenes += std::string(k ? "," : "") + R"({"type": "scene", "yaw": )" + std::to_string(k * 60) +
              R"(, "pitch": 0, "sceneId": "s)" + std::to_string(k) + "\"}";
  }
  scenes += "]}";
  for (int k = 0; k < 4; ++k) {
    scenes += R"(, "s)" + std::to_string(k) + R"(": {"panorama": "garden.zvo", "hotSpots": [{"type": "scene",
      "yaw": 0, "pitch": 0, "sceneId": "hub"}]})";
  }
  ViewerSession viewer(testing::viewerLine(tourFile("hub4.json", "{\"scenes\": {" + scenes + "}}")));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  testing::pumpFor(1500);  // the three decoded ahead
  SceneLoads& loads = *viewer.app()->tour()->loads;
  // Each holder keeps its decoder alive past the release, so its reference count can be read at
  // the end.
  std::vector<ComHolder<LensModel>> ahead;
  for (int32_t k = 1; k <= 3; ++k) {
    ahead.emplace_back(loads.source(k));
    ASSERT_NE(ahead.back().get(), nullptr) << "scene " << k << " decoded ahead";
  }
  const size_t from = viewer.app()->history().size();
  // Hot spot 3 leads to scene 4, whose link goes only to the hub, so 0 and 4 are left and scenes 1
  // to 3 go to the release.
  ASSERT_TRUE(viewer.app()->activateHotSpot(3));
  EXPECT_EQ(loads.scenes(), (std::vector<int32_t>{0, 4}));
  EXPECT_LE(loads.leaving(), kScenesAhead) << "only the scenes just left wait";
  ASSERT_TRUE(waitForScene(viewer, 4, from));
  // Once the scene followed is complete, the release lets go of them soon, well before
  // its deadline.
  EXPECT_TRUE(testing::pumpUntil([&] { return loads.leaving() == 0; }, SceneRelease::kHeldAtMostMs / 2));
  for (ComHolder<LensModel>& source : ahead) {
    // Release returns the count that is left after the extra AddRef is undone; 1 is the holder's
    // own reference.
    source->AddRef();
    EXPECT_EQ(source->Release(), 1u) << "a decoder left is still held by the tour";
  }
}

TEST_F(TourViewer, CtrlClickPrintsTheDirectionInTheTourFilesWords) {
  for (const bool tour : {true, false}) {
    ViewerSession viewer(testing::viewerLine(tour ? threeScenes() : path("garden.zvo")));
    ASSERT_NE(viewer.app(), nullptr);
    ASSERT_TRUE(tour ? waitForScene(viewer, 0, 0) : viewer.waitComplete());
    ViewAngles view = viewer.view();
    view.pan = static_cast<float>(80 * kDegree);
    view.tilt = static_cast<float>(-25 * kDegree);
    show(viewer, view);
    float x = 0, y = 0;
    // Yaw 90, pitch 30 is also where the hall has its garden link, so in the tour the click falls
    // right on a link.
    ASSERT_TRUE(screenPoint(viewer.app()->frameGeometry(), tourDirection(90, 30), x, y));
    ::testing::internal::CaptureStdout();
    // Ctrl goes down before the button and up after it, so that both button messages come with
    // Ctrl held.
    headless::key(viewer.window(), VK_CONTROL, true);
    headless::mouseButton(viewer.window(), headless::Button::Left, true, static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)));
    headless::mouseButton(viewer.window(), headless::Button::Left, false, static_cast<int>(std::lround(x)),
                          static_cast<int>(std::lround(y)));
    headless::key(viewer.window(), VK_CONTROL, false);
    testing::pumpFor(100);
    const std::string out = ::testing::internal::GetCapturedStdout();
    double yaw = 0, pitch = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "\"yaw\": %lf, \"pitch\": %lf", &yaw, &pitch), 2) << out;
    // The click lands on a whole pixel, so the direction read from it is a little off the one
    // asked for.
    EXPECT_NEAR(yaw, 90, 0.25) << out;
    EXPECT_NEAR(pitch, 30, 0.25) << out;
    EXPECT_EQ(viewer.app()->hotSpots().directionLine() + "\n", out) << "the same words in the box";
    if (tour) {
      EXPECT_EQ(current(viewer), 0) << "Ctrl+click on a link does not follow it";
    }
  }
}

struct BadTour {
  const char* what;
  std::string text;
  const char* line;  // the start of the one line, after the tour file's name
};

TEST_F(TourViewer, BadToursAreRefusedWithOneLineInTheWindowAndOnStandardError) {
  std::string many = "{\"scenes\": {";
  for (int k = 0; k < 100000; ++k) many += (k ? ",\"s" : "\"s") + std::to_string(k) + "\": {\"panorama\": \"a\"}";
  many += "}}";
  const std::vector<BadTour> cases = {
      {"markup and a script end in the title", R"({"scenes": {"a": {"panorama": "hall.zvo", "title": 7}}})",
       ": scene 'a': 'title' must be a string"},
      {"100,000 scenes", many, ": more than 1000 scenes; a tour holds at most 1000"},
      {"deep nesting", "{\"scenes\": " + std::string(5000, '[') + std::string(5000, ']') + "}", ": nested deeper than 16"},
      {"duplicate ids", R"({"scenes": {"a": {"panorama": "hall.zvo"}, "a": {"panorama": "hall.zvo"}}})",
       ": the key 'a' is given twice in one object"},
      {"missing file", R"({"scenes": {"a": {"panorama": "nowhere.zvo"}}})", ": scene 'a': "},
      {"link to no scene", R"({"scenes": {"a": {"panorama": "hall.zvo", "hotSpots": [{"type": "scene", "yaw": 0,
        "pitch": 0, "sceneId": "b"}]}}})", ": scene 'a': hot spot 1: 'sceneId' names no scene of the tour: 'b'"},
      {"cubemap", R"({"scenes": {"a": {"type": "cubemap", "panorama": "hall.zvo"}}})", ": scene 'a': 'type' cubemap"},
      {"a network address", R"({"scenes": {"a": {"panorama": "https://example.org/a.jpg"}}})",
       ": scene 'a': 'panorama' 'https://example.org/a.jpg' is a network address"},
      {"not JSON", "{\"scenes\": {]", ": not a valid JSON file"},
  };
  for (const BadTour& c : cases) {
    const std::string file = tourFile("bad.json", c.text);
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the construction alone, so the refusal has to be complete
    // when the session has been made.
    ViewerSession viewer(testing::viewerLine(file));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(viewer.app(), nullptr) << c.what;
    EXPECT_TRUE(viewer.app()->failureReported()) << c.what;
    EXPECT_EQ(viewer.app()->tour(), nullptr) << c.what;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    EXPECT_EQ(err.rfind(file + c.line, 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(viewer.app()->notice() + "\n", err) << c.what << ": the window shows the same line";
  }
}

TEST_F(TourViewer, HostileTextsAreDrawnAsText) {
  ::testing::internal::CaptureStderr();
  // The capture covers the opening, when the tour is read and the dropped address is reported. The
  // JSON escapes stay undecoded in the raw string and are decoded by the parser, the zero
  // character included.
  ViewerSession viewer(testing::viewerLine(tourFile("hostile.json", R"J({"scenes": {"a": {"panorama": "hall.zvo",
    "title": "</script><script>alert(1)</script>&amp;\u001b]0;x\u0007", "hotSpots": [{"yaw": 90, "pitch": 30,
    "text": "<img src=x onerror=alert(1)>\u0000\r\n", "URL": "javascript:alert(1)"}]}}})J")));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(waitForScene(viewer, 0, 0));
  EXPECT_NE(err.find("is not an http or https address; it is not offered"), std::string::npos) << err;
  char caption[256] = {};
  GetWindowTextA(viewer.window(), caption, sizeof caption);
  // The escape and the bell have each become one space, so the title ends in a space and the
  // caption's own " - " follows: two spaces before the dash. The markup is shown letter by letter.
  EXPECT_EQ(std::string(caption).rfind("</script><script>alert(1)</script>&amp; ]0;x  - ", 0), 0u) << caption;
  // The note opens with its text as it is, and no address.
  ASSERT_TRUE(viewer.app()->activateHotSpot(0));
  // Turns the view so that the hot spot lies 5 degrees right of the centre and 2 above it; the
  // note's areas are checked after this frame.
  show(viewer, [&] {
    ViewAngles v = viewer.view();
    v.pan = static_cast<float>(85 * kDegree);
    v.tilt = static_cast<float>(-28 * kDegree);
    return v;
  }());
  EXPECT_EQ(viewer.app()->hotSpots().openedNote(), 0);
  const RECT address = viewer.app()->hotSpots().addressArea();
  // Equal edges mean an empty area: no address is shown.
  EXPECT_EQ(address.right, address.left);
  EXPECT_GT(viewer.app()->hotSpots().noteArea().right, viewer.app()->hotSpots().noteArea().left);
}

TEST_F(TourViewer, APictureAloneShowsNoHotSpots) {
  ViewerSession viewer(testing::viewerLine(path("hall.zvo")));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(viewer.waitComplete());
  EXPECT_EQ(viewer.app()->tour(), nullptr);
  const headless::Frame frame = show(viewer, viewer.view());
  double x = 0, y = 0;
  int count = 0;
  // A result of false means that no pixel has either fill. The marks painted into the picture do
  // not count, being pure green.
  EXPECT_FALSE(centroid(frame.width, frame.height, [&](int px, int py) {
    return frame.at(px, py) == kLinkFill || frame.at(px, py) == kNoteFill;
  }, x, y, count));
}

}  // namespace
}  // namespace zevo
