// Order status processing on each link: the status line and list cells,
// the trade log, entry fills (return to market, caution), exit fills with
// their suffixes and stored values, and the branch after a closing order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;
namespace cat = catalogue;

struct RowCase {
  int tws;
  const char* line;
  std::vector<std::string> cells;  // Id/Pos .. Avg.Fill
  const char* trade_log;
};

TEST(OrderStatus, UnknownIdOnlyFillsTheRowAndTheLogs) {
  const RowCase cases[] = {
      {1,
       " Status:  957 Filled Filled: 3 Remaining: 0 LastFill: 6000.250 AvgFill: 6000.500",
       {" 957 ", "Filled", " 3", " 0", " 6000.250", " 6000.500"},
       "TWS1 OrdId:957 Filled:3 Price:6000.250 Remaining:0"},
      {2,
       "Status - Tws2:957 Filled Filled:3 Remaining:0 LastFill:6000.25 AvgFill:6000.50",
       {"957", "Filled", "3", "0", "6000.25", "6000.50"},
       "TWS2 OrdId:957 Filled:3 Price:6000.250 Remaining:0"},
      {3,
       "Status - Tws3:957 Filled Filled:3 Remaining:0 LastFill:6000.25 AvgFill:6000.50",
       {"957", "Filled", "3", "0", "6000.25", "6000.50"},
       "TWS3 OrdId:957 Filled:3 Price:6000.250 Remaining:0"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.tws);
    ExitsWorld w(3);
    const int entry = w.RecordEntry(c.tws, "BUY", 3);
    w.status.Clear();
    w.Report(c.tws, 957, "Filled", 3, 0, 6000.50, 6000.25);

    for (int col = mw::status::kColIdPos; col <= mw::status::kColAvgFill; ++col) {
      EXPECT_EQ(w.status_list.Text(c.tws - 1, col), c.cells[static_cast<std::size_t>(col - 1)])
          << col;
    }
    EXPECT_EQ(w.status.log, (std::vector<std::string>{c.line, c.line}));
    EXPECT_EQ(w.status.trade_log, std::vector<std::string>{c.trade_log});
    EXPECT_TRUE(w.status.lines.empty());
    EXPECT_EQ(w.ladder_clears, c.tws == 1 ? 1 : 0);
    EXPECT_EQ(w.slot(c.tws).avgFillPrice, 6000.50);
    EXPECT_EQ(w.slot(c.tws).lastFillPrice, c.tws == 1 ? 6000.25 : 0.0);
    EXPECT_EQ(w.slot(c.tws).entryOrderId, entry);
    EXPECT_EQ(w.slot(c.tws).stopOrderId[1], 0);
    EXPECT_TRUE(w.slot(c.tws).openingMain);

    // Any other status text is shown and logged, and goes to no trade log.
    w.status.Clear();
    w.Report(c.tws, 957, "Cancelled", 3, 0, 0.0, 0.0);
    EXPECT_EQ(w.status_list.Text(c.tws - 1, mw::status::kColStatus), "Cancelled");
    EXPECT_TRUE(w.status.trade_log.empty());
    EXPECT_EQ(w.slot(c.tws).avgFillPrice, 6000.50);  // the last price above 0 stays
  }
}

// Every value an exit fill clears, stored beforehand as a live trade leaves it.
void StoreLiveTrade(ExitsWorld& w, int n) {
  const TwsIndex tws = static_cast<TwsIndex>(n);
  CRegistry& reg = w.LastOrders();
  cat::WriteSetting(reg, cat::kEntrySig, 1);
  cat::WriteSetting(reg, cat::kLastOrderId, cat::LastOrderId(tws), w.slot(n).entryOrderId);
  cat::WriteSetting(reg, cat::kOrigStopPrice, cat::OrigStopPrice(tws), 1.5);
}

