// Ids follow the console: what it reports cancelled or filled leaves
// neither the account's slots nor the store, whichever way it ended.

#include <gtest/gtest.h>

#include "kit/Format.h"
#include "tests/trading/exits_world.h"
#include "trading/OrderIdFollow.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace cat = catalogue;
namespace mw = main_window;

void ExpectNothingStored(ExitsWorld& w, int n) {
  const TwsIndex tws = static_cast<TwsIndex>(n);
  const AccountSlot& a = w.slot(n);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(a.stopOrderId[static_cast<std::size_t>(k)], 0) << k;
    EXPECT_EQ(a.limitOrderId[static_cast<std::size_t>(k)], 0) << k;
    EXPECT_EQ(w.LastOrders().ReadInt(cat::LastStopOrderId(k, tws), 0), 0) << k;
    EXPECT_EQ(w.LastOrders().ReadInt(cat::LastLimitOrderId(k, tws), 0), 0) << k;
  }
}

// Both accounts' stops fill on one move, in parts. The first complete fill
// ends the shared "opening" flag, so the second account's fill and the
// cancellation of its target by their group reach order status as if
// after a closing order.
TEST(OrderIdFollow, StopsFillingOnTwoAccountsLeaveNoIdBehind) {
  ExitsWorld w(2, /*partial_fills=*/true);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  w.Quote(6000.00, 6000.25, 6000.25);
  for (int n = 1; n <= 2; ++n) ASSERT_NE(w.slot(n).stopOrderId[1], 0);
  w.Quote(5980.00, 5980.25, 5980.00);
  w.Quote(5979.75, 5980.00, 5979.75);
  w.Quote(5979.50, 5979.75, 5979.50);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), 0.0);
    ExpectNothingStored(w, n);
  }
}

TEST(OrderIdFollow, AnExitCancelledAtTheConsoleIsCleared) {
  ExitsWorld w(1);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  const int stop_id = w.slot(1).stopOrderId[1];
  const int limit_id = w.slot(1).limitOrderId[1];
  ASSERT_NE(stop_id, 0);
  // The trader cancels the stop in the console's own window.
  w.console(1).engine().Cancel(sim::OrderKey{0, stop_id});
  w.Pump();
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, TwsIndex::Tws1)), 0);
  EXPECT_EQ(w.slot(1).limitOrderId[1], limit_id);
  EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(1, TwsIndex::Tws1)), limit_id);
}

// The pair's group reduces its members: while the target has begun to
// fill, a stop cancelled with nothing left is the group's (the pair stays
// until the target is done), one cancelled with some of it left is the
// console's own and goes.
TEST(OrderIdFollow, AStopCancelledWhileItsTargetFillsGoesOnlyWhenTheConsoleCancelledIt) {
  for (const int left : {0, 1}) {
    SCOPED_TRACE(left);
    ExitsWorld w(1);
    w.entry.OnActionButton(ActionButton::LongEntry);
    w.Pump();
    const int stop_id = w.slot(1).stopOrderId[1];
    const int limit_id = w.slot(1).limitOrderId[1];
    ASSERT_NE(stop_id, 0);
    ASSERT_NE(limit_id, 0);
    w.ReportToLoop(1, limit_id, "Submitted", 1, 1, 6002.25, 6002.25);
    w.ReportToLoop(1, stop_id, "Cancelled", 0, left, 0.0, 0.0);
    EXPECT_EQ(w.slot(1).stopOrderId[1], left == 0 ? stop_id : 0);
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, TwsIndex::Tws1)), left == 0 ? stop_id : 0);
    EXPECT_EQ(w.slot(1).limitOrderId[1], limit_id);
  }
}

TEST(OrderIdFollow, AClosingOrderIsStoredUntilItIsDone) {
  ExitsWorld w(1);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  w.slot(1).position = 2;  // as the console's portfolio report would set it
  // A Long Exit at a limit above the market rests.
  w.shared.entryLimitPriceText = "6100";
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongExit);
  w.Pump();
  const int closing_id = w.slot(1).closingOrderId;
  ASSERT_NE(closing_id, 0);
  EXPECT_TRUE(w.WorkingAtConsole(1, closing_id));
  EXPECT_EQ(w.StoredInt(cat::LastCloseOrderId(TwsIndex::Tws1)), closing_id);
  w.console(1).engine().Cancel(sim::OrderKey{0, closing_id});
  w.Pump();
  EXPECT_EQ(w.slot(1).closingOrderId, 0);
  EXPECT_EQ(w.StoredInt(cat::LastCloseOrderId(TwsIndex::Tws1)), 0);
}

