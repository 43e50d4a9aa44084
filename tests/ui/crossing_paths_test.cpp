// Where the trade loop's parts meet, through the main window against the
// simulated consoles in memory: several accounts with partial fills and own
// sizes, reverses, restarts after a kill, dropped links, the journal and the
// protection check, each compared with what the consoles hold.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ConsolesDay.h"
#include "broker/ConnectionManager.h"
#include "kit/Format.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/MarketFeed.h"
#include "sim/SimulatedConsoles.h"
#include "trading/AccountBook.h"
#include "trading/CDlgSLExits.h"
#include "trading/EndOfDay.h"
#include "trading/PriceAdjustment.h"
#include "trading/ProtectionCheck.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/TradingDesk.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class CrossingPaths : public testing::ConsolesDay {
 protected:
  explicit CrossingPaths(bool partial_fills = true) : ConsolesDay(partial_fills) {}

  // Opens on `accounts` and goes long 2 at market on each, with fixed stops.
  CKestrunDlg& OpenLongOnFixedStops(int accounts) {
    CKestrunDlg& w = Open(accounts);
    w.applied_settings().trailingStop = false;
    Press(mw::kLongEntry);
    Run(3000);
    for (int n = 1; n <= accounts; ++n) EXPECT_EQ(ConsolePosition(n), 2.0) << n;
    return w;
  }
  // The program dies without closing anything: the consoles keep working.
  void Kill() { dlg.reset(); }
  std::set<int> ConsoleWorking(int n) {
    std::set<int> ids;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0))
      ids.insert(o->request.order_id);
    return ids;
  }
  // The working orders the program tracks for account n: a filled entry
  // keeps its id for the trade, so it counts while its console works it.
  std::set<int> Tracked(int n) {
    const AccountSlot& a = dlg->trade_loop()->account(static_cast<TwsIndex>(n));
    std::set<int> ids;
    const sim::SimOrder* entry = Console(n).engine().Find(sim::OrderKey{0, a.entryOrderId});
    if (a.entryOrderId != 0 && (entry == nullptr || entry->IsWorking())) ids.insert(a.entryOrderId);
    if (a.closingOrderId != 0) ids.insert(a.closingOrderId);
    for (int k = 1; k <= 3; ++k) {
      for (int id : {a.stopOrderId[static_cast<std::size_t>(k)],
                     a.limitOrderId[static_cast<std::size_t>(k)]}) {
        if (id != 0) ids.insert(id);
      }
    }
    return ids;
  }
  // Quantity the console's working stops of the closing side cover.
  double ConsoleStopCover(int n) {
    const double position = ConsolePosition(n);
    double covered = 0.0;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0)) {
      const bool stop = o->request.order_type == "STP" || o->request.order_type == "TRAIL";
      const bool closing = (position > 0) == (o->request.action == "SELL");
      if (stop && closing) covered += o->request.quantity - o->filled;
    }
    return covered;
  }
  // The protection check's alarms shown so far.
  std::string Alarms() {
    const CDlgInfo* info = dlg->status_log().status_window();
    std::string out;
    for (int r = 0; info != nullptr && r < info->list().RowCount(); ++r) {
      const std::string_view line = info->list().Text(r, 0);
      const bool alarm = line.find("not covered by a working stop") != std::string_view::npos ||
                         line.find("would add to the position") != std::string_view::npos ||
                         line.find("flat with working orders") != std::string_view::npos;
      if (alarm) (out += line) += "\n";
    }
    return out;
  }
  std::vector<std::string> JournalLines() {
    std::ifstream csv(dlg->desk()->journal_file().Path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) lines.push_back(line);
    return lines;
  }
};

// A round trip is journalled once. After a restart the day's executions
// come back when the trader asks for them (a click in the status list);
// they are the console's record, not new fills, and add no trip again.
TEST_F(CrossingPaths, ExecutionsAskedForAfterARestartAddNoTripAgain) {
  Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  Press(mw::kLongExit);
  Run(3000);
  ASSERT_EQ(ConsolePosition(1), 0.0);
  ASSERT_EQ(dlg->desk()->journal().trips().size(), 1u);
  ASSERT_EQ(JournalLines().size(), 2u);  // the header and the trip
  Kill();

  world.prompter.Answer(PromptAnswer::No);
  Open(1);
  // Asked in the same run, they are the same executions again.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(dlg->controls().Act(ControlEvent{mw::kStatusList, ControlAction::CellClick, 0, 0}));
    Run(1000);
  }
  EXPECT_TRUE(dlg->desk()->journal().trips().empty());
  EXPECT_EQ(JournalLines().size(), 2u);
  EXPECT_EQ(dlg->desk()->journal().OpenPosition(TwsIndex::Tws1), 0);
}