TEST(OrderStatus, AStopFillEndsTheTradeOnEachLink) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ExitsWorld w(3);
    const int entry = w.RecordEntry(n, "BUY", 3);
    w.Report(n, entry, "Filled", 3, 0, 6000.00, 6000.00);
    const int stop = w.slot(n).stopOrderId[1];
    const int limit = w.slot(n).limitOrderId[1];
    ASSERT_NE(stop, 0);
    ASSERT_NE(limit, 0);
    StoreLiveTrade(w, n);
    w.entry.SetActionButtons(1);  // long
    w.status.Clear();

    w.Report(n, stop, "Filled", 3, 0, 5998.00, 5998.00);
    const TwsIndex tws = static_cast<TwsIndex>(n);
    EXPECT_EQ(w.slot(n).stopOrderId[1], 0);
    EXPECT_EQ(w.slot(n).limitOrderId[1], 0);
    EXPECT_EQ(w.slot(n).entryOrderId, 0);
    EXPECT_FALSE(w.slot(n).openingMain);
    EXPECT_EQ(w.StoredInt("EntrySig"), 0);
    EXPECT_EQ(w.StoredInt(cat::LastOrderId(tws)), 0);
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, tws)), 0);
    EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(1, tws)), 0);
    EXPECT_EQ(w.StoredDouble(cat::OrigStopPrice(tws)), 0.0);
    EXPECT_TRUE(w.ButtonEnabled(mw::kLongEntry));  // flat
    EXPECT_TRUE(w.ButtonEnabled(mw::kShortEntry));
    EXPECT_FALSE(w.ButtonEnabled(mw::kLongExit));
    EXPECT_FALSE(w.status.log.empty());
    EXPECT_TRUE(w.Logged(
        StatusLine(tws, OrderStatusEvent{stop, "Filled", 3, 0, 5998.00, 0, 0, 5998.00, 0}) +
        " (STOP LOSS EXIT 1)"));
    EXPECT_EQ(w.ticket(n, OrderKind::Stop1).ocaGroup, ExitPairGroupName(entry, 1));
  }
}

// With fractional exits a target's fill ends its own pair; the trade goes
// on, under its entry's id, while pair 1 still covers the rest (its fill,
// in turn, says what it closed).
TEST(OrderStatus, ALimitTargetFillEndsItsPairAndTheTradeGoesOn) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ExitsWorld w(3);
    w.settings.fractionalExits = true;
    w.market.limitSize[0] = w.market.limitSize[1] = 1;
    const int entry = w.RecordEntry(n, "SELL", 2);
    w.Report(n, entry, "Filled", 2, 0, 6000.00, 6000.00);
    w.OpenBlankExitWindow();
    const TwsIndex tws = static_cast<TwsIndex>(n);
    const int stop1 = w.slot(n).stopOrderId[1];
    const int limit2 = w.slot(n).limitOrderId[2];
    ASSERT_NE(w.slot(n).stopOrderId[2], 0);
    ASSERT_NE(limit2, 0);
    StoreLiveTrade(w, n);

    w.Report(n, limit2, "Filled", 1, 0, 5996.00, 5996.00);
    EXPECT_EQ(w.slot(n).limitOrderId[2], 0);
    EXPECT_EQ(w.slot(n).stopOrderId[2], 0);
    EXPECT_EQ(w.slot(n).entryOrderId, entry);
    EXPECT_EQ(w.slot(n).stopOrderId[1], stop1);  // pair 1 works on
    EXPECT_TRUE(w.slot(n).openingMain);
    EXPECT_EQ(w.StoredInt("EntrySig"), 1);
    EXPECT_EQ(w.StoredInt(cat::LastOrderId(tws)), entry);
    EXPECT_EQ(w.StoredInt(cat::LastLimitOrderId(2, tws)), 0);
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(2, tws)), 0);
    EXPECT_EQ(w.StoredInt(cat::LastStopOrderId(1, tws)), stop1);
    EXPECT_EQ(w.StoredDouble(cat::OrigStopPrice(tws)), 1.5);  // only a stop fill clears it
    // The filled target's box goes off in the exit price window; the others stay.
    EXPECT_FALSE(w.ExitLimitTicked(2));
    EXPECT_TRUE(w.ExitLimitTicked(1));
    EXPECT_TRUE(w.ExitLimitTicked(3));
    EXPECT_TRUE(w.Logged(
        StatusLine(tws, OrderStatusEvent{limit2, "Filled", 1, 0, 5996.00, 0, 0, 5996.00, 0}) +
        " (LIMIT TARGET EXIT 2)"));
  }
}

