// Open orders, executions and portfolio updates of the three links, and the
// end-of-day rule on the minute clock.

#include <gtest/gtest.h>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace cat = catalogue;
namespace col = main_window::orders;

OpenOrderEvent Order(int id, const char* action, int qty, const char* type, double limit,
                     double aux) {
  OpenOrderEvent e;
  e.order_id = id;
  e.action = action;
  e.quantity = qty;
  e.order_type = type;
  e.limit_price = limit;
  e.aux_price = aux;
  e.account = "DU1";
  return e;
}

TEST(AccountReports, OpenOrderLinesAndCellsPerLink) {
  TradingWorld w(3);
  for (int n = 1; n <= 3; ++n) {
    w.slot(n).entryOrderId = 57;
    w.slot(n).stopOrderId[1] = 58;
    w.slot(n).limitOrderId[2] = 60;
  }
  struct Case {
    TwsIndex tws;
    OpenOrderEvent event;
    const char* line;
    int column;  // the price cell written, -1 none
    const char* cell;
    const char* type_cell;
  };
  const Case cases[] = {
      {TwsIndex::Tws1, Order(57, "BUY", 2, "LMT", 6000.5, 0), "TWS1:DU1 Id: 57 BUY 2 LMT 6000.500",
       col::kColLimitPrice1, " 6000.500", "LMT"},
      {TwsIndex::Tws1, Order(58, "SELL", 2, "STP", 0, 5990), "TWS1:DU1 Id: 58 SELL 2 STP 5990.000",
       col::kColStopPrice, " 5990.000", " STP/LMT EXITS"},
      {TwsIndex::Tws2, Order(60, "SELL", 1, "LMT", 6010, 0), "TWS2: DU1 60SELL 1LMT 6010.000",
       col::kColLimitPrice2, " 6010.000", " STP/LMT EXITS"},
      {TwsIndex::Tws3, Order(57, "BUY", 2, "STP LMT", 6001, 6000),
       "TWS3:DU1 57BUY 2STP LMT 6000.0006001.000", col::kColLimitPrice1, "6001.000", "STP LMT"},
      {TwsIndex::Tws2, Order(57, "BUY", 2, "MIT", 0, 5980), "TWS2: DU1 57BUY 2MIT", -1, "", "MIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    w.status.Clear();
    const int row = Slot(c.tws);
    for (int column = 1; column < w.orders_list.ColumnCount(); ++column)
      w.orders_list.SetText(row, column, "");
    w.reports.OnOpenOrder(c.tws, c.event);
    EXPECT_EQ(w.status.Texts(), std::vector<std::string>{c.line});
    EXPECT_EQ(w.status.log, std::vector<std::string>{c.line});
    EXPECT_EQ(w.orders_list.Text(row, col::kColTws), "DU1");
    EXPECT_EQ(w.status_list.Text(row, main_window::status::kColTws), "DU1");
    EXPECT_EQ(w.orders_list.Text(row, col::kColType), c.type_cell);
    EXPECT_EQ(w.orders_list.TextColorAt(row, col::kColQty), palette::kBlue);
    EXPECT_EQ(w.orders_list.BackgroundAt(row, col::kColId), palette::kWhite);
    for (int column = col::kColStopPrice; column <= col::kColLimitPrice3; ++column) {
      std::string expected = column == c.column ? c.cell : "";
      if (c.event.order_type == "STP LMT" && column == col::kColStopPrice) expected = " 6000.000";
      EXPECT_EQ(w.orders_list.Text(row, column), expected) << column;
    }
  }
  // In a position the quantity cell shows the position.
  w.slot(1).position = -3;
  w.reports.OnOpenOrder(TwsIndex::Tws1, Order(58, "BUY", 2, "STP", 0, 6010));
  EXPECT_EQ(w.orders_list.Text(0, col::kColQty), " 3");
}

TEST(AccountReports, TrailingStopShowsWhereTheStopStands) {
  TradingWorld w(1);
  OpenOrderEvent e = Order(58, "SELL", 2, "TRAIL", 0, 10.0);
  e.trail_stop_price = 5990.25;
  w.reports.OnOpenOrder(TwsIndex::Tws1, e);
  EXPECT_EQ(w.orders_list.Text(0, col::kColStopPrice), " 5990.250");
}

TEST(AccountReports, ExecutionLine) {
  TradingWorld w(2);
  ExecutionEvent e;
  e.order_id = 57;
  e.account = "DU1000002";
  e.side = "BOT";
  e.shares = 2;
  e.price = 1234.5;
  e.time = "20261217  09:30:01";
  w.reports.OnExecutionDetails(TwsIndex::Tws2, e);
  EXPECT_EQ(
      w.status.Texts(),
      std::vector<std::string>{"(2) DU1000002 OrdId=57TWS2 BOT 2@1234.50 Time=20261217  09:30:01"});
  EXPECT_TRUE(w.status.log.empty());
}

TEST(AccountReports, Tws1PortfolioInAndOutOfPosition) {
  TradingWorld w(1);
  PortfolioEvent e;
  e.symbol = "ES";
  e.position = -2;
  w.market.last = 6000.75;
  w.slot(1).lastFillPrice = 6001.0;
  w.slot(1).avgFillPrice = 6001.25;
  w.clock.Set(2026, 12, 17, 10, 15, 30);
  w.reports.OnPortfolioUpdate(TwsIndex::Tws1, e);
  EXPECT_EQ(w.slot(1).position, -2);
  EXPECT_EQ(w.status_list.Text(0, main_window::status::kColIdPos), "-2");
  // No entry level yet: the fill shown is the average, never the last price.
  EXPECT_EQ(w.caption, "Kestrun.  SHORT 2  ES since 10:15:30 Fill: 6001.25");
  EXPECT_EQ(w.reports.entryPriceLevel(), 6001.0);
  EXPECT_EQ(w.LastOrders().ReadDouble("LastEntryPrice", -1), 6001.0);
  EXPECT_TRUE(w.HasLine(AccountReports::kQuantityCaution));  // no exits working
  EXPECT_EQ(w.refreshes, 1);
  // The trader opens the exit price window while in position: the reports
  // that keep the position leave it open, the flat one closes it.
  w.loop.price_adjustment().OpenExitPriceWindow();
  ASSERT_TRUE(w.ExitPriceWindowOpen());

  // Exits covering the position: no caution; the level gives the fill.
  for (OrderKind k : {OrderKind::Stop1, OrderKind::Limit1}) w.slot(1).ticket(k).quantity = 2;
  w.slot(1).stopOrderId[1] = 58;
  w.slot(1).limitOrderId[1] = 59;
  w.status.Clear();
  w.reports.OnPortfolioUpdate(TwsIndex::Tws1, e);
  EXPECT_FALSE(w.HasLine(AccountReports::kQuantityCaution));
  EXPECT_EQ(w.caption, "Kestrun.  SHORT 2  ES since 10:15:30 Fill: 6001.25");
  EXPECT_TRUE(w.ExitPriceWindowOpen());

  // Another symbol is not TWS1's business.
  PortfolioEvent other = e;
  other.symbol = "NQ";
  other.position = 5;
  w.reports.OnPortfolioUpdate(TwsIndex::Tws1, other);
  EXPECT_EQ(w.slot(1).position, -2);

  // Flat with no entry working: quantities and recorded groups cleared.
  w.LastOrders().WriteString(cat::LastOCA(1, TwsIndex::Tws1), "SL57_1");
  e.position = 0;
  w.reports.OnPortfolioUpdate(TwsIndex::Tws1, e);
  EXPECT_EQ(w.caption, "Kestrun.Symbol:ES");
  EXPECT_EQ(w.reports.entryPriceLevel(), 0.0);
  for (const OrderTicket& t : w.slot(1).tickets) EXPECT_EQ(t.quantity, 0);
  EXPECT_EQ(w.StoredText(cat::LastOCA(1, TwsIndex::Tws1)), "");
  EXPECT_FALSE(w.ExitPriceWindowOpen());
  EXPECT_EQ(w.refreshes, 3);
}

// Every link takes the traded contract's position only: a stock, an option
// on the future or another month of it is another contract, shown in the
// account's name but never the position its buttons close.
TEST(AccountReports, EveryLinkTakesTheTradedContractOnly) {
  struct Case {
    const char* symbol;
    const char* type;
    const char* expiry;
    bool taken;
  };
  const Case cases[] = {
      {"ES", "FUT", "20261218", true},
      {"ES", "FUT", "202612", true},
      {"ES", "", "", true},
      {"MSFT", "STK", "", false},
      {"ES", "STK", "", false},
      {"ES", "FOP", "20261218", false},
      {"ES", "FUT", "20270319", false},
      {"NQ", "FUT", "20261218", false},
  };
  for (int n = 1; n <= 3; ++n) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(n) + " " + c.symbol + " " + c.type + " " + c.expiry);
      TradingWorld w(3);
      const TwsIndex tws = static_cast<TwsIndex>(n);
      w.slot(n).position = -1;
      PortfolioEvent e;
      e.symbol = c.symbol;
      e.security_type = c.type;
      e.expiry = c.expiry;
      e.position = 100;
      e.account_name = "DU1000003";
      w.reports.OnPortfolioUpdate(tws, e);
      EXPECT_EQ(w.slot(n).position, c.taken ? 100 : -1);
      EXPECT_EQ(w.status_list.Text(n - 1, main_window::status::kColIdPos) == "100", c.taken);
      if (n > 1) {
        EXPECT_EQ(w.reports.accountCode(tws), "DU1000003");
      }
    }
  }
}

