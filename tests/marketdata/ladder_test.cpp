#include <gtest/gtest.h>

#include "marketdata/CDlgMktDepth.h"
#include "marketdata/CDoM.h"
#include "tests/marketdata/DepthWorld.h"

namespace kestrun {
namespace {

using testing::CellOf;
using testing::DepthWorld;
using Op = DepthOperation;
constexpr int kBid = 1;
constexpr int kAsk = 0;

class LadderTest : public ::testing::Test, public DepthWorld {
 protected:
  LadderTest() { market.advancedDepth = true; }
  CDoM& Open() {
    windows.OpenDepthWindow(DepthOpening::ByTrader);
    return *windows.ladder();
  }
  // The row holding a price, or -1.
  int RowOf(const CDoM& ladder, double price) {
    for (int r = 0; r < CDoM::kRowCount; ++r) {
      if (r != CDoM::kRowCurr && ladder.row(r).price == price) return r;
    }
    return -1;
  }
  std::string BookAt(CDoM& ladder, double price) {
    const int r = RowOf(ladder, price);
    if (r < 0) return "no row";
    return std::string(
        ladder.list().Text(r, r > CDoM::kRowCurr ? CDoM::kColBidBook : CDoM::kColAskBook));
  }
  void DoubleClick(CDoM& ladder, int row, int column) {
    ladder.controls().Act(ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick, row, column});
  }
  // A trade as the tick processor reports it.
  void Trade(double price, int size) {
    market.last = price;
    windows.OnLast(price, palette::kBlack);
    windows.OnTrade(price, size, std::to_string(size));
  }
};

TEST_F(LadderTest, OpensAroundTheMarket) {
  CDoM& w = Open();
  EXPECT_EQ(w.caption(), "Advanced Market Depth for: ES");
  EXPECT_TRUE(host.IsVisible(w));
  // Nothing stored yet: the host places it.
  EXPECT_EQ(host.Geometry(w).left, 0);
  EXPECT_EQ(link.calls, (std::vector<std::string>{"requestMarketDepth 1 ES 8"}));
  EXPECT_EQ(CDoM::RowName(0), "Iup10");
  EXPECT_EQ(CellOf(w.list(), 9, CDoM::kColPrice), "100.250 red/white");     // Iup1: the ask
  EXPECT_EQ(CellOf(w.list(), 0, CDoM::kColPrice), "102.500 red/white");     // Iup10
  EXPECT_EQ(CellOf(w.list(), 10, CDoM::kColPrice), "100.250 black/white");  // Curr: the last
  EXPECT_EQ(CellOf(w.list(), 11, CDoM::kColPrice), "100.000 blue/white");   // Idn1: the bid
  EXPECT_EQ(CellOf(w.list(), 20, CDoM::kColPrice), "97.750 blue/white");
  EXPECT_EQ(w.list().BackgroundAt(0, CDoM::kColSupRes), palette::kBlue);
  EXPECT_EQ(w.list().BackgroundAt(10, CDoM::kColSupRes), palette::kGrey50);
  EXPECT_EQ(w.list().BackgroundAt(20, CDoM::kColSupRes), palette::kRed);
  EXPECT_EQ(w.level(CDoM::kCentreLevel).price, 100.25);
  EXPECT_EQ(w.level(0).price, 110.25);
  EXPECT_EQ(timers.PeriodMs(CDoM::kMarksTimer), 1000);
  EXPECT_EQ(timers.PeriodMs(CDoM::kActivityTimer), 2000);
  EXPECT_EQ(w.controls().Text(CDoM::kInfoId), CDoM::kLimitInfo);
  EXPECT_TRUE(w.controls().Checked(CDoM::kLimitRadioId));
  EXPECT_TRUE(w.controls().Checked(CDoM::kTickRadioId));
}

TEST_F(LadderTest, TheTickerOpensItHiddenAndTheButtonShowsIt) {
  market.last = 0;
  windows.OpenDepthWindow(DepthOpening::ByTrader);
  EXPECT_EQ(windows.ladder(), nullptr);
  EXPECT_EQ(status.Texts(), (std::vector<std::string>{"Ticker not ready for DOM"}));
  market.last = 100.25;
  windows.OpenDepthWindow(DepthOpening::Automatic);
  ASSERT_NE(windows.ladder(), nullptr);
  EXPECT_FALSE(host.IsVisible(*windows.ladder()));
  market.last = 0;  // once it exists no price is checked
  windows.OpenDepthWindow(DepthOpening::ByTrader);
  EXPECT_TRUE(host.IsVisible(*windows.ladder()));
}

TEST_F(LadderTest, StoredPlaceAndRecordingPeriod) {
  settings_store.Write(catalogue::kDOMleft, 700);
  settings_store.Write(catalogue::kDOMtop, 40);
  settings_store.Write(catalogue::kDOMrec, 3);
  CDoM& w = Open();
  EXPECT_EQ(host.Geometry(w).left, 700);
  EXPECT_EQ(host.Geometry(w).top, 40);
  EXPECT_EQ(w.recordingPeriod(), 3);
  EXPECT_EQ(w.controls().Text(CDoM::kRecordingId), "15m");
  w.controls().Pick(CDoM::kRecordingId, "30m");
  EXPECT_EQ(w.recordingPeriod(), 6);
  EXPECT_EQ(StoredInt(catalogue::kDOMrec), 6);

  host.Move(w, 810, 90);
  w.controls().Act(ControlEvent{CDoM::kCloseId});
  EXPECT_EQ(windows.ladder(), nullptr);
  EXPECT_EQ(StoredInt(catalogue::kDOMleft), 810);
  EXPECT_EQ(StoredInt(catalogue::kDOMtop), 90);
  EXPECT_EQ(link.calls.back(), "cancelMarketDepth 1");
  EXPECT_EQ(trading.calls.back(), "FocusMainWindow");
  EXPECT_FALSE(timers.IsRunning(CDoM::kMarksTimer));
  EXPECT_FALSE(timers.IsRunning(CDoM::kActivityTimer));
}

// Rows are priced; the book is numbered by position. Each row shows the
// book's size at its own price, whatever position that price holds.
TEST_F(LadderTest, BookOperationsShowAtTheirPrices) {
  CDoM& w = Open();
  for (int i = 0; i < 8; ++i) Depth(i, Op::Insert, kBid, 100.00 - 0.25 * i, 10 + i);
  for (int i = 0; i < 8; ++i) Depth(i, Op::Insert, kAsk, 100.25 + 0.25 * i, 20 + i);
  EXPECT_EQ(BookAt(w, 100.00), "10");
  EXPECT_EQ(BookAt(w, 98.25), "17");
  EXPECT_EQ(BookAt(w, 102.00), "27");
  EXPECT_EQ(w.bidBookTotal(), 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17);
  EXPECT_EQ(w.controls().Text(CDoM::kTotalBidId), "108");

  struct Case {
    const char* what;
    int position;
    Op op;
    int side;
    double price;
    int size;
    double watched;
    const char* shows;
  };
  const Case cases[] = {
      {"bid delete at 0 empties the best bid only", 0, Op::Delete, kBid, 100.00, 0, 100.00, ""},
      {"...and the rest keep their sizes", 0, Op::Update, kBid, 99.75, 11, 98.25, "17"},
      {"ask delete at 0 empties the best ask", 0, Op::Delete, kAsk, 100.25, 0, 100.25, ""},
      {"ask delete at 3 empties the price at row 3", 3, Op::Delete, kAsk, 101.25, 0, 101.25, ""},
      {"...and nothing above it", 3, Op::Update, kAsk, 101.50, 25, 100.75, "22"},
      {"an update changes the size", 1, Op::Update, kBid, 99.50, 40, 99.50, "40"},
      {"an insert above shifts positions, not prices", 0, Op::Insert, kBid, 100.00, 5, 99.50, "40"},
      {"the new price shows", 0, Op::Update, kBid, 100.00, 6, 100.00, "6"},
      {"an update that moves a row's price empties the old one", 0, Op::Update, kBid, 99.00, 3,
       100.00, ""},
  };
  for (const Case& c : cases) {
    Depth(c.position, c.op, c.side, c.price, c.size);
    EXPECT_EQ(BookAt(w, c.watched), c.shows) << c.what;
  }
  // A level at a price on no row changes no cell, and the totals stay the rows' sum.
  const std::string before = w.list().Dump();
  const int total = w.askBookTotal();
  Depth(0, Op::Insert, kAsk, 90.00, 500);
  EXPECT_EQ(w.list().Dump(), before);
  EXPECT_EQ(w.askBookTotal(), total);
  // Beyond position 8 nothing happens.
  Depth(9, Op::Insert, kAsk, 100.25, 1);
  EXPECT_EQ(w.list().Dump(), before);
}

TEST_F(LadderTest, ANewBidShowsWhatTheBookHoldsAtTheNewPrices) {
  CDoM& w = Open();
  for (int i = 0; i < 5; ++i) Depth(i, Op::Insert, kBid, 100.00 - 0.25 * i, 10 + i);
  // The best bid trades away: the console deletes the row, the quote moves.
  Depth(0, Op::Delete, kBid, 100.00, 0);
  market.bid = 99.75;
  windows.OnBidChanged(99.75);
  EXPECT_EQ(CellOf(w.list(), CDoM::kRowIdn1, CDoM::kColPrice), "99.750 blue/white");
  EXPECT_EQ(CellOf(w.list(), CDoM::kRowIdn1, CDoM::kColBidBook), "11 blue/white");
  EXPECT_EQ(BookAt(w, 99.00), "14");
  EXPECT_EQ(w.bidBookTotal(), 11 + 12 + 13 + 14);
}

TEST_F(LadderTest, ActivityFadesWithAgeAndExpires) {
  CDoM& w = Open();
  const int row = RowOf(w, 100.25);
  AdvanceS(10);
  Trade(100.25, 3);
  Trade(100.25, 2);
  struct Case {
    int age_s;
    const char* cell;
  };
  // W = 300 s: pct = age * 100 / W, shade = 255 - pct * 255 / 100.
  const Case cases[] = {
      {150, "2 (150s) black/RGB(128,128,128)"},
      {153, "2 (153s) white/RGB(125,125,125)"},
      {300, "2 (300s) white/black"},
      {301, " grey50/grey50"},
  };
  int age = 0;
  for (const Case& c : cases) {
    timers.AdvanceMs((c.age_s - age) * 1000 - 1);  // just before the timer that shows this age
    age = c.age_s;
    timers.AdvanceMs(1);
    w.OnActivityTimer();
    EXPECT_EQ(CellOf(w.list(), row, CDoM::kColActivity), c.cell) << c.age_s;
  }
  w.controls().Act(ControlEvent{CDoM::kVolumeRadioId});
  Trade(100.25, 7);
  w.OnActivityTimer();
  EXPECT_EQ(w.list().Text(row, CDoM::kColActivity), "7 (0s)");
}

TEST_F(LadderTest, TheGridFollowsThePrice) {
  CDoM& w = Open();
  Trade(100.25, 1);
  // 30 ticks up: level 10 of the grid.
  const double far = 100.25 + 30 * 0.25;
  Trade(far, 4);
  EXPECT_EQ(w.level(CDoM::kCentreLevel).price, far);
  EXPECT_EQ(w.level(CDoM::kCentreLevel).ticks.count, 1);
  EXPECT_EQ(w.level(CDoM::kCentreLevel + 30).ticks.count, 1);  // the first trade kept its price
  for (int j = 0; j + 1 < CDoM::kLevels; ++j) {
    ASSERT_DOUBLE_EQ(w.level(j).price - w.level(j + 1).price, 0.25);
  }
  // A jump past the grid moves it too; nothing old is on it any more.
  Trade(200.00, 1);
  EXPECT_EQ(w.level(CDoM::kCentreLevel).price, 200.00);
  EXPECT_TRUE(speaker.beeps.empty());
  // The quote follows; the pivot finds the top row on the grid.
  market.ask = 200.25;
  market.bid = 200.00;
  windows.OnAskChanged(200.25);
  windows.OnBidChanged(200.00);
  w.OnActivityTimer();
  EXPECT_NE(windows.ladder(), nullptr);
  EXPECT_EQ(w.list().Text(RowOf(w, 200.00), CDoM::kColActivity).substr(0, 2), "1 ");
}

TEST_F(LadderTest, ThePivotFailureClosesTheLadder) {
  CDoM& w = Open();
  // A quote far from every trade: the top row is on no level.
  windows.OnAskChanged(150.00);
  w.OnActivityTimer();
  EXPECT_EQ(windows.ladder(), nullptr);
  EXPECT_EQ(status.Texts(), (std::vector<std::string>{"Limit type order: LMT, LIT, MIT",
                                                      "Closing DOM. Please start ticker again",
                                                      "Pivot price not found..."}));
  EXPECT_EQ(link.calls.back(), "cancelMarketDepth 1");
}

TEST_F(LadderTest, TradesAtBidAndAskAndInside) {
  CDoM& w = Open();
  Trade(100.25, 5);  // at the ask
  EXPECT_EQ(CellOf(w.list(), CDoM::kRowIup1, CDoM::kColActivity), "5 white/rose");
  EXPECT_EQ(CellOf(w.list(), CDoM::kRowCurr, CDoM::kColAskBook), "5 white/grey150");
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "");
  Trade(100.00, 2);  // at the bid
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "2");
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColAskBook), "");
  // Ordinary prices the quotes have not caught up with, or inside a wide
  // spread: the size on the side it traded nearer to, never "ERROR".
  market.ask = 100.75;
  Trade(100.25, 1);
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "1");
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColAskBook), "");
  Trade(100.50, 3);
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColAskBook), "3");
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "");
  Trade(99.50, 4);  // below the bid, within the bid rows
  EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "4");
  // Only a trade beyond the ladder's last row is outside the book.
  const double top = w.row(0).price;
  const double bottom = w.row(CDoM::kRowCount - 1).price;
  for (double beyond : {top + 0.25, bottom - 0.25}) {
    Trade(beyond, 1);
    EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColBidBook), "ERROR") << beyond;
    EXPECT_EQ(w.list().Text(CDoM::kRowCurr, CDoM::kColAskBook), "ERROR") << beyond;
  }
  Trade(top, 1);
  EXPECT_NE(w.list().Text(CDoM::kRowCurr, CDoM::kColAskBook), "ERROR");
}