// One account's stop filling first ends its own trade only: the other
// account still grows its exits and the buttons stay long until the last
// account's exits are gone.
TEST(OrderStatus, OneAccountsStopFillEndsItsOwnTradeOnly) {
  ExitsWorld w(2);
  int entries[2] = {};
  for (int n = 1; n <= 2; ++n) entries[n - 1] = w.RecordEntry(n, "BUY", 3);
  w.Report(1, entries[0], "Filled", 3, 0, 6000.00, 6000.00);
  w.Report(2, entries[1], "Submitted", 1, 2, 6000.00, 6000.00);
  w.entry.SetActionButtons(1);  // long
  w.Report(1, w.slot(1).stopOrderId[1], "Filled", 3, 0, 5998.00, 5998.00);
  EXPECT_FALSE(w.slot(1).openingMain);
  EXPECT_TRUE(w.slot(2).openingMain);
  EXPECT_TRUE(w.ButtonEnabled(mw::kLongExit));
  EXPECT_FALSE(w.ButtonEnabled(mw::kLongEntry));
  w.Report(2, entries[1], "Filled", 3, 0, 6000.00, 6000.00);
  EXPECT_EQ(w.ticket(2, OrderKind::Stop1).quantity, 3);
  w.Report(2, w.slot(2).stopOrderId[1], "Filled", 3, 0, 5998.00, 5998.00);
  EXPECT_TRUE(w.ButtonEnabled(mw::kLongEntry));
  EXPECT_FALSE(w.ButtonEnabled(mw::kLongExit));
}

// Order ids are each client's own: another program on the account (client
// 99 here) has an order under our entry's id, and the console's list of
// every client's orders reports it. Its fills are not the entry's.
TEST(OrderStatus, AnotherClientsOrderUnderTheEntrysIdIsNotTheEntry) {
  ExitsWorld w(1, true);
  const int entry = w.RecordEntry(1, "SELL", 2);
  w.Report(1, entry, "Submitted", 1, 1, 6000.00, 6000.00);
  OpenOrderEvent other;
  other.order_id = entry;
  other.client_id = 99;
  other.symbol = "AAPL";
  other.action = "BUY";
  other.order_type = "MKT";
  other.quantity = 100;
  w.loop.OnOpenOrder(TwsIndex::Tws1, other);
  OrderStatusEvent fill;
  fill.order_id = entry;
  fill.client_id = 99;
  fill.status = "Submitted";
  fill.filled = 75;
  fill.remaining = 25;
  fill.average_fill_price = fill.last_fill_price = 190.00;
  w.loop.OnOrderStatus(TwsIndex::Tws1, fill);
  w.Pump();
  EXPECT_EQ(w.ticket(1, OrderKind::Stop1).quantity, 1);
  EXPECT_EQ(w.AtConsole(1, w.slot(1).stopOrderId[1])->request.quantity, 1);
  EXPECT_EQ(w.slot(1).entryOrderId, entry);
}

// A resting entry fills 1 of 3; its stop for that one fills while the
// entry still works. The stop ends the trade only for what it closed: the
// entry keeps its id and its later fills get a pair of their own.
TEST(OrderStatus, AStopFillWhileTheEntryStillRestsEndsOnlyWhatItClosed) {
  ExitsWorld w(1);
  const int entry = w.RecordEntry(1, "BUY", 3, "LMT");
  w.ReportToLoop(1, entry, "Submitted", 1, 2, 6000.00, 6000.00);
  const int first_stop = w.slot(1).stopOrderId[1];
  ASSERT_TRUE(w.WorkingAtConsole(1, first_stop));
  w.Quote(5997.75, 5998.00, 5997.75);  // the console fills the stop
  ASSERT_FALSE(w.WorkingAtConsole(1, first_stop));
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).entryOrderId, entry);
  EXPECT_TRUE(w.slot(1).openingMain);

  w.Quote(6000.00, 6000.25, 6000.00);
  w.ReportToLoop(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
  const int stop = w.slot(1).stopOrderId[1];
  ASSERT_NE(stop, 0);
  ASSERT_NE(stop, first_stop);
  const sim::SimOrder* s = w.AtConsole(1, stop);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsWorking());
  EXPECT_EQ(s->request.quantity, 2);
  EXPECT_EQ(s->request.aux_price, 5998.00);
  EXPECT_EQ(s->request.oca_group, ExitPairGroupName(entry, 1) + "_1");
  EXPECT_EQ(w.AtConsole(1, w.slot(1).limitOrderId[1])->request.quantity, 2);
}