// An order the console refuses before it ever reports it works nowhere: its
// id leaves the slot and the store, the trader is told, and the next order
// goes under a new id (the refused one would be a duplicate to the console).
TEST(OrderIdFollow, AnOrderRefusedBeforeItWasReportedLeavesNoId) {
  struct Case {
    const char* name;
    bool in_position;  // the refused order is the priced Long Exit
    int code;
  };
  for (const Case& c : {Case{"entry", false, 110}, Case{"entry", false, 201},
                        Case{"closing order", true, 434}, Case{"closing order", true, 103}}) {
    SCOPED_TRACE(Format("%s %i", c.name, c.code));
    ExitsWorld w(1);
    if (c.in_position) {
      w.entry.OnActionButton(ActionButton::LongEntry);
      w.Pump();
      w.shared.entryLimitPriceText = "6100";
    } else {
      w.shared.entryLimitPriceText = "5990";
    }
    const int stop_id = w.slot(1).stopOrderId[1];
    w.entry.SelectOrderType(mw::kTypeLimit);
    w.console(1).engine().RefuseNext(sim::RefusedRequest::NewOrder, c.code);
    const int refused = w.slot(1).nextOrderId;
    const std::string stored =
        c.in_position ? cat::LastCloseOrderId(TwsIndex::Tws1) : cat::LastOrderId(TwsIndex::Tws1);
    w.entry.OnActionButton(c.in_position ? ActionButton::LongExit : ActionButton::LongEntry);
    ASSERT_EQ(w.StoredInt(stored), refused);
    w.Pump();
    EXPECT_EQ(c.in_position ? w.slot(1).closingOrderId : w.slot(1).entryOrderId, 0);
    EXPECT_EQ(w.StoredInt(stored), 0);
    EXPECT_TRUE(w.HasLine(Format("TWS1: the console refused %s %i (code %i): it is not working",
                                 c.name, refused, c.code)));
    // A refused close leaves the position's stop as it was.
    if (c.in_position) {
      EXPECT_EQ(w.slot(1).stopOrderId[1], stop_id);
      EXPECT_TRUE(w.WorkingAtConsole(1, stop_id));
    }
    // The trader tries again: a new id, which the console takes.
    w.events.errors.clear();
    w.entry.OnActionButton(c.in_position ? ActionButton::LongExit : ActionButton::LongEntry);
    w.Pump();
    const int again = c.in_position ? w.slot(1).closingOrderId : w.slot(1).entryOrderId;
    EXPECT_GT(again, refused);
    EXPECT_TRUE(w.WorkingAtConsole(1, again));
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

// The market is through the stop before it reaches the console (the entry
// is recorded, not sent: its fill is reported here): the stop fills on
// arrival, and its target, sent after it, reaches a group whose fill is
// over. The target is cancelled, for either side and on every account (the
// first account's stop fill ends the trade in memory before the second's
// is seen).
TEST(OrderIdFollow, AStopFilledOnArrivalTakesItsTargetWithIt) {
  for (const char* side : {"BUY", "SELL"}) {
    SCOPED_TRACE(side);
    ExitsWorld w(2);
    const bool buy = std::string(side) == "BUY";
    // Filled 10 points away from where the market is now.
    const double fill = buy ? 6010.00 : 5990.00;
    for (int n = 1; n <= 2; ++n) {
      const int entry = w.RecordEntry(n, side, 2);
      w.Report(n, entry, "Filled", 2, 0, fill, fill);
    }
    w.Pump();
    for (int n = 1; n <= 2; ++n) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(w.console(n).engine().WorkingOrders(std::nullopt).empty());
      ExpectNothingStored(w, n);
      EXPECT_TRUE(w.HasLine(Format("TWS%i: Limit Order 1 being cancelled", n)));
    }
  }
}

// The console refuses the cancel of an exit the program has let go, and
// goes on working it: the cancel is asked again a moment later, and a
// second refusal is an alarm.
TEST(OrderIdFollow, ARefusedCancelIsAskedAgainOnce) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "refused twice" : "refused once");
    ExitsWorld w(1);
    w.entry.OnActionButton(ActionButton::LongEntry);
    w.Pump();
    const int limit = w.slot(1).limitOrderId[1];
    ASSERT_TRUE(w.WorkingAtConsole(1, limit));
    w.console(1).engine().RefuseNext(sim::RefusedRequest::Cancel, 161);
    w.cancellation.CancelAccountExits(TwsIndex::Tws1);  // the target goes first
    w.Pump();
    EXPECT_TRUE(w.WorkingAtConsole(1, limit));
    EXPECT_TRUE(w.HasLine(
        Format("TWS1: the console refused to cancel order %i (code 161): asked again", limit)));
    if (twice) w.console(1).engine().RefuseNext(sim::RefusedRequest::Cancel, 161);
    w.timers.AdvanceMs(OrderIdFollow::kRetry_ms);
    w.Pump();
    EXPECT_EQ(w.WorkingAtConsole(1, limit), twice);
    EXPECT_EQ(w.HasLine(Format("TWS1: the console refused again to cancel order %i (code 161): "
                               "it is still working",
                               limit)),
              twice);
    // Nothing more is asked of the console after the second refusal.
    w.timers.AdvanceMs(10 * OrderIdFollow::kRetry_ms);
    w.Pump();
    EXPECT_EQ(w.WorkingAtConsole(1, limit), twice);
  }
}

}  // namespace
}  // namespace kestrun
