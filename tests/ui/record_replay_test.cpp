// TWS1's market data recorded through the main window against the simulated
// consoles in memory, and the day played back on another simulated market:
// the file names the contract, and the replay shows the quotes the program
// saw, in order.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "ConsolesDay.h"
#include "kit/MainWindowIds.h"
#include "marketdata/MarketFeed.h"
#include "record/MarketRecording.h"
#include "sim/ReplayMarket.h"
#include "sim/SimulatedConsoles.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/MarketRecorder.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class RecordDay : public testing::ConsolesDay {};

TEST_F(RecordDay, ARecordedDayReplaysTheQuotesTheProgramSaw) {
  CKestrunDlg& w = Open(1);
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kRecordMarketData));
  EXPECT_TRUE(w.system_menu().Checked(mw::menu::kRecordMarketData));
  // The quotes the program shows, each time they change.
  std::vector<std::pair<double, double>> seen;
  for (int i = 0; i < 40; ++i) {
    Run(250);
    const MarketState& m = w.market_data()->market();
    if (seen.empty() || seen.back() != std::pair(m.bid, m.ask)) seen.emplace_back(m.bid, m.ask);
  }
  const std::string path = w.recorder()->path();
  EXPECT_EQ(std::filesystem::path(path).filename(), "ES_20270305.ksr.gz");
  EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "KESTRUN_Record");
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kRecordMarketData));  // off: the file is closed
  ASSERT_GT(seen.size(), 3u);

  std::string error;
  const std::optional<record::Recording> day = record::ReadRecording(path, &error);
  ASSERT_TRUE(day.has_value()) << error;
  EXPECT_EQ(day->header.symbol, "ES");
  EXPECT_EQ(day->header.expiry, "202703");
  EXPECT_EQ(day->header.tick_size, 0.25);
  EXPECT_EQ(day->header.start.substr(0, 11), "2027-03-05 ");
  ASSERT_FALSE(day->events.empty());

  // Another market plays the day back; its quote passes through every quote seen.
  testing::FakeClock clock(LocalTime{2027, 3, 5, 9, 0, 0, 0, 5});
  testing::FakeTimers timers(clock);
  sim::SimulatedConsoles market(Config(false), clock, timers);
  sim::ContractQuery q;
  q.symbol = "ES";
  q.sec_type = "FUT";
  q.expiry = "202703";
  q.exchange = "CME";
  const sim::InstrumentIndex es = market.catalogue().FindUnique(q);
  sim::ReplayMarket replay(market.market(), es, timers, *day);
  replay.Start();
  std::vector<std::pair<double, double>> replayed;
  for (int i = 0; i < 2000 && !replay.finished(); ++i) {
    timers.AdvanceMs(10);
    const sim::InstrumentState& s = market.market().state(es);
    const std::pair quote(s.BidTicks() * 0.25, s.AskTicks() * 0.25);
    if (replayed.empty() || replayed.back() != quote) replayed.push_back(quote);
  }
  EXPECT_TRUE(replay.finished());
  std::size_t found = 0;
  for (const auto& quote : replayed) {
    if (found < seen.size() && quote == seen[found]) ++found;
  }
  std::string text;
  for (const auto& q : seen) text += std::to_string(q.first) + "/" + std::to_string(q.second) + " ";
  text += "\n";
  for (const auto& q : replayed)
    text += std::to_string(q.first) + "/" + std::to_string(q.second) + " ";
  for (const auto& e : day->events) text += "\n" + record::EventLine(e);
  EXPECT_EQ(found, seen.size()) << text;
}

}  // namespace
}  // namespace kestrun

namespace kestrun {
namespace {

// The committed sample replayed at 1x and 10x under the program: it buys at
// the recorded ask, its stop and target work at the console, and whatever
// the recorded market does to them, the program's position is the console's
// and stays covered.
TEST_F(RecordDay, TheProgramTradesARecordedDayAtOneAndTenTimesItsPace) {
  for (const double speed : {1.0, 10.0}) {
    SCOPED_TRACE(speed);
    CKestrunDlg& w = Open(1);
    w.applied_settings().trailingStop = false;
    consoles.Stop();
    std::string error;
    std::unique_ptr<sim::ReplayMarket> replay = sim::StartReplay(
        consoles, world.timers,
        std::string(KESTRUN_TEST_DATA_DIR) + "/recordings/ES_20270305.ksr.gz", speed, -1, &error);
    ASSERT_NE(replay, nullptr) << error;
    Run(2000);
    const double ask = w.market_data()->market().ask;
    Press(mw::kLongEntry);
    Run(1000);
    ASSERT_EQ(ConsolePosition(1), 2.0) << Dump();
    EXPECT_EQ(Console(1).engine().executions().back().price, ask);
    for (int i = 0; i < 1000 && !replay->finished(); ++i) Run(1000);
    EXPECT_TRUE(replay->finished());
    Run(2000);
    const int position = w.trade_loop()->account(TwsIndex::Tws1).position;
    EXPECT_EQ(position, ConsolePosition(1)) << Dump();
    double stops = 0.0;
    for (const sim::SimOrder* o : Console(1).engine().WorkingOrders(0)) {
      if (o->request.order_type == "STP") stops += o->request.quantity;
    }
    EXPECT_EQ(stops, std::abs(position)) << Dump();
    replay.reset();
    dlg.reset();
    consoles.Start();
  }
}

}  // namespace
}  // namespace kestrun
