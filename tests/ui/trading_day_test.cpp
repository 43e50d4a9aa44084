// A trader's day through the main window against the simulated consoles in
// memory: connect one to three accounts, trade with the buttons, watch the
// lists, get refused after the end of day, restart with working orders.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <filesystem>
#include <fstream>
#include "ConsolesDay.h"
#include "broker/CDlgConnect.h"
#include "broker/ConnectionManager.h"
#include "config/CDlgSettings.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/MarketFeed.h"
#include "marketdata/QuoteFreshness.h"
#include "sim/SimulatedConsoles.h"
#include "trading/EndOfDay.h"
#include "trading/OrderEntry.h"
#include "trading/PriceAdjustment.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/TradingDesk.h"

namespace kestrun {
namespace {

namespace mw = main_window;
namespace cat = catalogue;

class TradingDay : public testing::ConsolesDay {
 protected:
  bool Enabled(int id) { return dlg->controls().Find(id)->enabled; }
};

// The trader answers each console's parameters dialog; TWS1's console
// answers while TWS2's dialog is still open, and its next valid id opens the
// settings dialog (no ticker is described yet), which the trader closes then.
TEST_F(TradingDay, EveryLinkCarriesTheSettingsWhateverTheOrderOfTheDialogs) {
  {
    CRegistry settings = world.Key(1, cat::Key::DefaultSettings);
    cat::WriteSetting(settings, cat::kOCAType, 2);
  }
  dlg = std::make_unique<CKestrunDlg>(world.services, 1, 3);
  ASSERT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  const auto answer = [this](int port, bool pump_first) {
    world.windows.OnModal("CDlgConnect", [this, port, pump_first](Window& w) {
      if (pump_first) Run(1000);
      auto& d = dynamic_cast<CDlgConnect&>(w);
      d.SetPortText(std::to_string(port));
      d.OnOK();
    });
  };
  answer(7496, false);
  answer(7497, true);
  answer(7498, false);
  world.windows.OnModal("CDlgSettings", [](Window& w) {
    auto& d = dynamic_cast<CDlgSettings&>(w);
    ASSERT_TRUE(d.controls().Type(CDlgSettings::kIdExpiry, "202703"));
    ASSERT_TRUE(d.controls().Act({CDlgSettings::kIdClose, ControlAction::Click}));
  });
  Press(mw::kOn);
  Run(2000);
  ASSERT_EQ(world.windows.modal_runs(), (std::vector<std::string>{"CDlgConnect", "CDlgConnect",
                                                                  "CDlgSettings", "CDlgConnect"}));
  for (TwsIndex t : kAllTws) ASSERT_TRUE(dlg->linked(t)) << Number(t);

  Press(mw::kLongEntry);
  Run(3000);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ConsolePosition(n), 2.0);
    const std::vector<const sim::SimOrder*> working =
        consoles.console(n - 1).engine().WorkingOrders(0);
    ASSERT_EQ(working.size(), 2u);  // the stop and the target
    for (const sim::SimOrder* o : working) {
      EXPECT_EQ(o->request.tif, "DAY");
      EXPECT_EQ(o->request.oca_type, 2);
      EXPECT_TRUE(o->request.transmit);
    }
  }
  EXPECT_TRUE(Shown("TWS3: IB orders will be sent through"));
}

TEST_F(TradingDay, OneAccountEntryExitAndReverse) {
  CKestrunDlg& w = Open(1);
  ASSERT_TRUE(w.linked(TwsIndex::Tws1));
  ASSERT_TRUE(w.market_data()->market().tickerActive);
  ASSERT_GT(w.market_data()->market().ask, 0.0);
  Press(mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 2.0);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 2);
  EXPECT_EQ(w.caption().rfind("Kestrun.  LONG 2  ES since ", 0), 0u) << w.caption();
  EXPECT_FALSE(w.collapsed());  // enlarged while in position
  // The attached exits are working and shown in the orders list.
  EXPECT_NE(w.trade_loop()->account(TwsIndex::Tws1).stopOrderId[1], 0);
  EXPECT_EQ(w.orders_list().Text(0, mw::orders::kColTws), "DU1000001");

  Press(mw::kLongExit);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 0.0);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 0);
  EXPECT_EQ(w.caption(), "Kestrun.Symbol:ES");
  EXPECT_TRUE(w.collapsed());

  Press(mw::kLongEntry);
  Run(3000);
  Press(mw::kReverseShort);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), -2.0);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, -2);
  // Long Exit, then the closing and the opening step of Reverse Short.
  EXPECT_EQ(Count("TWS1: SELL 2 ES MKT Bid:"), 3);
}

TEST_F(TradingDay, ThreeAccountsFillAndFlatten) {
  CKestrunDlg& w = Open(3);
  for (TwsIndex t : kAllTws) ASSERT_TRUE(w.linked(t)) << Number(t);
  w.trade_loop()->account(TwsIndex::Tws3).accountOrderSize = 1;
  Press(mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 2.0);
  EXPECT_EQ(ConsolePosition(2), 2.0);
  EXPECT_EQ(ConsolePosition(3), 1.0);
  for (TwsIndex t : kAllTws) EXPECT_GT(w.trade_loop()->account(t).position, 0) << Number(t);
  Press(mw::kLongExit);
  Run(3000);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(ConsolePosition(n), 0.0) << n;
  for (TwsIndex t : kAllTws) EXPECT_EQ(w.trade_loop()->account(t).position, 0);
}

