/*
 * Checks calendar conversion, timers, printf-like formatting, the report list, change observers
 * and a network held in memory. Timers and network deliveries move only when a test moves them,
 * through AdvanceMs, Pump or DeliverOne, so each expected order is exact. The recording server and
 * client gather their callbacks in plain fields, which the tests compare afterwards.
 */
#include <gtest/gtest.h>

#include "kit/Format.h"
#include "kit/ReportList.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"

namespace kestrun {
namespace {

// Weekdays count from Sunday as 0: 1 January 1970 was a Thursday, hence 4. The weekday is not
// copied into the input, so the one coming back is worked out from the milliseconds.
TEST(Clock, CivilRoundTripAcrossLeapDayAndYearTurn) {
  struct Case {
    int y, m, d, hh, mm, ss, weekday;
  };
  const Case cases[] = {
      {2026, 12, 31, 23, 59, 59, 4}, {2027, 1, 1, 0, 0, 0, 5}, {2028, 2, 29, 12, 0, 0, 2},
      {1970, 1, 1, 0, 0, 0, 4},      {2000, 3, 1, 6, 7, 8, 3},
  };
  for (const auto& c : cases) {
    LocalTime t;
    t.year = c.y;
    t.month = c.m;
    t.day = c.d;
    t.hour = c.hh;
    t.minute = c.mm;
    t.second = c.ss;
    const LocalTime back = CivilFromLocalMs(LocalMsFromCivil(t));
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(back.hour, c.hh);
    EXPECT_EQ(back.minute, c.mm);
    EXPECT_EQ(back.second, c.ss);
    EXPECT_EQ(back.weekday, c.weekday) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(FakeTimers, FireInTimeOrderAndHandlersMayStopThemselves) {
  testing::FakeClock clock;
  testing::FakeTimers timers(clock);
  std::vector<std::string> fired;
  timers.Start({"main", 1}, 5000, [&] {
    fired.push_back("one-shot");
    // The timer repeats until stopped, so without this it would be due again at 10000. It stops
    // from inside its own handler, which the timers must allow.
    timers.Stop({"main", 1});
  });
  timers.Start({"main", 10}, 1000, [&] { fired.push_back("tick"); });
  timers.AdvanceMs(5500);
  // Ticks at 1000 to 4000 fill places 0 to 3; at 5000 both timers fire, and 5500 falls short of
  // the next tick.
  ASSERT_EQ(fired.size(), 6u);
  EXPECT_EQ(fired[4], "one-shot");  // both due at 5000: the one started first fires first
  EXPECT_EQ(fired[5], "tick");
  EXPECT_FALSE(timers.IsRunning({"main", 1}));
  EXPECT_TRUE(timers.IsRunning({"main", 10}));
}

TEST(Format, FormatsLikePrintfAndGrowsPastTheSmallBuffer) {
  EXPECT_EQ(Format("TWS%i: %s %.3f", 2, "BUY", 4512.25), "TWS2: BUY 4512.250");
  const std::string long_text(1000, 'x');
  EXPECT_EQ(Format("%s!", long_text.c_str()).size(), 1001u);
}

TEST(ReportList, CellsRowsColoursAndOneNotificationPerFrozenBatch) {
  ReportList list;
  list.AddColumn("Status", 100);
  list.AddColumn("Price", 60, Align::Right);
  int notified = 0;
  list.AddObserver([&] { ++notified; });
  list.Freeze();
  list.InsertRow(0, "first");
  // Goes in above, so "first" is row 1 from here on and gets the price below.
  list.InsertRow(0, "second");
  list.SetText(1, 1, "4512.25");
  list.SetRowColors(0, palette::kWhite, palette::kNavy);
  list.SetText(7, 0, "ignored");
  list.Thaw();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(list.Dump(),
            "| Status | Price |\n"
            "| second {white/navy} |  {white/navy} |\n"
            "| first | 4512.25 |\n");
}

class RecordingServer : public StreamServer {
 public:
  void OnConnectionOpened(ServerConnection& c) override {
    last = &c;
    ++opened;
  }
  void OnConnectionBytes(ServerConnection& c, std::string_view bytes) override {
    received += bytes;
    c.Send("pong");
  }
  void OnConnectionClosed(ServerConnection&) override { ++closed; }
  ServerConnection* last = nullptr;
  int opened = 0, closed = 0;
  std::string received;
};

class RecordingClient : public TransportEvents {
 public:
  void OnConnected() override { events += "connected;"; }
  void OnReceived(std::string_view b) override { events += std::string(b) + ";"; }
  void OnClosed() override { events += "closed;"; }
  void OnConnectFailed(TransportError e, std::string_view) override {
    events += e == TransportError::Refused ? "refused;" : "failed;";
  }
  std::string events;
};

TEST(InMemoryNetwork, ConnectsExchangesAndReportsRefusalAndPeerClose) {
  testing::InMemoryNetwork net;
  RecordingServer server;
  net.Listen(7496, server);
  RecordingClient client;
  auto t = net.MakeTransport();
  t->SetEvents(&client);
  t->Connect("127.0.0.1", 7497);
  net.Pump();
  EXPECT_EQ(client.events, "refused;");
  t->Connect("", 7496);
  EXPECT_EQ(server.opened, 0);  // nothing happens inside the call
  net.Pump();
  t->Send("ping");
  net.Pump();
  EXPECT_EQ(server.received, "ping");
  // The client has not been pumped yet, so its transport still takes the send, but the bytes never
  // arrive. Closing from the server's side does not call its own OnConnectionClosed, so closed
  // stays 0.
  server.last->Close();
  t->Send("lost");
  net.Pump();
  EXPECT_EQ(client.events, "refused;connected;pong;closed;");
  EXPECT_EQ(server.received, "ping");
  EXPECT_EQ(server.closed, 0);
}

// The seeded delivery interleaves two connections in every order the picks
// ask for, while each connection's own bytes keep theirs.
TEST(InMemoryNetwork, DeliveryInAPickedOrderKeepsEachConnectionsOrder) {
  // The pick chooses which waiting delivery goes next: 0 serves a first, giving 1, 12 and then x,
  // while 1 serves b first.
  for (std::uint64_t first : {0u, 1u}) {
    testing::InMemoryNetwork net;
    RecordingServer a;
    RecordingServer b;
    net.Listen(7496, a);
    net.Listen(7497, b);
    RecordingClient ca;
    RecordingClient cb;
    auto ta = net.MakeTransport();
    auto tb = net.MakeTransport();
    ta->SetEvents(&ca);
    tb->SetEvents(&cb);
    ta->Connect("", 7496);
    tb->Connect("", 7497);
    net.Pump();
    ta->Send("1");
    ta->Send("2");
    tb->Send("x");
    std::string order;
    while (net.Waiting() > 0) {
      const std::size_t before = a.received.size() + b.received.size();
      ASSERT_TRUE(net.DeliverOne(first));
      // A delivery may also be a pong to a client, which adds nothing to the servers' bytes and is
      // left out of the order.
      if (a.received.size() + b.received.size() > before)
        order += a.received + "|" + b.received + " ";
    }
    EXPECT_FALSE(net.DeliverOne(first));
    EXPECT_EQ(a.received, "12");
    EXPECT_EQ(b.received, "x");
    EXPECT_EQ(order, first == 0 ? "1| 12| 12|x " : "|x 1|x 12|x ");
  }
}

}  // namespace
}  // namespace kestrun

namespace kestrun {
namespace {

class Counter : public Observable {
 public:
  void Change() { NotifyChanged(); }
};

// The first Change calls "once" and "always". The observer added during it waits for the second,
// when "once" is gone.
TEST(Observable, ObserversMayRemoveThemselvesAndAddOthersWhileBeingTold) {
  Counter model;
  std::vector<std::string> calls;
  // Captured by reference, as the token is known only after AddObserver returns; the handler reads
  // it later, during Change.
  Observable::Token self = 0;
  self = model.AddObserver([&] {
    calls.push_back("once");
    model.RemoveObserver(self);
    model.AddObserver([&] { calls.push_back("added"); });
  });
  model.AddObserver([&] { calls.push_back("always"); });
  model.Change();
  model.Change();
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "always", "always", "added"}));
}

}  // namespace
}  // namespace kestrun
