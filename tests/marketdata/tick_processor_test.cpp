/*
 * Drives a TickProcessor with hand-made price and size ticks and checks what it leaves behind in
 * the quote list, MarketState, the status lines and the calls made through its seams. Time comes
 * from a fake clock, so a test picks the second and minute in which a tick arrives. A price tick
 * updates a market field and its cell, while size ticks add up the volume of the minute and
 * trigger the work due when the minute changes. That state carries over between ticks, so the
 * order of calls within a test matters, and loops clear the recorders before they measure.
 */
#include "marketdata/TickProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "marketdata/QuoteList.h"
#include "platform/testing/FakeTime.h"
#include "tests/marketdata/MarketDataDoubles.h"

namespace kestrun {
namespace {

using testing::FakeClock;
using testing::RecordingStatus;
namespace q = main_window::quote;
namespace tt = tick_type;

// The seams write into the vectors of this fixture. The processor is declared last and therefore
// destroyed first, while the objects it was built from still exist.
class TickProcessorTest : public ::testing::Test {
 protected:
  TickProcessorTest() {
    SetUpQuoteList(quote_list, 500);
    clock.Set(2026, 12, 17, 9, 30, 5);
    TickProcessor::Seams seams;
    seams.check_end_of_day = [this](const LocalTime& t) {
      eod_calls.push_back(Format("%02d:%02d:%02d", t.hour, t.minute, t.second));
      // Noting how many status lines exist at this moment lets a test prove that the volume alerts
      // were written before the end-of-day check ran.
      lines_at_eod.push_back(status.lines.size());
    };
    seams.ladder_bid_changed = [this](double p) { ladder.push_back(Format("bid %.3f", p)); };
    seams.ladder_ask_changed = [this](double p) { ladder.push_back(Format("ask %.3f", p)); };
    seams.ladder_last = [this](double p, Color c) {
      ladder.push_back(Format("last %.3f %s", p, ColorName(c)));
    };
    seams.ladder_trade = [this](double p, int size, std::string_view text) {
      ladder.push_back(Format("trade %.3f %i '%s'", p, size, std::string(text).c_str()));
    };
    ticks = std::make_unique<TickProcessor>(market, settings, quote_list, status, clock,
                                            std::move(seams));
  }

  void At(int hour, int minute, int second) { clock.Set(2026, 12, 17, hour, minute, second); }
  // Joins text, text colour and background into one string such as "100.000 blue/white", so a
  // single comparison covers all three.
  std::string Cell(int row, int column) const {
    const std::string text(quote_list.Text(row, column));
    const Color fg = quote_list.TextColorAt(row, column);
    const Color bg = quote_list.BackgroundAt(row, column);
    return text + " " + ColorName(fg) + "/" + ColorName(bg);
  }