// A stop cancelled at the console by hand leaves account 2 bare: the trader
// is told within a second, and the menu's mend puts a stop back.
TEST_F(TradingDay, AStopCancelledByHandIsFlaggedAndMendedFromTheMenu) {
  CKestrunDlg& w = Open(2);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(ConsolePosition(2), 2.0);
  const int stop = w.trade_loop()->account(TwsIndex::Tws2).stopOrderId[1];
  ASSERT_NE(stop, 0);
  EXPECT_EQ(Count("TWS2: LONG"), 0);

  consoles.console(1).engine().Cancel(sim::OrderKey{0, stop});
  Run(1000);
  EXPECT_TRUE(Shown("TWS2: LONG 2 ES: 2 not covered by a working stop"));
  EXPECT_EQ(w.orders_list().BackgroundAt(1, mw::orders::kColTws), palette::kDarkRed);
  EXPECT_NE(w.orders_list().BackgroundAt(0, mw::orders::kColTws), palette::kDarkRed);

  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::Yes);
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kPlaceMissingStops));
  Run(1000);
  ASSERT_EQ(world.prompter.shown().size(), 1u);
  EXPECT_EQ(world.prompter.shown()[0].text.rfind("Place these stops?\nTWS2: SELL 2 ES TRAIL ", 0),
            0u)
      << world.prompter.shown()[0].text;
  const int placed = w.trade_loop()->account(TwsIndex::Tws2).stopOrderId[1];
  ASSERT_NE(placed, stop);
  const sim::SimOrder* mended = consoles.console(1).engine().Find(sim::OrderKey{0, placed});
  ASSERT_NE(mended, nullptr);
  EXPECT_TRUE(mended->IsWorking());
  EXPECT_EQ(mended->request.quantity, 2);
  EXPECT_TRUE(Shown("TWS2: protection in order again"));
  EXPECT_NE(w.orders_list().BackgroundAt(1, mw::orders::kColTws), palette::kDarkRed);
  EXPECT_EQ(Count("TWS2: LONG"), 1);
}

TEST_F(TradingDay, EndOfDayRefusesEntriesAndClosesPositions) {
  CKestrunDlg& w = Open(2);
  w.applied_settings().endOfDayHour = 16;
  w.applied_settings().endOfDayMinute = 10;
  Press(mw::kShortEntry);
  Run(3000);
  ASSERT_EQ(w.trade_loop()->account(TwsIndex::Tws2).position, -2);

  // The size ticks of the minute before warn, those of 16:10 close.
  world.clock.Set(2027, 3, 5, 16, 9, 0);
  Run(3000);
  EXPECT_TRUE(Shown(EndOfDay::kWarning));
  world.clock.Set(2027, 3, 5, 16, 10, 0);
  Run(3000);
  EXPECT_TRUE(Shown(EndOfDay::kClosingShort));
  EXPECT_EQ(ConsolePosition(1), 0.0);
  EXPECT_EQ(ConsolePosition(2), 0.0);

  world.prompter.Clear();
  Press(mw::kLongEntry);
  Run(1000);
  EXPECT_TRUE(Shown("TWS1: Order entry has been filtered on account of time of day"));
  ASSERT_FALSE(world.prompter.shown().empty());
  EXPECT_EQ(world.prompter.shown().front().text, OrderEntry::kTooLate);
  EXPECT_EQ(ConsolePosition(1), 0.0);
}

// The account panel against what each console holds, and the trip each
// account's journal keeps: the same P/L the console reports.
TEST_F(TradingDay, AccountPanelAndJournalAgreeWithTheConsoles) {
  CKestrunDlg& w = Open(3);
  w.trade_loop()->account(TwsIndex::Tws3).accountOrderSize = 1;
  Press(mw::kLongEntry);
  Run(3000);
  AccountPanel& panel = w.desk()->panel();
  ReportList& rows = w.account_panel_list();
  ASSERT_EQ(rows.RowCount(), 4);  // three accounts and the total
  for (int n = 1; n <= 3; ++n) {
    const TwsIndex t = static_cast<TwsIndex>(n);
    const auto& [instrument, held] = *consoles.console(n - 1).engine().positions().begin();
    const AccountPanel::Figures& f = panel.figures(t);
    ASSERT_TRUE(f.reported) << n;
    EXPECT_EQ(f.position, static_cast<int>(held.quantity)) << n;
    EXPECT_NEAR(f.average_price, held.average_price, 1e-9) << n;
    EXPECT_EQ(rows.Text(n - 1, AccountPanel::kColAccount), Format("DU100000%i", n));
    EXPECT_EQ(rows.Text(n - 1, AccountPanel::kColLink), "Connected");
    // Sizes 2, 2 and 1: in step.
    EXPECT_FALSE(panel.OutOfStep(t)) << n;
  }
  EXPECT_EQ(rows.Text(0, AccountPanel::kColPosition), "Long 2");
  EXPECT_EQ(rows.Text(2, AccountPanel::kColPosition), "Long 1");

  Press(mw::kLongExit);
  Run(4000);
  double total = 0.0;
  ASSERT_EQ(w.desk()->journal().trips().size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const TwsIndex t = static_cast<TwsIndex>(n);
    const double realized =
        consoles.console(n - 1).engine().positions().begin()->second.realized_pnl;
    EXPECT_EQ(panel.figures(t).position, 0) << n;
    EXPECT_NEAR(panel.figures(t).realized, realized, 1e-6) << n;
    total += realized;
    const RoundTrip* trip = nullptr;
    for (const RoundTrip& r : w.desk()->journal().trips()) {
      if (r.tws == t) trip = &r;
    }
    ASSERT_NE(trip, nullptr) << n;
    EXPECT_NEAR(trip->currency, realized, 1e-6) << n;
    EXPECT_EQ(trip->closed_by, ClosedBy::Close);
    // What the console charged for the trip's executions, from its reports.
    double charged = 0.0;
    for (const auto* e : consoles.console(n - 1).engine().Executions(sim::ExecutionFilter{})) {
      charged += e->commission;
    }
    EXPECT_GT(charged, 0.0) << n;
    EXPECT_NEAR(trip->commission, charged, 1e-9) << n;
    EXPECT_NEAR(trip->net, trip->currency - charged, 1e-9) << n;
    EXPECT_EQ(rows.Text(n - 1, AccountPanel::kColRealized), SignedMoney(realized));
  }
  EXPECT_NEAR(panel.DayTotal(), total, 1e-6);
  EXPECT_EQ(rows.Text(3, AccountPanel::kColDay), SignedMoney(total));

  // The same trips in the day's CSV file beside the logs, named like them:
  // the session's number and the day.
  const std::filesystem::path journal_path(w.desk()->journal_file().Path());
  EXPECT_EQ(journal_path.parent_path(), world.jts / "KESTRUN_Journal");
  EXPECT_EQ(journal_path.filename().string(),
            Format("IB_Journal_1_%02d%02d%02d.csv", world.clock.Local().day,
                   world.clock.Local().month, world.clock.Local().year % 100));
  std::ifstream csv(journal_path);
  ASSERT_TRUE(csv.good()) << w.desk()->journal_file().Path();
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], JournalCsvHeader() + "\r");
  EXPECT_EQ(lines[1].rfind("DU1000001,long,2,", 0), 0u) << lines[1];

  // The journal window lists them, with one chart line per account.
  w.OnMenuCommand(mw::menu::kJournal);
  ASSERT_NE(w.desk()->journal_window(), nullptr);
  EXPECT_EQ(w.desk()->journal_window()->trades().RowCount(), 3);
  EXPECT_EQ(w.desk()->journal_window()->series().size(), 3u);
}

