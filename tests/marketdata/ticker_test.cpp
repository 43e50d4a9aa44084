/*
 * Exercises Ticker, which starts and stops the market data subscription, reacts to clicks on its
 * controls and takes in contract details. Events go in as control events, connection callbacks or
 * direct calls, and results are read from the recorded link calls, status lines, prompts and seam
 * counters. A start goes from the checks on connection, id and symbol to the subscription and the
 * start-up timer, which polls until the depth window can open. MarketState and AppliedSettings are
 * shared with the ticker, so tests alter them between calls to set up the next step.
 */
#include "marketdata/Ticker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marketdata/QuoteList.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "tests/marketdata/MarketDataDoubles.h"

namespace kestrun {
namespace {

using testing::FakeClock;
using testing::FakeTimers;
using testing::RecordingMarketDataLink;
using testing::RecordingStatus;
using testing::ScriptedPrompter;
namespace q = main_window::quote;

// The settings command, the depth window and the other outside effects are replaced by counters
// and lists. The ticker is declared last so that it is destroyed before the timers and recorders
// it was given.
class TickerTest : public ::testing::Test {
 protected:
  TickerTest() {
    SetUpQuoteList(quote_list, 500);
    Ticker::Seams seams;
    seams.run_settings_command = [this] {
      ++settings_runs;
      // Most tests leave this hook empty, and calling an empty std::function throws, hence the
      // check.
      if (on_settings) on_settings();
    };
    seams.open_depth_window = [this] { ++depth_opens; };
    seams.caption_suffix_changed = [this](std::string_view s) { captions.emplace_back(s); };
    seams.select_order_type = [this](std::string_view t) { order_types.emplace_back(t); };
    ticker = std::make_unique<Ticker>(market, tws1, settings, quote_list, status, prompter, timers,
                                      std::move(seams));
  }

  // Drops the result of OnControlEvent; tests that care whether the event was handled call it
  // directly. Row and column -1 mean that no cell was hit.
  void Click(int id, ControlAction action = ControlAction::Click, int row = -1, int column = -1) {
    ticker->OnControlEvent(ControlEvent{id, action, row, column});
  }
  bool TimerRunning() const { return timers.IsRunning(Ticker::kStartupTimer); }

