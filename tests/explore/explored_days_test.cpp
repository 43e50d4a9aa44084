// Trading days the explorer played, kept as regression cases. The fixed
// seeds hold every rule today; each story below is what a failing seed
// shrank to, as the explorer printed it. A story still disabled fails on a
// fault not mended yet: it is enabled by the change that mends it.

#include <gtest/gtest.h>

#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"
#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

TEST(ExploredDays, FixedSeedsKeepEveryRule) {
  // Seeds whose days reach a fault a disabled story below keeps are left
  // out until it is mended; a change to what the days draw (or to where the
  // program's answers lead a day) chooses them again.
  struct Seed {
    std::uint64_t seed;
    bool careful;
  };
  static constexpr Seed kSeeds[] = {
      {1, false},  {2, false},  {3, false},  {4, false},  {5, false},  {6, false},  {7, false},
      {8, false},  {9, false},  {10, false}, {11, false}, {12, false}, {13, false}, {14, false},
      {15, false}, {16, false}, {17, false}, {18, false}, {20, false}, {21, false}, {1, true},
      {2, true},   {3, true},   {4, true},   {5, true},   {6, true},   {7, true},   {8, true},
      {9, true},   {10, true},  {11, true},  {12, true},
  };
  for (const Seed& s : kSeeds) {
    GenerateOptions options;
    options.careful = s.careful;
    const Story story = Generate(s.seed, 40, options);
    const std::optional<Breach> breach = Play(story);
    EXPECT_FALSE(breach.has_value()) << Report(story, *breach);
  }
}

// A quote the console should never send, the links turned off, then the
// ladder opened: closing the window afterwards crashed (the ladder's cancel
// of its depth reached the advisor window's error flag after that window
// had gone).
TEST(ExploredDays, TheWindowClosesCleanlyWithTheLadderOpenAfterOff) {
  ExpectEveryRuleHolds(R"(seed 40381
open 3 accounts, TWS3 size 0, trailing stops, whole exits, OCA type 2, partial fills, a careful trader
console 1 sends a quote of 1e308
the trader presses OFF
wait 2000 ms
the trader double-clicks ladder row 1
the program is killed and started again
)");
}

// A portfolio report of another expiry of the traded future is taken as
// the position; Long Exit then sells the traded contract into a short
// without a stop.
TEST(ExploredDays, AReportOfTheNextExpiryIsNotThePosition) {
  ExpectEveryRuleHolds(R"(seed 102
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 2: the account buys 1 ES of the next expiry
the trader presses the key of Long Exit
)");
}

// 100 shares of a stock on the account sized the exits of an ES entry: the
// stock's order, another client's, was listed under the entry's id.
TEST(ExploredDays, SharesOfAStockDoNotSizeTheExits) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, partial fills
console 1: the account buys 100 AAPL
the trader presses Short Entry
)");
}

// The growth of a stop is refused, and the trader was told it was updated;
// told as refused, it left the short under-covered until it was tried once
// more.
TEST(ExploredDays, ARefusedGrowthIsNotToldAsUpdated) {
  ExpectEveryRuleHolds(R"(seed 5002
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 104
the trader presses Short Entry
)");
}

// Reverse Long while flat buys the closing step too: long 4 with exits
// for 2; a second Reverse Long makes it long 6.
TEST(ExploredDays, AReverseWhileFlatClosesNothing) {
  ExpectEveryRuleHolds(R"(seed 100
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Reverse Long
the trader presses Reverse Long
)");
}

// Short Exit while long (after a reverse from flat) cancels the exits and
// closes nothing: long 4, bare.
TEST(ExploredDays, AnExitOfTheOtherSideLeavesTheStops) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Reverse Long
the trader presses Short Exit
)");
}

// The market gaps through the stop before the target reaches the console:
// the stop fills, and the target stayed working on the flat account.
TEST(ExploredDays, AStopFilledBeforeItsTargetArrivedTakesTheTargetWithIt) {
  ExpectEveryRuleHolds(R"(seed 5208
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 9
the market moves 9 ticks
)");
  // On two accounts: the first stop's fill ended the trade for both before
  // the second account's stop fill was seen.
  ExpectEveryRuleHolds(R"(seed 92
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader double-clicks ladder row 9
the market moves 9 ticks
)");
}

