// The price ladder through the main window against the simulated consoles in
// memory: the book the ladder shows is the console's, a double click on a
// price trades on every linked account, and the exits show and move.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiWorld.h"
#include "kit/Format.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "sim/SimulatedConsoles.h"
#include "ui/CKestrunDlg.h"
#include "ui/ConnectionManager.h"
#include "ui/LadderTradingGlue.h"
#include "ui/MarketDataGlue.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class LadderDay : public ::testing::Test {
 protected:
  LadderDay() : consoles(Config(), world.clock, world.timers) {
    for (int i = 0; i < consoles.count(); ++i) {
      world.network.Listen(consoles.console(i).config().port, consoles.console(i));
    }
    consoles.Start();
  }
  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.bulletin_period_ms = 0;
    return config;
  }

  CKestrunDlg& Open(int accounts) {
    dlg = std::make_unique<CKestrunDlg>(world.services, 1, accounts);
    EXPECT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
    EXPECT_TRUE(dlg->advanced_depth());  // a new session shows the ladder
    AppliedSettings& s = dlg->applied_settings();
    s.contract = ContractDescription{};
    s.contract.expiry = "202703";
    dlg->controls().SetText(mw::kOrderSize, "2");
    for (TwsIndex t : kAllTws) {
      dlg->connection_manager()->SetParameters(t, ConnectionParameters{"", 7495 + Number(t), 0, 0});
    }
    Press(mw::kOn);
    Run(1000);
    const ContractDescription& c = s.contract;
    dlg->tws(TwsIndex::Tws1)->requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right,
                                                     c.multiplier, c.exchange, c.currency);
    Run(2000);
    return *dlg;
  }
  void Press(int id) { EXPECT_TRUE(dlg->controls().Act({id, ControlAction::Click})) << id; }
  void Run(int ms) {
    world.network.Pump();
    for (int done = 0; done < ms; done += 250) {
      world.timers.AdvanceMs(250);
      world.network.Pump();
    }
  }
  CDoM& Ladder() {
    Press(mw::kMarketDepth);
    CDoM* ladder = dlg->depth_windows()->ladder();
    EXPECT_NE(ladder, nullptr);
    return *ladder;
  }
  int RowOf(const CDoM& ladder, double price) {
    for (int r = 0; r < CDoM::kRowCount; ++r) {
      if (r != CDoM::kRowCurr && std::abs(ladder.row(r).price - price) < 1e-9) return r;
    }
    return -1;
  }
  std::vector<const sim::SimOrder*> Working(int console) {
    return consoles.console(console).engine().WorkingOrders(std::nullopt);
  }
  // The stop the first console works for us now, or 0.
  double ConsoleStop() {
    for (const sim::SimOrder* o : Working(0)) {
      if (o->request.order_type == "STP") return o->request.aux_price;
      if (o->request.order_type == "TRAIL") {
        return o->TrailStopPrice(consoles.market().catalogue().at(o->request.instrument));
      }
    }
    return 0.0;
  }
  const sim::InstrumentState& Book() {
    sim::ContractQuery query;
    query.symbol = "ES";
    query.sec_type = "FUT";
    query.expiry = "202703";
    query.exchange = "CME";
    const auto i = consoles.market().catalogue().FindUnique(query);
    return consoles.market().state(i);
  }

  testing::UiWorld world;
  sim::SimulatedConsoles consoles;
  std::unique_ptr<CKestrunDlg> dlg;
};

TEST_F(LadderDay, ShowsTheConsolesBookAtEveryPrice) {
  Open(1);
  CDoM& ladder = Ladder();
  for (int i = 0; i < 40; ++i) {
    Run(500);
    const sim::InstrumentState& st = Book();
    const double tick = 0.25;
    // Every bid row shows what the console's book holds at its price.
    for (int r = CDoM::kRowIdn1; r < CDoM::kRowCount; ++r) {
      const double price = ladder.row(r).price;
      std::string want;
      for (std::size_t k = 0; k < std::min<std::size_t>(st.bids.size(), CDoM::kDepthRows); ++k) {
        if (std::llround(price / tick) == st.bids[k].price_ticks) want = Format("%d", static_cast<int>(st.bids[k].size));
      }
      ASSERT_EQ(ladder.list().Text(r, CDoM::kColBidBook), want) << "step " << i << " row " << r;
    }
  }
  EXPECT_GT(ladder.bidBookTotal(), 0);
  EXPECT_GT(ladder.askBookTotal(), 0);
}

