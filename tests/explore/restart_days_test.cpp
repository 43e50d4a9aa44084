// Trading days the explorer played around fills the program met late or in
// an unusual order: fills before the start-up had its answers, an exit's
// fill while its entry still had fills to come. Each is what a failing
// seed shrank to, as the explorer printed it.

#include <gtest/gtest.h>

#include <string_view>

#include "explore/Explorer.h"
#include "explore/Story.h"
#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// A resting entry fills 1 of 2 far below its price; the stop placed for that
// one fills at once, and the entry's second part is reported before the
// stop's fill: the stop's growth to 2 is refused (it had filled), and the
// stop's fill ended the whole trade. The second contract stayed bare.
TEST(RestartDays, AStopsFillEndsTheTradeOnlyForWhatItClosed) {
  ExpectEveryRuleHolds(R"(seed 300007
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader double-clicks ladder row 12
the market moves -12 ticks
)");
}

// A resting entry on two accounts; console 2 stalls, and its entry fills 1
// of 2 meanwhile; the program is killed and started again. The restore
// found the entry still working and took it back, and the part it had
// filled while no one saw it never got a stop.
TEST(RestartDays, APartFilledUnseenGetsItsExitsWhenTheEntryIsRestored) {
  ExpectEveryRuleHolds(R"(seed 9044
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader double-clicks ladder row 5
console 2 stalls for 4000 ms
the quote jumps 8 ticks and back
the program is killed and started again
)");
}

// A reverse's opening step fills 1 of 2 and gets a stop for it; the program
// is killed as the second part fills. On the start the entry is gone and its
// exits work, so the restore took it as protected: short 2 with a stop for 1.
TEST(RestartDays, ExitsOfAPartSeenGrowToWhatFilledWhileKilled) {
  ExpectEveryRuleHolds(R"(seed 9182
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses the key of Reverse Long
the trader presses Reverse Short
the program is killed and started again
)");
}

// A resting sell of 4 on account 3 fills in parts far above its price; its
// stop, already through the market, fills in parts too while the target is
// grown with the entry: a growth the group had not yet reduced set the
// target back up, and once the stop had filled whole the target stayed
// working on the flat account.
TEST(RestartDays, ATargetLeftWorkingByItsStopsFillIsCancelled) {
  ExpectEveryRuleHolds(R"(seed 2297
open 3 accounts, TWS3 size 4, fixed stops, whole exits, OCA type 2, partial fills
the market moves -9 ticks
the trader double-clicks ladder row 5
the market moves 12 ticks
)");
}

// A resting entry fills while the links are off; its exits, placed at ON,
// find the stop through the market: the stop fills in parts before its
// target reaches the console, and the group could not end the target.
TEST(RestartDays, ExitsPlacedAfterOffAndOnEndTogether) {
  ExpectEveryRuleHolds(R"(seed 20792
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader double-clicks ladder row 9
the trader presses OFF
the market moves 12 ticks
)");
}

// Long 2; the target fills 1, then the stop fills the other. The stop's
// fill was counted alone as what the pair closed, and a pair for the
// "rest" was placed on a flat account, which its stop then sold short.
TEST(RestartDays, APairClosesWhatBothItsOrdersFilled) {
  ExpectEveryRuleHolds(R"(seed 30217
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Long Entry
the quote jumps 9 ticks and back
the market moves -10 ticks
)");
}

// Three fractional pairs on account 3's 4 contracts; the entry's last part
// and all three stops fill in one fall. The first stop's fill ended the
// trade while the other pairs still worked, and when the third pair's
// growth came too late the fourth contract kept no stop.
TEST(RestartDays, TheTradeGoesOnWhileItsOtherPairsWork) {
  ExpectEveryRuleHolds(R"(seed 42387
open 3 accounts, TWS3 size 4, fixed stops, fractional exits, OCA type 3, partial fills
the trader presses Reverse Long
the market moves -11 ticks
)");
}

// A resting buy entry; Long Exit closes nothing (flat), OFF, and the entry
// fills while the links are off. The exit had stored its SELL as the last
// side, so at ON the missed fill was taken for a short's and got no exits.
TEST(RestartDays, AnExitThatClosedNothingLeavesTheStoredSide) {
  ExpectEveryRuleHolds(R"(seed 70052
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, whole fills
the trader double-clicks ladder row 17
the trader presses Long Exit
the trader presses OFF
the quote jumps -7 ticks and back
)");
}

}  // namespace
}  // namespace kestrun::explore
