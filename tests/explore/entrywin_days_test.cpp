// Days of the entry price window against a console that is slow to answer,
// and of entries added to a position.

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// New prices from the entry window for an entry the stalled console had
// not answered, and then refused: they reached it as a new order under the
// refused id (103). They wait for the console's answer and go with the
// refusal.
TEST(EntryWindowDays, NoNewPricesGoUnderAnEntryTheConsoleRefused) {
  ExpectEveryRuleHolds(R"(seed 200973
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader picks the order type Bid/Ask LMT
console 2 stalls for 2000 ms
console 2 refuses the next new order with 104
the trader presses Short Entry
the trader sets the entry price bar to 95 and adjusts the entry window
)");
  ExpectEveryRuleHolds(R"(seed 201412
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader picks the order type MIT
the trader sets the entry price bar to 0 and adjusts and closes the entry window
console 1 refuses the next new order with 103
console 1 stalls for 1400 ms
the trader presses Short Entry
the trader sets the entry price bar to 29 and adjusts the entry window
)");
  ExpectEveryRuleHolds(R"(seed 202132
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 refuses the next new order with 103
console 1 stalls for 1500 ms
the trader double-clicks ladder row 13
the trader sets the entry price bar to 26 and adjusts the entry window
)");
}

// The console was asked to refuse the program's next cancel, and its own
// cancel of the position's stop took that refusal: the stop went on
// working. Counted as a stop the console had taken away, the position was
// held bare, and the Short Entry added to it (filled, its own pair on its
// way) broke cover at once.
TEST(EntryWindowDays, AnAddedEntryAfterARefusedConsoleCancelGetsItsPair) {
  ExpectEveryRuleHolds(R"(seed 200043
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 1 refuses the next cancel with 161
the trader picks the order type LMT
the trader presses the key of Reverse Long
the trader presses Short Entry
the trader double-clicks ladder row 12
console 1 cancels its working order 3
wait 1000 ms
the trader presses Short Entry
)");
}

// Not mended yet. An entry the trader cancels (Cancel, or the cancel a
// Reverse sends ahead of its own entry) while the console holds its
// answers, and that has filled before the cancel reached the console: its
// slot was let go at the cancel, and the fill gets no exits (short 2 or 4
// with stops for none or 2; the protection check's alarm tells it).
TEST(EntryWindowDays, DISABLED_AnEntryCancelledAfterItFilledGetsItsExits) {
  ExpectEveryRuleHolds(R"(seed 300030
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 5
console 1 stalls for 4000 ms
the trader double-clicks ladder row 20
the trader presses the key of Cancel
the trader presses Reverse Short
)");
  ExpectEveryRuleHolds(R"(seed 300295
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader double-clicks ladder row 5
console 1 stalls for 4000 ms
the trader presses Reverse Long
the market moves 7 ticks
)");
}

}  // namespace
}  // namespace kestrun::explore
