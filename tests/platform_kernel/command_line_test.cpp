// The command line: splitting and joining by the Windows convention, this process's own
// line, and the viewer's way of finding its image path in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/command_line.h"
#include "tests/platform_kernel/viewer_command_line.h"
#include "platform/win32.h"

namespace {

using Words = std::vector<std::string>;

// Checks that a list of words and a single command line convert into each other without loss, and
// that code reading only the line finds the same words. Splitting is pinned down by fixed cases
// first; the joining tests then use it to read back what was joined. The last test passes joined
// lines to the viewer's own path search, which has to agree with the quoting that joining applies.
TEST(CommandLine, SplitsByTheConvention) {
  struct Case {
    const char* line;
    Words words;
  };
  // Backslashes count as escapes only before a quote: each pair gives one backslash, and an odd
  // one left over makes the quote literal. So a\\\"b gives a\"b, while a\\b keeps both
  // backslashes. Inside quotes, a doubled quote gives one literal quote.
  const Case cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
      {"prog   a\tb  ", {"prog", "a", "b"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      {"prog x\"y z\"w", {"prog", "xy zw"}},
      {"prog \"\"", {"prog", ""}},
      {"\"a\\b\\\" c", {"a\\b\\", "c"}},  // no escapes in the program name
      {"prog \"unterminated arg", {"prog", "unterminated arg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::splitCommandLine(c.line), c.words) << c.line;
}

TEST(CommandLine, JoinedWordsSplitBackUnchanged) {
  // These are the words that simple quoting would damage: empty ones, ones with blanks or quotes,
  // and ones ending in backslashes, which would escape a closing quote if they were not doubled.
  const Words cases[] = {
      {"prog"},
      {"/usr/bin/my prog", "-s", "/tmp/a b.zvo"},
      {"prog", ""},
      {"prog", "a\"b", "c\\", "d\\\\\"e", "tab\there", "\\\\server\\share\\"},
      {"prog", "trailing\\", "in side\\"},
      {"prog", "\"\"", "\\\""},
  };
  for (const Words& words : cases) {
    const std::string line = platform::joinCommandLine(words);
    EXPECT_EQ(platform::splitCommandLine(line), words) << line;
  }
  EXPECT_EQ(platform::joinCommandLine({"prog", "a", "b c"}), "prog a \"b c\"");
  EXPECT_EQ(platform::joinCommandLine({"my prog", "x"}), "\"my prog\" x");
  // Short options such as -s and /S stay bare, while words that start with a slash and are longer,
  // even /b1, are quoted although they contain no blank.
  EXPECT_EQ(platform::joinCommandLine({"/bin/prog", "-s", "/S", "/tmp/a", "/b1"}),
            "\"/bin/prog\" -s /S \"/tmp/a\" \"/b1\"");
}

TEST(CommandLine, WinMainReceivesTheLineAfterTheProgramName) {
  struct Case {
    const char* line;
    const char* rest;
  };
  // The program name runs to the first blank outside quotes, so the x right after the closing
  // quote still belongs to it and the rest is "y". Blanks before the rest are skipped, but its
  // quotes are kept.
  const Case cases[] = {
      {"prog", ""},
      {"prog  a b", "a b"},
      {"\"my prog\" \"a b\"", "\"a b\""},
      {"\"my prog\"x y", "y"},
      {"prog\t-s", "-s"},
  };
  for (const Case& c : cases) EXPECT_STREQ(platform::skipProgramName(c.line), c.rest) << c.line;
}

TEST(CommandLine, ThisProcessHasItsArgumentsAsOneLine) {
  const char* line = GetCommandLineA();
  ASSERT_NE(line, nullptr);
  // Compares the two pointers, not the text.
  EXPECT_EQ(line, GetCommandLineA()) << "the same buffer each time";
  const Words words = platform::splitCommandLine(line);
  ASSERT_FALSE(words.empty());
  EXPECT_NE(words[0].find("platform_kernel_test"), std::string::npos) << line;
}

TEST(CommandLine, TheViewerReadsBackThePathOfAJoinedLine) {
  const Words cases[] = {
      {"/opt/zevo/zevo", "/tmp/zvo1A2B.tmp"},
      {"/opt/zevo/zevo", "-s", "/tmp/zvo1A2B.tmp"},
      {"/home/me/my programs/zevo", "/s", "/home/me/My Pictures/room one.zvo"},
      {"zevo", "-x", "/tmp/with  two spaces.zvo", "ignored"},
      {"zevo", "relative/path.zvo"},
  };
  for (const Words& words : cases) {
    const std::string line = platform::joinCommandLine(words);
    // The path is the last word, except in the case with a trailing extra word, where it is
    // words[2]. The double blank in that path must survive.
    EXPECT_EQ(zevo::test::viewerImagePath(line), words.back() == "ignored" ? words[2] : words.back()) << line;
  }
}

}  // namespace