TEST(AccountReports, OtherLinksClearTheirTicketsWhenFlatAndNothingElse) {
  TradingWorld w(3);
  PortfolioEvent e;
  e.symbol = "ES";
  e.position = 0;
  e.account_name = "DU1000003";
  w.slot(3).ticket(OrderKind::Main).quantity = 4;
  w.reports.OnPortfolioUpdate(TwsIndex::Tws3, e);
  EXPECT_EQ(w.slot(3).ticket(OrderKind::Main).quantity, 0);
  EXPECT_EQ(w.reports.accountCode(TwsIndex::Tws3), "DU1000003");
  EXPECT_EQ(w.status_list.Text(2, main_window::status::kColIdPos), "0");
  e.position = 3;
  w.slot(3).ticket(OrderKind::Main).quantity = 4;
  w.reports.OnPortfolioUpdate(TwsIndex::Tws3, e);
  EXPECT_EQ(w.slot(3).position, 3);
  EXPECT_EQ(w.slot(3).ticket(OrderKind::Main).quantity, 4);
  // A flat report of another contract clears nothing.
  e.symbol = "MSFT";
  e.position = 0;
  w.reports.OnPortfolioUpdate(TwsIndex::Tws3, e);
  EXPECT_EQ(w.slot(3).position, 3);
  EXPECT_EQ(w.slot(3).ticket(OrderKind::Main).quantity, 4);
  EXPECT_EQ(w.refreshes, 0);
  EXPECT_TRUE(w.caption.empty());
}

