// Trading days the explorer played where a console refused what the
// program sent, or gave it something no order can use, kept as regression
// cases (each story as the explorer shrank it).

#include <gtest/gtest.h>

#include <string>

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// A next valid id no order can use, after the console gave good ones: the
// reverse went out on ids the console had already taken (103).
TEST(RefusalsDays, AnUnusableNextIdLeavesTheProgramsOwnCount) {
  ExpectEveryRuleHolds(R"(seed 1239
open 3 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Long Entry
the trader cancels target 1
console 3 sends a next valid id of -2147483648
the trader presses Reverse Short
)");
}

// The trader keeps the stored ids when asked after a reconnect (the
// question stands in the caption); a next valid id no order can use then
// takes none of them away, and the mend finds nothing to cancel.
TEST(RefusalsDays, AfterAReconnectAnUnusableNextIdKeepsTheStops) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Short Entry
console 1 drops the link
wait 1250 ms
console 1 sends a next valid id of -2147483648
the trader mends: cancel the untracked orders
)");
}

// A ladder close rests beside the exits of a long; the stop moved then went
// out on the close's side (BUY), which the console refused (105) while the
// growth before it had been told as updated.
TEST(RefusalsDays, AMovedStopKeepsItsSideBesideARestingClose) {
  ExpectEveryRuleHolds(R"(seed 819
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Reverse Long
the trader double-clicks ladder row 3
the trader moves the stop to -6 ticks from the market
)");
}

// Each day below has a stop (or its growth) refused once while the entry
// fills in parts: the position stayed under-covered, or the growth of the
// refused stop went out under its id (103). The stop is tried once more, a
// moment later, for what the book then shows uncovered.
TEST(RefusalsDays, ARefusedStopIsTriedOnceMore) {
  // Fractional exits: pair 3's growth refused.
  ExpectEveryRuleHolds(R"(seed 790
open 3 accounts, TWS3 size 4, fixed stops, fractional exits, OCA type 2, partial fills
console 3 refuses the next modify with 103
the trader presses Short Entry
)");
  ExpectEveryRuleHolds(R"(seed 778
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 1 fills in parts
console 1 refuses the next modify with 201
the trader presses Short Entry
)");
  // The first part's stop refused, the second part's growth of it waiting.
  ExpectEveryRuleHolds(R"(seed 1086
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader picks the order type 1 Tick LMT
the trader presses Reverse Long
console 2 refuses the next new order with 201
the market moves -5 ticks
)");
}

// Refused twice, the stop is the console's word: the trader is alarmed with
// what is not covered, and the position is his to mend.
TEST(RefusalsDays, AStopRefusedTwiceIsAnAlarm) {
  ExpectEveryRuleHolds(R"(seed 201266
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader double-clicks ladder row 2
console 1 refuses the next new order with 434
the market moves 10 ticks
console 1 refuses the next new order with 434
)");
}

// The console takes the new stop and cancels it at once (202): its act, as
// a cancel there is. The program tells of the bare short within the bound
// and leaves the mend to the trader.
TEST(RefusalsDays, AStopTheConsoleCancelsOnArrivalIsTold) {
  ExpectEveryRuleHolds(R"(seed 1799
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 9
console 1 refuses the next new order with 202
the market moves 1 ticks
)");
}

// The console cancels the first part's stop at once (202), and the second
// part's growth reaches the cancelled stop (103): the growth is tried once
// more as a stop of its own, for the part it added; the part the console
// cancelled is its act, told and left to the trader.
TEST(RefusalsDays, AGrowthOfAStopTheConsoleCancelledIsTriedForItsPart) {
  ExpectEveryRuleHolds(R"(seed 1772
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader double-clicks ladder row 7
console 2 refuses the next new order with 202
the market moves 10 ticks
)");
}

// A growth told as updated once the console had it, then a "move" to the
// price the stop already works at: sent, the console refused it, and the
// line read as untrue. A move that changes nothing is not sent.
TEST(RefusalsDays, AMoveToWhereTheStopWorksIsNotSent) {
  ExpectEveryRuleHolds(R"(seed 916
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Long Entry
console 1 refuses the next modify with 201
the trader moves the stop to -7 ticks from the market
)");
}

// A move the console refuses: "New stop1" was told as the move went out.
// It is told once the console has made it; a refusal is told as refused.
TEST(RefusalsDays, ARefusedMoveIsNotToldAsMade) {
  for (const char* stops : {"fixed", "trailing"}) {
    SCOPED_TRACE(stops);
    ExpectEveryRuleHolds(std::string("seed 916\nopen 1 accounts, TWS3 size 0, ") + stops +
                         R"( stops, whole exits, OCA type 2, partial fills
the trader presses Long Entry
console 1 refuses the next modify with 201
the trader moves the stop to -12 ticks from the market
)");
  }
}

