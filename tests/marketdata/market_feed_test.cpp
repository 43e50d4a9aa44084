// TWS1's market data as the program wires it, with nothing above market
// data: the link hands prices, sizes and depth straight to the market feed,
// which takes them on to the quote list and the price ladder. The link's
// event map (the main window's place) forwards only the connection events.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "broker/CTws.h"
#include "kit/Format.h"
#include "marketdata/CellText.h"
#include "marketdata/MarketFeed.h"
#include "marketdata/QuoteList.h"
#include "platform/testing/InMemoryNetwork.h"
#include "sim/SimulatedConsoles.h"
#include "tests/marketdata/DepthWorld.h"

namespace kestrun {
namespace {

namespace q = main_window::quote;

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

TEST(MarketFeed, TicksAndDepthGoFromTheLinkToTheQuoteListAndTheLadder) {
  testing::FakeClock clock;  // 2026-12-17 09:30:00: ES trades its December contract
  testing::FakeTimers timers(clock);
  testing::InMemoryNetwork network;
  sim::SimConfig config;
  config.ports = {7496};
  config.bulletin_period_ms = 0;
  sim::SimulatedConsoles consoles(config, clock, timers);
  network.Listen(7496, consoles.console(0));
  consoles.Start();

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
