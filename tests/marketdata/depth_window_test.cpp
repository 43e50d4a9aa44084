#include <gtest/gtest.h>

#include "marketdata/CDlgMktDepth.h"
#include "tests/marketdata/DepthWorld.h"

namespace kestrun {
namespace {

using testing::CellOf;
using testing::DepthWorld;
using Op = DepthOperation;
constexpr int kBid = 1;
constexpr int kAsk = 0;

class DepthWindowTest : public ::testing::Test, public DepthWorld {
 protected:
  CDlgMktDepth& Open() {
    windows.OpenDepthWindow(DepthOpening::Automatic);
    return *windows.depthWindow();
  }
  static std::vector<std::string> Column(ReportList& list, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list.RowCount(); ++r) out.emplace_back(list.Text(r, column));
    return out;
  }
};

TEST_F(DepthWindowTest, OpensShownWithTenRowsAndStoredThreshold) {
  registry.SetRoot(RegRoot::LocalMachine);
  registry.OpenKey(catalogue::SessionKey(1, catalogue::Key::DefaultSettings), true);
  registry.WriteDword("ActivThres", 250);
  CDlgMktDepth& w = Open();
  EXPECT_EQ(w.caption(), "Market Depth for: ES");
  EXPECT_TRUE(host.IsVisible(w));
  EXPECT_EQ(link.calls, (std::vector<std::string>{"requestMarketDepth 1 ES 10"}));
  EXPECT_EQ(w.controls().Text(CDlgMktDepth::kThresholdId), "250");
  EXPECT_EQ(w.bidList().Dump().substr(0, w.bidList().Dump().find('\n')),
            "| MM | Price | Size | Cum Size | Pos | Avg P |");
  EXPECT_EQ(timers.PeriodMs(CDlgMktDepth::kPressureTimer), 5000);
}

TEST_F(DepthWindowTest, RecalcBookGivesCumulativeSizeAndAveragePrice) {
  struct Case {
    std::vector<std::pair<double, int>> rows;
    std::vector<std::string> cum;
    std::vector<std::string> avg;
    int total;
  };
  const Case cases[] = {
      {{{100.25, 10}, {100.00, 30}}, {"10", "40"}, {"100.25", "100.06"}, 40},
      // No average of nothing: a top row of size 0 shows none.
      {{{100.25, 0}, {100.00, 20}}, {"0", "20"}, {"", "100.00"}, 20},
      {{{4500.75, 5}, {4500.50, 5}, {4500.25, 10}},
       {"5", "10", "20"},
       {"4500.75", "4500.62", "4500.44"},
       20},
  };
  for (const Case& c : cases) {
    CDlgMktDepth& w = Open();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      Depth(static_cast<int>(i), Op::Insert, kBid, c.rows[i].first, c.rows[i].second);
    }
    EXPECT_EQ(Column(w.bidList(), CDlgMktDepth::kColCumSize), c.cum);
    EXPECT_EQ(Column(w.bidList(), CDlgMktDepth::kColAvgPrice), c.avg);
    EXPECT_EQ(w.bidTotal(), c.total);
    w.controls().Act(ControlEvent{CDlgMktDepth::kCloseId});
  }
}

