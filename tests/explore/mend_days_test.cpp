// Days where the console cancelled a stop and the trader then asked for
// the missing stops.

// The mend while the program cannot see the account (OFF, or the link just
// dropped) places nothing and says so: the bare position stays the
// console's act, told again once the link is back.

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

TEST(MendDays, TheMendWhileTheLinkIsDownLeavesTheBarePartAsTold) {
  ExpectEveryRuleHolds(R"(seed 500051
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader presses Short Entry
the trader double-clicks ladder row 14
console 1 cancels its working order 3
the trader presses OFF
the trader mends: place the missing stops
)");
  ExpectEveryRuleHolds(R"(seed 500178
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
console 2 cancels its working order 0
console 2 drops the link
the trader mends: place the missing stops
)");
}

// The first entry's stop gone at the console (cancelled, or its growth
// refused), an entry added with a pair of its own: the mend's stop joins the
// first pair's group, beside its target, and closes nothing beyond it.
TEST(MendDays, TheMissingStopOfAnEarlierPairAddsNothing) {
  ExpectEveryRuleHolds(R"(seed 501524
open 3 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
console 3 drops the link
console 2 fills the next order off the grid
the trader presses Reverse Long
console 1 cancels its working order 2
wait 1000 ms
the trader presses Long Entry
the trader mends: place the missing stops
)");
  ExpectEveryRuleHolds(R"(seed 502522
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
console 1 drops the link
the trader presses Short Entry
the quote jumps 1 ticks and back
console 2 cancels its working order 0
the trader presses Long Exit
the trader presses Short Entry
the trader mends: place the missing stops
)");
  ExpectEveryRuleHolds(R"(seed 507973
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
console 1 refuses the next modify with 202
console 2 refuses the next new order with 104
the trader presses Long Entry
the trader presses Long Entry
the trader mends: place the missing stops
)");
}

}  // namespace
}  // namespace kestrun::explore