// Three accounts, partial fills, account 3 on its own size: enter, reverse,
// kill the program and start it again; then reverse once more.
TEST_F(CrossingPaths, ThreeAccountsReverseKillAndRestartAgreeWithTheConsoles) {
  Open(3, 3);
  Press(mw::kLongEntry);
  Run(4000);
  ASSERT_EQ(ConsolePosition(3), 3.0) << Dump();
  Press(mw::kReverseShort);
  Run(4000);
  ASSERT_EQ(ConsolePosition(1), -2.0) << Dump();
  ASSERT_EQ(ConsolePosition(3), -3.0) << Dump();
  Kill();

  for (int n = 1; n <= 3; ++n) world.prompter.Answer(PromptAnswer::No);
  Open(3, 3);
  Run(2000);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Tracked(n), ConsoleWorking(n)) << Dump();
    EXPECT_EQ(ConsoleStopCover(n), -ConsolePosition(n));
    EXPECT_EQ(dlg->trade_loop()->account(static_cast<TwsIndex>(n)).position, ConsolePosition(n));
    EXPECT_GE(dlg->trade_loop()->account(static_cast<TwsIndex>(n)).nextOrderId,
              Console(n).engine().NextValidId(0));
  }
  EXPECT_EQ(Alarms(), "");

  Press(mw::kReverseLong);
  Run(4000);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), n == 3 ? 3.0 : 2.0) << Dump();
    EXPECT_EQ(Tracked(n), ConsoleWorking(n)) << Dump();
    EXPECT_EQ(ConsoleStopCover(n), ConsolePosition(n)) << Dump();
  }
  EXPECT_EQ(Alarms(), "");
}

// The link drops in position and the target fills meanwhile: after ON the
// program is flat as the console is, tracks nothing the console does not
// work, raises no alarm, and the journal has the trip.
TEST_F(CrossingPaths, ALinkDroppedWhileTheTargetFillsComesBackFlat) {
  CKestrunDlg& w = OpenLongOnFixedStops(2);
  ASSERT_EQ(ConsolePosition(1), 2.0);
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
  ASSERT_GT(target, 0.0);
  for (int n = 1; n <= 2; ++n) Console(n).DropConnections();
  Run(250);
  MarketTo(target + 1.0);
  Run(1000);
  ASSERT_EQ(ConsolePosition(1), 0.0);
  ASSERT_EQ(ConsolePosition(2), 0.0);
  for (int n = 1; n <= 2; ++n) world.prompter.Answer(PromptAnswer::No);
  Press(mw::kOn);
  Run(3000);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const TwsIndex t = static_cast<TwsIndex>(n);
    EXPECT_EQ(w.trade_loop()->account(t).position, 0);
    EXPECT_EQ(Tracked(n), ConsoleWorking(n));
    EXPECT_EQ(w.desk()->panel().figures(t).position, 0);
    EXPECT_EQ(w.desk()->journal().OpenPosition(t), 0);
  }
  EXPECT_EQ(Count("TWS1: flat"), 0) << Dump();
  EXPECT_EQ(Count("TWS2: flat"), 0) << Dump();
  EXPECT_TRUE(w.controls().Find(mw::kLongEntry)->enabled);
  EXPECT_EQ(w.desk()->journal().trips().size(), 2u);
}

