// Trading days of closes and reverses the explorer played, kept as
// regression cases: each story is what a failing seed shrank to.

#include <gtest/gtest.h>

#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"
#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// A priced close from the ladder rests in the pair's group; the status of
// that close made the exits forget their group, and the stop's move then
// took the stop out of it: the stop filled, and its target and the close
// stayed working on the flat account.
TEST(ReverseDays, AStopMovedWhileACloseRestsStaysInItsPair) {
  ExpectEveryRuleHolds(R"(seed 832
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Short Entry
the trader double-clicks ladder row 18
the trader moves the stop to -1 ticks from the market
)");
}

// A reverse from flat while the console holds its answers: the click's
// entry waits on the link longer than an answer takes, and the rule had
// taken the flat, idle console for the end of the trader's intent.
TEST(ReverseDays, AReverseHeldByAStalledConsoleIsStillTheTradersIntent) {
  ExpectEveryRuleHolds(R"(seed 2159
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 2 stalls for 3600 ms
the trader presses Reverse Long
wait 3000 ms
)");
}

// A priced close from the ladder while the console holds its answers: the
// stop has filled meanwhile, and the close joins a pair the console has
// already ended. Once the program hears of it, the close on the flat
// account is cancelled (it would have opened a long).
TEST(ReverseDays, ACloseThatFindsTheAccountFlatIsCancelled) {
  ExpectEveryRuleHolds(R"(seed 1847
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
console 1 stalls for 1900 ms
the market moves 11 ticks
the trader double-clicks ladder row 13
)");
}

// A priced reverse whose close rests longer than an answer takes: its new
// entry goes once the close has filled, and the console, flat for that
// moment, was taken for a day done with the trader's intent.
TEST(ReverseDays, AReversesEntryAfterALongRestingCloseIsStillTheTradersIntent) {
  ExpectEveryRuleHolds(R"(seed 3236
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Reverse Long
the trader picks the order type Bid/Ask LMT
the trader presses Reverse Short
console 1: the market-data farm is back
wait 2750 ms
the market moves 3 ticks
)");
}

// A resting Long Exit, then a Reverse Long that closes nothing (the
// account is long) while the console holds its answers, then Long Exit
// again: the reverse had cancelled the resting close all the same, and the
// second Long Exit went out under its id before the console confirmed the
// cancel (a duplicate id, 103).
TEST(ReverseDays, ACloseWhoseCancelIsOnItsWayIsNotReplacedUnderItsId) {
  ExpectEveryRuleHolds(R"(seed 9072
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Long Entry
the trader double-clicks ladder row 2
console 1 stalls for 3000 ms
the trader presses Reverse Long
the trader presses Long Exit
)");
}

// A stop moved while the console holds its answers, after a reverse's
// close has gone into the stop's group: the close's first part reduced
// the stop, and the move arriving after it sized the stop up again; the
// old short's stop then stood beside the new long.
TEST(ReverseDays, AStopIsNotMovedWhileTheConsoleHasNotAnsweredItsClose) {
  ExpectEveryRuleHolds(R"(seed 9104
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Reverse Short
console 1 stalls for 3300 ms
the trader presses Reverse Long
the trader moves the stop to 2 ticks from the market
)");
}

// A priced Long Exit rests in the pair's group; Long Entry adds (it cancels
// the resting close and the slots forget the first pair); a second priced
// Long Exit then joined no pair and went out in the cancelled entry's
// group, beside the first pair's stop: together they could sell 2 more
// than the position. A close now joins every pair the console works.
TEST(ReverseDays, ACloseAfterAddingJoinsThePairOfTheEarlierEntry) {
  ExpectEveryRuleHolds(R"(seed 22214
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Reverse Long
the trader picks the order type 1 Tick LMT
the trader presses Long Exit
the trader presses Long Entry
the trader presses the key of Long Exit
)");
}

}  // namespace
}  // namespace kestrun::explore