TEST_F(LadderTest, TheRowsKeepTheirPricesWhileTheMouseIsOverTheLadder) {
  CDoM& w = Open();
  const double aimed = w.row(CDoM::kRowIdn1 + 2).price;
  w.HoldRows(true);
  market.bid = 100.50;
  market.ask = 100.75;
  windows.OnBidChanged(market.bid);
  windows.OnAskChanged(market.ask);
  EXPECT_EQ(w.row(CDoM::kRowIdn1 + 2).price, aimed) << "the aimed row is where it was";
  // Leaving the ladder prices the rows around the market again.
  w.HoldRows(false);
  EXPECT_EQ(w.row(CDoM::kRowIdn1).price, 100.50);
  EXPECT_EQ(w.row(CDoM::kRowIup1).price, 100.75);
  // So does the re-centre key while the mouse stays over it.
  w.HoldRows(true);
  market.bid = 101.00;
  market.ask = 101.25;
  windows.OnBidChanged(market.bid);
  EXPECT_EQ(w.row(CDoM::kRowIdn1).price, 100.50);
  w.RecentreRows();
  EXPECT_EQ(w.row(CDoM::kRowIdn1).price, 101.00);
  EXPECT_EQ(w.row(CDoM::kRowIup1).price, 101.25);
  EXPECT_TRUE(w.rows_held());
}