TEST_F(TradingDay, ReverseEndsATripAsAReverse) {
  CKestrunDlg& w = Open(1);
  Press(mw::kLongEntry);
  Run(3000);
  Press(mw::kReverseShort);
  Run(3000);
  ASSERT_EQ(w.desk()->journal().trips().size(), 1u);
  EXPECT_EQ(w.desk()->journal().trips()[0].closed_by, ClosedBy::Reverse);
  EXPECT_EQ(w.desk()->journal().OpenPosition(TwsIndex::Tws1), -2);
}

TEST_F(TradingDay, PositionOutOfStepIsMarked) {
  CKestrunDlg& w = Open(2);
  AccountPanel& panel = w.desk()->panel();
  struct Case {
    int first;
    int second;
    bool marked;
  };
  for (const Case& c :
       {Case{2, 2, false}, Case{2, 1, true}, Case{-2, 2, true}, Case{0, 0, false}}) {
    PortfolioEvent e;
    e.symbol = "ES";
    e.security_type = "FUT";
    e.multiplier = "50";
    e.position = c.first;
    e.average_cost = 6000.0 * 50;
    panel.OnPortfolioUpdate(TwsIndex::Tws1, e);
    e.position = c.second;
    panel.OnPortfolioUpdate(TwsIndex::Tws2, e);
    EXPECT_EQ(panel.OutOfStep(TwsIndex::Tws2), c.marked) << c.first << " " << c.second;
    const std::string_view text = w.account_panel_list().Text(1, AccountPanel::kColPosition);
    EXPECT_EQ(text.find(AccountPanel::kOutOfStep) != std::string_view::npos, c.marked) << text;
  }

  // An account the trader left out of trading (its box unticked) is expected
  // to differ: no mark on it, nor on the others for it.
  w.orders_list().SetCheck(1, mw::orders::kColTws, false);
  PortfolioEvent e;
  e.symbol = "ES";
  e.security_type = "FUT";
  e.multiplier = "50";
  e.average_cost = 6000.0 * 50;
  e.position = 2;
  panel.OnPortfolioUpdate(TwsIndex::Tws1, e);
  e.position = 0;
  panel.OnPortfolioUpdate(TwsIndex::Tws2, e);
  EXPECT_FALSE(panel.OutOfStep(TwsIndex::Tws2));
  EXPECT_FALSE(panel.OutOfStep(TwsIndex::Tws1));
  EXPECT_EQ(w.account_panel_list().Text(1, AccountPanel::kColPosition), "Flat");
}

// Quotes go grey while the data is gone, and come back by themselves.
TEST_F(TradingDay, StaleQuotesAreMarkedAndRecover) {
  CKestrunDlg& w = Open(1);
  QuoteFreshness& fresh = w.market_data()->freshness();
  ASSERT_FALSE(fresh.stale());
  auto mark = [&] { return std::string(w.controls().Find(mw::kQuoteStaleLabel)->caption); };

  consoles.console(0).SetMarketDataFarm(false);
  Run(1000);
  EXPECT_TRUE(fresh.stale());
  EXPECT_EQ(mark(), QuoteFreshness::kMarkFarmBroken);
  EXPECT_EQ(w.quote_list().TextColorAt(mw::quote::kRowPrice, mw::quote::kColLast),
            palette::kGrey150);
  consoles.console(0).SetMarketDataFarm(true);
  Run(1000);
  EXPECT_EQ(Count(std::string(QuoteFreshness::kRequestedAgainFarmBack)), 1);
  EXPECT_FALSE(fresh.stale());
  EXPECT_EQ(mark(), "");
  EXPECT_NE(w.quote_list().TextColorAt(mw::quote::kRowPrice, mw::quote::kColLast),
            palette::kGrey150);

  // The console lost the broker and its subscriptions: asked again once.
  consoles.console(0).LoseMarketData();
  Run(1000);
  EXPECT_EQ(Count(std::string(QuoteFreshness::kRequestedAgainDataLost)), 1);
  EXPECT_FALSE(fresh.stale());
  EXPECT_EQ(Count("TWS1 Id:"), Count("TWS1 Id: -1"));  // no refusal of a request

  // A lost link greys them until the reconnected ticker ticks.
  consoles.console(0).DropConnections();
  Run(500);
  EXPECT_EQ(mark(), QuoteFreshness::kMarkLinkDown);
  Press(mw::kOn);
  Run(2000);
  EXPECT_FALSE(fresh.stale());
}

