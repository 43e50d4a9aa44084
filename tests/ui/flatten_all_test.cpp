// Flatten all (F12 and the menu), through the main window against the
// simulated consoles in memory: every account ends flat with nothing of ours
// working, each sized and sided from its console, the stops kept until the
// close has filled, and every account says what it did and what its console
// answered, also when its link is down or its console refuses the close.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConsolesDay.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "marketdata/MarketFeed.h"
#include "sim/SimulatedConsoles.h"
#include "trading/FlattenAll.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class FlattenDay : public testing::ConsolesDay {
 protected:
  FlattenDay() {
    for (int n = 1; n <= 3; ++n) Console(n).set_recording(true);
  }
  CKestrunDlg& OpenLong(int accounts, bool fractional = false) {
    CKestrunDlg& w = Open(accounts);
    w.applied_settings().trailingStop = false;
    if (fractional) {
      w.applied_settings().fractionalExits = true;
      MarketState& m = w.market_data()->market();
      m.limitSize[0] = m.limitSize[1] = m.limitSize[2] = 1;
      w.controls().SetText(mw::kOrderSize, "3");
    }
    Press(mw::kLongEntry);
    Run(3000);
    return w;
  }
  void Flatten() { EXPECT_TRUE(dlg->OnHotkey("F12", HotkeyFocus::Elsewhere)); }
  // Another client of the account (the trader at the console) trades.
  void OutsideTrade(int n, const char* action, double quantity) {
    sim::MatchingEngine& engine = Console(n).engine();
    sim::OrderRequest r;
    r.client_id = 9;
    r.order_id = engine.NextValidId(9);
    r.instrument = Es();
    r.action = action;
    r.quantity = quantity;
    r.order_type = "MKT";
    r.tif = "DAY";
    r.account = engine.account();
    engine.Place(r);
    world.network.Pump();
  }
  std::vector<const sim::SimOrder*> Ours(int n) { return Console(n).engine().WorkingOrders(0); }
  // The requests of one kind TWS n sent, in order: the order ids.
  std::vector<int> Sent(int n, const std::string& message_id) {
    std::vector<int> ids;
    for (const sim::RecordedRequest& r : Console(n).recorded()) {
      if (r.fields.size() < 2 || r.fields[0] != message_id) continue;
      // placeOrder carries its id in field 1; cancelOrder after its version.
      ids.push_back(std::stoi(r.fields[message_id == "3" ? 1 : 2]));
    }
    return ids;
  }
  bool Done(int n) {
    return Shown(Format("TWS%i: flatten: done: flat, nothing working", n)) ||
           Shown(Format("TWS%i: flatten: flat, nothing working", n));
  }
};

// Long with its exits, short against exits left on the wrong side, and flat
// with exits left working: every account flat, nothing of ours working, the
// other client's order untouched; the long's stop goes only after its close.
TEST_F(FlattenDay, EveryPositionStateOnThreeAccountsEndsFlatWithNothingWorking) {
  CKestrunDlg& w = OpenLong(3);
  OutsideTrade(2, "SELL", 4);  // short 2, our SELL stop and target still there
  OutsideTrade(3, "SELL", 2);  // flat, our exits still there
  Run(1000);
  ASSERT_EQ(ConsolePosition(1), 2.0);
  ASSERT_EQ(ConsolePosition(2), -2.0);
  ASSERT_EQ(ConsolePosition(3), 0.0);
  const int stop1 = w.trade_loop()->account(TwsIndex::Tws1).stopOrderId[1];
  const int target1 = w.trade_loop()->account(TwsIndex::Tws1).limitOrderId[1];
  ASSERT_GT(stop1, 0);

  Flatten();
  EXPECT_TRUE(Shown(std::string(FlattenAll::kStarted))) << Dump();
  EXPECT_TRUE(
      Shown(Format("TWS1: flatten: cancelling %i; closing long 2: SELL 2 MKT id 4; stops "
                   "%i kept until it is flat",
                   target1, stop1)))
      << Dump();
  Run(3000);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), 0.0) << Dump();
    EXPECT_TRUE(Ours(n).empty()) << Dump();
    EXPECT_TRUE(Done(n)) << Dump();
    EXPECT_EQ(w.trade_loop()->account(static_cast<TwsIndex>(n)).position, 0);
  }
  // The short is bought back, sized from its console.
  EXPECT_TRUE(Shown("TWS2: flatten: close id 4 filled 2 at " +
                    Format("%.2f", Console(2).engine().executions().back().price)))
      << Dump();
  // TWS1's stop was cancelled only after its close had left.
  const std::vector<int> placed = Sent(1, "3");
  const std::vector<int> cancelled = Sent(1, "4");
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.back(), 4);
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[0], target1);
  EXPECT_EQ(cancelled[1], stop1);
  // Flatten again: nothing to do, nothing sent.
  const std::size_t requests = Console(1).recorded().size();
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kFlattenAll));
  Run(1000);
  EXPECT_EQ(Count("TWS1: flatten: flat, nothing working"), 1) << Dump();
  EXPECT_EQ(Console(1).recorded().size(), requests);
}

