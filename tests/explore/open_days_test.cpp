// Days the explorer still breaks a rule on, as it shrank them on the
// evening's main; each is kept disabled until the change that mends it
// enables it.

#include <gtest/gtest.h>

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// TWS3's entry of 4 fills whole; the quote's jump fills its target 2 of 4.
// The position is 2 and the stop still stands for 4: the pair's reduction
// and the program's growth of the stop cross.
TEST(OpenDays, DISABLED_ATargetsPartFillLeavesTheStopAtThePosition) {
  ExpectEveryRuleHolds(R"(seed 3089178
open 3 accounts, TWS3 size 4, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Long Entry
the quote jumps 11 ticks and back
)");
}

// The target fills while the console holds its answers; Long Exit, sized
// from the long the program still sees, joins the pair's group after the
// target filled it, and the console fills it: short 2 with no stop. What a
// console does with an order sent into a group already done is not in the
// broker's documentation; the choice is the simulated console's first.
TEST(OpenDays, DISABLED_ACloseSentIntoAGroupAlreadyFilledOpensNothing) {
  ExpectEveryRuleHolds(R"(seed 3000234
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
the trader presses Long Entry
console 1 stalls for 2500 ms
the market moves 11 ticks
the trader presses Long Exit
)");
}

// The console cancels the stop, then cancels the stop the mend places (202
// on arrival): no alarm tells the trader the position is bare again.
TEST(OpenDays, DISABLED_AMendedStopTheConsoleCancelsIsTold) {
  ExpectEveryRuleHolds(R"(seed 3000292
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader presses Short Entry
console 1 cancels its working order 2
console 1 refuses the next new order with 202
the trader mends: place the missing stops
)");
}

}  // namespace
}  // namespace kestrun::explore