TEST_F(LadderTest, TheStaleMarkIsInTheCaptionAndGreysTheCurrentPrice) {
  CDoM& w = Open();
  windows.SetStaleMark("STALE: market data farm broken");
  EXPECT_NE(w.caption().find("STALE: market data farm broken"), std::string::npos);
  windows.OnLast(100.25, palette::kBlue);
  EXPECT_EQ(w.list().Cell(CDoM::kRowCurr, CDoM::kColPrice)->text_color, palette::kGrey100);
  windows.SetStaleMark("");
  EXPECT_EQ(w.caption(), "Advanced Market Depth for: ES");
  windows.OnLast(100.25, palette::kBlue);
  EXPECT_EQ(w.list().Cell(CDoM::kRowCurr, CDoM::kColPrice)->text_color, palette::kBlue);
}

TEST_F(LadderTest, BookAtEntryIsConsumedByTradesAtTheEntryPrice) {
  CDoM& w = Open();
  Depth(0, Op::Insert, kBid, 100.00, 50);
  ASSERT_EQ(windows.LadderBookSize(100.00, true), 50);
  EXPECT_FALSE(windows.LadderBookSize(99.10, true).has_value());
  windows.StoreBookAtEntry(50, true);
  trading.state.entryPriceLevel = 100.00;
  Trade(100.00, 20);
  EXPECT_EQ(w.bidBookRemaining(), 30);
  EXPECT_EQ(w.list().Cell(CDoM::kRowCurr, CDoM::kColActivity)->progress, 40);
  w.OnActivityTimer();
  EXPECT_EQ(status.lines.back().first, "Bid Left: 30");
  status.Clear();
  w.OnActivityTimer();
  EXPECT_TRUE(status.lines.empty());  // the same figure is not repeated
  Trade(100.00, 31);
  EXPECT_EQ(w.bidBookAtEntry(), 0);
  EXPECT_EQ(status.lines.back().first, "Bid book exhausted for price level:100.000");
  EXPECT_EQ(w.list().Cell(CDoM::kRowCurr, CDoM::kColActivity)->progress, 0);
  windows.StoreBookAtEntry(9, false);
  windows.ClearLadderBookSizes();
  EXPECT_EQ(w.askBookAtEntry(), 0);
}