  MarketState market;
  RecordingMarketDataLink tws1;
  AppliedSettings settings;
  ReportList quote_list;
  RecordingStatus status;
  ScriptedPrompter prompter;
  FakeClock clock;
  // Initialised from the clock, which must therefore be declared before it.
  FakeTimers timers{clock};
  int settings_runs = 0;
  std::function<void()> on_settings;
  int depth_opens = 0;
  std::vector<std::string> captions;
  std::vector<std::string> order_types;
  std::unique_ptr<Ticker> ticker;
};

// The recorded form of a subscription is the id followed by the contract fields, separated by
// bars. This one results from AppliedSettings as constructed, so tests that expect it leave
// contract and id alone.
constexpr const char* kEsSubscription = "requestMarketData 1 ES|FUT|200603|0|||CME||";

TEST_F(TickerTest, OnTwiceSubscribesOnceAndOffTwiceCancelsOnce) {
  Click(Ticker::kOnRadioId);
  // The ticker is already active, so the second click must not send another request.
  Click(Ticker::kOnRadioId);
  EXPECT_EQ(tws1.calls, (std::vector<std::string>{kEsSubscription}));
  EXPECT_TRUE(market.tickerActive);
  EXPECT_EQ(captions, (std::vector<std::string>{" (Symbol CME-ES)"}));
  EXPECT_EQ(ticker->CaptionSuffix(), " (Symbol CME-ES)");
  EXPECT_TRUE(TimerRunning());
  EXPECT_EQ(timers.PeriodMs(Ticker::kStartupTimer), 1000);
  EXPECT_EQ(settings_runs, 0);

  Click(Ticker::kOffRadioId);
  Click(Ticker::kOffRadioId);
  EXPECT_EQ(tws1.calls, (std::vector<std::string>{kEsSubscription, "cancelMarketData 1"}));
  EXPECT_FALSE(market.tickerActive);
  // One line for two clicks: the second Off finds nothing running and stays silent.
  ASSERT_EQ(status.lines.size(), 1u);
  EXPECT_EQ(status.lines[0].first, "Ticker stopped");
  EXPECT_EQ(status.lines[0].second, StatusKind::Info);
}

TEST_F(TickerTest, ALostTws1LinkSubscribesAgainAtTheNextValidId) {
  Click(Ticker::kOnRadioId);
  ticker->OnTws1ConnectionLost();
  EXPECT_FALSE(market.tickerActive);
  EXPECT_FALSE(TimerRunning());
  EXPECT_TRUE(status.lines.empty());  // nothing to cancel on a link that is gone
  // The settings still hold the contract and the id, so the same request goes out again without a
  // click. The list also shows that no cancel was sent in between.
  ticker->OnTws1NextValidId();
  EXPECT_EQ(tws1.calls, (std::vector<std::string>{kEsSubscription, kEsSubscription}));
  EXPECT_TRUE(market.tickerActive);
}

// An empty symbol and an id of 0 would each call up the settings on their own. That nothing runs
// shows that the connection is checked first.
TEST_F(TickerTest, OnWhileDisconnectedDoesNothingAtAll) {
  tws1.connected = false;
  settings.contract.symbol.clear();
  settings.tickerId = 0;
  Click(Ticker::kOnRadioId);
  EXPECT_TRUE(tws1.calls.empty());
  EXPECT_TRUE(status.lines.empty());
  EXPECT_EQ(settings_runs, 0);
  EXPECT_FALSE(TimerRunning());
}

TEST_F(TickerTest, StartWhileDisconnectedWarnsAndStops) {
  // Starting while connected makes the ticker active, so the inactive state at the end proves that
  // the failed start really stopped it.
  Click(Ticker::kOnRadioId);
  tws1.connected = false;
  status.Clear();
  // Called directly because the On button gives up silently without a connection, whereas
  // StartTicker warns.
  ticker->StartTicker();
  EXPECT_EQ(status.lines, (std::vector<std::pair<std::string, StatusKind>>{
                              {"Not connected to TWS1", StatusKind::Notice},
                              {"Ticker stopped", StatusKind::Info}}));
  EXPECT_FALSE(market.tickerActive);
}

TEST_F(TickerTest, FirstStartWithoutSymbolAsksForTheSettingsFirst) {
  struct Case {
    const char* name;
    bool trader_fills_in;
    const char* subscription;
  };
  const Case cases[] = {
      {"ok", true, "requestMarketData 4 NQ|FUT|202703|0|||CME||"},
      // Cancel copies nothing: the empty contract goes out under id 1.
      {"cancel", false, "requestMarketData 1 |||0|||||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = AppliedSettings{};
    // Fresh settings already name a contract, so it has to be blanked to reach the case without a
    // symbol.
    settings.contract = ContractDescription{"", "", "", 0.0, "", "", "", "", ""};
    // Clears the active flag left by the previous round. Assigning to the object, rather than
    // replacing it, keeps the ticker working on the same one.
    market = MarketState{};
    tws1.calls.clear();
    settings_runs = 0;
    // Plays the trader in the settings dialog. The expected request carries id 4 and NQ, so the
    // ticker must read the settings after the command returns.
    on_settings = [&] {
      if (!c.trader_fills_in) return;
      settings.contract.symbol = "NQ";
      settings.contract.securityType = "FUT";
      settings.contract.expiry = "202703";
      settings.contract.exchange = "CME";
      settings.tickerId = 4;
    };
    ticker->OnTws1NextValidId();
    EXPECT_EQ(settings_runs, 1);
    EXPECT_EQ(tws1.calls, (std::vector<std::string>{c.subscription}));
    EXPECT_TRUE(market.tickerActive);
  }
}

// Zero means that no id has been chosen, so the settings are asked once and the id is read again:
// 3 starts, another 0 does not. A negative id ends the attempt without asking.
TEST_F(TickerTest, TickerIdDecidesWhetherOnStarts) {
  struct Case {
    int id;
    int id_after_settings;
    int expected_settings_runs;
    bool subscribes;
  };
  const Case cases[] = {
      {0, 3, 1, true},     // no id yet: the settings provide one
      {0, 0, 1, false},    // and still none: nothing starts
      {-2, -2, 0, false},  // a negative id: no ticker configured
      {7, 7, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    settings.tickerId = c.id;
    // An active ticker left by an earlier case would hide whether this one starts.
    market = MarketState{};
    tws1.calls.clear();
    settings_runs = 0;
    on_settings = [&] { settings.tickerId = c.id_after_settings; };
    ticker->TickerOn();
    EXPECT_EQ(settings_runs, c.expected_settings_runs);
    EXPECT_EQ(market.tickerActive, c.subscribes);
    EXPECT_EQ(tws1.calls.size(), c.subscribes ? 1u : 0u);
  }
}

TEST_F(TickerTest, NextValidIdStartsOnlyAConfiguredTicker) {
  settings.tickerId = 0;
  // Unlike TickerOn, this callback does not ask for the settings when the id is 0; it just leaves
  // the ticker off.
  ticker->OnTws1NextValidId();
  EXPECT_EQ(settings_runs, 0);
  EXPECT_TRUE(tws1.calls.empty());

  settings.tickerId = 2;
  ticker->OnTws1NextValidId();
  EXPECT_TRUE(market.tickerActive);
  ASSERT_EQ(tws1.calls.size(), 1u);
  EXPECT_EQ(tws1.calls[0].rfind("requestMarketData 2 ", 0), 0u);
}

TEST_F(TickerTest, OffBlanksTheQuoteListButKeepsThePrices) {
  Click(Ticker::kOnRadioId);
  for (int column = 0; column < q::kColTickUp + 1; ++column) {
    quote_list.SetText(q::kRowPrice, column, "1.000");
    quote_list.SetText(q::kRowSize, column, "7");
  }
  market.bid = 100.25;
  market.ask = 100.5;
  market.last = 100.25;
  market.tickSize = 0.25;
  Click(Ticker::kOffRadioId);
  // Runs over every column of the list, not just those filled above.
  for (int column = 0; column < quote_list.ColumnCount(); ++column) {
    EXPECT_EQ(quote_list.Text(q::kRowPrice, column), "") << column;
    EXPECT_EQ(quote_list.Text(q::kRowSize, column), "") << column;
  }
  EXPECT_EQ(market.bid, 100.25);
  EXPECT_EQ(market.ask, 100.5);
  EXPECT_EQ(market.last, 100.25);
  EXPECT_EQ(market.tickSize, 0.25);
  // The start-up timer is not the ticker's state: it keeps waiting, and
  // opens no depth window while the ticker is off.
  EXPECT_TRUE(TimerRunning());
  // With both quotes, the last price and the tick size known, the ticker being off is the one
  // thing left to hold the depth window back during the three timer periods.
  const int opened = depth_opens;
  timers.AdvanceMs(3000);
  EXPECT_EQ(depth_opens, opened);
}

// The id is remembered at the start: the cancel must name 5, even though the settings say 0 by
// then.
TEST_F(TickerTest, OffCancelsUnderTheIdTheSubscriptionWasMadeWith) {
  settings.tickerId = 5;
  Click(Ticker::kOnRadioId);
  settings.tickerId = 0;  // changed by the settings, symbol kept
  Click(Ticker::kOffRadioId);
  EXPECT_EQ(tws1.calls.back(), "cancelMarketData 5");
  EXPECT_FALSE(market.tickerActive);
}

TEST_F(TickerTest, StartupTimerOpensTheDepthWindowOnceQuoteAndTickAreKnown) {
  Click(Ticker::kOnRadioId);
  market.bid = 100.0;
  market.ask = 100.25;
  market.last = 100.0;
  // Five periods pass with all prices known but a tick size of 0, and the timer keeps polling
  // without a message.
  timers.AdvanceMs(5000);  // no tick size yet: waits silently
  EXPECT_EQ(depth_opens, 0);
  EXPECT_TRUE(TimerRunning());
  EXPECT_TRUE(status.lines.empty());

  market.tickSize = 0.25;
  // The timer last fired at 5000 ms and fires next at 6000 ms, so 999 ms more is still too early
  // and the following millisecond triggers it.
  timers.AdvanceMs(999);
  EXPECT_EQ(depth_opens, 0);
  timers.AdvanceMs(1);
  EXPECT_EQ(depth_opens, 1);
  EXPECT_FALSE(TimerRunning());
  // Opening the window stopped the timer, so five more seconds do not open it again.
  timers.AdvanceMs(5000);
  EXPECT_EQ(depth_opens, 1);
}

TEST_F(TickerTest, TimerStopsWithTheTicker) {
  Click(Ticker::kOnRadioId);
  ASSERT_TRUE(TimerRunning());
  // The timers outlive the ticker here, so its destructor has to stop the timer it started.
  ticker.reset();
  EXPECT_FALSE(TimerRunning());
}

// The column alone decides, whatever the row: bid and ask give a limit at the quote, the outer
// tick columns a limit one tick away, and everything else a market order.
TEST_F(TickerTest, QuoteListClickSelectsOrderTypeByColumn) {
  struct Case {
    int row;
    int column;
    const char* type;
  };
  const Case cases[] = {
      {0, q::kColTickDown, "1 Tick LMT"},
      {1, q::kColBid, "Bid/Ask LMT"},
      {0, q::kColLast, "MKT"},
      {1, q::kColAsk, "Bid/Ask LMT"},
      {0, q::kColTickUp, "1 Tick LMT"},
      {0, q::kColHidden, "MKT"},
      {-1, q::kColBid, "Bid/Ask LMT"},  // the column header
      {-1, -1, "MKT"},                  // beside every column
  };
  for (const Case& c : cases) {
    order_types.clear();
    EXPECT_TRUE(ticker->OnControlEvent(
        ControlEvent{Ticker::kQuoteListId, ControlAction::CellClick, c.row, c.column}));
    EXPECT_EQ(order_types, (std::vector<std::string>{c.type})) << c.column;
  }
}

TEST_F(TickerTest, QuoteListDoubleClickOpensSettingsOnlyWhileNoTickerRuns) {
  Click(Ticker::kQuoteListId, ControlAction::CellDoubleClick, 0, 2);
  EXPECT_EQ(settings_runs, 1);
  Click(Ticker::kQuoteListId, ControlAction::DoubleClick);  // on the list, beside the cells
  EXPECT_EQ(settings_runs, 2);
  // Once the ticker is active, both kinds of double click leave the settings closed, so the count
  // stays at 2.
  Click(Ticker::kOnRadioId);
  Click(Ticker::kQuoteListId, ControlAction::CellDoubleClick, 0, 2);
  Click(Ticker::kQuoteListId, ControlAction::DoubleClick);
  EXPECT_EQ(settings_runs, 2);
  // Other controls are the main window's.
  EXPECT_FALSE(ticker->OnControlEvent(
      ControlEvent{main_window::kOrdersList, ControlAction::CellClick, 0, 0}));
}

// --- contract details -------------------------------------------------------

ContractDetailsEvent EsDetails(double min_tick, std::string multiplier = "50") {
  ContractDetailsEvent d;
  d.symbol = "ES";
  d.security_type = "FUT";
  d.expiry = "200603";
  d.exchange = "CME";
  d.min_tick = min_tick;
  d.multiplier = std::move(multiplier);
  d.order_types = "LMT,MKT,STP";
  return d;
}

TEST_F(TickerTest, ContractDetailsSetTickSizeAndWholeTickDistances) {
  // Distances are cut down to whole ticks of 0.25: 3.0 is exactly 12 ticks, 4.1 holds 16 and
  // becomes 4.0, 2.6 holds 10 and becomes 2.5, and 0.1 holds none.
  settings.stopPoints = 3.0;
  settings.limitPoints[0] = 4.1;
  settings.limitPoints[1] = 2.6;
  settings.limitPoints[2] = 0.1;
  settings.limitContracts[0] = 2;
  settings.limitContracts[1] = 1;
  settings.limitContracts[2] = 3;
  ticker->OnContractDetails(EsDetails(0.25));

  // The tick value is multiplier times tick size, 50 * 0.25 = 12.50.
  EXPECT_EQ(status.Texts(),
            (std::vector<std::string>{"$Mult or point value:50, US$ Tick Value:12.50",
                                      "Tick Size for ES is: 0.250", "ES FUT Exp:200603 Mkt:CME",
                                      "Accepted orders for CME/ES: LMT,MKT,STP"}));
  for (const auto& line : status.lines) EXPECT_EQ(line.second, StatusKind::Info);
  EXPECT_EQ(market.tickSize, 0.25);
  EXPECT_EQ(market.pointValue, 50.0);
  EXPECT_EQ(market.stopDistance, 3.0);
  EXPECT_EQ(market.limitDistance[0], 4.0);
  EXPECT_EQ(market.limitDistance[1], 2.5);
  EXPECT_EQ(market.limitDistance[2], 0.0);  // less than one tick
  EXPECT_EQ(market.limitSize[0], 2);
  EXPECT_EQ(market.limitSize[1], 1);
  // The size is copied even though the distance of this target came out as 0.
  EXPECT_EQ(market.limitSize[2], 3);
  // The depth window opens straight from the contract details, although the ticker was never
  // switched on.
  EXPECT_EQ(depth_opens, 1);
  EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(TickerTest, MissingTickSizeWarnsAndKeepsTheDistances) {
  ticker->OnContractDetails(EsDetails(0.25));
  const double stop = market.stopDistance;
  // Guards the later comparison: with a distance of 0, keeping it and clearing it would look the
  // same.
  ASSERT_GT(stop, 0.0);
  depth_opens = 0;
  // If the distances were recomputed in spite of the bad tick size, this new value would show up
  // in stopDistance.
  settings.stopPoints = 7.0;

  for (double bad_tick : {0.0, -0.25}) {
    SCOPED_TRACE(bad_tick);
    prompter.Clear();
    status.Clear();
    ticker->OnContractDetails(EsDetails(bad_tick));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text,
              "Tick size information is missing!.  Closing Kestrun is strongly recommended.");
    EXPECT_EQ(prompter.shown()[0].buttons, PromptButtons::Ok);
    // The warning goes to the log as well as to the prompt, but it is not one of the status lines
    // counted next.
    EXPECT_EQ(status.log, (std::vector<std::string>{prompter.shown()[0].text}));
    EXPECT_EQ(status.lines.size(), 4u);  // the four lines still come first
    // A negative tick size is stored as 0, and the valid 0.25 from before does not survive.
    EXPECT_EQ(market.tickSize, 0.0);
    EXPECT_EQ(market.stopDistance, stop);
    EXPECT_EQ(depth_opens, 0);
  }
}

TEST_F(TickerTest, StockWithoutMultiplierHasNoPointValue) {
  ContractDetailsEvent d = EsDetails(0.01, "");
  d.symbol = "AAPL";
  d.security_type = "STK";
  d.exchange = "SMART";
  ticker->OnContractDetails(d);
  // The multiplier is printed as received, here as nothing, while the tick value is computed from
  // the parsed 0.
  EXPECT_EQ(status.lines.at(0).first, "$Mult or point value:, US$ Tick Value:0.00");
  EXPECT_EQ(market.pointValue, 0.0);
  EXPECT_EQ(market.tickSize, 0.01);
}

// Leading blanks and a plus sign are accepted, and text after the number is ignored. "inf" and
// "nan" must give 0 although strtod would accept them, because an infinite or undefined point
// value would spoil every amount computed from it.
TEST(ParseMultiplier, TakesTheLeadingNumber) {
  const std::pair<const char*, double> cases[] = {
      {"50", 50.0},    {"", 0.0},      {"abc", 0.0}, {"1000x", 1000.0},
      {" 100", 100.0}, {"12.5", 12.5}, {"+5", 5.0},  {"inf", 0.0},
      {"nan", 0.0},    {"-", 0.0},     {".5", 0.5},  {"1e3", 1000.0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseMultiplier(text), value) << text;
}

// Plain truncation is not enough: in doubles 0.7 / 0.1 comes out just below 7 and would lose a
// tick. Negative distances move toward zero, so -2.6 gives -2.5 and not -2.75, and a tick size of
// 0 gives 0 instead of a division.
TEST(AlignToTicks, TruncatesTowardZeroToWholeTicks) {
  struct Case {
    double distance;
    double tick;
    double aligned;
  };
  const Case cases[] = {
      {2.6, 0.25, 2.5},
      {3.0, 0.25, 3.0},
      {4.1, 0.25, 4.0},
      {0.2, 0.25, 0.0},
      // Whole numbers of ticks survive binary rounding.
      {0.29, 0.01, 0.29},
      {0.7, 0.1, 0.7},
      {1.15, 0.05, 1.15},
      {0.0, 0.25, 0.0},
      {2.0, 0.0, 0.0},
      {-2.6, 0.25, -2.5},
      {1e12, 0.25, 0.0},  // past any count of ticks: no distance rather than garbage
  };
  for (const Case& c : cases) {
    // A tolerance is needed because a count of ticks times 0.01 or 0.05 need not equal the decimal
    // literal bit for bit.
    EXPECT_NEAR(AlignToTicks(c.distance, c.tick), c.aligned, 1e-12)
        << c.distance << " / " << c.tick;
  }
}

}  // namespace
}  // namespace kestrun