TEST(AccountReports, EveryAccountIsSubscribedAndExecutionsAreAskedFor) {
  TradingWorld w(3);
  w.ConnectAll();
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(w.slot(n).position, 2) << n;  // portfolio of every link
  w.status.Clear();
  w.reports.RequestExecutions();
  w.network.Pump();
  EXPECT_EQ(w.link(2).executionFilterSymbol(), "ES");
  int executions = 0;
  for (const std::string& line : w.status.Texts())
    executions += line.find("OrdId=") != std::string::npos;
  EXPECT_EQ(executions, 3);
  w.status.Clear();
  w.reports.RequestFilteredExecutions();
  w.network.Pump();
  executions = 0;
  for (const std::string& line : w.status.Texts())
    executions += line.find("OrdId=") != std::string::npos;
  EXPECT_EQ(executions, 3);
}

TEST(EndOfDay, WarningAndClosingOnTheMinuteClock) {
  TradingWorld w(2);
  w.ConnectAll();
  w.SetQuote(6000.0, 6000.25);
  // Long on TWS1, short on TWS2: each entry on one account only.
  w.orders_list.SetCheck(1, 0, false);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  w.orders_list.SetCheck(1, 0, true);
  w.orders_list.SetCheck(0, 0, false);
  w.entry.OnActionButton(ActionButton::ShortEntry);  // the TWS1 box cleared
  w.Run(1000);
  w.orders_list.SetCheck(0, 0, true);
  ASSERT_EQ(w.slot(1).position, 2);
  ASSERT_EQ(w.slot(2).position, -2);
  w.settings.endOfDayHour = 16;
  w.settings.endOfDayMinute = 10;
  w.status.Clear();

  LocalTime t{2026, 12, 17, 16, 5, 0};
  w.end_of_day.CheckEndOfDay(t);
  EXPECT_TRUE(w.status.lines.empty());
  t.minute = 9;
  w.end_of_day.CheckEndOfDay(t);
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{std::string(EndOfDay::kWarning)});
  w.status.Clear();
  t.minute = 10;
  w.end_of_day.CheckEndOfDay(t);
  EXPECT_TRUE(w.HasLine(EndOfDay::kClosingLong));
  EXPECT_TRUE(w.HasLine(EndOfDay::kClosingShort));
  EXPECT_EQ(w.status.trade_log, (std::vector<std::string>{"TWS1: SELL 2 ES MKT Bid:6000.000 ",
                                                          "TWS2: BUY 2 ES MKT Ask:6000.250 "}));
  w.Run(1000);
  EXPECT_EQ(w.Position(1), 0.0);
  EXPECT_EQ(w.Position(2), 0.0);
  EXPECT_TRUE(w.prompter.shown().empty() || w.prompter.shown().back().text != OrderEntry::kTooLate);

  // Flat past the end of day: nothing more to do.
  w.status.Clear();
  t.hour = 17;
  t.minute = 9;
  w.end_of_day.CheckEndOfDay(t);
  EXPECT_TRUE(w.status.lines.empty());
}