TEST_F(LadderTest, WorkingOrderMarks) {
  CDoM& w = Open();
  trading.state.stopPrice = 99.00;
  trading.state.limitPrice[0] = 101.00;
  trading.state.limitPrice[1] = 101.50;
  trading.state.position = 1;
  market.high = 102.00;
  trading.state.entryPriceLevel = 100.00;
  w.OnMarksTimer();
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 99.00), CDoM::kColBidOrd), "S white/red");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 101.00), CDoM::kColAskOrd), "L1 white/blue");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 101.50), CDoM::kColAskOrd), "L2 white/navy");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 102.00), CDoM::kColPrice), "102.000 blue/grey150");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 100.00), CDoM::kColPrice), "100.000 white/red");
  // The exits go: the marks go with them.
  trading.state = LadderOrderState{};
  trading.state.entryLimitPrice = 99.50;
  w.OnMarksTimer();
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 99.00), CDoM::kColBidOrd), " black/white");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 99.50), CDoM::kColPrice), "99.500 white/navy");
  // A re-price of the rows keeps the working entry's mark on its price.
  market.bid = 100.25;
  windows.OnBidChanged(market.bid);
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 99.50), CDoM::kColPrice), "99.500 white/navy");
  market.bid = 100.00;
  windows.OnBidChanged(market.bid);
  // Book shares.
  Depth(0, Op::Insert, kBid, 100.00, 30);
  Depth(1, Op::Insert, kBid, 99.75, 10);
  w.OnMarksTimer();
  EXPECT_EQ(w.list().Cell(CDoM::kRowIdn1, CDoM::kColSupRes)->progress, 75);
  EXPECT_EQ(w.list().Cell(CDoM::kRowIdn1 + 1, CDoM::kColSupRes)->progress, 25);
}