TEST_F(TradingDay, RestartFindsTheWorkingIds) {
  {
    CKestrunDlg& w = Open(1);
    const double bid = w.market_data()->market().bid;
    w.trade_loop()->shared().entryLimitPriceText =
        Format("%.2f", bid - 50.0);  // rests at the console
    w.controls().Pick(mw::kOrderType, "LMT");
    Press(mw::kLongEntry);
    Run(1000);
  }
  const int working_id =
      consoles.console(0).engine().WorkingOrders(std::nullopt).at(0)->request.order_id;
  dlg->OnDestroy();
  dlg.reset();

  // No: the id comes back into the slot and the console still holds it.
  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::No);
  CKestrunDlg& w = Open(1);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).entryOrderId, working_id);
  EXPECT_TRUE(Shown(Format("Registry TWS1: BUY order id:%i", working_id)));
  EXPECT_TRUE(Shown(Format("BUY Order (id:%i) restored", working_id)));
  dlg->OnDestroy();
  dlg.reset();

  // Yes: the stored ids are cleared.
  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::Yes);
  CKestrunDlg& again = Open(1);
  EXPECT_EQ(again.trade_loop()->account(TwsIndex::Tws1).entryOrderId, 0);
  EXPECT_EQ(world.Key(1, cat::Key::LastOrders).ReadInt(cat::LastOrderId(TwsIndex::Tws1), -1), 0);
  EXPECT_TRUE(Shown("Order Ids reset in Registry for TWS1"));
}

// A restart in position: the orders list shows the restored stop and target,
// the buttons fit the side, the caption's fill is the console's average, and
// a Refresh refills the rows from what the console holds.
TEST_F(TradingDay, ARestartInPositionShowsWhatTheConsoleHolds) {
  {
    Open(1);
    Press(mw::kLongEntry);
    Run(3000);
  }
  ASSERT_EQ(consoles.console(0).engine().WorkingOrders(std::nullopt).size(), 2u);
  dlg->OnDestroy();
  dlg.reset();

  world.prompter.Clear();
  world.prompter.Answer(PromptAnswer::No);
  CKestrunDlg& w = Open(1);
  Run(3000);
  const AccountSlot& a = w.trade_loop()->account(TwsIndex::Tws1);
  ASSERT_GT(a.position, 0);
  ASSERT_NE(a.stopOrderId[1], 0);
  ASSERT_NE(a.limitOrderId[1], 0);
  const auto shows_exits = [&] {
    return !w.orders_list().Text(0, mw::orders::kColStopPrice).empty() &&
           !w.orders_list().Text(0, mw::orders::kColLimitPrice1).empty();
  };
  EXPECT_TRUE(shows_exits()) << w.orders_list().Dump();
  // Long: the buttons of a long position, as after the entry's own click.
  EXPECT_FALSE(w.controls().Find(mw::kLongEntry)->enabled);
  EXPECT_TRUE(w.controls().Find(mw::kLongExit)->enabled);
  EXPECT_TRUE(w.controls().Find(mw::kReverseShort)->enabled);
  // "Fill:" is the position's average at the console, not the last trade.
  const BookPosition held =
      w.trade_loop()->book(TwsIndex::Tws1).PositionIn(w.applied_settings().contract);
  ASSERT_TRUE(held.known);
  EXPECT_NE(w.caption().find(Format("Fill: %.2f", held.average_cost)), std::string::npos)
      << w.caption();
  // Refresh blanks the rows and shows the working orders again at once.
  Press(mw::kRefresh);
  EXPECT_TRUE(shows_exits()) << w.orders_list().Dump();
  Run(1000);
  EXPECT_TRUE(shows_exits()) << w.orders_list().Dump();
}