// A resting limit entry the trader cancels with Cancel: partly filled
// first, or not at all; and the console fills the rest before it reads the
// cancellation, as happens in a fast market. Whatever filled has its stops.
struct CancelCase {
  const char* name;
  bool partly_filled_first;
  bool fills_before_the_cancel_arrives;
  bool by_right_click = false;  // on each account's row of the orders list, answered Yes
};
class CancelWhileFilling : public CrossingPaths,
                           public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelWhileFilling, LeavesNoContractBare) {
  const CancelCase& c = GetParam();
  CKestrunDlg& w = Open(2);
  w.controls().SetText(mw::kOrderSize, "4");
  const double limit = w.market_data()->market().bid - 10.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  const sim::SimOrder* entry = Console(1).engine().Find(
      sim::OrderKey{0, w.trade_loop()->account(TwsIndex::Tws1).entryOrderId});
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->request.limit_price, limit);
  const std::array<int, 2> entry_ids{w.trade_loop()->account(TwsIndex::Tws1).entryOrderId,
                                     w.trade_loop()->account(TwsIndex::Tws2).entryOrderId};
  if (c.partly_filled_first) {
    MarketTo(limit - 0.25);  // the ask at the limit: part of it fills
    MarketTo(limit + 1.0);   // between the stop and the target
    Run(1000);
    ASSERT_GT(ConsolePosition(1), 0.0);
    ASSERT_LT(ConsolePosition(1), 4.0);
  }
  if (c.by_right_click) {
    for (int row = 0; row < 2; ++row) {
      world.prompter.Answer(PromptAnswer::Yes);
      ASSERT_TRUE(
          w.controls().Act(ControlEvent{mw::kOrdersList, ControlAction::RightClick, row, 0}));
    }
  } else {
    Press(mw::kCancel);
  }
  if (c.fills_before_the_cancel_arrives) {
    // The ask comes down to the limit before the consoles read it (the
    // stop, two points below the fills, stays clear).
    for (int i = 0; i < 4; ++i) {
      consoles.market().SetQuote(Es(), limit - 0.25, limit);
      consoles.market().Trade(Es(), limit, 5);
    }
  }
  Run(3000);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    ASSERT_GT(ConsolePosition(n), 0.0);
    // The position's entry keeps its id, as a filled one does.
    EXPECT_EQ(w.trade_loop()->account(static_cast<TwsIndex>(n)).entryOrderId,
              entry_ids[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(ConsoleStopCover(n), ConsolePosition(n)) << Dump();
    EXPECT_EQ(w.trade_loop()->account(static_cast<TwsIndex>(n)).position, ConsolePosition(n));
  }
  EXPECT_EQ(Count("TWS1: LONG"), 0) << Dump();
  EXPECT_EQ(Count("TWS2: LONG"), 0) << Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CancelWhileFilling,
    ::testing::Values(CancelCase{"PartlyFilled", true, false},
                      CancelCase{"PartlyFilledThenTheRestCrossesTheCancel", true, true},
                      CancelCase{"AllCrossesTheCancel", false, true},
                      CancelCase{"AllCrossesARightClickCancel", false, true, true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// Restarted in a long position (its filled entry is no longer the console's
// to list), the trader double-clicks a bid on the price ladder: that buys
// nothing, as it does before the restart; the exits stay the program's.
TEST_F(CrossingPaths, ABidDoubleClickAfterARestartInPositionAddsNothing) {
  Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(ConsolePosition(1), 2.0);
  Kill();
  world.prompter.Answer(PromptAnswer::No);
  CKestrunDlg& w = Open(1);
  Run(1000);
  ASSERT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 2);
  const std::set<int> exits = ConsoleWorking(1);
  ASSERT_EQ(Tracked(1), exits);
  Press(mw::kMarketDepth);
  CDoM* ladder = w.depth_windows()->ladder();
  ASSERT_NE(ladder, nullptr);
  const int row = CDoM::kRowIdn1 + 3;
  ladder->controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, row, CDoM::kColPrice});
  Run(2000);
  EXPECT_EQ(ConsolePosition(1), 2.0);
  EXPECT_EQ(ConsoleWorking(1), exits);
  EXPECT_EQ(Tracked(1), exits);

  // An ask closes the long there: it sells, whatever this run has sent.
  const int ask_row = CDoM::kRowCurr - 3;
  const double ask_price = ladder->row(ask_row).price;
  ladder->controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, ask_row, CDoM::kColPrice});
  Run(500);
  int closing = 0;
  for (const sim::SimOrder* o : Console(1).engine().WorkingOrders(0)) {
    if (exits.contains(o->request.order_id)) continue;
    ++closing;
    EXPECT_EQ(o->request.action, "SELL");
    EXPECT_EQ(o->request.quantity, 2.0);
    EXPECT_EQ(o->request.limit_price, ask_price);
  }
  EXPECT_EQ(closing, 1);
}

