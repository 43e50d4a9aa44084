// A trader's round trip on the simulated consoles with partial fills on:
// Long Entry on three accounts, the exits attached and grown as the entry
// fills, then the stop filling, which flattens each account and cancels its
// partner at the console; and a Long Exit whose completion cancels the exits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

int CountLogged(const ExitsWorld& w, std::string_view part) {
  int count = 0;
  for (const std::string& line : w.status.log)
    count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

int CountTradeLogged(const ExitsWorld& w, std::string_view part) {
  int count = 0;
  for (const std::string& line : w.status.trade_log)
    count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

TEST(ExitsScenario, LongEntryGetsGrowingExitsAndTheStopFlattensEveryAccount) {
  ExitsWorld w(3, /*partial_fills=*/true);
  w.controls.SetText(mw::kOrderSize, "3");
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();

  // Half of each entry fills on arrival: its exits are placed for 2.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    ASSERT_NE(a.entryOrderId, 0);
    ASSERT_NE(a.stopOrderId[1], 0);
    ASSERT_NE(a.limitOrderId[1], 0);
    EXPECT_EQ(w.AtConsole(n, a.stopOrderId[1])->request.quantity, 2);
    EXPECT_TRUE(w.HasLine(Format("TWS%i: Caution! Filled: 2, Remaining:1", n)));
  }

  // The next market event fills the rest: the exits grow to 3 in one group.
  w.Quote(6000.00, 6000.25, 6000.25);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    const sim::SimOrder* stop = w.AtConsole(n, a.stopOrderId[1]);
    const sim::SimOrder* limit = w.AtConsole(n, a.limitOrderId[1]);
    EXPECT_EQ(w.Position(n), 3.0);
    EXPECT_EQ(stop->request.quantity, 3);
    EXPECT_EQ(limit->request.quantity, 3);
    EXPECT_EQ(stop->request.order_type, "STP");
    EXPECT_EQ(stop->request.aux_price, a.avgFillPrice - 2.0);
    EXPECT_EQ(limit->request.limit_price, a.avgFillPrice + 4.0);
    EXPECT_EQ(stop->request.oca_group, ExitPairGroupName(a.entryOrderId, 1));
    EXPECT_EQ(limit->request.oca_group, stop->request.oca_group);
    EXPECT_TRUE(w.HasLine(Format("TWS%i: Stop Order1 updated", n)));
  }
  EXPECT_EQ(CountLogged(w, " (ENTRY)"), 3);
  EXPECT_EQ(CountTradeLogged(w, " OrdId:"), 3);  // one "Filled" line per entry

  // The market falls through the stops. The first stop fill of a trade
  // ends it in the program; the consoles flatten every account and cancel
  // each stop's partner.
  const std::array<AccountSlot, 3> before = w.slots;
  w.entry.SetActionButtons(1);
  w.Quote(5997.50, 5997.75, 5997.75);
  w.Quote(5997.50, 5997.75, 5997.50);
  w.Quote(5997.25, 5997.50, 5997.25);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), 0.0);
    const sim::SimOrder* stop =
        w.AtConsole(n, before[static_cast<std::size_t>(n - 1)].stopOrderId[1]);
    EXPECT_EQ(stop->status, sim::OrderStatus::Filled);
    EXPECT_FALSE(w.WorkingAtConsole(n, before[static_cast<std::size_t>(n - 1)].limitOrderId[1]));
    EXPECT_EQ(CountTradeLogged(w, Format("TWS%i OrdId:%i Filled:3 Price:%.3f Remaining:0", n,
                                         stop->request.order_id, stop->last_fill_price)),
              1);
    // The stop's fill reduces its partner to nothing: the partner's
    // cancellation is the account's last word in the status list.
    EXPECT_EQ(w.status_list.Text(n - 1, mw::status::kColFilled), n == 1 ? " 0" : "0");
  }
  // Each stop fill cleared its account's trade; with no exits left on any
  // account the buttons are flat.
  EXPECT_GE(CountLogged(w, " (STOP LOSS EXIT 1)"), 1);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(w.slot(n).openingMain) << n;
  EXPECT_TRUE(w.ButtonEnabled(mw::kLongEntry));
  EXPECT_FALSE(w.ButtonEnabled(mw::kLongExit));
  bool one_cleared = false;
  for (int n = 1; n <= 3; ++n) one_cleared = one_cleared || w.slot(n).stopOrderId[1] == 0;
  EXPECT_TRUE(one_cleared);
  for (const std::string& e : w.events.errors) {
    EXPECT_NE(e.find(" 202 "), std::string::npos) << e;  // only the consoles' cancel confirmations
  }
}

TEST(ExitsScenario, LongExitCancelsTheExitsOnceItHasCompleted) {
  ExitsWorld w(1, /*partial_fills=*/true);
  w.shared.tradingMode = 2;  // Balanced: 2 x order size 2
  w.market.limitSize[0] = 2;
  w.controls.SetText(mw::kOrderSize, "2");
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  w.Quote(6000.00, 6000.25, 6000.25);
  const AccountSlot exits = w.slot(1);
  ASSERT_EQ(w.Position(1), 4.0);
  ASSERT_EQ(w.AtConsole(1, exits.stopOrderId[1])->request.quantity, 4);

  // The portfolio handling keeps the position; Long Exit closes all of it.
  w.slot(1).position = 4;
  w.status.Clear();
  w.entry.OnActionButton(ActionButton::LongExit);
  w.Pump();
  // Half fills on arrival. The closing order went out under the group the
  // link last held, the exits' pair: its first fill makes the console
  // cancel them, and those reports, with nothing remaining, cancel the
  // exits the account still records.
  EXPECT_EQ(w.Position(1), 2.0);
  EXPECT_GE(CountLogged(w, " (EXIT SIGNAL)"), 1);

  w.Quote(6000.00, 6000.25, 6000.00);
  EXPECT_EQ(w.Position(1), 0.0);
  EXPECT_FALSE(w.WorkingAtConsole(1, exits.stopOrderId[1]));
  EXPECT_FALSE(w.WorkingAtConsole(1, exits.limitOrderId[1]));
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).limitOrderId[1], 0);
  // The pair's group ended them with the close's fill: no cancel is sent
  // for orders the console no longer holds.
  EXPECT_FALSE(w.HasLine("TWS1: Limit Order 1 being cancelled"));
  EXPECT_FALSE(w.HasLine("TWS1: Stop Order 1 being cancelled"));
  for (const std::string& e : w.events.errors) EXPECT_EQ(e.find(" 161 "), std::string::npos) << e;
  EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex::Tws1)), 0);
  for (OrderKind kind : {OrderKind::Main, OrderKind::Stop1, OrderKind::Limit1}) {
    EXPECT_TRUE(w.ticket(1, kind).ocaGroup.empty()) << Name(kind);
  }
}

}  // namespace
}  // namespace kestrun