// The stop moved into the market and filled, and the entry's last part then
// grew it (103: the console had it filled): the refusal is of the growth,
// not of the move told before it.
TEST(RefusalsDays, AGrowthAfterAMoveIsAnotherChange) {
  ExpectEveryRuleHolds(R"(seed 4109
open 3 accounts, TWS3 size 4, fixed stops, whole exits, OCA type 3, partial fills
the trader presses Long Entry
the trader moves the stop to 5 ticks from the market
)");
}

// An entry added after a reverse gets a pair of its own; "cancel the
// untracked orders" took the earlier pair, which no slot names, for
// untracked and cancelled the cover of half the position. While the
// account holds a position, an exit pair of ours is left alone.
TEST(RefusalsDays, TheMendLeavesAnEarlierEntrysPair) {
  ExpectEveryRuleHolds(R"(seed 878
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 refuses the next new order with 202
the trader presses Reverse Long
the trader presses Long Entry
the trader mends: cancel the untracked orders
)");
  ExpectEveryRuleHolds(R"(seed 1371
open 3 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, partial fills
console 3 refuses the next new order with 201
the trader presses Reverse Short
the trader presses Short Entry
the trader mends: cancel the untracked orders
)");
}

// The growth refused, and the trader places the missing stops before the
// retry: the mend put a stop in the next pair's group beside the first
// pair's grown target (orders that could close 3 of a short 2). It grows the
// first pair's stop instead.
TEST(RefusalsDays, TheMendGrowsAStopItsGrowthLeftShort) {
  ExpectEveryRuleHolds(R"(seed 3002
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 434
the trader presses Short Entry
the trader mends: place the missing stops
)");
}

// The growth refused, and the stop fills before its retry: the pair's
// target had grown, and stayed working on the flat account beside the pair
// placed for the rest (mended by cancelling a partner left working after
// its pair's exit filled whole).
TEST(RefusalsDays, AStopFilledBeforeItsRetryLeavesNoTarget) {
  ExpectEveryRuleHolds(R"(seed 1182
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 103
the trader presses Long Entry
the market moves -7 ticks
)");
}

// The growth refused just before the link dropped: the stop's retry waits
// for the link and the console's list, then covers what the book shows.
TEST(RefusalsDays, ARetryWaitsForTheLink) {
  ExpectEveryRuleHolds(R"(seed 778
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 1 fills in parts
console 1 refuses the next modify with 110
the trader presses Long Entry
console 1 drops the link
the market moves -9 ticks
)");
}

// The growth refused, then a reverse before the retry: the retry places no
// stop beside a position about to change side (it stood on the wrong side).
TEST(RefusalsDays, NoRetryOnceAReverseHasBegun) {
  ExpectEveryRuleHolds(R"(seed 793
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader picks the order type 1 Tick LMT
console 1 refuses the next modify with 434
console 1 fills in parts
the trader presses Reverse Long
the market moves -7 ticks
the trader presses Reverse Short
)");
}

// The growth refused, then a priced close from the ladder: the close rests,
// and the retry covers the short meanwhile.
TEST(RefusalsDays, ARetryCoversBesideARestingClose) {
  ExpectEveryRuleHolds(R"(seed 2735
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 2 refuses the next modify with 434
the trader presses Short Entry
the trader double-clicks ladder row 11
)");
}

// New prices from the entry window for an entry the stalled console had
// not answered, and then refused: they reached it as a new order under the
// refused id (103). They are not sent until the console has answered.
TEST(RefusalsDays, NoNewPricesForAnEntryNotAnsweredYet) {
  ExpectEveryRuleHolds(R"(seed 2835
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 1 stalls for 2900 ms
the trader double-clicks ladder row 6
console 1 refuses the next new order with 103
the trader sets the entry price bar to 33 and adjusts and closes the entry window
)");
}

// A priced close rests while the console stalls; the mend "cancel the
// untracked orders" took it for untracked and cancelled it, and the next
// close went out under its id (103, sent again after its cancel).
TEST(RefusalsDays, TheMendLeavesARestingCloseAlone) {
  ExpectEveryRuleHolds(R"(seed 1643
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
the trader picks the order type Bid/Ask LMT
the trader presses Short Exit
console 1 stalls for 3500 ms
the trader mends: cancel the untracked orders
the trader presses Reverse Long
)");
  ExpectEveryRuleHolds(R"(seed 2678
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Long Entry
the trader picks the order type 1 Tick LMT
the trader presses Reverse Short
console 2 stalls for 3800 ms
the trader mends: cancel the untracked orders
the trader presses Long Exit
)");
}

}  // namespace
}  // namespace kestrun::explore
