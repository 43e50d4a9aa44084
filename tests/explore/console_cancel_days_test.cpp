// Days where the console itself cancelled a stop: the bare part is the
// console's act, told by the alarm, and stays so while the position only
// shrinks through the other pairs' exits.

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// Pair 1's stop cancelled at the console; pair 2's stop fills: the one
// contract left is the one whose stop the console took away.
TEST(ConsoleCancelDays, AnotherPairsFillLeavesTheCancelledPartAsTold) {
  ExpectEveryRuleHolds(R"(seed 899
open 2 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 1, whole fills
the trader presses the key of Long Entry
console 2 cancels its working order 2
the market moves -12 ticks
)");
  ExpectEveryRuleHolds(R"(seed 794
open 1 accounts, TWS3 size 0, fixed stops, fractional exits, OCA type 1, whole fills
the trader presses Reverse Short
console 1 cancels its working order 0
the trader moves the stop to 1 ticks from the market
)");
}

}  // namespace
}  // namespace kestrun::explore