// A resting entry whose exits the console holds: its price and the held
// stop and target are all marked, before any position.
TEST_F(LadderTest, HeldExitsAreMarkedBesideTheirRestingEntry) {
  CDoM& w = Open();
  trading.state.entryLimitPrice = 99.50;
  trading.state.stopPrice = 98.50;
  trading.state.limitPrice[0] = 101.00;
  trading.state.exitsHeld = true;
  w.OnMarksTimer();
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 98.50), CDoM::kColBidOrd), "S white/red");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 101.00), CDoM::kColAskOrd), "L1 white/blue");
  EXPECT_EQ(CellOf(w.list(), RowOf(w, 99.50), CDoM::kColPrice), "99.500 white/navy");
  // A right click on the held stop selects it: a double click moves it.
  trading.calls.clear();
  w.controls().Act(
      ControlEvent{CDoM::kListId, ControlAction::RightClick, RowOf(w, 98.50), CDoM::kColPrice});
  DoubleClick(w, RowOf(w, 98.00), CDoM::kColBidOrd);
  EXPECT_EQ(trading.calls, (std::vector<std::string>{"RepriceStops 98.00"}));
}

TEST_F(LadderTest, DoubleClickOnAPriceTradesAtItsSide) {
  // The trading side decides for each account; the ladder gives the price
  // and its side, and marks the price when an account acted.
  struct Case {
    double price;
    bool trades;
    std::vector<std::string> calls;
    std::string cell;
  };
  const Case cases[] = {
      {99.50,
       true,
       {"ApplyLimitOrderType", "EntryTexts 99.500 0", "TradeAtPrice 99.50 bid"},
       "99.500 white/blue"},
      {101.00,
       true,
       {"ApplyLimitOrderType", "EntryTexts 101.000 0", "TradeAtPrice 101.00 ask"},
       "101.000 white/blue"},
      {99.25,
       false,
       {"ApplyLimitOrderType", "EntryTexts 99.250 0", "TradeAtPrice 99.25 bid"},
       "99.250 blue/white"},
  };
  CDoM& w = Open();
  for (const Case& c : cases) {
    trading.calls.clear();
    trading.trades = c.trades;
    DoubleClick(w, RowOf(w, c.price), CDoM::kColPrice);
    EXPECT_EQ(trading.calls, c.calls) << c.price;
    EXPECT_EQ(CellOf(w.list(), RowOf(w, c.price), CDoM::kColPrice), c.cell) << c.price;
  }
  trading.calls.clear();
  DoubleClick(w, CDoM::kRowCurr, CDoM::kColPrice);
  DoubleClick(w, RowOf(w, 99.50), CDoM::kColBidBook);
  EXPECT_TRUE(trading.calls.empty());
}