// The end of the day comes with the exits working on two accounts and the
// close filling in parts: each account ends flat, not reversed, and no exit
// stays working.
TEST_F(CrossingPaths, TheEndOfDayCloseFillingInPartsEndsFlat) {
  CKestrunDlg& w = Open(2);
  w.controls().SetText(mw::kOrderSize, "8");
  w.applied_settings().endOfDayHour = 16;
  w.applied_settings().endOfDayMinute = 10;
  Press(mw::kLongEntry);
  Run(4000);
  ASSERT_EQ(ConsolePosition(1), 8.0) << Dump();
  ASSERT_EQ(ConsolePosition(2), 8.0) << Dump();
  world.clock.Set(2027, 3, 5, 16, 10, 0);
  Run(5000);
  EXPECT_TRUE(Shown(EndOfDay::kClosingLong));
  EXPECT_EQ(Count("TWS1: SELL 8 ES MKT"), 1) << Dump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), 0.0) << Dump();
    EXPECT_TRUE(ConsoleWorking(n).empty()) << Dump();
  }
  EXPECT_EQ(Alarms(), "");
}

// Restarted in position with three exit pairs on two accounts, the trader
// moves the stops and one target from the exit price window: each console
// works them at the new prices, on the tick grid, under their own groups,
// and nothing is refused.
TEST_F(CrossingPaths, RestoredExitsMoveFromTheExitPriceWindow) {
  {
    CKestrunDlg& w = Open(2);
    w.applied_settings().trailingStop = false;
    w.applied_settings().fractionalExits = true;
    MarketState& m = w.market_data()->market();
    m.limitSize[0] = m.limitSize[1] = m.limitSize[2] = 1;
    w.controls().SetText(mw::kOrderSize, "3");
    Press(mw::kLongEntry);
    Run(4000);
    ASSERT_EQ(ConsolePosition(2), 3.0) << Dump();
    ASSERT_EQ(ConsoleWorking(2).size(), 6u) << Dump();
  }
  Kill();
  for (int n = 1; n <= 2; ++n) world.prompter.Answer(PromptAnswer::No);
  CKestrunDlg& w = Open(2);
  w.applied_settings().trailingStop = false;
  Run(1000);
  ASSERT_EQ(Tracked(2), ConsoleWorking(2)) << Dump();
  const int errors = Count("TWS2 Id:") + Count("TWS1 Id:");

  Press(mw::kExitPrices);
  CDlgSLExits* window = w.trade_loop()->price_adjustment().exit_window();
  ASSERT_NE(window, nullptr);
  const double tick = 0.25;
  const double stop =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice - 2 * tick;
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit2).limitPrice + 2 * tick;
  ASSERT_TRUE(window->controls().Type(CDlgSLExits::kEdit[0], Format("%.2f", stop)));
  ASSERT_TRUE(window->controls().Act({CDlgSLExits::kApply[0], ControlAction::Click}));
  ASSERT_TRUE(window->controls().Type(CDlgSLExits::kEdit[2], Format("%.2f", target)));
  ASSERT_TRUE(window->controls().Act({CDlgSLExits::kApply[2], ControlAction::Click}));
  Run(1000);
  EXPECT_EQ(Count("TWS2 Id:") + Count("TWS1 Id:"), errors) << Dump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.trade_loop()->account(static_cast<TwsIndex>(n));
    for (int k = 1; k <= 3; ++k) {
      const sim::SimOrder* s_order =
          Console(n).engine().Find(sim::OrderKey{0, a.stopOrderId[static_cast<std::size_t>(k)]});
      const sim::SimOrder* l_order =
          Console(n).engine().Find(sim::OrderKey{0, a.limitOrderId[static_cast<std::size_t>(k)]});
      ASSERT_NE(s_order, nullptr) << k;
      ASSERT_NE(l_order, nullptr) << k;
      EXPECT_TRUE(s_order->IsWorking()) << k;
      EXPECT_EQ(s_order->request.aux_price, stop) << k;
      EXPECT_EQ(s_order->request.action, "SELL") << k;
      EXPECT_EQ(s_order->request.oca_group, l_order->request.oca_group) << k;
      if (k == 2) {
        EXPECT_EQ(l_order->request.limit_price, target);
      }
    }
    EXPECT_EQ(ConsoleStopCover(n), 3.0);
    // The lines measure from the position's price, as its console holds it.
    const double average = Console(n).engine().positions().begin()->second.average_price;
    EXPECT_TRUE(Shown(Format("(Tws%i) New stop1: %.2f points from AvgFill (%.2f)", n,
                             std::fabs(stop - average), average)))
        << Dump();
  }
  EXPECT_EQ(Alarms(), "");
}