TEST_F(DepthWindowTest, ShowsTheFirstSixLevelsOfATenLevelBook) {
  CDlgMktDepth& w = Open();
  for (int i = 0; i < 10; ++i) Depth(i, Op::Insert, kAsk, 100.25 + 0.25 * i, 1 + i);
  EXPECT_EQ(w.askList().RowCount(), 6);
  EXPECT_EQ(w.askTotal(), 1 + 2 + 3 + 4 + 5 + 6);
  // A level below the sixth changes nothing shown...
  Depth(8, Op::Update, kAsk, 102.25, 99);
  Depth(7, Op::Insert, kAsk, 102.00, 5);
  EXPECT_EQ(w.askList().RowCount(), 6);
  EXPECT_EQ(w.askTotal(), 21);
  // ...until a better one goes and it moves up; positions follow the rows.
  Depth(0, Op::Delete, kAsk, 100.25, 1);
  EXPECT_EQ(Column(w.askList(), CDlgMktDepth::kColPrice),
            (std::vector<std::string>{"100.50", "100.75", "101.00", "101.25", "101.50", "101.75"}));
  EXPECT_EQ(Column(w.askList(), CDlgMktDepth::kColPos),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  // Operations the book cannot hold change nothing.
  Depth(9, Op::Insert, kAsk, 103.0, 1);            // past the end
  Depth(12, Op::Update, kAsk, 103.0, 1);           // no such row
  windows.OnMarketDepth(1, 3, 7, kAsk, 103.0, 1);  // no such operation
  EXPECT_EQ(w.askTotal(), 2 + 3 + 4 + 5 + 6 + 7);
}

TEST_F(DepthWindowTest, AnEmptiedSideWeighsNothing) {
  CDlgMktDepth& w = Open();
  Depth(0, Op::Insert, kAsk, 100.25, 400);
  Depth(0, Op::Insert, kBid, 100.00, 900);
  Depth(0, Op::Delete, kAsk, 100.25, 400);
  EXPECT_EQ(w.askList().RowCount(), 0);
  EXPECT_EQ(w.askTotal(), 0);
  w.controls().Type(CDlgMktDepth::kThresholdId, "0");
  AdvanceS(5);
  EXPECT_TRUE(status.lines.empty());  // no pressure from a side that is gone
}

TEST_F(DepthWindowTest, PressureLinesEveryFiveSeconds) {
  struct Case {
    int bid, ask;
    const char* threshold;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {900, 400, "300", {"10:00:05 Strong buying pressure"}},
      {900, 500, "300", {"10:00:05 Buying pressure"}},
      {900, 500, "500", {}},  // the thinner side is not above the threshold
      {400, 900, "300", {"10:00:05 Strong selling pressure"}},
      {500, 900, "300", {"10:00:05 Selling pressure"}},
      {600, 500, "300", {}},
      {900, 400, "abc", {"10:00:05 Strong buying pressure"}},  // no number counts as 0
  };
  for (const Case& c : cases) {
    clock.Set(2026, 12, 18, 10, 0, 0);
    CDlgMktDepth& w = Open();
    status.Clear();
    Depth(0, Op::Insert, kBid, 100.00, c.bid);
    Depth(0, Op::Insert, kAsk, 100.25, c.ask);
    w.controls().Type(CDlgMktDepth::kThresholdId, c.threshold);
    timers.AdvanceMs(5000);
    EXPECT_EQ(status.Texts(), c.lines) << c.bid << "/" << c.ask << " T " << c.threshold;
    w.controls().Act(ControlEvent{CDlgMktDepth::kCloseId});
  }
}

TEST_F(DepthWindowTest, ThresholdIsStoredOnEveryEdit) {
  CDlgMktDepth& w = Open();
  w.controls().Type(CDlgMktDepth::kThresholdId, "1234");
  EXPECT_EQ(StoredInt(catalogue::kActivThres), 1234);
  w.controls().Type(CDlgMktDepth::kThresholdId, "x");
  EXPECT_EQ(StoredInt(catalogue::kActivThres), 0);
}

TEST_F(DepthWindowTest, HideKeepsTheBookCloseEndsTheSubscription) {
  CDlgMktDepth& w = Open();
  w.controls().Act(ControlEvent{CDlgMktDepth::kHideId});
  EXPECT_FALSE(host.IsVisible(w));
  Depth(0, Op::Insert, kBid, 100.00, 7);
  EXPECT_EQ(w.bidTotal(), 7);
  windows.OpenDepthWindow(DepthOpening::ByTrader);
  EXPECT_TRUE(host.IsVisible(w));
  EXPECT_EQ(windows.depthWindow(), &w);

  w.controls().Act(ControlEvent{CDlgMktDepth::kCloseId});
  EXPECT_EQ(windows.depthWindow(), nullptr);
  EXPECT_EQ(link.calls,
            (std::vector<std::string>{"requestMarketDepth 1 ES 10", "cancelMarketDepth 1"}));
  CDlgMktDepth& fresh = Open();
  EXPECT_EQ(fresh.bidList().RowCount(), 0);
  EXPECT_EQ(link.calls.back(), "requestMarketDepth 1 ES 10");
}

TEST_F(DepthWindowTest, AContractChangeCancelsTheOldBookAndOpensTheNewOne) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    DepthWorld w;
    w.market.advancedDepth = advanced;
    w.windows.OpenDepthWindow(DepthOpening::ByTrader);
    w.Depth(0, Op::Insert, kBid, 100.00, 7);
    w.windows.OnContractChanged();
    EXPECT_EQ(w.windows.depthWindow(), nullptr);
    EXPECT_EQ(w.windows.ladder(), nullptr);
    ASSERT_GE(w.link.calls.size(), 2U);
    EXPECT_EQ(w.link.calls[1], "cancelMarketDepth 1") << "the old book is cancelled at once";
    // The new contract's ticker opens the window again, shown as it was,
    // on the new contract and with none of the old book.
    w.settings.contract.symbol = "AAPL";
    w.market.bid = 150.00;
    w.market.ask = 150.01;
    w.market.last = 150.01;
    w.market.tickSize = 0.01;
    w.windows.OpenDepthWindow(DepthOpening::Automatic);
    EXPECT_EQ(w.link.calls.back().substr(0, 25), "requestMarketDepth 1 AAPL");
    Window* opened = advanced ? static_cast<Window*>(w.windows.ladder())
                              : static_cast<Window*>(w.windows.depthWindow());
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(w.host.IsVisible(*opened));
    if (!advanced) {
      EXPECT_EQ(w.windows.depthWindow()->bidTotal(), 0);
      EXPECT_EQ(w.windows.depthWindow()->caption(), "Market Depth for: AAPL");
    }
  }
  // Nothing open: nothing to cancel.
  DepthWorld w;
  w.windows.OnContractChanged();
  EXPECT_TRUE(w.link.calls.empty());
}