// The link drops while the account is in position with its exits working,
// and the console loses the stop meanwhile: after ON the program holds
// exactly what the console holds, says which stored id it cleared, and the
// next order takes a fresh id.
TEST_F(TradingDay, ALinkDroppedInPositionShowsWhatTheConsoleHolds) {
  CKestrunDlg& w = Open(1);
  Press(mw::kLongEntry);
  Run(1000);
  const AccountSlot& a = w.trade_loop()->account(TwsIndex::Tws1);
  const int stop_id = a.stopOrderId[1];
  const int limit_id = a.limitOrderId[1];
  ASSERT_NE(stop_id, 0);
  ASSERT_NE(limit_id, 0);
  ASSERT_TRUE(w.trade_loop()->book(TwsIndex::Tws1).IsWorking(stop_id));

  consoles.console(0).DropConnections();
  Run(250);
  EXPECT_FALSE(w.trade_loop()->book(TwsIndex::Tws1).linkUp());
  consoles.console(0).engine().Cancel(sim::OrderKey{0, stop_id});
  world.prompter.Answer(PromptAnswer::No);
  Press(mw::kOn);
  Run(1000);

  const AccountBook& book = w.trade_loop()->book(TwsIndex::Tws1);
  EXPECT_TRUE(book.synced());
  std::vector<int> at_console;
  for (const sim::SimOrder* o : consoles.console(0).engine().WorkingOrders(0))
    at_console.push_back(o->request.order_id);
  std::vector<int> in_book;
  for (const BookOrder* o : book.WorkingOrders()) in_book.push_back(o->order_id);
  EXPECT_EQ(in_book, at_console);
  EXPECT_EQ(a.stopOrderId[1], 0);
  EXPECT_EQ(a.limitOrderId[1], limit_id);
  EXPECT_TRUE(
      Shown(Format("Registry TWS1 stop order id:%i not held by the console: cleared", stop_id)));
  EXPECT_FALSE(Shown(Format("Registry TWS1 stop order id:%i", stop_id)));
  EXPECT_TRUE(Shown(Format("Registry TWS1 limit order id1: %i", limit_id)));
  EXPECT_EQ(world.Key(1, cat::Key::LastOrders).ReadInt(cat::LastStopOrderId(1, TwsIndex::Tws1), -1),
            0);

  // Long Exit takes an id the console has never seen.
  const int next = a.nextOrderId;
  EXPECT_GE(next, consoles.console(0).engine().NextValidId(0));
  Press(mw::kLongExit);
  Run(1000);
  EXPECT_NE(next, stop_id);
  EXPECT_EQ(ConsolePosition(1), 0.0);
}

// While an account's link is down its last figures stay, greyed: they are
// no longer the console's, and read apart from a live row without colour by
// the link column.
TEST_F(TradingDay, AnAccountPanelRowGreysWhileItsLinkIsDown) {
  CKestrunDlg& w = Open(2);
  Press(mw::kLongEntry);
  Run(2000);
  ReportList& rows = w.account_panel_list();
  const int cols[] = {AccountPanel::kColPosition, AccountPanel::kColAveragePrice,
                      AccountPanel::kColUnrealized, AccountPanel::kColRealized,
                      AccountPanel::kColDay};
  auto greyed = [&](int row) {
    int grey = 0;
    for (int col : cols) grey += rows.TextColorAt(row, col) == palette::kGrey150;
    return grey;
  };
  ASSERT_EQ(rows.Text(1, AccountPanel::kColPosition), "Long 2");
  EXPECT_EQ(greyed(0), 0);
  EXPECT_EQ(greyed(1), 0);

  // A console that has gone silent: its figures are no fresher.
  consoles.console(1).SetStalled(true);
  Run(CTws::kNotAnswering_ms + 2000);
  EXPECT_EQ(rows.Text(1, AccountPanel::kColLink), AccountPanel::kNotAnswering);
  EXPECT_EQ(greyed(1), 5);
  consoles.console(1).SetStalled(false);
  Run(1000);
  EXPECT_EQ(rows.Text(1, AccountPanel::kColLink), "Connected");
  EXPECT_EQ(greyed(1), 0);

  consoles.console(1).DropConnections();
  Run(500);
  // The link is tried again by itself; the row says how long it is down.
  EXPECT_EQ(rows.Text(1, AccountPanel::kColLink), "Not connected, down 0:00");
  EXPECT_EQ(rows.Text(1, AccountPanel::kColPosition), "Long 2");
  EXPECT_EQ(greyed(1), 5);
  EXPECT_EQ(greyed(0), 0);

  world.prompter.Answer(PromptAnswer::No);
  Press(mw::kOn);
  Run(2000);
  EXPECT_EQ(rows.Text(1, AccountPanel::kColLink), "Connected");
  EXPECT_EQ(greyed(1), 0);
}

