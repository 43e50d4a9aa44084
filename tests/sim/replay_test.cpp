// A recorded day: the file as written and read back, and the simulated
// market replaying it: the recorded quotes, a limit and a stop filled where
// the recorded market says, speed and pause on the fake clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/FakeTime.h"
#include "record/MarketRecording.h"
#include "sim/ReplayMarket.h"
#include "sim/SimulatedConsoles.h"

namespace kestrun::sim {
namespace {

using record::EventKind;
using record::RecordedEvent;

// Recorded market days are checked in two stages: events written to a file and parsed back, then
// events fed by a ReplayMarket into the simulated consoles' market. The replay tests share one
// fixture whose fake clock stands still until a test calls AdvanceMs, so each step lands on a
// known moment of the day. Start applies at once what is due by the start time, and the timers
// bring the rest. Orders go straight to console 0's engine, and their status shows which recorded
// price reached them. Times are milliseconds since midnight, counted here from nine o'clock.
constexpr std::int64_t kNine = 9 * 3'600'000;

// Price types used here are 1 for bid, 2 for ask and 4 for last trade; the matching size types are
// 0, 3 and 5.
RecordedEvent Price(std::int64_t at_ms, int type, double price) {
  return RecordedEvent{kNine + at_ms, EventKind::Price, type, price, 0, 0, 0};
}
RecordedEvent Size(std::int64_t at_ms, int type, int size) {
  return RecordedEvent{kNine + at_ms, EventKind::Size, type, 0.0, size, 0, 0};
}

record::RecordingHeader EsHeader() {
  record::RecordingHeader h;
  h.symbol = "ES";
  h.security_type = "FUT";
  h.expiry = "202703";
  h.exchange = "CME";
  h.currency = "USD";
  h.tick_size = 0.25;
  h.start = "2027-03-05 09:00:00.000";
  return h;
}

TEST(MarketRecording, WrittenInTwoRunsReadsBackAsOneDay) {
  const std::filesystem::path dir = std::filesystem::path(KESTRUN_TEST_OUTPUT_DIR) / "recording";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "ES_20270305.ksr.gz").string();
  // Opening an existing recording adds to it, so a file left by an earlier run would push the
  // count past five events.
  std::filesystem::remove(path);
  // The depth event is spelled out in field order: side 1, price, size 12, position 0, operation
  // 1.
  const std::vector<RecordedEvent> first{
      Price(0, 1, 5998.25), Size(0, 0, 12), {kNine + 5, EventKind::Depth, 1, 5998.25, 12, 0, 1}};
  const std::vector<RecordedEvent> second{Price(60'000, 4, 5998.5), Size(60'000, 5, 3)};
  // Each writer is destroyed at the end of its pass, which has to complete the file before the
  // next one opens it or the reader runs.
  for (const auto* part : {&first, &second}) {
    record::RecordingWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, EsHeader(), &error)) << error;
    for (const RecordedEvent& e : *part) writer.Write(e);
  }
  std::string error;
  const std::optional<record::Recording> day = record::ReadRecording(path, &error);
  ASSERT_TRUE(day.has_value()) << error;
  EXPECT_EQ(day->header.symbol, "ES");
  EXPECT_EQ(day->header.expiry, "202703");
  EXPECT_EQ(day->header.tick_size, 0.25);
  EXPECT_EQ(day->header.start, "2027-03-05 09:00:00.000");
  // Three events from the first run plus two from the second: reopening neither truncates the file
  // nor turns the second header into events.
  ASSERT_EQ(day->events.size(), 5u);
  EXPECT_EQ(day->events[2], first[2]);
  EXPECT_EQ(day->events[4], second[1]);
}