TEST_F(LadderTest, RightClickAnExitThenDoubleClickAnOrdCellMovesIt) {
  CDoM& w = Open();
  trading.state.stopPrice = 99.00;
  trading.state.limitPrice[0] = 101.00;
  trading.state.limitPrice[1] = 101.50;
  trading.state.position = 1;
  auto& set = w.controls();
  set.Act(
      ControlEvent{CDoM::kListId, ControlAction::RightClick, RowOf(w, 101.50), CDoM::kColPrice});
  DoubleClick(w, RowOf(w, 102.00), CDoM::kColAskOrd);
  set.Act(
      ControlEvent{CDoM::kListId, ControlAction::RightClick, RowOf(w, 99.00), CDoM::kColBidOrd});
  DoubleClick(w, RowOf(w, 98.50), CDoM::kColBidOrd);
  // The selection is used once.
  DoubleClick(w, RowOf(w, 98.00), CDoM::kColBidOrd);
  // A right click on a row without an exit selects nothing.
  set.Act(
      ControlEvent{CDoM::kListId, ControlAction::RightClick, RowOf(w, 98.00), CDoM::kColBidOrd});
  DoubleClick(w, RowOf(w, 97.75), CDoM::kColBidOrd);
  // A header click opens the exit price window.
  set.Act(ControlEvent{CDoM::kListId, ControlAction::CellClick, -1, CDoM::kColPrice});
  EXPECT_EQ(trading.calls, (std::vector<std::string>{"RepriceLimit 2 102.00", "RepriceStops 98.50",
                                                     "OpenExitPriceWindow"}));
}