TEST_F(TradingDay, APricedEntryRestsMovesIsCancelledAndAFilledOneGetsItsExitsMoved) {
  CKestrunDlg& w = Open(3);
  const MarketState& market = w.market_data()->market();
  ASSERT_GT(market.tickSize, 0.0);
  ASSERT_GT(market.adjustmentSpan, 0.0);  // from the previous close

  // Choosing LMT opens the entry price window around the last price.
  ASSERT_TRUE(w.controls().Pick(mw::kOrderType, "LMT"));
  CDlgSLEntry* entry_window = w.trade_loop()->price_adjustment().entry_window();
  ASSERT_NE(entry_window, nullptr);
  EXPECT_TRUE(world.windows.IsVisible(*entry_window));
  // Far below the market, so that it rests: the trackbar's first step.
  entry_window->controls().SetValue(CDlgSLEntry::kLimitTrackbar, 1);
  entry_window->controls().Act({CDlgSLEntry::kLimitTrackbar, ControlAction::ValueChanged});
  const std::string first_price(entry_window->limit_field().Text());
  ASSERT_TRUE(entry_window->controls().Act({CDlgSLEntry::kAdjust, ControlAction::Click}));
  EXPECT_EQ(w.trade_loop()->shared().entryLimitPriceText, first_price);

  Press(mw::kLongEntry);
  Run(1000);
  std::array<int, 3> ids{};
  for (int n = 1; n <= 3; ++n) {
    ids[static_cast<std::size_t>(n - 1)] =
        w.trade_loop()->account(static_cast<TwsIndex>(n)).entryOrderId;
    const sim::SimOrder* o = consoles.console(n - 1).engine().Find(
        sim::OrderKey{0, ids[static_cast<std::size_t>(n - 1)]});
    ASSERT_NE(o, nullptr) << n;
    EXPECT_TRUE(o->IsWorking()) << n;
    EXPECT_EQ(Format("%.2f", o->request.limit_price), first_price) << n;
  }

  // A second adjustment from the window moves all three under their ids.
  Press(mw::kEntryPrices);
  entry_window = w.trade_loop()->price_adjustment().entry_window();
  ASSERT_NE(entry_window, nullptr);
  entry_window->controls().SetValue(CDlgSLEntry::kLimitTrackbar, 100);
  entry_window->controls().Act({CDlgSLEntry::kLimitTrackbar, ControlAction::ValueChanged});
  const std::string second_price(entry_window->limit_field().Text());
  ASSERT_NE(second_price, first_price);
  ASSERT_TRUE(entry_window->controls().Act({CDlgSLEntry::kAdjustAndClose, ControlAction::Click}));
  Run(500);
  EXPECT_EQ(w.trade_loop()->price_adjustment().entry_window(), nullptr);
  for (int n = 1; n <= 3; ++n) {
    const sim::SimOrder* o = consoles.console(n - 1).engine().Find(
        sim::OrderKey{0, ids[static_cast<std::size_t>(n - 1)]});
    EXPECT_EQ(Format("%.2f", o->request.limit_price), second_price) << n;
  }

  // Cancel takes all three back.
  Press(mw::kCancel);
  Run(500);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(consoles.console(n - 1).engine().WorkingOrders(std::nullopt).empty()) << n;
    EXPECT_TRUE(
        Shown(Format("TWS%i: Canceling Order %i", n, ids[static_cast<std::size_t>(n - 1)])));
  }

  // A limit above the ask fills at once and gets its exits.
  w.trade_loop()->shared().entryLimitPriceText = Format("%.2f", market.ask + 5 * market.tickSize);
  Press(mw::kLongEntry);
  Run(3000);
  for (TwsIndex t : kAllTws) {
    ASSERT_GT(w.trade_loop()->account(t).position, 0) << Number(t);
    ASSERT_NE(w.trade_loop()->account(t).stopOrderId[1], 0) << Number(t);
  }
  Press(mw::kExitPrices);
  CDlgSLExits* exit_window = w.trade_loop()->price_adjustment().exit_window();
  ASSERT_NE(exit_window, nullptr);
  const double new_stop =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice -
      2 * market.tickSize;
  ASSERT_TRUE(exit_window->controls().Type(CDlgSLExits::kEdit[0], Format("%.3f", new_stop)));
  ASSERT_TRUE(exit_window->controls().Act({CDlgSLExits::kApply[0], ControlAction::Click}));
  Run(500);
  for (int n = 1; n <= 3; ++n) {
    const int stop_id = w.trade_loop()->account(static_cast<TwsIndex>(n)).stopOrderId[1];
    const sim::SimOrder* o = consoles.console(n - 1).engine().Find(sim::OrderKey{0, stop_id});
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsWorking()) << n;
    // A trailing stop restarts from the new stop and keeps its amount.
    const double sent =
        o->request.order_type == "TRAIL" ? o->request.trail_stop_price : o->request.aux_price;
    EXPECT_EQ(sent, new_stop) << n;
  }
}

// The settings closed before any console is there: TWS1's connect asks for
// the contract's details itself, so the first fill gets its exits.
TEST_F(TradingDay, SettingsClosedBeforeConnectingStillGiveTheFirstFillItsExits) {
  dlg = std::make_unique<CKestrunDlg>(world.services, 1, 1);
  ASSERT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  world.windows.OnModal("CDlgSettings", [](Window& window) {
    ControlSet& c = dynamic_cast<CDlgSettings&>(window).controls();
    ASSERT_TRUE(c.Type(CDlgSettings::kIdExpiry, "202703"));
    ASSERT_TRUE(c.Act({CDlgSettings::kIdClose, ControlAction::Click}));
  });
  Press(mw::kSettings);
  dlg->connection_manager()->SetParameters(TwsIndex::Tws1, ConnectionParameters{"", 7496, 0, 0});
  Press(mw::kOn);
  Run(2000);
  ASSERT_TRUE(dlg->linked(TwsIndex::Tws1));
  EXPECT_EQ(dlg->market_data()->market().tickSize, 0.25);
  Press(mw::kLongEntry);
  Run(3000);
  const AccountSlot& a = dlg->trade_loop()->account(TwsIndex::Tws1);
  ASSERT_EQ(a.position, 2);
  for (const int id : {a.stopOrderId[1], a.limitOrderId[1]}) {
    const sim::SimOrder* exit = consoles.console(0).engine().Find(sim::OrderKey{0, id});
    ASSERT_NE(exit, nullptr) << id;
    EXPECT_TRUE(exit->IsWorking()) << id;
  }
  EXPECT_EQ(Count("Caution"), 0) << Dump();
}