TEST(EndOfDay, ClosesAtMarketWhateverTheOrderTypeBoxHolds) {
  TradingWorld w(1);
  w.ConnectAll();
  w.SetQuote(6000.0, 6000.25);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  ASSERT_EQ(w.slot(1).position, 2);
  w.entry.SelectOrderType(main_window::kTypeBidAskLimit);
  w.settings.endOfDayHour = 16;
  w.settings.endOfDayMinute = 10;
  w.status.Clear();
  w.end_of_day.CheckEndOfDay(LocalTime{2026, 12, 17, 16, 10, 0});
  EXPECT_EQ(w.status.trade_log, (std::vector<std::string>{"TWS1: SELL 2 ES MKT Bid:6000.000 "}));
  EXPECT_TRUE(w.entry.AtMarket());
  w.Run(1000);
  EXPECT_EQ(w.Position(1), 0.0);
}

TEST(EndOfDay, OffsetZeroMinuteAndSwitchedOff) {
  TradingWorld w(1);
  w.settings.endOfDayHour = 16;
  w.settings.endOfDayMinute = 0;
  w.end_of_day.CheckEndOfDay(LocalTime{2026, 12, 17, 15, 59, 10});
  EXPECT_TRUE(w.HasLine(EndOfDay::kWarning));
  w.settings.endOfDayMinute = 10;
  w.settings.timeOffset = 6;
  EXPECT_FALSE(IsPastEndOfDay(w.settings, LocalTime{2026, 12, 17, 22, 9, 0}));
  EXPECT_TRUE(IsPastEndOfDay(w.settings, LocalTime{2026, 12, 17, 22, 10, 0}));
  w.settings.endOfDayClose = false;
  EXPECT_FALSE(IsPastEndOfDay(w.settings, LocalTime{2026, 12, 17, 23, 10, 0}));
  w.status.Clear();
  w.slot(1).position = 1;
  w.end_of_day.CheckEndOfDay(LocalTime{2026, 12, 17, 23, 10, 0});
  w.end_of_day.CheckEndOfDay(LocalTime{2026, 12, 17, 22, 9, 0});
  EXPECT_TRUE(w.status.lines.empty());
}

}  // namespace
}  // namespace kestrun