TEST_F(DepthWindowTest, ALostLinkEmptiesTheBookAndTheNextOneAsksAgain) {
  CDlgMktDepth& w = Open();
  Depth(0, Op::Insert, kBid, 100.00, 7);
  windows.OnTws1ConnectionLost();
  EXPECT_EQ(w.bidList().RowCount(), 0);
  EXPECT_EQ(w.bidTotal(), 0);
  windows.OnTws1Connected();
  EXPECT_EQ(link.calls,
            (std::vector<std::string>{"requestMarketDepth 1 ES 10", "requestMarketDepth 1 ES 10"}));
  windows.OnTws1Connected();  // once is enough
  EXPECT_EQ(link.calls.size(), 2u);
}

TEST(DepthBookSide, AppliesRowsAsTheConsoleNumbersThem) {
  DepthBookSide book;
  EXPECT_TRUE(book.Apply(0, 0, 100.0, 1).applied);
  EXPECT_TRUE(book.Apply(0, 0, 100.25, 2).applied);  // better price on top
  EXPECT_FALSE(book.Apply(3, 0, 99.0, 1).applied);   // past the end
  auto update = book.Apply(1, 1, 99.75, 5);          // the row changes price
  EXPECT_TRUE(update.applied);
  EXPECT_EQ(update.left_price, 100.0);
  auto removed = book.Apply(0, 2, 0, 0);
  EXPECT_EQ(removed.left_price, 100.25);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].price, 99.75);
  EXPECT_FALSE(book.Apply(1, 2, 0, 0).applied);
  EXPECT_FALSE(book.Apply(-1, 0, 1, 1).applied);
  // Full: an insert drops the last row.
  DepthBookSide full;
  for (std::size_t i = 0; i < DepthBookSide::kMaxLevels; ++i)
    full.Apply(static_cast<int>(i), 0, 100.0 - i, 1);
  EXPECT_EQ(full.Apply(0, 0, 101.0, 1).left_price, 100.0 - (DepthBookSide::kMaxLevels - 1));
  EXPECT_EQ(full.size(), DepthBookSide::kMaxLevels);
}

TEST(DepthBookSide, ComparesPricesOnTheTickGrid) {
  DepthBookSide book;
  book.Apply(0, 0, 99.97, 4);
  book.Apply(1, 0, 99.97, 6);  // two market makers at one price
  EXPECT_EQ(book.SizeAt(*PriceTicks(100.00 - 3 * 0.01, 0.01), 0.01), 10);
  EXPECT_FALSE(book.SizeAt(*PriceTicks(99.96, 0.01), 0.01).has_value());
  EXPECT_FALSE(PriceTicks(100.1, 0.25).has_value());
  EXPECT_FALSE(PriceTicks(100.0, 0.0).has_value());
}

// The rows' grid prices are kept between reads: every change of the book and
// every other tick size must still be seen by the next read.
TEST(DepthBookSide, SizesFollowEveryChangeBetweenReads) {
  DepthBookSide book;
  const std::int64_t at_100 = *PriceTicks(100.0, 0.25);
  EXPECT_FALSE(book.SizeAt(at_100, 0.25).has_value());
  book.Apply(0, 0, 100.0, 4);
  EXPECT_EQ(book.SizeAt(at_100, 0.25), 4);
  book.Apply(0, 1, 100.0, 7);  // update, same price
  EXPECT_EQ(book.SizeAt(at_100, 0.25), 7);
  book.Apply(0, 0, 100.25, 2);  // insert above: the 100 row moves down
  EXPECT_EQ(book.SizeAt(at_100, 0.25), 7);
  EXPECT_EQ(book.SizeAt(*PriceTicks(100.25, 0.25), 0.25), 2);
  book.Apply(1, 1, 99.75, 7);  // the 100 row now quotes another price
  EXPECT_FALSE(book.SizeAt(at_100, 0.25).has_value());
  EXPECT_EQ(book.SizeAt(*PriceTicks(100.25, 0.05), 0.05), 2);  // another tick size
  EXPECT_FALSE(book.SizeAt(*PriceTicks(100.0, 0.5), 0.5).has_value());
  EXPECT_EQ(book.SizeAt(*PriceTicks(99.75, 0.25), 0.25), 7);
  book.Apply(0, 2, 0, 0);
  EXPECT_FALSE(book.SizeAt(*PriceTicks(100.25, 0.25), 0.25).has_value());
  book.Clear();
  EXPECT_FALSE(book.SizeAt(*PriceTicks(99.75, 0.25), 0.25).has_value());
}

}  // namespace
}  // namespace kestrun