  MarketState market;
  AppliedSettings settings;
  ReportList quote_list;
  RecordingStatus status;
  FakeClock clock;
  std::vector<std::string> eod_calls;
  std::vector<std::size_t> lines_at_eod;
  std::vector<std::string> ladder;
  std::unique_ptr<TickProcessor> ticks;
};

TEST_F(TickProcessorTest, PricesAreColouredByTrendAgainstTheirOwnPreviousTick) {
  struct Side {
    int type;
    int column;
    // The neighbour cell shows the price one tick away from the market: a bid of 100.25 puts
    // 100.000 in the tick-down cell, an ask of 100.25 puts 100.500 in the tick-up cell.
    int one_tick_column;  // -1: none
    double one_tick_offset;
  };
  const Side sides[] = {{tt::kBid, q::kColBid, q::kColTickDown, -0.25},
                        {tt::kAsk, q::kColAsk, q::kColTickUp, +0.25},
                        {tt::kLast, q::kColLast, -1, 0.0}};
  // Covers each outcome of the comparison: higher is blue, equal is black, lower is red. The
  // repeated 100.25 also serves the ladder check below, where bid and ask appear three times for
  // four ticks.
  const std::pair<double, const char*> sequence[] = {
      {100.00, "blue"},  // the first tick is compared with 0
      {100.25, "blue"},
      {100.25, "black"},
      {100.00, "red"}};
  market.tickSize = 0.25;
  for (const Side& side : sides) {
    SCOPED_TRACE(side.type);
    for (const auto& [price, colour] : sequence) {
      ticks->ProcessPriceTick(side.type, price);
      EXPECT_EQ(Cell(q::kRowPrice, side.column), Format("%.3f %s/white", price, colour));
      if (side.one_tick_column >= 0) {
        EXPECT_EQ(Cell(q::kRowPrice, side.one_tick_column),
                  Format("%.3f navy/white", price + side.one_tick_offset));
      }
    }
  }
  EXPECT_EQ(market.bid, 100.0);
  EXPECT_EQ(market.ask, 100.0);
  EXPECT_EQ(market.last, 100.0);
  // Bid and ask re-price the ladder only when they change; every trade moves it.
  EXPECT_EQ(ladder, (std::vector<std::string>{"bid 100.000", "bid 100.250", "bid 100.000",
                                              "ask 100.000", "ask 100.250", "ask 100.000",
                                              "last 100.000 blue", "last 100.250 blue",
                                              "last 100.250 black", "last 100.000 red"}));
  EXPECT_TRUE(status.lines.empty());
}

// The tick size is still 0 here, so the bid minus one tick is the bid itself.
TEST_F(TickProcessorTest, WithoutTickSizeTheOneTickCellsShowTheQuoteItself) {
  ticks->ProcessPriceTick(tt::kBid, 4321.5);
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColTickDown), "4321.500");
}

TEST_F(TickProcessorTest, PriceTickWritesTheTimeCellAndNonPositivePricesAreDropped) {
  At(9, 30, 7);
  ticks->ProcessPriceTick(tt::kHigh, 101.0);
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickDown), "09:30:07 white/darkred");
  EXPECT_EQ(market.high, 101.0);
  ticks->ProcessPriceTick(tt::kLow, 99.0);
  EXPECT_EQ(market.low, 99.0);

  // The clock moves on before the bad ticks, so a dropped tick that still stamped the time cell
  // would change the dump.
  At(9, 30, 9);
  const std::string before = quote_list.Dump();
  for (double bad : {0.0, -1.0}) {
    ticks->ProcessPriceTick(tt::kBid, bad);
    ticks->ProcessPriceTick(tt::kHigh, bad);
    // An unknown type with a non-positive price adds no status line either: the price is rejected
    // before the type is reported.
    ticks->ProcessPriceTick(42, bad);
  }
  EXPECT_EQ(quote_list.Dump(), before);
  EXPECT_TRUE(status.lines.empty());

  // A price no contract trades at is the console's fault: it is not taken,
  // and said once per quote until a sound one comes.
  for (double bad : {std::nan(""), HUGE_VAL, 1e308, 2e9}) {
    SCOPED_TRACE(bad);
    status.lines.clear();
    const std::string shown = quote_list.Dump();
    // Three bad ticks in a row must give one line. NaN needs a test of its own in the processor,
    // because every ordered comparison with it is false and a plain "not positive" check lets it
    // through.
    for (int i = 0; i < 3; ++i) ticks->ProcessPriceTick(tt::kBid, bad);
    EXPECT_EQ(quote_list.Dump(), shown);
    EXPECT_EQ(market.bid, 0.0);
    ASSERT_EQ(status.lines.size(), 1u);
    // A search that may only match at position 0 is a prefix test; the rest of the message is left
    // open.
    EXPECT_EQ(status.lines[0].first.rfind("TWS1: the console sent a bid of ", 0), 0u);
    // A sound price is accepted at once and arms the report again, so the next bad value in the
    // loop is announced anew.
    ticks->ProcessPriceTick(tt::kBid, 100.0);
    EXPECT_EQ(market.bid, 100.0);
    // The next round expects a bid of 0.0 after its bad ticks, so the good price must not linger.
    market.bid = 0.0;
  }
  EXPECT_EQ(market.high, 101.0);
}