// Three exit pairs of one contract each: every pair's target goes at once,
// every stop once the account is flat.
TEST_F(FlattenDay, FractionalExitsAllGo) {
  OpenLong(2, true);
  ASSERT_EQ(ConsolePosition(2), 3.0);
  ASSERT_EQ(Ours(2).size(), 6u) << Dump();
  Flatten();
  Run(3000);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), 0.0) << Dump();
    EXPECT_TRUE(Ours(n).empty()) << Dump();
    EXPECT_TRUE(Done(n)) << Dump();
    EXPECT_EQ(Sent(n, "4").size(), 6u);
  }
}

// A resting entry the market fills before its cancel reaches the console:
// the position it made is closed too.
TEST_F(FlattenDay, AnEntryThatFillsBeforeItsCancelIsClosedToo) {
  CKestrunDlg& w = Open(1);
  const double limit = w.market_data()->market().bid - 10.0;
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", limit);
  Press(mw::kLongEntry);
  Run(500);
  ASSERT_EQ(Ours(1).size(), 1u) << Dump();
  Flatten();
  for (int i = 0; i < 4; ++i) {
    consoles.market().SetQuote(Es(), limit - 0.25, limit);
    consoles.market().Trade(Es(), limit, 5);
  }
  Run(5000);
  EXPECT_TRUE(Shown("TWS1: flatten: order 1 filled before its cancel arrived")) << Dump();
  EXPECT_EQ(ConsolePosition(1), 0.0) << Dump();
  EXPECT_TRUE(Ours(1).empty()) << Dump();
  EXPECT_TRUE(Done(1)) << Dump();
}

// TWS2's link is down: TWS1 and TWS3 go flat; TWS2 says what it could not
// send, and its console keeps the position with its cover.
TEST_F(FlattenDay, ALinkDownSaysWhatCouldNotBeSent) {
  OpenLong(3);
  Console(2).DropConnections();
  world.network.StopListening(7497);
  Run(250);
  Flatten();
  EXPECT_TRUE(
      Shown("TWS2: flatten: the link is down: nothing could be sent (last known: long 2, "
            "2 order(s) working)"))
      << Dump();
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 0.0);
  EXPECT_EQ(ConsolePosition(3), 0.0);
  EXPECT_TRUE(Done(1) && Done(3)) << Dump();
  EXPECT_EQ(ConsolePosition(2), 2.0);
  EXPECT_EQ(Ours(2).size(), 2u);
}

// The console refuses the close: its stops stay, and the trader is told.
TEST_F(FlattenDay, ARefusedCloseKeepsTheStops) {
  CKestrunDlg& w = OpenLong(1);
  const int stop = w.trade_loop()->account(TwsIndex::Tws1).stopOrderId[1];
  Console(1).engine().RejectNextOrder("no trading permissions");
  Flatten();
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 2.0);
  ASSERT_EQ(Ours(1).size(), 1u) << Dump();
  EXPECT_EQ(Ours(1)[0]->request.order_id, stop);
  EXPECT_TRUE(Shown("TWS1: flatten: the console refused the close id 4 (code 201); the stops stay"))
      << Dump();
  EXPECT_FALSE(Done(1));
}

// An account the flatten could not bring flat is told after 10 s and left to
// the trader: a flatten still running would cancel the next entry the trader
// sends, long after the key was pressed.
TEST_F(FlattenDay, AFlattenNotDoneInTenSecondsStopsAndLeavesTheNextEntryAlone) {
  CKestrunDlg& w = OpenLong(1);
  // An id the console never reported keeps the flatten waiting for it.
  w.trade_loop()->account(TwsIndex::Tws1).limitOrderId[3] = 999;
  Flatten();
  Run(3000);
  ASSERT_EQ(ConsolePosition(1), 0.0) << Dump();
  ASSERT_TRUE(w.trade_loop()->flatten().running(TwsIndex::Tws1));
  Run(8000);
  EXPECT_TRUE(
      Shown("TWS1: flatten: not flat after 10 s: flat, 0 order(s) working, 1 not confirmed "
            "by the console; flatten stopped (press it again to try once more)"))
      << Dump();
  EXPECT_FALSE(w.trade_loop()->flatten().running(TwsIndex::Tws1));
  const std::size_t cancels_before = Sent(1, "4").size();
  w.controls().SetText(mw::kOrderSize, "1");
  Press(mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(Sent(1, "4").size(), cancels_before) << "nothing of the new trade is cancelled\n"
                                                 << Dump();
  EXPECT_EQ(ConsolePosition(1), 1.0) << Dump();
}

}  // namespace
}  // namespace kestrun
