// The explorer's rules over one account's two sides, each shown holding
// and each shown breaking on the smallest state that breaks it.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "explore/Invariants.h"

namespace kestrun::explore {
namespace {

struct Sides {
  std::deque<sim::SimOrder> orders;
  AccountSlot slot;
  AccountSides a;

  explicit Sides(double position, int long_intent = 2, int short_intent = 2) {
    a.console_position = position;
    a.long_intent = long_intent;
    a.short_intent = short_intent;
    slot.position = static_cast<int>(position);
    a.slot = &slot;
  }
  Sides& Add(int id, const char* action, const char* type, double quantity,
             const char* group = "") {
    sim::SimOrder& o = orders.emplace_back();
    o.request.order_id = id;
    o.request.action = action;
    o.request.order_type = type;
    o.request.quantity = quantity;
    o.request.oca_group = group;
    a.working.push_back(&o);
    return *this;
  }
};

// A stop growth the console refused leaves the stop at the first part's
// size: the position is short of cover, and the protection check must have
// said so (it once counted the refused quantity as cover and stayed quiet).
TEST(ExplorerRules, AShortfallOfStopsMustHaveBeenTold) {
  Sides refused_growth(2);
  refused_growth.Add(2, "SELL", "STP", 1, "SL1_1").Add(3, "SELL", "LMT", 2, "SL1_1");
  EXPECT_NE(ABarePositionIsTold(refused_growth.a, false), "");
  EXPECT_EQ(ABarePositionIsTold(refused_growth.a, true), "");
  Sides wrong_side(-2);
  wrong_side.Add(2, "SELL", "STP", 2);
  EXPECT_NE(ABarePositionIsTold(wrong_side.a, false), "");
  // Covered whole, or more (the cover rule's to judge), or flat: nothing to tell.
  Sides covered(2);
  covered.Add(2, "SELL", "TRAIL", 2, "SL1_1");
  EXPECT_EQ(ABarePositionIsTold(covered.a, false), "");
  Sides doubled(-2);
  doubled.Add(2, "BUY", "STP", 2).Add(4, "BUY", "STP", 2);
  EXPECT_EQ(ABarePositionIsTold(doubled.a, false), "");
  EXPECT_EQ(ABarePositionIsTold(Sides(0).a, false), "");
}

// A close resting beside a pair it does not join could close more than the
// position: the protection check must have said so before it fills (it
// once raised nothing until the orders over-filled). A reverse's working
// entry is meant to go on and is no over-close.
TEST(ExplorerRules, OrdersThatCouldOverCloseMustHaveBeenTold) {
  Sides beside(2);
  beside.Add(2, "SELL", "STP", 2, "SL1_1").Add(3, "SELL", "LMT", 2, "SL1_1");
  beside.Add(4, "SELL", "LMT", 2);
  EXPECT_NE(AnOverCloseIsTold(beside.a, false), "");
  EXPECT_EQ(AnOverCloseIsTold(beside.a, true), "");
  Sides joined(2);
  joined.Add(2, "SELL", "STP", 2, "SL1_1").Add(3, "SELL", "LMT", 2, "SL1_1");
  joined.Add(4, "SELL", "LMT", 2, "SL1_1");
  EXPECT_EQ(AnOverCloseIsTold(joined.a, false), "");
  Sides reversing(-2);
  reversing.Add(2, "BUY", "STP", 2, "SL1_1").Add(5, "BUY", "LMT", 2, "SL1_1");
  reversing.Add(6, "BUY", "LMT", 2);
  reversing.slot.entryOrderId = 6;
  EXPECT_EQ(AnOverCloseIsTold(reversing.a, false), "");
  EXPECT_EQ(AnOverCloseIsTold(Sides(0).a, false), "");
}

TEST(ExplorerRules, EachHoldsOnACoveredLongAndBreaksOnItsOwnFault) {
  Sides covered(2);
  covered.Add(2, "SELL", "STP", 2, "SL1_1").Add(3, "SELL", "LMT", 2, "SL1_1");
  covered.slot.stopOrderId[1] = 2;
  covered.slot.limitOrderId[1] = 3;
  EXPECT_EQ(StopsCoverThePosition(covered.a), "");
  EXPECT_EQ(NothingButEntriesOnAFlatAccount(covered.a), "");
  EXPECT_EQ(NoOrderAddsBeyondIntent(covered.a), "");
  EXPECT_EQ(BookAgreesWithTheConsole(covered.a), "");
  EXPECT_EQ(EveryKeptIdIsHeld(covered.a), "");

  Sides half(2);
  half.Add(2, "SELL", "TRAIL", 1);
  EXPECT_NE(StopsCoverThePosition(half.a), "");
  Sides doubled(2);
  doubled.Add(2, "SELL", "STP", 2).Add(4, "SELL", "STP", 2);
  EXPECT_NE(StopsCoverThePosition(doubled.a), "");
  Sides wrong_side(-2);
  wrong_side.Add(2, "SELL", "STP", 2);
  EXPECT_NE(StopsCoverThePosition(wrong_side.a), "");

  Sides flat_target(0);
  flat_target.Add(3, "SELL", "LMT", 2, "SL1_1");
  EXPECT_NE(NothingButEntriesOnAFlatAccount(flat_target.a), "");
  Sides flat_entry(0);
  flat_entry.Add(5, "BUY", "LMT", 2, "Ord5");
  EXPECT_EQ(NothingButEntriesOnAFlatAccount(flat_entry.a), "");
  EXPECT_EQ(StopsCoverThePosition(flat_entry.a), "");

  // A priced close resting beside the stop could leave the account short.
  Sides over_close(2, 2, 0);
  over_close.Add(2, "SELL", "STP", 2, "SL1_1").Add(7, "SELL", "LMT", 2, "Ord1");
  EXPECT_NE(NoOrderAddsBeyondIntent(over_close.a), "");
  Sides beyond(2, 2, 0);
  beyond.Add(2, "SELL", "STP", 2).Add(8, "BUY", "MKT", 2);
  EXPECT_NE(NoOrderAddsBeyondIntent(beyond.a), "");

  Sides other_book(2);
  other_book.slot.position = 100;
  EXPECT_NE(BookAgreesWithTheConsole(other_book.a), "");
  Sides gone(2);
  gone.slot.stopOrderId[2] = 9;
  EXPECT_NE(EveryKeptIdIsHeld(gone.a), "");

  // The entry id: a filled entry stays the trade's, a refused or an
  // unfilled cancelled one does not.
  Sides entry(0);
  entry.slot.entryOrderId = 1;
  EXPECT_NE(EveryKeptIdIsHeld(entry.a), "");  // the console never took it
  sim::SimOrder cancelled;
  cancelled.status = sim::OrderStatus::Cancelled;
  entry.a.entry = &cancelled;
  EXPECT_NE(EveryKeptIdIsHeld(entry.a), "");
  cancelled.filled = 2;
  EXPECT_EQ(EveryKeptIdIsHeld(entry.a), "");
}

}  // namespace
}  // namespace kestrun::explore