TEST(MarketRecording, WhatCannotBeReadIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages count lines from 1. The last two cases differ in what is bad: minute 61 is out of
  // range, while Q is no known event kind.
  for (const Case& c : {
           Case{"hello\n", "line 1: not a market recording"},
           Case{"kestrun-recording 2\n",
                "line 1: format version 2 is not one this program reads (1)"},
           Case{"kestrun-recording 1\ntick 0\n", "line 2: bad tick size"},
           Case{"kestrun-recording 1\nevents\n09:61:00.000 P 1 1\n", "line 3: bad event"},
           Case{"kestrun-recording 1\nevents\n09:00:00.000 Q 1 1\n", "line 3: bad event"},
       }) {
    std::string error;
    EXPECT_FALSE(record::ParseRecording(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_EQ(record::ParseTimeOfDay("09:30"), 9 * 3'600'000 + 30 * 60'000);
  // 61,005 ms is one minute, one second and 5 ms; the milliseconds are padded to three digits.
  EXPECT_EQ(record::TimeOfDay(kNine + 61'005), "09:01:01.005");
}

class Replay : public ::testing::Test {
 protected:
  Replay() : consoles(Config(), clock, timers) {
    ContractQuery q;
    q.symbol = "ES";
    q.sec_type = "FUT";
    q.expiry = "202703";
    q.exchange = "CME";
    es = consoles.catalogue().FindUnique(q);
  }
  static SimConfig Config() {
    SimConfig c;
    c.bulletin_period_ms = 0;
    return c;
  }
  // Three moments: the opening quote at 0 s, a fall to 5990.00 with a trade at 5989.75 at 2 s, and
  // a trade at 5984.75 at 4 s.
  record::Recording Day() {
    record::Recording r;
    r.header = EsHeader();
    r.events = {Price(0, 1, 6000.00),    Size(0, 0, 10),          Price(0, 2, 6000.25),
                Size(0, 3, 12),          Price(2000, 1, 5990.00), Price(2000, 2, 5990.25),
                Price(2000, 4, 5989.75), Size(2000, 5, 4),        Price(4000, 1, 5984.50),
                Price(4000, 2, 5984.75), Price(4000, 4, 5984.75), Size(4000, 5, 2)};
    return r;
  }
  // The price goes to the limit or the aux field depending on the type. The result is the engine's
  // own order, or null if it isn't found, so tests can keep the pointer and watch its status
  // change.
  const SimOrder* Place(int id, const char* action, const char* type, double price) {
    OrderRequest r;
    r.client_id = 0;
    r.order_id = id;
    r.instrument = es;
    r.action = action;
    r.quantity = 1;
    r.order_type = type;
    if (std::string(type) == "LMT") r.limit_price = price;
    if (std::string(type) == "STP") r.aux_price = price;
    r.tif = "DAY";
    r.account = consoles.console(0).engine().account();
    consoles.console(0).engine().Place(r);
    return consoles.console(0).engine().Find(OrderKey{0, id});
  }
  // Prices are kept in whole ticks; 0.25 is the ES tick size, as in the header.
  double Bid() { return consoles.market().state(es).BidTicks() * 0.25; }
  double Ask() { return consoles.market().state(es).AskTicks() * 0.25; }

  // Declaration order matters: the timers are built on the clock, and the consoles on both.
  testing::FakeClock clock;
  testing::FakeTimers timers{clock};
  SimulatedConsoles consoles;
  InstrumentIndex es = -1;
};

TEST_F(Replay, TheRecordedQuotesAndTradesFillALimitAndAStopWhereTheyTraded) {
  ReplayMarket replay(consoles.market(), es, timers, Day());
  replay.Start(kNine);
  EXPECT_EQ(Bid(), 6000.00);
  EXPECT_EQ(Ask(), 6000.25);
  const SimOrder* limit = Place(1, "BUY", "LMT", 5990.00);
  const SimOrder* stop = Place(2, "SELL", "STP", 5985.00);
  ASSERT_NE(limit, nullptr);
  ASSERT_NE(stop, nullptr);
  // 10 ms before the second group of events, with the ask still at 6000.25, the limit rests.
  timers.AdvanceMs(1990);
  EXPECT_EQ(limit->status, OrderStatus::Submitted);
  timers.AdvanceMs(20);
  EXPECT_EQ(Bid(), 5990.00);
  EXPECT_EQ(Ask(), 5990.25);
  EXPECT_EQ(consoles.market().state(es).last_ticks * 0.25, 5989.75);
  // The ask of 5990.25 is still above the limit, so it is the trade at 5989.75 that fills it. That
  // trade is above 5985.00 and leaves the stop waiting.
  EXPECT_EQ(limit->status, OrderStatus::Filled);
  EXPECT_EQ(stop->status, OrderStatus::PreSubmitted);
  timers.AdvanceMs(2000);
  // The trade at 5984.75 is through the stop at 5985.00. It belongs to the last group, so the
  // replay is finished too.
  EXPECT_EQ(stop->status, OrderStatus::Filled);
  EXPECT_TRUE(replay.finished());
}

TEST_F(Replay, SpeedPauseAndAStartLaterInTheDay) {
  ReplayMarket replay(consoles.market(), es, timers, Day(), 10.0);
  replay.Start(kNine);
  timers.AdvanceMs(210);  // 2.1 s of the day at 10x
  EXPECT_EQ(Bid(), 5990.00);
  replay.Pause();
  timers.AdvanceMs(5000);
  EXPECT_EQ(Bid(), 5990.00);
  EXPECT_FALSE(replay.finished());
  // A speed of zero is refused; standing still is what Pause is for.
  EXPECT_FALSE(replay.SetSpeed(0.0));
  EXPECT_TRUE(replay.SetSpeed(100.0));
  replay.Resume();
  // 30 ms at 100x is 3 s, taking the day from 2.1 s to 5.1 s, past the last event. At the old 10x
  // it would reach only 2.4 s.
  timers.AdvanceMs(30);
  EXPECT_EQ(Bid(), 5984.50);
  EXPECT_TRUE(replay.finished());

  // From 09:00:03 the day stands as it was then at once.
  ReplayMarket later(consoles.market(), es, timers, Day());
  // The market still shows 5984.50 from the first replay. Starting at 3 s applies the events of 0
  // s and 2 s without any timer running, and leaves those of 4 s out.
  later.Start(kNine + 3000);
  EXPECT_EQ(Bid(), 5990.00);
  EXPECT_EQ(later.position_ms(), kNine + 3000);
}

// Recorded depth rows are the book while they come; quotes alone, once
// the depth has fallen silent, rebuild it around them again.
TEST_F(Replay, RecordedDepthIsTheBookWhileItComes) {
  record::Recording r;
  r.header = EsHeader();
  // Takes position and operation first, unlike the event's own field order. Operation 0 inserts a
  // row, 1 updates it and 2 deletes it; side 1 is bid, 0 is ask.
  const auto depth = [](std::int64_t at_ms, int position, int operation, int side, double price,
                        int size) {
    return RecordedEvent{kNine + at_ms, EventKind::Depth, side, price, size, position, operation};
  };
  r.events = {Price(0, 1, 6000.00),          Price(0, 2, 6000.25),
              depth(0, 0, 0, 1, 6000.00, 7), depth(0, 1, 0, 1, 5999.50, 3),
              depth(0, 0, 0, 0, 6000.25, 4), depth(1000, 0, 1, 1, 6000.00, 9),
              depth(1000, 1, 2, 1, 0.0, 0),  Price(5000, 1, 5995.00),
              Price(5000, 2, 5995.25)};
  ReplayMarket replay(consoles.market(), es, timers, r);
  replay.Start(kNine);
  // A reference to the live state, so the checks below see each change without fetching it again.
  const InstrumentState& s = consoles.market().state(es);
  ASSERT_EQ(s.bids.size(), 2u);
  EXPECT_EQ(s.bids[1].price_ticks * 0.25, 5999.50);  // a gap the rebuilt book would not have
  EXPECT_EQ(s.asks.size(), 1u);
  timers.AdvanceMs(1010);
  // At 1 s the first bid row went from 7 to 9 and the second was deleted.
  ASSERT_EQ(s.bids.size(), 1u);
  EXPECT_EQ(s.BidSize(), 9.0);
  timers.AdvanceMs(4000);
  EXPECT_EQ(Bid(), 5995.00);
  EXPECT_EQ(Ask(), 5995.25);
  // The quotes at 5 s come with no depth, 4 s after the last row, so the book is back to its full
  // number of rows.
  EXPECT_EQ(s.bids.size(), static_cast<std::size_t>(kBookRows));
}

}  // namespace
}  // namespace kestrun::sim

namespace kestrun::sim {
namespace {

// The committed sample: a quarter of an hour of our own console, recorded
// by the program. It plays through at 100x and ends on its last quote; a
// start later in the day stands there at once.
TEST_F(Replay, TheCommittedSamplePlaysToItsLastQuote) {
  const std::string path = std::string(KESTRUN_TEST_DATA_DIR) + "/recordings/ES_20270305.ksr.gz";
  std::string error;
  const std::optional<record::Recording> day = record::ReadRecording(path, &error);
  ASSERT_TRUE(day.has_value()) << error;
  // The expected end is taken from the file itself, so the test holds no prices of the sample.
  double last_bid = 0.0;
  double last_ask = 0.0;
  for (const RecordedEvent& e : day->events) {
    if (e.kind == EventKind::Price && e.type == 1) last_bid = e.price;
    if (e.kind == EventKind::Price && e.type == 2) last_ask = e.price;
  }
  std::unique_ptr<ReplayMarket> replay = StartReplay(consoles, timers, path, 100.0, -1, &error);
  ASSERT_NE(replay, nullptr) << error;
  EXPECT_EQ(replay->header().symbol, "ES");
  // The cap is 20 s of fake time, or 2,000 s of the day at 100x, well over a quarter of an hour; a
  // replay that never ends fails the test instead of hanging it.
  for (int i = 0; i < 2000 && !replay->finished(); ++i) timers.AdvanceMs(10);
  EXPECT_TRUE(replay->finished());
  EXPECT_EQ(Bid(), last_bid);
  EXPECT_EQ(Ask(), last_ask);

  // StartReplay returns a replay already started, so its position is 09:15 before the clock moves.
  std::unique_ptr<ReplayMarket> later =
      StartReplay(consoles, timers, path, 1.0, 9 * 3'600'000 + 15 * 60'000, &error);
  ASSERT_NE(later, nullptr) << error;
  EXPECT_EQ(later->position_ms(), 9 * 3'600'000 + 15 * 60'000);
  EXPECT_FALSE(later->finished());

  // A file that can't be opened gives null, and the error names the path.
  EXPECT_EQ(StartReplay(consoles, timers, path + ".none", 1.0, -1, &error), nullptr);
  EXPECT_EQ(error, "cannot open " + path + ".none");
}

}  // namespace
}  // namespace kestrun::sim