// A new user who trades a stock: AAPL on SMART, listed on NASDAQ, set in the
// settings dialog without an expiry; it quotes, fills and gets its exits
// from the console, and neither request carries an expiry.
TEST_F(TradingDay, AStockQuotesFillsAndGetsItsExits) {
  using S = CDlgSettings;
  dlg = std::make_unique<CKestrunDlg>(world.services, 1, 1);
  ASSERT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  dlg->controls().SetText(mw::kOrderSize, "100");
  dlg->connection_manager()->SetParameters(TwsIndex::Tws1, ConnectionParameters{"", 7496, 0, 0});
  consoles.console(0).set_recording(true);
  Press(mw::kOn);
  Run(1000);
  ASSERT_TRUE(dlg->linked(TwsIndex::Tws1));

  // The stored ES of an expired month was refused at connect; from here on
  // the console has nothing to refuse.
  const int errors_before = Count("TWS1 Id:");
  world.windows.OnModal("CDlgSettings", [](Window& window) {
    ControlSet& c = dynamic_cast<S&>(window).controls();
    ASSERT_TRUE(c.Type(S::kIdSymbol, "AAPL"));
    ASSERT_TRUE(c.Pick(S::kIdType, "STK"));
    ASSERT_TRUE(c.Pick(S::kIdExchange, "SMART"));
    ASSERT_TRUE(c.Type(S::kIdPrimExchange, "NASDAQ"));
    ASSERT_TRUE(c.Type(S::kIdOrderSize, "100"));
    ASSERT_TRUE(c.Type(S::kIdStopPoints, "0.50"));
    ASSERT_TRUE(c.Type(S::kIdLimitPoints, "1.00"));
    ASSERT_TRUE(c.Act({S::kIdClose, ControlAction::Click}));
  });
  Press(mw::kSettings);
  Run(1000);
  Press(mw::kTickerOnRadio);
  Run(2000);
  CKestrunDlg& w = *dlg;
  EXPECT_TRUE(Shown("AAPL STK Exp: Mkt:SMART"));
  EXPECT_EQ(w.market_data()->market().tickSize, 0.01);
  ASSERT_TRUE(w.market_data()->market().tickerActive);
  ASSERT_GT(w.market_data()->market().ask, 0.0);

  Press(mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 100.0);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 100);
  const AccountSlot& a = w.trade_loop()->account(TwsIndex::Tws1);
  for (const int id : {a.stopOrderId[1], a.limitOrderId[1]}) {
    const sim::SimOrder* exit = consoles.console(0).engine().Find(sim::OrderKey{0, id});
    ASSERT_NE(exit, nullptr) << id;
    EXPECT_TRUE(exit->IsWorking()) << id;
  }
  EXPECT_EQ(Count("TWS1 Id:"), errors_before) << Dump();
  Run(10000);
  EXPECT_EQ(Count("Caution"), 0) << Dump();

  // Market data (1), contract details (9) and orders (3) for AAPL: the
  // expiry field is empty in every one.
  int seen = 0;
  for (const sim::RecordedRequest& r : consoles.console(0).recorded()) {
    const std::string& id = r.fields[0];
    const std::size_t symbol_at = id == "3" ? 3 : 4;
    if ((id != "1" && id != "9" && id != "3") || r.fields.size() <= symbol_at + 2) continue;
    if (r.fields[symbol_at] != "AAPL") continue;
    ++seen;
    EXPECT_EQ(r.fields[symbol_at + 1], "STK");
    EXPECT_EQ(r.fields[symbol_at + 2], "") << "message " << id;
  }
  EXPECT_GE(seen, 4);  // details, market data, the entry and its two exits
}

// The console freezes: the trader is told, its link row says so, an order
// sent meanwhile is said to wait, and it goes through once the console
// answers again.
TEST_F(TradingDay, AStalledConsoleIsNoticedAndOrdersSentIntoItAreSaidToWait) {
  CKestrunDlg& w = Open(1);
  consoles.console(0).SetStalled(true);
  Run(CTws::kNotAnswering_ms + 2000);
  EXPECT_TRUE(Shown("TWS1: the console is not answering"));
  EXPECT_NE(w.LinkRow(TwsIndex::Tws1).Summary().find("not answering"), std::string::npos);
  EXPECT_NE(w.controls().Text(CKestrunDlg::kLinkPanelTws1).find("not answering"),
            std::string::npos);
  // Its prices are frozen with it: marked and greyed like a lost link's.
  const QuoteFreshness& fresh = w.market_data()->freshness();
  auto mark = [&] { return std::string(w.controls().Find(mw::kQuoteStaleLabel)->caption); };
  EXPECT_EQ(mark(), QuoteFreshness::kMarkNotAnswering);
  EXPECT_EQ(w.quote_list().TextColorAt(mw::quote::kRowPrice, mw::quote::kColLast),
            palette::kGrey150);

  const int id = w.trade_loop()->account(TwsIndex::Tws1).nextOrderId;
  Press(mw::kLongEntry);
  Run(500);
  EXPECT_TRUE(Shown(Format("TWS1: order id %i waits: the console is not answering", id)));
  EXPECT_EQ(ConsolePosition(1), 0.0);

  consoles.console(0).SetStalled(false);
  Run(1000);
  EXPECT_TRUE(Shown("TWS1: the console is answering again"));
  EXPECT_EQ(w.LinkRow(TwsIndex::Tws1).Summary().find("not answering"), std::string::npos);
  EXPECT_EQ(ConsolePosition(1), 2.0);
  // The ticks that come again take the mark away.
  EXPECT_FALSE(fresh.stale()) << mark();
  EXPECT_NE(w.quote_list().TextColorAt(mw::quote::kRowPrice, mw::quote::kColLast),
            palette::kGrey150);
}

// The price ladder through the main window against the same consoles: the
// book it shows is the console's, a double click on a price trades on every
// linked account, and the exits show and move.
class LadderDay : public TradingDay {
 protected:
  void CloseOnItsSide(int entry_button, int close_row, int other_row, const char* closing_action);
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
        if (std::llround(price / tick) == st.bids[k].price_ticks)
          want = Format("%d", static_cast<int>(st.bids[k].size));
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
  ladder.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, row, CDoM::kColPrice});
  Run(500);
  for (int console = 0; console < 2; ++console) {
    const auto orders = Working(console);
    ASSERT_EQ(orders.size(), 1u) << console;
    EXPECT_EQ(orders[0]->request.action, "BUY");
    EXPECT_EQ(orders[0]->request.order_type, "LMT");
    EXPECT_DOUBLE_EQ(orders[0]->request.limit_price, price);
    EXPECT_EQ(orders[0]->request.quantity, 2.0);
  }
  EXPECT_NE(w.trade_loop()->account(TwsIndex::Tws1).entryOrderId, 0);
  // The entry window the click opened (the Order Type box went to "LMT")
  // shows the clicked price, so its "Adjust" keeps the order where it is.
  ASSERT_NE(w.trade_loop()->price_adjustment().entry_window(), nullptr);
  EXPECT_DOUBLE_EQ(std::stod(std::string(
                       w.trade_loop()->price_adjustment().entry_window()->limit_field().Text())),
                   price);
}

