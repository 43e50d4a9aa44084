// Trading days where an entry the trader's next click replaced fills on
// after that click: the console refused to cancel it (161), or held its
// answers while the entry went on filling ahead of the cancel.

#include "tests/explore/ExpectStory.h"

namespace kestrun::explore {
namespace {

// Short Exit while the reverse's entry is still filling: the close takes
// what has filled, the cancel of the rest is refused, and the rest fills
// into a position with no stop.
TEST(Reverse2Days, AnEntryFillingOnAfterAnExitIsClosedToo) {
  ExpectEveryRuleHolds(R"(seed 500620
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, partial fills
the trader presses Reverse Long
console 2 refuses the next cancel with 161
the trader presses Reverse Short
the trader presses Short Exit
)");
}

// A reverse whose close was sized before the replaced entry's last fill:
// that fill made the new entry end one short of its stops.
TEST(Reverse2Days, AReplacedEntryFillingOnAfterAReverseIsClosedToo) {
  ExpectEveryRuleHolds(R"(seed 505860
open 3 accounts, TWS3 size 4, fixed stops, whole exits, OCA type 3, partial fills
console 3 refuses the next cancel with 161
the trader presses Reverse Short
the trader presses Reverse Long
)");
}

// A reverse from flat is an entry that replaces the priced entry still
// resting; that one's cancel is refused and it fills after the new one,
// leaving the account flat with the new entry's exits working.
TEST(Reverse2Days, AnEntryReplacedByAReverseFromFlatIsClosedWhenItFills) {
  ExpectEveryRuleHolds(R"(seed 500214
open 1 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 1, whole fills
the trader double-clicks ladder row 15
console 1 refuses the next cancel with 161
the trader presses Reverse Short
the quote jumps -8 ticks and back
)");
}

// The reverse's entry is still filling in parts when a priced close from
// the ladder replaces it; the console stalls, and the entry's last part
// fills before the cancel reaches it.
TEST(Reverse2Days, AnEntryFillingOnWhileTheConsoleStallsIsClosedToo) {
  ExpectEveryRuleHolds(R"(seed 500016
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 3, partial fills
the trader presses Reverse Long
the trader presses Reverse Short
console 2 stalls for 3500 ms
the trader double-clicks ladder row 15
)");
}

// The same with a new entry after a reverse: the replaced reverse's entry
// filled on during the stall and its part stood beside the new pair.
TEST(Reverse2Days, AReversesEntryFillingOnBeforeTheNextEntryIsClosedToo) {
  ExpectEveryRuleHolds(R"(seed 500133
open 2 accounts, TWS3 size 0, fixed stops, whole exits, OCA type 2, whole fills
console 2 fills in parts
the trader presses Reverse Short
the trader presses Reverse Long
console 2 stalls for 3000 ms
the trader presses Long Entry
)");
}

}  // namespace
}  // namespace kestrun::explore
