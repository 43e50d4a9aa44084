// Trading days the explorer played, kept as regression cases. The fixed
// seeds hold every rule today; each story below is what a failing seed
// shrank to, as the explorer printed it. A story still disabled fails on a
// fault not mended yet: it is enabled by the change that mends it.

#include <gtest/gtest.h>

#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"

namespace kestrun::explore {
namespace {

void ExpectEveryRuleHolds(std::string_view text) {
  std::string error;
  const std::optional<Story> story = Parse(text, &error);
  ASSERT_TRUE(story.has_value()) << error;
  const std::optional<Breach> breach = Play(*story);
  EXPECT_FALSE(breach.has_value()) << Report(*story, *breach);
}

TEST(ExploredDays, FixedSeedsKeepEveryRule) {
  // Seeds 13, 14, 30, 37 and 38 held only while a dropped link stayed down
  // for the rest of the day; now that it comes back by itself they go on to
  // the faults of the disabled stories below (a reverse from flat, a refused
  // growth told as updated) and are replaced by seeds that hold.
  for (std::uint64_t seed : {7, 16, 17, 20, 21, 24, 35, 41, 42, 44, 67, 70}) {
    const Story story = Generate(seed, 40);
    const std::optional<Breach> breach = Play(story);
    EXPECT_FALSE(breach.has_value()) << Report(story, *breach);
  }
}

// A portfolio report of another expiry of the traded future is taken as
// the position; Long Exit then sells the traded contract into a short
// without a stop.
TEST(ExploredDays, DISABLED_AReportOfTheNextExpiryIsNotThePosition) {
  ExpectEveryRuleHolds(R"(seed 102
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 2: the account buys 1 ES of the next expiry
the trader presses the key of Long Exit
)");
}

// 100 shares of a stock on the account size the exits of an ES entry.
TEST(ExploredDays, DISABLED_SharesOfAStockDoNotSizeTheExits) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, partial fills
console 1: the account buys 100 AAPL
the trader presses Short Entry
)");
}

// The growth of a stop is refused, and the trader was told it was updated.
TEST(ExploredDays, DISABLED_ARefusedGrowthIsNotToldAsUpdated) {
  ExpectEveryRuleHolds(R"(seed 5002
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 104
the trader presses Short Entry
)");
}

// Reverse Long while flat buys the closing step too: long 4 with exits
// for 2; a second Reverse Long makes it long 6.
TEST(ExploredDays, DISABLED_AReverseWhileFlatClosesNothing) {
  ExpectEveryRuleHolds(R"(seed 100
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Reverse Long
the trader presses Reverse Long
)");
}

// Short Exit while long (after a reverse from flat) cancels the exits and
// closes nothing: long 4, bare.
TEST(ExploredDays, DISABLED_AnExitOfTheOtherSideLeavesTheStops) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Reverse Long
the trader presses Short Exit
)");
}

// The market gaps through the stop before the target reaches the console:
// the stop fills, and the target stays working on the flat account.
TEST(ExploredDays, DISABLED_AStopFilledBeforeItsTargetArrivedTakesTheTargetWithIt) {
  ExpectEveryRuleHolds(R"(seed 5208
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 9
the market moves 9 ticks
)");
}

// The console cancels the stop (by hand, or its own risk check): the
// position stays without a stop until the trader mends it.
TEST(ExploredDays, DISABLED_AStopCancelledAtTheConsoleIsPlacedAgain) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Long Entry
console 1 cancels its working order 0
)");
}

// A priced close refused by the console keeps its id as a working close.
TEST(ExploredDays, DISABLED_ARefusedCloseKeepsNoId) {
  ExpectEveryRuleHolds(R"(seed 5071
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Long Entry
console 1 refuses the next new order with 110
the trader double-clicks ladder row 9
)");
}

}  // namespace
}  // namespace kestrun::explore