TEST_F(TickProcessorTest, UnknownPriceTicksAreReported) {
  // The price is positive, so these ticks get past the price check and reach the type check. Every
  // one is reported, without the once-only rule used for unsound prices.
  for (int type : {3, 5, 8, 42}) ticks->ProcessPriceTick(type, 12.0);
  ASSERT_EQ(status.lines.size(), 4u);
  for (const auto& [text, kind] : status.lines) {
    EXPECT_EQ(text, "Unknown ticker message");
    EXPECT_EQ(kind, StatusKind::Info);
  }
  EXPECT_EQ(market.bid + market.ask + market.last, 0.0);
}

// The distance between last and close picks the span, and the security type picks the pair: 5
// points away gives 10 for FUT and 30 for STK, 12 points away gives 20 and 60. The distance is
// absolute, so 995 counts like 1005.
TEST_F(TickProcessorTest, CloseTickReportsTheRangeAndSetsTheAdjustmentSpan) {
  struct Case {
    const char* security_type;
    double last;
    double span;
    // Null means that the wording is not compared; the count of one line and its kind are still
    // checked.
    const char* line;
  };
  const Case cases[] = {
      {"FUT", 1005, 10, "Last EOD Close: 1000.000, Current range from Last EOD Close: 5.000"},
      {"FUT", 1012, 20, "Last EOD Close: 1000.000, Current range from Last EOD Close: 12.000"},
      {"STK", 1005, 30, nullptr},
      {"STK", 1012, 60, nullptr},
      // No trade yet: the wide span.
      {"FUT", 0, 20, "Last EOD Close: 1000.000, Current range from Last EOD Close: 1000.000"},
      {"STK", 0, 60, nullptr},
      {"FUT", 995, 10, nullptr},  // below the close as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.security_type) + " " + std::to_string(c.last));
    settings.contract.securityType = c.security_type;
    // Set directly rather than by a tick, since a last price of 0 could not be delivered that way.
    market.last = c.last;
    status.Clear();
    ticks->ProcessPriceTick(tt::kClose, 1000.0);
    EXPECT_EQ(market.adjustmentSpan, c.span);
    ASSERT_EQ(status.lines.size(), 1u);
    EXPECT_EQ(status.lines[0].second, StatusKind::Info);
    if (c.line != nullptr) {
      EXPECT_EQ(status.lines[0].first, c.line);
    }
  }
}

TEST_F(TickProcessorTest, SizeTicksFillTheSizeRow) {
  At(9, 30, 11);  // minute 30: the first size tick runs the minute check
  ticks->ProcessSizeTick(tt::kBidSize, 12);
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColBid), "12");
  // Sizes keep the row's own colours.
  EXPECT_FALSE(quote_list.Cell(q::kRowSize, q::kColBid)->text_color.has_value());
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickDown), "09:30:11 white/darkred");
  // The tick-up cell of the size row shows the volume of the running minute. The minute check has
  // just reset it to 0, and the bid size of 12 is not added.
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickUp), "0 white/darkred");

  ticks->ProcessSizeTick(tt::kAskSize, 30);
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColAsk), "30");
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickDown), "09:30:11 white/darkred");

  At(9, 30, 12);
  ticks->ProcessSizeTick(tt::kLastSize, 3);
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickDown), "09:30:12 white/red");  // a trade
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColLast), "3");
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickUp), "3 white/darkred");
  ticks->ProcessSizeTick(tt::kLastSize, 4);
  // Trades add up within the minute: 3 + 4 = 7.
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColTickUp), "7");
  EXPECT_EQ(ticks->minuteVolume(), 7);

  // Other size types (the day volume) only drive the minute check.
  At(9, 30, 13);
  ticks->ProcessSizeTick(tt::kVolume, 123456);
  // The clock already says 09:30:13, but a day volume tick does not stamp the time cell.
  EXPECT_EQ(Cell(q::kRowSize, q::kColTickDown), "09:30:12 white/red");
  EXPECT_EQ(ticks->minuteVolume(), 7);

  // No last price yet: the ladder hears of no trade.
  EXPECT_TRUE(ladder.empty());
  ticks->ProcessPriceTick(tt::kLast, 100.5);
  // The last price tick above logged its own ladder entry, which has to go before the trade entry
  // is compared.
  ladder.clear();
  ticks->ProcessSizeTick(tt::kLastSize, 2);
  EXPECT_EQ(ladder, (std::vector<std::string>{"trade 100.500 2 '2'"}));
}