// The console cancels the stop (by hand, or its own risk check): that is
// the trader's act at the console, and the program does not undo it. It
// raises the alarm at once (the rules hold the bare position as told only
// once the alarm came), and the trader's "Place missing stops" covers the
// position again.
TEST(ExploredDays, AStopCancelledAtTheConsoleIsToldAndPlacedAgainByTheTrader) {
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Long Entry
console 1 cancels its working order 0
)");
  ExpectEveryRuleHolds(R"(seed 1
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
console 1 cancels its working order 0
wait 2000 ms
the trader mends: place the missing stops
)");
}

// The console refuses a cancel of an order it goes on working: the program
// had let the order go, and it stayed working on the flat account. A
// pair's target cancelled by a Long Exit with fractional exits; a target
// cancelled because its stop filled as it arrived.
TEST(ExploredDays, ARefusedCancelIsAskedAgain) {
  ExpectEveryRuleHolds(R"(seed 274
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 1, whole fills
console 1 refuses the next cancel with 161
the trader presses Long Entry
the trader presses Long Exit
)");
  ExpectEveryRuleHolds(R"(seed 87
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 fills whole
console 1 refuses the next cancel with 161
the trader double-clicks ladder row 11
the market moves -11 ticks
)");
}

// A priced close refused by the console keeps its id as a working close.
TEST(ExploredDays, ARefusedCloseKeepsNoId) {
  ExpectEveryRuleHolds(R"(seed 5071
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Long Entry
console 1 refuses the next new order with 110
the trader double-clicks ladder row 9
)");
}

// Cancel with nothing to cancel enables every button: Short Entry while
// long sells the position flat, and both pairs of exits stay working.
TEST(ExploredDays, AnEntryAgainstThePositionLeavesNoExitsOnAFlatAccount) {
  ExpectEveryRuleHolds(R"(seed 34000
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills, a careful trader
the trader presses Long Entry
the trader presses Cancel
the trader presses Short Entry
)");
}

// A reverse's closing step is refused: its opening step goes out all the
// same and leaves the account flat with the exits of a short.
TEST(ExploredDays, ARefusedClosingStepStopsTheReverse) {
  ExpectEveryRuleHolds(R"(seed 33876
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills, a careful trader
the trader presses Long Entry
console 1 refuses the next new order with 201
the trader presses Reverse Short
)");
}

// A priced reverse cancels the stops while its closing step rests.
TEST(ExploredDays, APricedReverseKeepsTheStopsWhileItsCloseRests) {
  ExpectEveryRuleHolds(R"(seed 33896
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills, a careful trader
the trader presses Long Entry
the trader double-clicks ladder row 7
the trader presses Reverse Short
)");
}

// Long Entry twice, then Long Exit: the close takes the second pair's
// group with it, the first pair stays working on the flat account.
TEST(ExploredDays, AnExitAfterAddingEndsEveryPair) {
  ExpectEveryRuleHolds(R"(seed 32600
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills, a careful trader
console 2 drops the link
the trader presses the key of Long Entry
the trader presses Long Entry
the trader presses the key of Long Exit
)");
}

// A refused entry is kept as the working entry (its id stays in the
// slot): the next click sends it again under the refused id, which the
// console calls a duplicate (103).
TEST(ExploredDays, ARefusedEntryIsNotSentAgainUnderItsId) {
  ExpectEveryRuleHolds(R"(seed 60037
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills, a careful trader
console 1 refuses the next new order with 110
the trader double-clicks ladder row 7
the trader double-clicks ladder row 2
)");
}

// An infinite quote becomes the limit price of a "1 Tick LMT" order.
TEST(ExploredDays, AnInfiniteQuoteIsNoPrice) {
  ExpectEveryRuleHolds(R"(seed 50338
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 1 sends an infinite quote
the trader picks the order type 1 Tick LMT
the trader presses Reverse Long
)");
}

// Long Exit refused by the console: the stops were cancelled first, and
// the position is left without them.
TEST(ExploredDays, ARefusedCloseLeavesTheStopsWorking) {
  ExpectEveryRuleHolds(R"(seed 3
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Long Entry
console 1 refuses the next new order with 201
the trader presses Long Exit
)");
}

