/*
 * Checks how a tour's JSON text becomes a Tour, and how the helpers for its texts and addresses
 * behave. The tests of reading go through readText, which collects the results of parseTour in a
 * Reading, and short cases wrap their fragment with oneScene. A refused text must give one line of
 * error and no scenes, while unknown keys and unsuitable note addresses give warnings and the tour
 * is still read. A link to a scene that is not in the tour passes the reading and is reported by
 * linkProblem.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tour/tour_reader.h"
#include "tour/tour_text.h"

namespace zevo {
namespace {

// What one call of parseTour gave: error matters when read is false, while warnings can come with
// a tour that was read.
struct Reading {
  bool read;
  Tour tour;
  std::string error;
  std::vector<std::string> warnings;
};

// The default file name lies in a folder, so a test can see relative panoramas being joined to
// dir; it is also the start of the expected error lines.
Reading readText(const std::string& text, const std::string& file = "dir/tour.json") {
  Reading r;
  r.read = parseTour(text, file, r.tour, r.error, r.warnings);
  return r;
}

// A scene with `body` inside its object, in a tour whose first scene is "a".
std::string oneScene(const std::string& body) {
  // A body is put behind the panorama with a comma, and an empty one adds nothing; the closing
  // braces end the scene, the scenes and the file. As the panorama is already given, cases about a
  // missing or different one write out their whole text.
  return R"({"default": {"firstScene": "a"}, "scenes": {"a": {"panorama": "a.zvo")" + (body.empty() ? "" : ", " + body) +
         "}}}";
}

std::string repeated(const std::string& piece, size_t count, const std::string& separator = ",") {
  std::string out;
  for (size_t k = 0; k < count; ++k) out += (k ? separator : "") + piece;
  return out;
}

TEST(TourReader, ReadsScenesViewsAndHotSpotsInFileOrder) {
  const Reading r = readText(R"({
    "default": {"firstScene": "kitchen", "hfov": 80},
    "scenes": {
      "hall": {"title": "Hall", "panorama": "pictures/hall.jpg", "yaw": -30, "pitch": 10, "northOffset": 45,
               "hotSpots": [{"type": "scene", "yaw": 90, "pitch": -5, "text": "Kitchen", "sceneId": "kitchen",
                             "targetYaw": 180, "targetPitch": "same", "targetHfov": 60},
                            {"type": "info", "yaw": 10, "pitch": 20, "text": "Built 1901", "URL": "https://example.org/x"}]},
      "kitchen": {"title": "Kitchen", "panorama": "/abs/kitchen.zvo", "hfov": 120,
                  "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hall", "targetYaw": "sameAzimuth"}]}
    }})");
  ASSERT_TRUE(r.read) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_EQ(r.tour.scenes.size(), 2u);
  // firstScene is an index in file order: kitchen is named by the default but stands second, so 1.
  EXPECT_EQ(r.tour.firstScene, 1);
  const Scene& hall = r.tour.scenes[0];
  EXPECT_EQ(hall.id, "hall");
  EXPECT_EQ(hall.path, "dir/pictures/hall.jpg");
  EXPECT_EQ(*hall.yaw, -30);
  EXPECT_EQ(*hall.pitch, 10);
  EXPECT_EQ(*hall.hfov, 80) << "from the default";
  EXPECT_EQ(hall.northOffset, 45);
  ASSERT_EQ(hall.hotSpots.size(), 2u);
  const HotSpot& link = hall.hotSpots[0];
  EXPECT_EQ(link.kind, HotSpotKind::Link);
  // The link stands before the scene it names, and its index has to be found all the same.
  EXPECT_EQ(link.target, 1);
  EXPECT_EQ(link.targetYaw.kind, TargetAngle::Kind::Given);
  EXPECT_EQ(link.targetYaw.degrees, 180);
  EXPECT_EQ(link.targetPitch.kind, TargetAngle::Kind::Same);
  EXPECT_EQ(link.targetHfov.degrees, 60);
  EXPECT_EQ(hall.hotSpots[1].kind, HotSpotKind::Note);
  EXPECT_EQ(hall.hotSpots[1].url, "https://example.org/x");
  const Scene& kitchen = r.tour.scenes[1];
  EXPECT_EQ(kitchen.path, "/abs/kitchen.zvo");
  EXPECT_EQ(*kitchen.hfov, 120) << "the scene's own over the default";
  EXPECT_FALSE(kitchen.yaw);
  EXPECT_EQ(kitchen.hotSpots[0].targetYaw.kind, TargetAngle::Kind::SameAzimuth);
  // No targetPitch in the file means the target scene's own pitch, unlike "same", which keeps the
  // current one.
  EXPECT_EQ(kitchen.hotSpots[0].targetPitch.kind, TargetAngle::Kind::SceneOwn);
  EXPECT_TRUE(linkProblem(r.tour).empty());
}

// 1000 scenes is the most a tour may hold; 1001 are refused further down.
TEST(TourReader, AThousandScenesAreRead) {
  std::string text = "{\"scenes\": {";
  for (int k = 0; k < 1000; ++k) text += (k ? ",\"s" : "\"s") + std::to_string(k) + "\": {\"panorama\": \"a\"}";
  const Reading r = readText(text + "}}");
  ASSERT_TRUE(r.read) << r.error;
  EXPECT_EQ(r.tour.scenes.size(), 1000u);
}

TEST(TourReader, FirstSceneInFileOrderWithoutDefaultAndCirclesAreFine) {
  const Reading r = readText(R"({"scenes": {"z": {"panorama": "z.zvo", "hotSpots": [{"type": "scene", "yaw": 0,
    "pitch": 0, "sceneId": "a"}]}, "a": {"panorama": "a.zvo", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0,
    "sceneId": "z"}]}}})");
  ASSERT_TRUE(r.read) << r.error;
  // Without a default the first scene is the first in the file, z, not the first by name.
  EXPECT_EQ(r.tour.scenes[static_cast<size_t>(r.tour.firstScene)].id, "z");
  EXPECT_EQ(r.tour.scenes[0].hotSpots[0].target, 1);
  EXPECT_EQ(r.tour.scenes[1].hotSpots[0].target, 0);
}

TEST(TourReader, UnknownKeysGiveOneWarningNamingThem) {
  // compass is given both in the scene and in its hot spot, and the names from all levels go into
  // one warning.
  const Reading r = readText(R"({"default": {"firstScene": "a", "autoLoad": true, "sceneFadeDuration": 1000},
    "scenes": {"a": {"panorama": "a.zvo", "compass": true, "hotSpots": [{"yaw": 1, "pitch": 2, "cssClass": "x",
    "compass": 1}]}}, "extra": 1})");
  ASSERT_TRUE(r.read) << r.error;
  ASSERT_EQ(r.warnings.size(), 1u);
  for (const char* name : {"'autoLoad'", "'sceneFadeDuration'", "'compass'", "'cssClass'", "'extra'"}) {
    EXPECT_NE(r.warnings[0].find(name), std::string::npos) << name << " in " << r.warnings[0];
  }
  EXPECT_EQ(r.warnings[0].find("compass', 'compass"), std::string::npos) << "each name once";
}

TEST(TourReader, NoteAddressesOtherThanWebOnesAreDroppedWithAWarning) {
  // These cover other schemes in either case, an address without a host, a space, and a control
  // character. The doubled backslash leaves the escape for the JSON parser to decode, so the
  // reader meets a real bell character.
  for (const char* url : {"javascript:alert(1)", "JAVASCRIPT:alert(1)", "file:///etc/passwd", "data:text/html,x",
                          "http://", "https:///x", "http://a b", "http://x\\u0007y"}) {
    const Reading r = readText(oneScene(std::string(R"("hotSpots": [{"yaw": 0, "pitch": 0, "URL": ")") + url + "\"}]"));
    ASSERT_TRUE(r.read) << url << ": " << r.error;
    EXPECT_TRUE(r.tour.scenes[0].hotSpots[0].url.empty()) << url;
    ASSERT_EQ(r.warnings.size(), 1u) << url;
    EXPECT_NE(r.warnings[0].find("not an http or https address"), std::string::npos);
    EXPECT_EQ(r.warnings[0].find('\a'), std::string::npos) << "printed as text";
  }
  // The scheme may be written in capitals, and the address is kept as written.
  for (const char* url : {"http://example.org", "HTTPS://example.org/a?b=c#d"}) {
    const Reading r = readText(oneScene(std::string(R"("hotSpots": [{"yaw": 0, "pitch": 0, "URL": ")") + url + "\"}]"));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.tour.scenes[0].hotSpots[0].url, url);
  }
}

TEST(TourReader, TextsAreKeptAsTheyAreForTheViewerToDrawAsText) {
  const Reading r = readText(oneScene(R"("title": "<script>alert(1)</script>", "hotSpots": [{"yaw": 0, "pitch": 0,
    "text": "</script><img src=x onerror=alert(1)>"}])"));
  ASSERT_TRUE(r.read) << r.error;
  EXPECT_EQ(r.tour.scenes[0].title, "<script>alert(1)</script>");
  EXPECT_EQ(r.tour.scenes[0].hotSpots[0].text, "</script><img src=x onerror=alert(1)>");
}

struct Refused {
  const char* what;
  std::string text;
  const char* line;  // the one line, after "dir/tour.json: "
};

TEST(TourReader, RefusesWithOneLineNamingTheSceneAndKey) {
  const std::string spot = R"({"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "a"})";
  const std::vector<Refused> cases = {
      {"not JSON", "{\"scenes\": ", "not a valid JSON file (line 1, column 11)"},
      {"not JSON, later line", "{\n\"scenes\": {,}}", "not a valid JSON file (line 2, column 12)"},
      {"an array", "[1, 2]", "the file is not a JSON object"},
      {"no scenes", R"({"default": {}})", "no 'scenes' object: not a tour"},
      {"no scene", R"({"scenes": {}})", "'scenes' holds no scene"},
      {"scenes an array", R"({"scenes": []})", "'scenes' must be an object"},
      {"hfov a string", oneScene(R"("hfov": "90")"), "scene 'a': 'hfov' must be a number"},
      {"yaw a bool", oneScene(R"("yaw": true)"), "scene 'a': 'yaw' must be a number"},
      {"pitch beyond 90", oneScene(R"("pitch": 91)"), "scene 'a': 'pitch' must be between -90 and 90"},
      {"hfov 0", oneScene(R"("hfov": 0)"), "scene 'a': 'hfov' must be between 1 and 179"},
      {"title a number", oneScene(R"("title": 5)"), "scene 'a': 'title' must be a string"},
      {"cubemap", oneScene(R"("type": "cubemap")"), "scene 'a': 'type' cubemap is not shown"},
      {"multires", oneScene(R"("type": "multires")"), "scene 'a': 'type' multires is not shown"},
      {"other type", oneScene(R"("type": "flat")"), "scene 'a': 'type' must be \"equirectangular\""},
      {"no panorama", R"({"scenes": {"a": {"title": "x"}}})", "scene 'a': 'panorama' is missing"},
      {"http panorama", R"({"scenes": {"a": {"panorama": "http://example.org/a.jpg"}}})",
       "scene 'a': 'panorama' 'http://example.org/a.jpg' is a network address"},
      {"share panorama", R"({"scenes": {"a": {"panorama": "//server/share/a.jpg"}}})",
       "scene 'a': 'panorama' '//server/share/a.jpg' is a network address"},
      {"hot spots an object", oneScene(R"("hotSpots": {})"), "scene 'a': 'hotSpots' must be an array"},
      {"hot spot without yaw", oneScene(R"("hotSpots": [{"pitch": 0}])"), "scene 'a': hot spot 1: 'yaw' is missing"},
      {"hot spot type", oneScene(R"("hotSpots": [{"yaw": 0, "pitch": 0, "type": "link"}])"),
       "scene 'a': hot spot 1: 'type' must be \"scene\" or \"info\""},
      {"link without scene", oneScene(R"("hotSpots": [{"yaw": 0, "pitch": 0, "type": "scene"}])"),
       "scene 'a': hot spot 1: 'sceneId' is missing"},
      {"target yaw word", oneScene(R"("hotSpots": [{"yaw": 0, "pitch": 0, "type": "scene", "sceneId": "a",
        "targetYaw": "left"}])"),
       "scene 'a': hot spot 1: 'targetYaw' must be a number or \"same\" or \"sameAzimuth\""},
      {"second hot spot's pitch", oneScene(R"("hotSpots": [{"yaw": 0, "pitch": 0}, {"yaw": 0, "pitch": [1]}])"),
       "scene 'a': hot spot 2: 'pitch' must be a number"},
      {"first scene unknown", R"({"default": {"firstScene": "b"}, "scenes": {"a": {"panorama": "a.zvo"}}})",
       "default: 'firstScene' names no scene of the tour: 'b'"},
      {"duplicate scene id", R"({"scenes": {"a": {"panorama": "a.zvo"}, "a": {"panorama": "b.zvo"}}})",
       "the key 'a' is given twice in one object"},
      {"deep nesting", "{\"scenes\": " + repeated("[", 100000, "") + repeated("]", 100000, "") + "}",
       "nested deeper than 16 levels"},
      {"100,000 scenes", "{\"scenes\": {" + [] {
         // An entry takes at most 28 bytes, so the text has about 2.8 MB: under the 4 MB limit for
         // files, and the number of scenes is what refuses it.
         std::string s;
         for (int k = 0; k < 100000; ++k) s += (k ? ",\"s" : "\"s") + std::to_string(k) + "\": {\"panorama\": \"a\"}";
         return s;
       }() + "}}",
       "more than 1000 scenes; a tour holds at most 1000"},
      {"1001 scenes", "{\"scenes\": {" + [] {
         std::string s;
         for (int k = 0; k < 1001; ++k) s += (k ? ",\"s" : "\"s") + std::to_string(k) + "\": {\"panorama\": \"a\"}";
         return s;
       }() + "}}",
       "more than 1000 scenes; a tour holds at most 1000"},
      {"501 hot spots", oneScene("\"hotSpots\": [" + repeated(spot, 501) + "]"),
       "scene 'a': 501 hot spots; a scene holds at most 500"},
      {"a long text", oneScene("\"title\": \"" + std::string(2049, 'x') + "\""),
       "scene 'a': 'title' is longer than 2048 bytes"},
      {"too large", std::string(kLargestTourFile + 1, ' '), "larger than 4 MB, the most a tour file may hold"},
      {"invalid UTF-8", oneScene("\"title\": \"\xC3\x28\""), "not a valid JSON file"},
  };
  for (const Refused& c : cases) {
    const Reading r = readText(c.text);
    EXPECT_FALSE(r.read) << c.what;
    // rfind with position 0 only tries the start of the text, so this tests for a prefix; the
    // error may go on after it.
    EXPECT_EQ(r.error.rfind(std::string("dir/tour.json: ") + c.line, 0), 0u) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
    // A refusal leaves no scenes behind, even where an earlier part of the text was sound.
    EXPECT_TRUE(r.tour.scenes.empty()) << c.what;
  }
}

TEST(TourReader, ALinkToNoSceneIsKeptForTheCheckAndRefusedForShowing) {
  const Reading r = readText(oneScene(R"("hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "attic"}])"));
  ASSERT_TRUE(r.read) << r.error;
  // -1 stands for a scene id that was not found; parseTour itself gives no error, and the line
  // comes from linkProblem.
  EXPECT_EQ(r.tour.scenes[0].hotSpots[0].target, -1);
  EXPECT_EQ(linkProblem(r.tour), "dir/tour.json: scene 'a': hot spot 1: 'sceneId' names no scene of the tour: 'attic'");
}

TEST(TourReader, TellsTourFilesFromPictures) {
  const auto looks = [](const std::string& s) {
    return looksLikeTour(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  // The first character that is not white space decides, after a UTF-8 byte order mark if there is
  // one; an opening brace means a tour.
  EXPECT_TRUE(looks("{\"scenes\""));
  EXPECT_TRUE(looks("\xEF\xBB\xBF \r\n\t{"));
  EXPECT_FALSE(looks("sb\x01"));
  EXPECT_FALSE(looks("\xFF\xD8\xFF"));
  EXPECT_FALSE(looks("   "));
  EXPECT_FALSE(looks(""));
}

TEST(TourText, PrintableTextReplacesControlsAndCutsAtCharacters) {
  // Each control character becomes one space; the printable rest of the escape sequence, [31m,
  // stays.
  EXPECT_EQ(printableText("a\x1b[31mb\nc\x7f"), "a [31mb c ");
  // A control or line separator of two or three bytes also becomes a single space: U+0085 and
  // U+2028 here.
  EXPECT_EQ(printableText("x\xC2\x85y\xE2\x80\xA8z"), "x y z");
  EXPECT_EQ(printableText("caf\xC3\xA9 \xC3\xA9t\xC3\xA9"), "caf\xC3\xA9 \xC3\xA9t\xC3\xA9");
  // Each of these characters takes 2 bytes. Within 5 bytes two fit, 4 bytes in all, and the third
  // would be split, so the cut comes before it and the dots are added on top of the limit.
  EXPECT_EQ(printableText("\xC3\xA9\xC3\xA9\xC3\xA9", 5), "\xC3\xA9\xC3\xA9...");
}

TEST(TourText, NetworkAddressesAndFiles) {
  // Schemes count in either case, and so do file: and data: addresses and paths that begin with
  // two slashes or backslashes.
  for (const char* network : {"http://x/a.jpg", "HTTPS://x", "ftp://x", "data:image/png;base64,x", "//host/a", "\\\\host\\a",
                              "file:///a"}) {
    EXPECT_TRUE(isNetworkAddress(network)) << network;
  }
  // A colon makes no scheme after a slash or after a single drive letter.
  for (const char* file : {"a.jpg", "pics/a:b.jpg", "C:\\pics\\a.jpg", "c:/a.jpg", "/home/a.jpg", "./a.jpg"}) {
    EXPECT_FALSE(isNetworkAddress(file)) << file;
  }
}

}  // namespace
}  // namespace zevo
