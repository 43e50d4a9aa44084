// The ticker against the simulated console, in memory: TWS1 connects, its
// next valid id starts the ticker, the contract details give the tick size,
// the quote list fills and the depth window is asked for once. Then the
// same through the market feed, as the program wires it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "kit/Format.h"
#include "marketdata/CTwsMarketDataLink.h"
#include "marketdata/CellText.h"
#include "marketdata/MarketFeed.h"
#include "marketdata/QuoteList.h"
#include "marketdata/TickProcessor.h"
#include "marketdata/Ticker.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "sim/SimulatedConsoles.h"
#include "tests/marketdata/DepthWorld.h"
#include "tests/marketdata/MarketDataDoubles.h"

namespace kestrun {
namespace {

namespace q = main_window::quote;

// The main window's event map, reduced to what market data hears.
class MarketDataEventMap final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int ticker_id, int type, double price, int auto_execute) override {
    ticks->OnTickPrice(ticker_id, type, price, auto_execute);
  }
  void tickSize(TwsIndex, int ticker_id, int type, int size) override {
    ticks->OnTickSize(ticker_id, type, size);
  }
  void nextValidId(TwsIndex tws, int) override {
    if (tws == TwsIndex::Tws1) ticker->OnTws1NextValidId();
  }
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& details) override {
    if (tws == TwsIndex::Tws1) ticker->OnContractDetails(details);
  }
  void errorMessage(TwsIndex, int id, int code, std::string_view text) override {
    if (code >= 2100 && code < 2200) return;  // the console's farm notices
    errors.push_back(Format("%i %i %s", id, code, std::string(text).c_str()));
  }
  void connectionClosed(TwsIndex) override {}
  void portfolioUpdate(TwsIndex, const PortfolioEvent&) override {}
  void orderStatus(TwsIndex, const OrderStatusEvent&) override {}
  void executionDetails(TwsIndex, const ExecutionEvent&) override {}
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex, const OpenOrderEvent&) override {}
  void advisorData(TwsIndex, int, std::string_view) override {}

  Ticker* ticker = nullptr;
  TickProcessor* ticks = nullptr;
  std::vector<std::string> errors;
};

// One simulated console on port 7496, in memory.
class MarketDataScenario : public ::testing::Test {
 protected:
  MarketDataScenario() : timers(clock), consoles(Config(), clock, timers) {
    network.Listen(7496, consoles.console(0));
    consoles.Start();
  }
  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.ports = {7496};
    config.bulletin_period_ms = 0;
    return config;
  }

  testing::FakeClock clock;  // 2026-12-17 09:30:00: ES trades its December contract
  testing::FakeTimers timers;
  testing::InMemoryNetwork network;
  sim::SimulatedConsoles consoles;
};

TEST_F(MarketDataScenario, ConnectStartsTheTickerAndTheQuoteListFills) {
  MarketDataEventMap events;
  CTws tws1(TwsIndex::Tws1, network.MakeTransport(), timers, clock, events);
  CTwsMarketDataLink link(tws1);

  // A first start: no symbol yet, so the ticker runs the settings command,
  // which applies the trader's ticker and asks for its contract details.
  AppliedSettings settings;
  settings.contract = ContractDescription{"", "", "", 0.0, "", "", "", "", ""};
  settings.stopPoints = 2.6;
  MarketState market;
  ReportList quote_list;
  SetUpQuoteList(quote_list, 500);
  testing::RecordingStatus status;
  testing::ScriptedPrompter prompter;
  int depth_opens = 0;
  std::string caption_suffix;

  Ticker::Seams ticker_seams;
  ticker_seams.open_depth_window = [&] { ++depth_opens; };
  ticker_seams.caption_suffix_changed = [&](std::string_view s) { caption_suffix = s; };
  int settings_runs = 0;
  ticker_seams.run_settings_command = [&] {
    ++settings_runs;
    settings.contract = ContractDescription{};
    settings.contract.expiry = "202612";
    const ContractDescription& c = settings.contract;
    tws1.requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right, c.multiplier,
                                c.exchange, c.currency);
  };
  Ticker ticker(market, link, settings, quote_list, status, prompter, timers,
                std::move(ticker_seams));
  int minute_checks = 0;
  TickProcessor::Seams tick_seams;
  tick_seams.check_end_of_day = [&](const LocalTime&) { ++minute_checks; };
  TickProcessor ticks(market, settings, quote_list, status, clock, std::move(tick_seams));
  events.ticker = &ticker;
  events.ticks = &ticks;

  tws1.connect("", 7496, 0);
  network.Pump();
  ASSERT_TRUE(tws1.IsConnected());
  EXPECT_TRUE(market.tickerActive);
  EXPECT_EQ(settings_runs, 1);
  EXPECT_EQ(caption_suffix, " (Symbol CME-ES)");
  EXPECT_EQ(market.tickSize, 0.25);
  EXPECT_EQ(market.pointValue, 50.0);
  EXPECT_EQ(market.stopDistance, 2.5);
  EXPECT_EQ(depth_opens, 1);  // the contract details open it

  // The market moves for a few seconds; the start-up timer sees the quote.
  for (int i = 0; i < 20; ++i) {
    timers.AdvanceMs(250);
    network.Pump();
  }
  EXPECT_TRUE(events.errors.empty()) << events.errors.front();
  EXPECT_EQ(depth_opens, 2);
  EXPECT_FALSE(timers.IsRunning(Ticker::kStartupTimer));

  ASSERT_GT(market.bid, 0.0);
  ASSERT_GT(market.ask, market.bid);
  ASSERT_GT(market.last, 0.0);
  EXPECT_GT(market.high, 0.0);
  EXPECT_GT(market.low, 0.0);
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColBid), Format("%.3f", market.bid));
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColAsk), Format("%.3f", market.ask));
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColLast), Format("%.3f", market.last));
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColTickDown), Format("%.3f", market.bid - 0.25));
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColTickUp), Format("%.3f", market.ask + 0.25));
  for (int column : {q::kColBid, q::kColLast, q::kColAsk, q::kColTickUp}) {
    EXPECT_FALSE(quote_list.Text(q::kRowSize, column).empty()) << column;
  }
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColTickDown).substr(0, 6), "09:30:");
  EXPECT_EQ(minute_checks, 1);            // the first size tick, in minute 30
  EXPECT_GT(market.adjustmentSpan, 0.0);  // the snapshot's previous close

  // "Off" cancels on the console: the list empties and stays empty.
  ticker.StopTicker();
  network.Pump();
  for (int i = 0; i < 8; ++i) {
    timers.AdvanceMs(250);
    network.Pump();
  }
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColBid), "");
  EXPECT_EQ(quote_list.Text(q::kRowSize, q::kColLast), "");
  EXPECT_GT(market.bid, 0.0);
}