TEST_F(LadderDay, DoubleClickOnABidWhileFlatBuysAtThatPriceOnEveryAccount) {
  CKestrunDlg& w = Open(2);
  CDoM& ladder = Ladder();
  const int row = CDoM::kRowIdn1 + 3;
  const double price = ladder.row(row).price;
  ladder.controls().Act(ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, row, CDoM::kColPrice});
  Run(500);
  for (int console = 0; console < 2; ++console) {
    const auto orders = Working(console);
    ASSERT_EQ(orders.size(), 1u) << console;
    EXPECT_EQ(orders[0]->request.action, "BUY");
    EXPECT_EQ(orders[0]->request.order_type, "LMT");
    EXPECT_DOUBLE_EQ(orders[0]->request.limit_price, price);
    EXPECT_EQ(orders[0]->request.quantity, 2.0);
  }
  EXPECT_NE(w.account(TwsIndex::Tws1).entryOrderId, 0);
}

TEST_F(LadderDay, TheExitsShowAsMarksAndARightClickThenADoubleClickMovesTheStop) {
  CKestrunDlg& w = Open(1);
  // A fixed stop: a trailing one would follow the market straight back.
  w.applied_settings().trailingStop = false;
  CDoM& ladder = Ladder();
  Press(mw::kLongEntry);  // at market
  Run(3000);
  ASSERT_EQ(w.account(TwsIndex::Tws1).position, 2);
  Run(1000);
  // The mark is where the console works the stop (a trailing stop moves).
  const double stop = ConsoleStop();
  ASSERT_GT(stop, 0.0);
  int stop_row = RowOf(ladder, stop);
  ASSERT_GT(stop_row, CDoM::kRowCurr) << "stop " << stop << " not on the ladder";
  EXPECT_EQ(ladder.list().Text(stop_row, CDoM::kColBidOrd), "S");

  const int target_row = stop_row < CDoM::kRowCount - 1 ? stop_row + 1 : stop_row - 1;
  const double new_stop = ladder.row(target_row).price;
  ladder.controls().Act(ControlEvent{CDoM::kListId, ControlAction::RightClick, stop_row, CDoM::kColPrice});
  ladder.controls().Act(ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, target_row, CDoM::kColBidOrd});
  Run(1000);
  // The console works the stop at the new price.
  EXPECT_DOUBLE_EQ(ConsoleStop(), new_stop);
  EXPECT_EQ(w.account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice, new_stop);
  stop_row = RowOf(ladder, new_stop);
  if (stop_row > CDoM::kRowCurr) {
    EXPECT_EQ(ladder.list().Text(stop_row, CDoM::kColBidOrd), "S");
  }
}

// A trailing stop moves on the console; the mark follows it as the console
// reports it (the open orders that Refresh asks for), not where it was sent.
TEST_F(LadderDay, TheStopMarkFollowsATrailingStopAsTheConsoleReportsIt) {
  CKestrunDlg& w = Open(1);
  ASSERT_TRUE(w.applied_settings().trailingStop);
  CDoM& ladder = Ladder();
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(w.account(TwsIndex::Tws1).position, 2);
  const double sent = w.account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice;
  int moved = 0;
  for (int i = 0; i < 20; ++i) {
    Run(1000);
    Press(mw::kRefresh);
    world.network.Pump();
    const double stop = ConsoleStop();
    ASSERT_DOUBLE_EQ(w.ladder_trading()->OrderState().stopPrice, stop);
    ladder.OnMarksTimer();
    const int row = RowOf(ladder, stop);
    if (row <= CDoM::kRowCurr) continue;  // the market ran away from it
    EXPECT_EQ(ladder.list().Text(row, CDoM::kColBidOrd), "S") << stop;
    moved += stop != sent;
  }
  EXPECT_GT(moved, 0) << "the stop never trailed";
}

}  // namespace
}  // namespace kestrun