// A Long Exit rests at a limit above the market when the stop fills: the
// position is flat, and the resting sell must not open a short later.
TEST_F(CrossingPaths, ARestingExitGoesWhenTheStopClosesThePosition) {
  CKestrunDlg& w = OpenLongOnFixedStops(2);
  ASSERT_EQ(ConsolePosition(1), 2.0);
  const double stop = w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice;
  const double target =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", target - 0.5);
  Press(mw::kLongExit);
  Run(500);
  ASSERT_NE(w.trade_loop()->account(TwsIndex::Tws1).closingOrderId, 0);
  ASSERT_EQ(ConsolePosition(1), 2.0);

  MarketTo(stop - 1.0);
  Run(1000);
  ASSERT_EQ(ConsolePosition(1), 0.0) << Dump();
  MarketTo(target);
  Run(1000);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), 0.0) << Dump();
    EXPECT_TRUE(ConsoleWorking(n).empty());
  }
}

// Restarted in position, the stop is cancelled by hand at the console; the
// menu's mend places a stop that joins the working target's group, so that
// the target's fill takes it away and no stop is left on a flat account.
TEST_F(CrossingPaths, AStopPlacedAfterARestartJoinsItsTargetsGroup) {
  OpenLongOnFixedStops(1);
  ASSERT_EQ(ConsolePosition(1), 2.0);
  Kill();
  world.prompter.Answer(PromptAnswer::No);
  CKestrunDlg& w = Open(1);
  w.applied_settings().trailingStop = false;
  Run(1000);
  const AccountSlot& a = w.trade_loop()->account(TwsIndex::Tws1);
  const int stop = a.stopOrderId[1];
  const int target = a.limitOrderId[1];
  ASSERT_NE(stop, 0);
  ASSERT_NE(target, 0);
  Console(1).engine().Cancel(sim::OrderKey{0, stop});
  const double average = Console(1).engine().positions().begin()->second.average_price;
  MarketTo(average + 1.0);  // between the stop and the target
  Run(1000);
  ASSERT_TRUE(Shown("TWS1: LONG 2 ES: 2 not covered by a working stop")) << Dump();
  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::Yes);
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kPlaceMissingStops));
  Run(1000);
  const sim::SimOrder* placed = Console(1).engine().Find(sim::OrderKey{0, a.stopOrderId[1]});
  const sim::SimOrder* limit = Console(1).engine().Find(sim::OrderKey{0, target});
  ASSERT_NE(placed, nullptr);
  ASSERT_TRUE(placed->IsWorking());
  // At the stop distance from the position's price, as the console holds it.
  EXPECT_EQ(placed->request.aux_price, std::round((average - 2.0) / 0.25) * 0.25);
  EXPECT_FALSE(limit->request.oca_group.empty());
  EXPECT_EQ(placed->request.oca_group, limit->request.oca_group);

  MarketTo(w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Limit1).limitPrice + 0.5);
  Run(1000);
  EXPECT_EQ(ConsolePosition(1), 0.0);
  EXPECT_TRUE(ConsoleWorking(1).empty()) << Dump();
}

// The console refuses the stop the entry's fill sends, and refuses it again
// when it is tried once more: the position has no stop, and the trader is
// told so (the protection check does not count the refused orders).
TEST_F(CrossingPaths, AStopRefusedTwiceIsAnUncoveredPosition) {
  CKestrunDlg& w = Open(1);
  const double limit = w.market_data()->market().bid - 5.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  Console(1).RejectNextOrder("Margin requirement not met");
  MarketTo(limit - 0.25);
  MarketTo(limit + 1.0);
  ASSERT_EQ(ConsolePosition(1), 2.0) << Dump();
  Console(1).RejectNextOrder("Margin requirement not met");
  Run(2000);
  ASSERT_EQ(ConsoleStopCover(1), 0.0) << Dump();
  EXPECT_TRUE(
      Shown("TWS1: LONG 2 ES: the console refused the stop for 2 (code 201): 2 are not "
            "covered"))
      << Dump();
  EXPECT_TRUE(Shown("TWS1: LONG 2 ES: 2 not covered by a working stop")) << Dump();

  // The mend places a new stop under a fresh id: the refused one cannot
  // be sent again.
  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::Yes);
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kPlaceMissingStops));
  Run(1000);
  EXPECT_EQ(ConsoleStopCover(1), 2.0) << Dump();
  EXPECT_TRUE(Shown("TWS1: protection in order again")) << Dump();
}

}  // namespace
}  // namespace kestrun