TEST(OrderStatus, AnExitReportWithoutAFillClearsNothing) {
  ExitsWorld w(1);
  const int entry = w.RecordEntry(1, "BUY", 3);
  w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
  const int stop = w.slot(1).stopOrderId[1];
  w.Report(1, stop, "PreSubmitted", 0, 3, 0.0, 0.0);
  EXPECT_EQ(w.slot(1).stopOrderId[1], stop);
  EXPECT_NE(w.slot(1).limitOrderId[1], 0);
  EXPECT_TRUE(w.slot(1).openingMain);
}

struct ClosingCase {
  const char* name;
  int remaining;
  bool entry_recorded;  // the account still records an entry
  bool cancels;
  bool of_the_close = true;  // the report is the closing order's own
};

TEST(OrderStatus, AfterAClosingOrderACompletedReportCancelsTheExitsLeft) {
  const ClosingCase cases[] = {
      {"completed", 0, false, true},
      {"two to go", 2, false, false},
      {"entry still recorded", 0, true, false},
      // Another pair's stop or target completing after a stop's fill: the
      // pairs left still cover the rest of the position.
      {"another order's report", 0, false, false, false},
  };
  for (const ClosingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(1);
    const int entry = w.RecordEntry(1, "BUY", 3);
    w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
    const AccountSlot before = w.slot(1);
    // What a closing Main order leaves behind.
    w.slot(1).openingMain = false;
    if (!c.entry_recorded) w.slot(1).entryOrderId = 0;
    StoreLiveTrade(w, 1);
    w.status.Clear();

    const int closing = w.slot(1).nextOrderId;
    w.slot(1).closingOrderId = closing;
    const int reported = c.of_the_close ? closing : closing + 1;
    w.Report(1, reported, "Submitted", 3 - c.remaining, c.remaining, 6001.00, 6001.00);
    EXPECT_TRUE(w.Logged(
        StatusLine(TwsIndex::Tws1, OrderStatusEvent{reported, "Submitted", 3 - c.remaining,
                                                    c.remaining, 6001.00, 0, 0, 6001.00, 0}) +
        " (EXIT SIGNAL)"));
    EXPECT_EQ(w.WorkingAtConsole(1, before.stopOrderId[1]), !c.cancels);
    EXPECT_EQ(w.WorkingAtConsole(1, before.limitOrderId[1]), !c.cancels);
    EXPECT_EQ(w.slot(1).stopOrderId[1], c.cancels ? 0 : before.stopOrderId[1]);
    EXPECT_EQ(w.HasLine("TWS1: Limit Order 1 being cancelled"), c.cancels);
    // Once the account records no entry, every report clears the stored
    // stop, whatever remains; an exit still working keeps its group, which
    // a move of it re-sends.
    EXPECT_EQ(w.StoredDouble(cat::OrigStopPrice(TwsIndex::Tws1)), c.entry_recorded ? 1.5 : 0.0);
    EXPECT_EQ(w.ticket(1, OrderKind::Stop1).ocaGroup.empty(), c.cancels);
  }
}

struct ReturnCase {
  const char* name;
  int linked;
  int tws;
  const char* type;
  const char* text;  // empty: none
  bool reset;
};

TEST(OrderStatus, TheLastLinkedAccountsEntryFillPutsTheOrderTypeBackToMarket) {
  const ReturnCase cases[] = {
      {"account 1 of 1, LMT", 1, 1, "LMT", "Order Type reset to MKT", true},
      {"account 2 of 2, LMT", 2, 2, "LMT", "TWS2: Order Type reset to MKT", true},
      {"account 3 of 3, LIT", 3, 3, "LIT", "Order Type reset to MKT", true},
      {"account 1 of 2", 2, 1, "LMT", "", false},
      {"market entry", 1, 1, "MKT", "", true},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(c.linked);
    w.shared.returnToMarket = true;
    w.controls.Select(mw::kOrderType,
                      std::string(c.type) == "MKT" ? mw::kTypeMarket : mw::kTypeLimit);
    const int entry = w.RecordEntry(c.tws, "BUY", 3, c.type);
    w.Report(c.tws, entry, "Filled", 3, 0, 6000.00, 6000.00);
    EXPECT_EQ(w.HasLine("Order Type reset to MKT") || w.HasLine("TWS2: Order Type reset to MKT"),
              std::string(c.text).size() > 0);
    if (std::string(c.text).size() > 0) {
      EXPECT_TRUE(w.HasLine(c.text));
    }
    EXPECT_EQ(w.controls.Selected(mw::kOrderType) == mw::kTypeMarket, c.reset);
    EXPECT_NE(w.slot(c.tws).stopOrderId[1], 0);  // the exits follow all the same
  }
}