// A new processor behaves as if it were already in minute 0. A first tick at 10:30 therefore
// counts as a change of minute, while one at 10:00 does not and its check is skipped.
TEST_F(TickProcessorTest, FirstSizeTickAfterStartRunsTheMinuteCheckUnlessInMinuteZero) {
  struct Case {
    int minute;
    bool checks;
  };
  for (const Case c : {Case{30, true}, Case{0, false}, Case{59, true}}) {
    SCOPED_TRACE(c.minute);
    TickProcessor::Seams seams;
    seams.check_end_of_day = [&](const LocalTime&) { eod_calls.push_back("eod"); };
    TickProcessor fresh(market, settings, quote_list, status, clock, std::move(seams));
    eod_calls.clear();
    // The cell is shared with the earlier rounds, so it is blanked first; a "0" can then only come
    // from this round's check.
    quote_list.SetText(q::kRowSize, q::kColTickUp, "");
    At(10, c.minute, 20);
    fresh.ProcessSizeTick(tt::kVolume, 100);
    EXPECT_EQ(eod_calls.size(), c.checks ? 1u : 0u);
    EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColTickUp), c.checks ? "0" : "");
  }
}

// Both limits are strict: 2501 exceeds a peak of 2500 but 2500 does not, and 9 is below a low of
// 10 but 10 is not. A low limit of 0 cannot fire, because no volume is below it.
TEST_F(TickProcessorTest, VolumeAlertsAreJudgedByTheFirstSizeTickOfTheNextMinute) {
  struct Case {
    const char* name;
    int low;
    int peak;
    bool alerts_setting;
    std::vector<int> trades;  // in minute 09:31
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {"above peak", 0, 2500, true, {2000, 501}, {"09:32:03: High Volume in the last minute..."}},
      {"at peak", 0, 2500, true, {2000, 500}, {}},
      {"below low", 10, 2500, true, {9}, {"09:32:03: Low Volume in the last minute..."}},
      {"at low", 10, 2500, true, {10}, {}},
      {"low 0 never", 0, 2500, true, {}, {}},
      {"both",
       10,
       -1,
       true,
       {5},
       {"09:32:03: Low Volume in the last minute...",
        "09:32:03: High Volume in the last minute..."}},
      {"switched off", 10, 2500, false, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.lowVolume = c.low;
    settings.peakVolume = c.peak;
    settings.volumeAlerts = c.alerts_setting;
    // Open minute 09:31 with a non-trade size tick.
    At(9, 31, 0);
    // From the second round on, the clock jumps back from minute 32 to 31. That is a change of
    // minute too, so the 9999 left by the previous round is judged and reset here; the clear
    // further down removes any alert this raises.
    ticks->ProcessSizeTick(tt::kVolume, 1);
    At(9, 31, 10);
    for (int size : c.trades) ticks->ProcessSizeTick(tt::kLastSize, size);
    At(9, 31, 59);
    // Still minute 31, so this late tick must not trigger the judgement early.
    ticks->ProcessSizeTick(tt::kBidSize, 1);
    status.Clear();
    eod_calls.clear();
    lines_at_eod.clear();

    At(9, 32, 3);
    ticks->ProcessSizeTick(tt::kAskSize, 8);
    EXPECT_EQ(status.Texts(), c.alerts);
    for (const auto& line : status.lines) EXPECT_EQ(line.second, StatusKind::Info);
    // The end-of-day check runs once, after the alerts, with the new minute's time.
    EXPECT_EQ(eod_calls, (std::vector<std::string>{"09:32:03"}));
    EXPECT_EQ(lines_at_eod, (std::vector<std::size_t>{c.alerts.size()}));
    EXPECT_EQ(ticks->minuteVolume(), 0);
    EXPECT_EQ(ticks->currentMinute(), 32);
    EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColTickUp), "0");

    // Later ticks of the same minute judge nothing.
    At(9, 32, 40);
    // Far above the peak of 2500, yet silent, because the minute has not changed.
    ticks->ProcessSizeTick(tt::kLastSize, 9999);
    EXPECT_EQ(eod_calls.size(), 1u);
    EXPECT_EQ(status.lines.size(), c.alerts.size());
  }
}

