// The viewer's command line: the image path, the switches and the words.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "viewer/command_line_scan.h"

namespace zevo {
namespace {

// Feeds literal command lines to the scanning functions and compares what they return, with no
// window or picture file involved. The first word of a line stands for the program name, so a
// switch or word there must not count. Path and auto-turn switch are checked together from one
// table, because they share a line yet must not disturb each other. The later tests cover the
// scan's length limit, the full-screen switch, whole-word matching and switches that carry a
// value.
struct LineCase {
  const char* line;
  bool hasPath;
  const char* path;
  bool autoTurn;
};

TEST(CommandLine, PathAndSwitch) {
  // Three backslashes before a quote give one backslash and a literal quote, and two before the
  // closing quote give one backslash and end the path. The words after --kind and --fov are their
  // values, so "--fov 200" alone yields no path.
  const LineCase cases[] = {
      {"zevo.exe \"C:\\my pictures\\hall.zvo\" -s", true, "C:\\my pictures\\hall.zvo", true},
      {"zevo.exe -s C:\\hall.zvo", true, "C:\\hall.zvo", true},
      {"\"C:\\Program Files\\zevo.exe\" -s \"a b.zvo\"", true, "a b.zvo", true},
      {"zevo.exe my pictures.zvo", true, "my", false},  // unquoted: up to the first space
      {"zevo.exe /Spin hall.zvo", true, "hall.zvo", true},
      {"zevo.exe /S hall.zvo", true, "hall.zvo", true},
      {"zevo.exe -x hall.zvo", true, "hall.zvo", false},
      {"zevo.exe -x -S", false, "", true},
      {"zevo.exe", false, "", false},
      {"zevo.exe ", false, "", false},
      {"zevo.exe -s   ", false, "", true},
      {"zevo.exe   hall.zvo   second.zvo", true, "hall.zvo", false},
      {"zevo.exe \"\"", false, "", false},
      {"zevo.exe \"/tmp/x y/hall.zvo\"", true, "/tmp/x y/hall.zvo", false},
      {"zevo.exe \"unclosed path", true, "unclosed path", false},
      // Quotes and backslashes as the Windows convention writes them.
      {"zevo \"a\\\"b.zvo\"", true, "a\"b.zvo", false},
      {"\"/tmp/qu/zvo1.tmp\" -s \"/tmp/qu\\\"ote/zvo2.tmp\"", true, "/tmp/qu\"ote/zvo2.tmp", true},
      {"zevo \"C:\\a b\\\\\\\"c\\\\\"", true, "C:\\a b\\\"c\\", false},
      {"\"zevo.exe\"", false, "", false},
      {"", false, "", false},
      {"zevo --kind equirect photo.jpg", true, "photo.jpg", false},
      {"zevo -s --fov 200 --kind fisheye \"my photo.jpg\"", true, "my photo.jpg", true},
      {"zevo photo.jpg --kind fisheye", true, "photo.jpg", false},
      {"zevo --kind", false, "", false},
      {"zevo --fov 200", false, "", false},
  };
  for (const LineCase& c : cases) {
    // Fresh for each row, so a row expecting an empty path can't inherit the previous row's
    // result.
    std::string path;
    EXPECT_EQ(findImagePath(c.line, path), c.hasPath) << c.line;
    EXPECT_EQ(path, c.path) << c.line;
    EXPECT_EQ(hasAutoTurnSwitch(c.line), c.autoTurn) << c.line;
  }
}

TEST(CommandLine, OnlyTheFirst1023CharactersAreScanned) {
  // The path ends at 9 + 1010 = 1019 characters, inside the limit, so the cut falls in the second
  // word and the path stays whole.
  std::string line = "zevo.exe " + std::string(1010, 'a') + " second";
  std::string path;
  ASSERT_TRUE(findImagePath(line.c_str(), path));
  EXPECT_EQ(path.size(), 1010u);
  // Here the line has 1029 characters, so the path loses its last 6 and keeps 1014.
  line = "zevo.exe " + std::string(1020, 'b');
  ASSERT_TRUE(findImagePath(line.c_str(), path));
  EXPECT_EQ(path.size(), 1023u - 9u);
}

TEST(CommandLine, FullScreenSwitch) {
  const std::pair<const char*, bool> cases[] = {
      {"zevo -f hall.zvo", true},  {"zevo /F hall.zvo", true}, {"zevo -s hall.zvo", false},
      {"zevo hall.zvo", false},    {"-f", false},  // the program name
  };
  for (const auto& [line, fullScreen] : cases) EXPECT_EQ(hasFullScreenSwitch(line), fullScreen) << line;
}

TEST(CommandLine, TheLastOfSeveralWords) {
  struct Case {
    const char* line;
    // Index into the word list passed below, or -1 when none of the words occurs. Position on the
    // command line decides, not order in the list.
    int last;
  };
  const Case cases[] = {
      {"zevo --a x.zvo", 0},          {"zevo --a --b x.zvo", 1}, {"zevo --b x.zvo --a", 0},
      {"zevo --ab x.zvo", -1},        {"zevo \"x --a y.zvo\"", -1},  // inside the path
      {"--a", -1},                    // the program name
  };
  for (const Case& c : cases) EXPECT_EQ(lastWordOf(c.line, {"--a", "--b"}), c.last) << c.line;
}

TEST(CommandLine, Words) {
  EXPECT_TRUE(hasWord("zevo --help", "--help"));
  EXPECT_TRUE(hasWord("zevo -s --version x.zvo", "--version"));
  EXPECT_FALSE(hasWord("zevo --helpful", "--help"));
  EXPECT_FALSE(hasWord("--help", "--help"));  // the program name is not an argument
  EXPECT_FALSE(hasWord(nullptr, "--help"));
}

TEST(CommandLine, SwitchValues) {
  std::string value;
  EXPECT_TRUE(switchValue("zevo --kind dual-fisheye --fov 200 x.jpg", "--fov", value));
  EXPECT_EQ(value, "200");
  EXPECT_TRUE(switchValue("zevo --kind dual-fisheye x.jpg", "--kind", value));
  EXPECT_EQ(value, "dual-fisheye");
  // A switch at the end of the line is still found, and its missing value must clear the
  // "dual-fisheye" left by the call before.
  EXPECT_TRUE(switchValue("zevo x.jpg --kind", "--kind", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(switchValue("zevo --kinds x x.jpg", "--kind", value));
  EXPECT_FALSE(switchValue("--kind x", "--kind", value));
}

}  // namespace
}  // namespace zevo