TEST(OrderStatus, APartialEntryFillWarnsAndClosesTheEntryPriceWindow) {
  ExitsWorld w(1);
  w.OpenEntryWindow();
  ASSERT_TRUE(w.EntryWindowOpen());
  const int entry = w.RecordEntry(1, "BUY", 3, "LMT");
  w.Report(1, entry, "Submitted", 1, 2, 6000.00, 6000.00);
  EXPECT_EQ(w.CountLines("TWS1: Caution! Filled: 1, Remaining:2"), 1);
  EXPECT_FALSE(w.EntryWindowOpen());
}

// A whole trade's lines on one account: fractional exits placed and grown
// over three reports, then moved and cancelled. Only the cautions are
// notices; every other line is information.
TEST(OrderStatus, EveryLineOfATradeGoesOutWithItsKind) {
  ExitsWorld w(1);
  w.shared.returnToMarket = true;
  w.controls.Select(mw::kOrderType, mw::kTypeLimit);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = w.market.limitSize[1] = 1;
  w.market.limitSize[2] = 2;
  const int entry = w.RecordEntry(1, "BUY", 4, "LMT");
  w.Report(1, entry, "Submitted", 1, 3, 6000.00, 6000.00);
  w.Report(1, entry, "Submitted", 3, 1, 6000.00, 6000.00);
  const std::size_t before_last = w.status.lines.size();
  w.Report(1, entry, "Filled", 4, 0, 6000.00, 6000.00);
  // The last report grows pair 3, the one pair the fill reaches past; the
  // pairs it leaves as they are go out again for nothing.
  const std::vector<std::string> grown = w.TradeLines(before_last);
  EXPECT_EQ(grown,
            (std::vector<std::string>{"TWS1: Stop Order3 updated", "TWS1: Limit Order3 updated"}));
  EXPECT_EQ(w.ticket(1, OrderKind::Stop3).quantity, 2);
  w.shared.newStopPrice = 5997.00;
  w.exits.RepriceStops();
  w.shared.newLimitPrice[1] = 6005.00;
  w.exits.RepriceLimit(1);
  w.Pump();  // the moves are told once the console has made them
  w.exits.CancelAccountExits(TwsIndex::Tws1);

  const char* const families[] = {
      "Order Type reset to MKT", "Caution!", "Stop OCA Group", " OCA Group3: ",
      "Limit OCA Group",         " updated", "New stop",       "New limit",
      "being cancelled"};
  for (const char* family : families) {
    SCOPED_TRACE(family);
    int seen = 0;
    for (const auto& [text, kind] : w.status.lines) {
      if (text.find(family) == std::string::npos) continue;
      ++seen;
      EXPECT_EQ(kind, std::string(family) == "Caution!" ? StatusKind::Notice : StatusKind::Info)
          << text;
    }
    EXPECT_GT(seen, 0);
  }
}

TEST(OrderStatus, ARejectedExitReachesTheTraderAndLeavesNoId) {
  ExitsWorld w(1);
  const int entry = w.RecordEntry(1, "BUY", 3);
  w.console(1).RejectNextOrder("Invalid stop price");
  w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
  w.Pump();
  ASSERT_FALSE(w.console(1).engine().refusals().empty());
  const int stop = w.console(1).engine().refusals().back().key.order_id;
  ASSERT_EQ(w.events.errors.size(), 1u);
  EXPECT_EQ(w.events.errors[0],
            Format("TWS1 %i 201 Order rejected - reason:Invalid stop price", stop));
  EXPECT_FALSE(w.WorkingAtConsole(1, stop));
  // The slot keeps no id of a stop the console never took.
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_TRUE(w.HasLine(
      Format("TWS1: the console refused Stop Order1 %i (code 201): it is not working", stop)));
  EXPECT_TRUE(w.WorkingAtConsole(1, w.slot(1).limitOrderId[1]));
  EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace kestrun