TEST_F(TickProcessorTest, AMinuteWithoutSizeTicksRaisesNoAlertOfItsOwn) {
  settings.lowVolume = 10;
  At(9, 31, 5);
  ticks->ProcessSizeTick(tt::kLastSize, 50);
  // The tick above opened minute 31 and may have logged alerts and a check of its own.
  status.Clear();
  eod_calls.clear();
  // Minutes 32 and 33 pass silently; 34 judges minute 31's volume only.
  At(9, 34, 1);
  // The 50 contracts of minute 31 are not below 10, so nothing is said. Judging the empty minutes,
  // or this new trade of 1, would give a low alert.
  ticks->ProcessSizeTick(tt::kLastSize, 1);
  EXPECT_TRUE(status.lines.empty());
  EXPECT_EQ(eod_calls, (std::vector<std::string>{"09:34:01"}));
}

TEST_F(TickProcessorTest, MinuteVolumeSaturatesInsteadOfWrapping) {
  At(9, 31, 5);
  ticks->ProcessSizeTick(tt::kLastSize, INT_MAX);
  // Adding INT_MAX twice would overflow a signed int, which is undefined behaviour, so the sum has
  // to stop at the limit.
  ticks->ProcessSizeTick(tt::kLastSize, INT_MAX);
  EXPECT_EQ(ticks->minuteVolume(), INT_MAX);
}

// A tick may write several cells, as a trade size does with size, time and minute volume, but
// observers hear of it once, and not at all when nothing visible changes.
TEST_F(TickProcessorTest, EachTickNotifiesTheQuoteListObserversAtMostOnce) {
  int notifications = 0;
  quote_list.AddObserver([&] { ++notifications; });
  market.tickSize = 0.25;
  struct Step {
    bool price;
    int type;
    double value;
    int expected;
  };
  const Step steps[] = {
      {true, tt::kBid, 100.0, 1},  {true, tt::kBid, 100.0, 1},  // turns black
      {true, tt::kBid, 100.0, 0},                               // nothing new to draw
      {true, tt::kAsk, 100.25, 1}, {true, tt::kLast, 100.0, 1}, {false, tt::kLastSize, 2, 1},
      {false, tt::kBidSize, 5, 1}, {false, tt::kBidSize, 5, 0}, {true, tt::kClose, 99.0, 0},
  };
  // The clock stands still for all steps; otherwise a new time text would cause a redraw where
  // none is expected.
  At(9, 31, 5);
  for (const Step& s : steps) {
    notifications = 0;
    if (s.price) {
      ticks->ProcessPriceTick(s.type, s.value);
    } else {
      ticks->ProcessSizeTick(s.type, static_cast<int>(s.value));
    }
    EXPECT_EQ(notifications, s.expected) << s.type << " " << s.value;
  }
}

TEST_F(TickProcessorTest, EventHandlersIgnoreTickerIdAndAutoExecuteFlag) {
  // The odd ids, 99 and -4, match no configured ticker, and both ticks are still taken.
  ticks->OnTickPrice(99, tt::kBid, 10.0, 1);
  ticks->OnTickSize(-4, tt::kBidSize, 6);
  EXPECT_EQ(market.bid, 10.0);
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColBid), "6");
}

}  // namespace
}  // namespace kestrun
