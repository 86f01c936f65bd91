/*
 * Runs the tour and info verbs through runVerb and checks their exit status, standard output and
 * standard error. For each test the fixture builds a folder with two demo pictures, one covering
 * the whole sphere and one only the half in front of the lens, and tour() writes the test's
 * tour.json beside them. The panoramas with relative names are found because the tour file is in
 * the same folder. The narrower pictures of the lens angle test are written there too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/demo_scene.h"
#include "picture/fisheye_image.h"
#include "tests/foundation/scratch_file.h"
#include "tests/support/verb_run.h"
#include "tools/zvo/cli.h"

namespace zvo {
namespace {

using zevo::testing::runVerb;
using zevo::testing::VerbRun;

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A folder with the demo as a whole sphere (two.zvo) and as one hemisphere (one.zvo).
class TourVerbs : public ::testing::Test {
 protected:
  // The scratch object supplies the path; the directory must exist before the pictures are written
  // into it.
  void SetUp() override {
    std::filesystem::create_directory(folder_.path());
    write("two.zvo", zevo::makeDemoFile(zevo::LensKind::TwoHemispheres, 256));
    write("one.zvo", zevo::makeDemoFile(zevo::LensKind::Hemisphere, 256));
  }
  void TearDown() override { std::filesystem::remove_all(folder_.path()); }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The file has one fixed name, so a second call overwrites the first text and a path returned
  // earlier then leads to the new one.
  std::string tour(const std::string& text) const {
    write("tour.json", std::vector<uint8_t>(text.begin(), text.end()));
    return path("tour.json");
  }

  zevo::testing::ScratchFile folder_{"zvo-tour"};
};

const char kGoodTour[] = R"({"default": {"firstScene": "hall"}, "scenes": {
  "hall": {"title": "Hall", "panorama": "two.zvo", "hotSpots": [
    {"type": "scene", "yaw": 90, "pitch": 30, "text": "Garden", "sceneId": "garden"},
    {"type": "info", "yaw": -10, "pitch": 5, "text": "A note", "URL": "https://example.org/"}]},
  "garden": {"title": "Garden", "panorama": "one.zvo", "hotSpots": [
    {"type": "scene", "yaw": 10, "pitch": 0, "text": "Back", "sceneId": "hall"}]}}})";

TEST_F(TourVerbs, CheckOfASoundTourFindsNothing) {
  const VerbRun r = runVerb("tour", {"check", tour(kGoodTour)});
  EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("2 scenes, no problem found"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(TourVerbs, CheckReportsEachProblemOnALineOfItsOwn) {
  // No default is given, so hall is the first scene. The panorama of broken is the tour file
  // itself, which exists but is no picture, and its own link to hall does not make it reachable:
  // links count from the first scene outwards.
  const VerbRun r = runVerb("tour", {"check", tour(R"({"scenes": {
    "hall": {"panorama": "two.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "attic"},
                                                 {"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "garden"}]},
    "garden": {"panorama": "one.zvo", "hotSpots": [{"yaw": 180, "pitch": 0, "text": "behind the lens"},
                                                   {"yaw": 0, "pitch": 0}]},
    "cellar": {"panorama": "missing.zvo"},
    "broken": {"panorama": "tour.json", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hall"}]}}})")});
  EXPECT_EQ(r.status, kExitFailure);
  const std::vector<std::string> expected = {
      "scene 'hall': hot spot 1 links to a scene that does not exist: 'attic'",
      "scene 'garden': hot spot 1 (yaw 180, pitch 0) lies where the picture has no pixels",
      "scene 'cellar': picture '",
      "scene 'cellar': no link reaches it from the first scene",
      "scene 'broken': no link reaches it from the first scene",
      "scene 'broken': picture '",
  };
  for (const std::string& line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // With the lines found above, the count shows that nothing else was reported; their order is
  // left open.
  EXPECT_EQ(lines(r.out), expected.size()) << r.out;
  EXPECT_EQ(r.out.find("hot spot 2 (yaw 0"), std::string::npos) << "in front of the lens is fine";
}

// A fisheye narrower than its hemisphere has pixels only within half its lens angle of
// the axis; two such lenses leave a ring around the sides with none.
TEST_F(TourVerbs, CheckKnowsTheLensAngleOfEachPicture) {
  // Only the lens angle stored with the picture is changed; its pixels stay those of the full
  // hemisphere.
  const auto narrow = [](zevo::LensKind kind, int32_t degrees) {
    zevo::FisheyeImage picture = zevo::makeDemoPicture(kind, 256);
    picture.lensAngle = degrees;
    return zevo::encodeSphereFile(picture, {});
  };
  // Half of 150 is 75, so yaw 70 has pixels and yaw 80 has none.
  write("fish150.zvo", narrow(zevo::LensKind::Hemisphere, 150));
  // Half of 170 is 85: the front lens ends at yaw 85 and the back one begins at 95, so 80 and 100
  // are covered and 90 is not.
  write("dual170.zvo", narrow(zevo::LensKind::TwoHemispheres, 170));
  const struct {
    const char* panorama;
    double yaw;
    bool covered;
  } cases[] = {
      {"fish150.zvo", 0, true},   {"fish150.zvo", 70, true},  {"fish150.zvo", 80, false},
      {"fish150.zvo", 180, false}, {"dual170.zvo", 80, true},  {"dual170.zvo", 90, false},
      {"dual170.zvo", 100, true}, {"dual170.zvo", 180, true}, {"two.zvo", 90, true},
      {"one.zvo", 89, true},      {"one.zvo", 91, false},
  };
  for (const auto& c : cases) {
    const std::string yaw = std::to_string(static_cast<int>(c.yaw));
    const VerbRun r = runVerb("tour", {"check", tour(std::string(R"({"scenes": {"a": {"panorama": ")") + c.panorama +
                                                 R"(", "hotSpots": [{"yaw": )" + yaw + R"(, "pitch": 0}]}}})")});
    EXPECT_EQ(r.status, c.covered ? kExitOk : kExitFailure) << c.panorama << " yaw " << yaw << "\n" << r.out;
    // The message must appear exactly when the direction is not covered, so another failure cannot
    // pass for it.
    EXPECT_EQ(r.out.find("no pixels") == std::string::npos, c.covered) << c.panorama << " yaw " << yaw << "\n" << r.out;
  }
}

TEST_F(TourVerbs, InfoListsScenesPicturesAndLinks) {
  const VerbRun r = runVerb("info", {tour(kGoodTour)});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("tour: 2 scenes, first 'hall'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scene 'hall': \"Hall\", picture '" + path("two.zvo") + "'"), std::string::npos) << r.out;
  // Hot spots are numbered from 1, across links and notes alike.
  EXPECT_NE(r.out.find("1. link to 'garden' at yaw 90, pitch 30: \"Garden\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2. note at yaw -10, pitch 5: \"A note\" 'https://example.org/'"), std::string::npos) << r.out;
}

TEST_F(TourVerbs, HostileTextsArePrintedAsTextAndBadToursRefusedInOneLine) {
  // The delimiter J is needed because the text holds a bracket followed by a quote, which would
  // end a plain raw string. The escapes reach the JSON parser undecoded, so title and text hold
  // real control characters once read.
  const VerbRun shown = runVerb("info", {tour(R"J({"scenes": {"a": {"panorama": "two.zvo",
    "title": "</script><b>\u001b]0;owned\u0007", "hotSpots": [{"yaw": 0, "pitch": 0, "text": "x\u001b[2Jy",
    "URL": "javascript:alert(1)"}]}}})J")});
  EXPECT_EQ(shown.status, kExitOk) << shown.err;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << "no terminal control reaches the screen";
  EXPECT_EQ(shown.out.find("javascript"), std::string::npos);
  EXPECT_NE(shown.out.find("</script><b>"), std::string::npos) << "markup is text";
  // The one line is the warning about the dropped address.
  EXPECT_EQ(lines(shown.err), 1u) << shown.err;
  EXPECT_EQ(shown.err.find('\x1b'), std::string::npos);

  // A network address, a panorama that is not a string, and JSON cut off after its first
  // character.
  for (const std::string& bad : {std::string("{\"scenes\": {\"a\": {\"panorama\": \"https://x/a.jpg\"}}}"),
                                 std::string("{\"scenes\": {\"a\": {\"panorama\": 4}}}"), std::string("{")}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check", tour(bad)}}) {
      const VerbRun r = runVerb("tour", args);
      EXPECT_EQ(r.status, kExitFailure) << bad;
      EXPECT_EQ(lines(r.err), 1u) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
    const VerbRun info = runVerb("info", {tour(bad)});
    EXPECT_EQ(info.status, kExitFailure) << bad;
    EXPECT_EQ(lines(info.err), 1u) << info.err;
  }
}

TEST_F(TourVerbs, UsageOfTheVerb) {
  // No word, an unknown word and a missing file are mistakes in the call, told apart by kExitUsage
  // from a tour that fails its check.
  EXPECT_EQ(runVerb("tour", {}).status, kExitUsage);
  EXPECT_EQ(runVerb("tour", {"list", tour(kGoodTour)}).status, kExitUsage);
  EXPECT_EQ(runVerb("tour", {"check"}).status, kExitUsage);
}

}  // namespace
}  // namespace zvo