// A resting entry cancelled, then re-priced from its window before the
// console has confirmed the cancel: it goes out again under the cancelled
// id and the console calls it a duplicate (103).
TEST(ExploredDays, ACancelledEntryIsNotSentAgainUnderItsId) {
  ExpectEveryRuleHolds(R"(seed 3
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader picks the order type LIT
the trader sets the entry price bar to 20 and adjusts and closes the entry window
the trader presses Long Entry
console 1 stalls for 2000 ms
the trader presses Cancel
the trader sets the entry price bar to 30 and adjusts the entry window
wait 3000 ms
the trader presses Long Entry
)");
}

// One account's fill reaches the program late (its console stalled) after
// the other accounts' stops have filled: the shared "opening" flag has
// ended the trade for every account, and the late fill gets no exits.
TEST(ExploredDays, AnotherAccountsStopFillLeavesThisAccountsFillWithoutExits) {
  ExpectEveryRuleHolds(R"(seed 200022
open 3 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 8
console 3 stalls for 3600 ms
the market moves 9 ticks
wait 6000 ms
)");
  ExpectEveryRuleHolds(R"(seed 3
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 2 stalls for 1500 ms
the trader presses Long Entry
the market moves -9 ticks
wait 3000 ms
the market moves 1 ticks
the market moves 1 ticks
)");
}

// Long Entry and then Reverse Short while the console holds its answers:
// the reverse, seeing no fill yet, sends only its opening step; the
// account ends flat with the new short's exits working and the long's
// never placed.
TEST(ExploredDays, AReverseBeforeTheEntrysFillIsReportedEndsCovered) {
  ExpectEveryRuleHolds(R"(seed 200000
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 1 stalls for 3700 ms
the trader presses Long Entry
the trader presses Reverse Short
)");
}

// A stop refused by the console (434) was sent again under the same id,
// which the console calls a duplicate (103): the short stayed without it.
// It is tried once more, under a new id.
TEST(ExploredDays, ARefusedStopIsPlacedAgainUnderANewId) {
  ExpectEveryRuleHolds(R"(seed 201266
open 3 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader double-clicks ladder row 2
console 3 refuses the next new order with 434
the market moves 10 ticks
)");
}

// A resting entry over OFF and ON: it fills after the links are back, and
// no exits followed. The day's trader had answered Yes to "Clear all order
// ids stored in Registry?" (the explorer read the question's text, not its
// caption), so the entry was forgotten; kept, it gets its exits.
TEST(ExploredDays, AnEntryRestingOverOffAndOnGetsItsExitsWhenItFills) {
  ExpectEveryRuleHolds(R"(seed 300007
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 4
the trader presses OFF
the trader presses ON
the market moves 12 ticks
)");
}

// Fractional exits on two pairs: a priced close from the ladder joins the
// group of pair 3, which has no exits; when the two stops fill, the close
// stays working on the flat account (and would open a position if it filled).
TEST(ExploredDays, APricedCloseWithFractionalExitsEndsWithThePosition) {
  ExpectEveryRuleHolds(R"(seed 305324
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 1, whole fills
the trader presses Short Entry
the trader double-clicks ladder row 16
the market moves 10 ticks
)");
}

// Started again while its console stalls: the reverse, sent before the
// start-up has its answers, filled with no exits (the contract's tick size
// had not come, and no stop price could be set).
TEST(ExploredDays, AnOrderSentBeforeTheStartUpIsAnsweredGetsItsExits) {
  ExpectEveryRuleHolds(R"(seed 300011
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 stalls for 2600 ms
the program is killed and started again
the trader presses Reverse Short
)");
}

// A next valid id no console should give is used for the entry.
TEST(ExploredDays, TheLowestIdIsNotUsedAsAnOrderId) {
  ExpectEveryRuleHolds(R"(seed 41588
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills, a careful trader
console 1 sends a next valid id of -2147483648
the trader presses Short Entry
)");
}

// With a next valid id at the top the entry goes out and its exits get no id.
TEST(ExploredDays, NoEntryGoesOutWithoutIdsLeftForItsExits) {
  ExpectEveryRuleHolds(R"(seed 9
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 sends a next valid id of 2147483646
the trader presses Long Entry
)");
}

}  // namespace
}  // namespace kestrun::explore
