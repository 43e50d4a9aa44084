// Trading days the explorer played around a kill and a start: orders of the
// program that the settings store had let go of while the console still
// worked them. Each story is what a failing seed shrank to.

#include <gtest/gtest.h>

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// The entry fills 1 of 2; the stop's growth is refused and the stop fills
// for its 1, the group leaving its target working for 1; a pair of its own
// is placed for the rest and its stop fills too. The account is flat, the
// first pair's target still works, and the program is killed before it
// cancels it: the store no longer names it, and the start only told of it.
TEST(Restart2Days, AnEarlierPairsTargetLeftOnAFlatAccountIsCancelledAfterAStart) {
  ExpectEveryRuleHolds(R"(seed 506835
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
console 2 refuses the next modify with 104
the trader presses Long Entry
the market moves -7 ticks
the program is killed and started again
)");
}

TEST(Restart2Days, AnEarlierPairsTargetLeftOnAFlatShortIsCancelledAfterAStart) {
  ExpectEveryRuleHolds(R"(seed 506489
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 110
the trader presses Short Entry
the market moves 7 ticks
the program is killed and started again
)");
}

// The entry fills 2 in two parts, the pair grows to 2 and its target fills
// 1; the console then cancels the stop itself (at the console, or for a
// refused move). A group that reduces its members cancels one only when
// nothing is left of it: this stop still had 1, so its id went with it,
// though its partner had begun to fill.
TEST(Restart2Days, AStopTheConsoleCancelsWhileItsTargetFillsIsLetGo) {
  ExpectEveryRuleHolds(R"(seed 507776
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader presses Long Entry
the quote jumps 12 ticks and back
console 2 cancels its working order 2
)");
  ExpectEveryRuleHolds(R"(seed 502652
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Long Entry
the market moves 5 ticks
console 1 refuses the next modify with 202
the quote jumps 5 ticks and back
the trader moves the stop to -1 ticks from the market
)");
}

// Reverse Short fills while the link is down; its exits are placed at the
// reconnect, the market is through the stop and it fills, and the program
// is killed before it hears of it. The start takes back the target, which
// the store still named, on the flat account.
TEST(Restart2Days, ATargetWhoseStopFilledWhileKilledIsCancelledOnTheFlatAccount) {
  ExpectEveryRuleHolds(R"(seed 502081
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader presses Reverse Short
console 1 cancels its working order 1
console 1 cancels its working order 2
console 1 drops the link
the trader presses Long Entry
console 1: the market-data farm breaks
the market moves 9 ticks
the program is killed and started again
)");
}

// A resting short fills in parts on a move through it; its pair's stop
// fills and the group leaves the target for 1 on the flat account. Its
// cancel is refused once (asked again), and two starts follow: the target
// must not outlive them.
TEST(Restart2Days, ATargetLeftByARefusedCancelIsCancelledAfterTwoStarts) {
  ExpectEveryRuleHolds(R"(seed 505045
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 2 fills in parts
the trader double-clicks ladder row 21
the trader presses OFF
the market moves 12 ticks
the market moves 12 ticks
console 2 refuses the next cancel with 161
the program is killed and started again
the program is killed and started again
)");
}

}  // namespace
}  // namespace kestrun::explore
