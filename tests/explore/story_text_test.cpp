// The explorer's stories as text: what a failing seed prints reads back
// as the same day, so that it can be kept as a regression case.

#include <gtest/gtest.h>

#include "explore/Story.h"

namespace kestrun::explore {
namespace {

TEST(StoryText, EveryGeneratedDayReadsBackAsItself) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Story story = Generate(seed, 80);
    std::string error;
    const std::optional<Story> back = Parse(Text(story), &error);
    ASSERT_TRUE(back.has_value()) << error << "\n" << Text(story);
    EXPECT_EQ(back->seed, story.seed);
    EXPECT_EQ(back->opening, story.opening);
    EXPECT_EQ(back->steps, story.steps) << Text(story);
  }
}

TEST(StoryText, ALineThatIsNoStepIsNamed) {
  std::string error;
  EXPECT_FALSE(
      Parse("seed 3\n"
            "open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole "
            "fills\n"
            "the trader presses Long Entry\n"
            "the trader sells everything\n",
            &error));
  EXPECT_EQ(error, "line 4: not a step: the trader sells everything");
  EXPECT_FALSE(Parse("open 1 accounts\n", &error));
  EXPECT_EQ(error, "line 1: the story starts with its seed");
}

}  // namespace
}  // namespace kestrun::explore