TEST_F(LadderDay, TheExitsShowAsMarksAndARightClickThenADoubleClickMovesTheStop) {
  CKestrunDlg& w = Open(1);
  // A fixed stop: a trailing one would follow the market straight back.
  w.applied_settings().trailingStop = false;
  CDoM& ladder = Ladder();
  Press(mw::kLongEntry);  // at market
  Run(3000);
  ASSERT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 2);
  Run(1000);
  // The mark is where the console works the stop (a trailing stop moves).
  const double stop = ConsoleStop();
  ASSERT_GT(stop, 0.0);
  int stop_row = RowOf(ladder, stop);
  ASSERT_GT(stop_row, CDoM::kRowCurr) << "stop " << stop << " not on the ladder";
  EXPECT_EQ(ladder.list().Text(stop_row, CDoM::kColBidOrd), "S");

  const int target_row = stop_row < CDoM::kRowCount - 1 ? stop_row + 1 : stop_row - 1;
  const double new_stop = ladder.row(target_row).price;
  ladder.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::RightClick, stop_row, CDoM::kColPrice});
  ladder.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, target_row, CDoM::kColBidOrd});
  Run(1000);
  // The console works the stop at the new price.
  EXPECT_DOUBLE_EQ(ConsoleStop(), new_stop);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice, new_stop);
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
  ASSERT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 2);
  const double sent = w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice;
  int moved = 0;
  for (int i = 0; i < 20; ++i) {
    Run(1000);
    Press(mw::kRefresh);
    world.network.Pump();
    const double stop = ConsoleStop();
    ASSERT_DOUBLE_EQ(w.trade_loop()->OrderState().stopPrice, stop);
    ladder.OnMarksTimer();
    const int row = RowOf(ladder, stop);
    if (row <= CDoM::kRowCurr) continue;  // the market ran away from it
    EXPECT_EQ(ladder.list().Text(row, CDoM::kColBidOrd), "S") << stop;
    moved += stop != sent;
  }
  EXPECT_GT(moved, 0) << "the stop never trailed";
}

// The double click in each position state, as the consoles see it.
TEST_F(LadderDay, DoubleClickWithAWorkingEntryMovesItToThePrice) {
  CKestrunDlg& w = Open(1);
  CDoM& ladder = Ladder();
  const auto click = [&](int row) {
    ladder.controls().Act(
        ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, row, CDoM::kColPrice});
    Run(500);
  };
  click(CDoM::kRowCount - 2);  // far below the market: it does not fill
  ASSERT_EQ(Working(0).size(), 1u);
  const int id = Working(0)[0]->request.order_id;
  const double moved_to = ladder.row(CDoM::kRowCount - 1).price;
  click(CDoM::kRowCount - 1);
  const auto orders = Working(0);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]->request.order_id, id);  // the same order, re-priced
  EXPECT_DOUBLE_EQ(orders[0]->request.limit_price, moved_to);
  EXPECT_EQ(w.trade_loop()->account(TwsIndex::Tws1).position, 0);
}

// In a position the side that closes it closes at the price, as a limit
// order against the whole position; the other side does nothing.
void LadderDay::CloseOnItsSide(int entry_button, int close_row, int other_row,
                               const char* closing_action) {
  CKestrunDlg& w = Open(1);
  CDoM& ladder = Ladder();
  Press(entry_button);  // at market
  Run(3000);
  ASSERT_NE(w.trade_loop()->account(TwsIndex::Tws1).position, 0);
  const std::size_t exits = Working(0).size();
  int last_id = 0;
  for (const sim::SimOrder* o : Working(0)) last_id = std::max(last_id, o->request.order_id);
  ladder.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, other_row, CDoM::kColPrice});
  Run(500);
  EXPECT_EQ(Working(0).size(), exits) << "the side that would add to the position";
  const double price = ladder.row(close_row).price;
  ladder.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, close_row, CDoM::kColPrice});
  Run(250);
  bool closing = false;
  for (const sim::SimOrder* o : Working(0)) {
    if (o->request.order_id > last_id && o->request.order_type == "LMT" &&
        o->request.action == closing_action && o->request.limit_price == price &&
        o->request.quantity == 2.0) {
      closing = true;
    }
  }
  // Working at that price, or already filled there.
  EXPECT_TRUE(closing || w.trade_loop()->account(TwsIndex::Tws1).position == 0)
      << closing_action << "\n"
      << Dump();
}

TEST_F(LadderDay, DoubleClickOnAnAskWhileLongExitsThereAndABidDoesNothing) {
  CloseOnItsSide(mw::kLongEntry, CDoM::kRowIup1 - 2, CDoM::kRowIdn1 + 2, "SELL");
}

TEST_F(LadderDay, DoubleClickOnABidWhileShortExitsThereAndAnAskDoesNothing) {
  CloseOnItsSide(mw::kShortEntry, CDoM::kRowIdn1 + 2, CDoM::kRowIup1 - 2, "BUY");
}

}  // namespace
}  // namespace kestrun