TEST_F(LadderTest, StpChangesOnlyTheInfoBox) {
  CDoM& w = Open();
  w.controls().Act(ControlEvent{CDoM::kStopRadioId});
  EXPECT_EQ(w.controls().Text(CDoM::kInfoId), CDoM::kStopInfo);
  EXPECT_TRUE(w.controls().Checked(CDoM::kLimitRadioId));
  DoubleClick(w, RowOf(w, 99.50), CDoM::kColPrice);
  EXPECT_EQ(trading.calls.back(), "TradeAtPrice 99.50 bid");
}

TEST_F(LadderTest, HideKeepsEverythingALostLinkEmptiesTheBook) {
  CDoM& w = Open();
  Depth(0, Op::Insert, kBid, 100.00, 12);
  w.controls().Act(ControlEvent{CDoM::kHideId});
  EXPECT_FALSE(host.IsVisible(w));
  EXPECT_TRUE(timers.IsRunning(CDoM::kActivityTimer));
  Depth(0, Op::Update, kBid, 100.00, 13);
  EXPECT_EQ(BookAt(w, 100.00), "13");
  windows.OnTws1ConnectionLost();
  EXPECT_EQ(BookAt(w, 100.00), "");
  EXPECT_EQ(w.bidBookTotal(), 0);
  windows.OnTws1Connected();
  EXPECT_EQ(link.calls,
            (std::vector<std::string>{"requestMarketDepth 1 ES 8", "requestMarketDepth 1 ES 8"}));
  windows.DestroyAll();
  EXPECT_EQ(link.calls.back(), "cancelMarketDepth 1");
  EXPECT_EQ(windows.ladder(), nullptr);
}

// A console keeps one depth subscription per ticker id: with both windows
// open, the newer one holds it and the other follows its stream; when it
// goes, the other asks again and builds its book afresh.
TEST_F(LadderTest, BothWindowsShareTheTickersOneSubscription) {
  CDoM& ladder = Open();
  Depth(0, Op::Insert, kBid, 100.00, 12);
  market.advancedDepth = false;
  windows.OpenDepthWindow(DepthOpening::ByTrader);
  CDlgMktDepth& plain = *windows.depthWindow();
  EXPECT_EQ(link.calls,
            (std::vector<std::string>{"requestMarketDepth 1 ES 8", "cancelMarketDepth 1",
                                      "requestMarketDepth 1 ES 10"}));
  // The console starts the book afresh; both windows build it.
  EXPECT_EQ(BookAt(ladder, 100.00), "");
  Depth(0, Op::Insert, kBid, 100.00, 13);
  EXPECT_EQ(BookAt(ladder, 100.00), "13");
  EXPECT_EQ(plain.bidTotal(), 13);

  plain.controls().Act(ControlEvent{CDlgMktDepth::kCloseId});
  EXPECT_EQ(link.calls.back(), "requestMarketDepth 1 ES 8");
  EXPECT_EQ(link.calls[link.calls.size() - 2], "cancelMarketDepth 1");
  EXPECT_EQ(BookAt(ladder, 100.00), "");
  Depth(0, Op::Insert, kBid, 100.00, 14);
  EXPECT_EQ(BookAt(ladder, 100.00), "14");

  // At the program's end each subscription is cancelled once, none asked anew.
  link.calls.clear();
  windows.OpenDepthWindow(DepthOpening::ByTrader);
  link.calls.clear();
  windows.DestroyAll();
  EXPECT_EQ(link.calls, (std::vector<std::string>{"cancelMarketDepth 1"}));
}

}  // namespace
}  // namespace kestrun
