// Trading days the explorer played in which an order was decided for an
// account from another account's state or from a click's memory instead of
// the account's own book: the price ladder's double clicks, and a close left
// working when the position it was for had gone. Each story is what a
// failing seed shrank to.

#include <gtest/gtest.h>

#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"
#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// A priced close from the ladder rests while the position has fractional
// exits; the stops close the position first, and the close stayed working
// on the flat account (where it opens a new position when it fills).
TEST(AgainstDays, AClosesRestingOrderGoesWhenTheStopsCloseThePosition) {
  ExpectEveryRuleHolds(R"(seed 2898
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 1, whole fills
the trader presses Long Entry
the trader double-clicks ladder row 2
the market moves -11 ticks
)");
  ExpectEveryRuleHolds(R"(seed 1553
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 3, whole fills
the trader presses Reverse Short
the trader double-clicks ladder row 13
the market moves 10 ticks
)");
  // The console held its answers: the stop had filled before the close
  // from the ladder reached it, and the close joined a group already over.
  ExpectEveryRuleHolds(R"(seed 1847
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
console 1 stalls for 1900 ms
the market moves 11 ticks
the trader double-clicks ladder row 13
)");
}

// An entry added while the ladder's close rests forgot the close: it stayed
// working, untracked, and outlived the position.
TEST(AgainstDays, AnEntryWhileACloseRestsTakesTheCloseWithIt) {
  ExpectEveryRuleHolds(R"(seed 18
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 3, whole fills
the trader presses Short Entry
the trader double-clicks ladder row 12
the trader presses Short Entry
the market moves 7 ticks
)");
}

// Short Exit while the ladder's sell entry rests closed nothing, but the
// account took its side: the entry then filled and got the exits of a long
// (a sell stop and target on a short).
TEST(AgainstDays, AnExitThatClosesNothingLeavesTheEntrysSide) {
  ExpectEveryRuleHolds(R"(seed 1188
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 7
the trader presses Short Exit
the market moves 6 ticks
)");
}

// A second click on the ladder while the console held its answers moved
// the first click's entry under its id; the console had refused that entry,
// and took the move for a duplicate (103).
TEST(AgainstDays, TheLadderMovesNoEntryItsConsoleHasNotAnswered) {
  ExpectEveryRuleHolds(R"(seed 822
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 1 stalls for 3400 ms
console 1 refuses the next new order with 201
the trader double-clicks ladder row 16
the trader double-clicks ladder row 19
)");
  ExpectEveryRuleHolds(R"(seed 1671
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 2 refuses the next new order with 110
console 2 stalls for 700 ms
the trader double-clicks ladder row 2
the trader double-clicks ladder row 4
)");
}

// A priced Short Exit rests; Short Entry adds (and takes the resting close
// with it); a second Short Exit then found no pair in the slot (the added
// entry had it to itself) and rested whole in the entry's group, beside the
// earlier pair's stop and target: the two together could close 4 of a
// short 2.
TEST(AgainstDays, AnExitAfterAddingJoinsTheEarlierPair) {
  ExpectEveryRuleHolds(R"(seed 12406
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Reverse Short
the trader picks the order type Bid/Ask LMT
the trader presses Short Exit
the trader presses Short Entry
the trader presses Short Exit
)");
}

}  // namespace
}  // namespace kestrun::explore