// What the main window forwards to the feed, and a count of every market
// data event that reached it instead.
class ConnectionEventsOnly final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int, int, double, int) override { ++market_events; }
  void tickSize(TwsIndex, int, int, int) override { ++market_events; }
  void marketDepth(TwsIndex, int, int, int, int, double, int) override { ++market_events; }
  void nextValidId(TwsIndex tws, int) override {
    if (feed) feed->nextValidId(tws);
  }
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& details) override {
    if (feed) feed->contractDetails(tws, details);
  }
  void errorMessage(TwsIndex, int, int, std::string_view) override {}
  void connectionClosed(TwsIndex) override {}
  void portfolioUpdate(TwsIndex, const PortfolioEvent&) override {}
  void orderStatus(TwsIndex, const OrderStatusEvent&) override {}
  void executionDetails(TwsIndex, const ExecutionEvent&) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex, const OpenOrderEvent&) override {}
  void advisorData(TwsIndex, int, std::string_view) override {}

  MarketFeed* feed = nullptr;
  int market_events = 0;
};

// TWS1's market data as the program wires it, with nothing above market
// data: the link hands prices, sizes and depth straight to the market feed,
// which takes them on to the quote list and the price ladder. The link's
// event map (the main window's place) forwards only the connection events.
TEST_F(MarketDataScenario, TicksAndDepthGoFromTheLinkToTheQuoteListAndTheLadder) {
  ConnectionEventsOnly events;
  CTws tws1(TwsIndex::Tws1, network.MakeTransport(), timers, clock, events);
  // The settings command's part: the trader's ticker and its contract details.
  AppliedSettings settings;
  settings.contract = ContractDescription{"", "", "", 0.0, "", "", "", "", ""};
  MarketFeed::Seams seams;
  seams.ticker.run_settings_command = [&] {
    settings.contract = ContractDescription{};
    settings.contract.expiry = "202612";
    const ContractDescription& c = settings.contract;
    tws1.requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right, c.multiplier,
                                c.exchange, c.currency);
  };
  ReportList quote_list;
  SetUpQuoteList(quote_list, 500);
  testing::RecordingStatus status;
  testing::ScriptedPrompter prompter;
  auto feed = std::make_unique<MarketFeed>(tws1, settings, quote_list, status, prompter, timers,
                                           clock, std::move(seams));
  feed->market().advancedDepth = true;
  events.feed = feed.get();

  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry registry(*store);
  DepthSettings depth_store(registry, catalogue::SessionKey(1, catalogue::Key::DefaultSettings));
  testing::RecordingSpeaker speaker;
  testing::ScriptedWindowHost host;
  testing::RecordingLadderTrading trading;
  DepthContext context{
      feed->market(), settings, feed->depth_link(), depth_store, status, timers, clock, speaker, 0};
  DepthWindows windows(context, host, trading);
  feed->AttachDepthWindows(&windows);

  tws1.connect("", 7496, 0);
  for (int i = 0; i < 20; ++i) {
    timers.AdvanceMs(250);
    network.Pump();
  }
  ASSERT_TRUE(feed->market().tickerActive);
  const MarketState& market = feed->market();
  ASSERT_GT(market.bid, 0.0);
  EXPECT_EQ(quote_list.Text(q::kRowPrice, q::kColBid), Format("%.3f", market.bid));

  // The ticker's start opened the ladder in the background; it follows the
  // quotes and holds the console's book.
  CDoM* ladder = windows.ladder();
  ASSERT_NE(ladder, nullptr);
  EXPECT_TRUE(ladder->depthRequested());
  EXPECT_EQ(ladder->list().Text(CDoM::kRowIdn1, CDoM::kColPrice), PriceText(market.bid).view());
  EXPECT_EQ(ladder->list().Text(CDoM::kRowIup1, CDoM::kColPrice), PriceText(market.ask).view());
  EXPECT_GT(ladder->bidBookTotal(), 0);
  EXPECT_GT(ladder->askBookTotal(), 0);
  EXPECT_EQ(events.market_events, 0);

  // Without the feed the link gives them to its event map again.
  feed->AttachDepthWindows(nullptr);
  windows.DestroyAll();
  events.feed = nullptr;
  feed.reset();
  timers.AdvanceMs(250);
  network.Pump();
  EXPECT_GT(events.market_events, 0);
}

}  // namespace
}  // namespace kestrun
