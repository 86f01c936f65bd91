// Smooth sampling at rest: who wants it (the command line, Q, full screen, wide
// pictures) and when the resting frame is due.
#include <gtest/gtest.h>

#include <utility>

#include "viewer/smooth_rest.h"

namespace zevo {
namespace {

TEST(SmoothRest, TheCommandLineChoosesAndTheLastWordWins) {
  const std::pair<const char*, SmoothChoice> cases[] = {
      {"zevo hall.zvo", SmoothChoice::Automatic},
      {"zevo --smooth hall.zvo", SmoothChoice::On},
      {"zevo --no-smooth -f hall.zvo", SmoothChoice::Off},
      {"zevo --smooth --no-smooth hall.zvo", SmoothChoice::Off},
      {"zevo --no-smooth hall.zvo --smooth", SmoothChoice::On},
      {"zevo --smoothly hall.zvo", SmoothChoice::Automatic},
  };
  for (const auto& [line, choice] : cases) EXPECT_EQ(smoothChoiceOf(line), choice) << line;
}

struct WantCase {
  SmoothChoice choice;
  bool fullScreen;
  int32_t width;
  bool wanted;
};

TEST(SmoothRest, WantedInFullScreenAndForWidePicturesUnlessChosen) {
  const WantCase cases[] = {
      {SmoothChoice::Automatic, false, 1024, false}, {SmoothChoice::Automatic, false, 2048, true},
      {SmoothChoice::Automatic, true, 512, true},    {SmoothChoice::Automatic, false, 0, false},
      {SmoothChoice::On, false, 512, true},          {SmoothChoice::Off, true, 4096, false},
  };
  for (const WantCase& c : cases) {
    SmoothRest rest(c.choice);
    EXPECT_EQ(rest.wanted(c.fullScreen, c.width), c.wanted)
        << static_cast<int>(c.choice) << " " << c.fullScreen << " " << c.width;
    // Q turns it the other way, and once more back.
    rest.toggle(c.fullScreen, c.width);
    EXPECT_EQ(rest.wanted(c.fullScreen, c.width), !c.wanted);
    rest.toggle(c.fullScreen, c.width);
    EXPECT_EQ(rest.wanted(c.fullScreen, c.width), c.wanted);
  }
}

TEST(SmoothRest, DueOnceAfterTheViewRested) {
  SmoothRest rest;
  EXPECT_FALSE(rest.due(1000));  // nothing drawn yet
  const DWORD t = 0xFFFFFFF0u;  // across the tick counter's wrap
  rest.noteFrame(t);
  EXPECT_FALSE(rest.due(t + SmoothRest::kRestMs - 1));
  rest.noteFrame(t + 100);  // the view moved again
  EXPECT_FALSE(rest.due(t + SmoothRest::kRestMs + 50));
  EXPECT_TRUE(rest.due(t + 100 + SmoothRest::kRestMs));
  EXPECT_FALSE(rest.due(t + 100 + 10 * SmoothRest::kRestMs));  // one frame a rest
}

}  // namespace
}  // namespace zevo
