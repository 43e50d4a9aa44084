// Days where the console cancelled a stop and the trader asked for the
// missing stops while the program could not see the account (OFF, or the
// link just dropped): the mend places nothing then and says so, and the
// bare position stays the console's act, told again once the link is back.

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

}  // namespace
}  // namespace kestrun::explore
