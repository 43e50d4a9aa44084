/*
 * Tests one console link, CTws, from the first handshake byte to the last queued request, against
 * fake consoles on an in-memory network. A test connects a link and pumps the network, and then
 * either sends frames from the console and compares the recorded event lines, or calls the link
 * and looks at what the console received. Nothing moves between the two sides without a pump, and
 * time passes only when the fake timers are advanced, so bounds and pacing can be checked to the
 * millisecond. The links of a fixture report to one recorder, and each line starts with the number
 * of its link.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsErrors.h"
#include "broker/wire/Fields.h"
#include "broker/wire/Frame.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "tests/broker/FakeConsole.h"
#include "tests/broker/LinkDoubles.h"

namespace kestrun {
namespace {

using ::testing::ElementsAre;
using testing::FakeConsole;
using ::testing::HasSubstr;

// Lacks the link number that starts each recorded line, so the tests put "1 " in front.
const std::string kConnectFail = "errorMessage -1 502 " + std::string(kConnectFailText);

// One tick of ticker 1 as the console frames it.
std::string PriceTickFrame(int type, double price, double size) {
  // The attribute mask keeps its default, which is the closing 0 in the expected tickPrice lines.
  wire::TickPriceMessage m;
  m.ticker_id = 1;
  m.tick_type = type;
  m.price = price;
  m.size = size;
  return wire::Encode(m);
}
// The fields go in by position: ticker, tick type, size.
std::string SizeTickFrame(int type, double size) {
  return wire::Encode(wire::TickSizeMessage{1, type, size});
}

// One or two links against fake consoles on an in-memory network.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    net.Listen(7496, console);
    net.Listen(7497, console2);
  }

  // All links share network, timers and recorder. Two links with the same index also produce the
  // same line prefix, which one test below relies on.
  std::unique_ptr<CTws> MakeLink(TwsIndex index) {
    return std::make_unique<CTws>(index, net.MakeTransport(), timers, clock, events);
  }
  void Pump() { net.Pump(); }
  // Connects link to port and lets the handshake and session data through.
  void ConnectAndSettle(CTws& link, int port = 7496, int client_id = 0) {
    link.connect("", port, client_id);
    Pump();
  }

  testing::FakeClock clock;
  testing::FakeTimers timers{clock};
  testing::InMemoryNetwork net;
  FakeConsole console;
  FakeConsole console2;
  testing::RecordingEvents events;
  // Has to stay last: MakeLink uses net, timers, clock and events, which must be constructed
  // before it.
  std::unique_ptr<CTws> tws = MakeLink(TwsIndex::Tws1);
};

TEST_F(LinkTest, HandshakeSendsPrefixVersionAndStartApiThenDeliversSessionEvents) {
  int notified = 0;
  // Counts state changes only. Which state was reached is asked of the link itself.
  tws->AddObserver([&] { ++notified; });
  tws->connect("127.0.0.1", 7496, 7);
  // connect returns before anything has happened on the network, while host, port and client id
  // can already be read.
  EXPECT_EQ(tws->state(), LinkState::Connecting);
  EXPECT_EQ(tws->host(), "127.0.0.1");
  EXPECT_EQ(tws->port(), 7496);
  EXPECT_EQ(tws->clientId(), 7);
  Pump();

  // The length of 4 keeps the closing NUL, which is part of the prefix on the wire.
  EXPECT_EQ(console.hello_bytes, std::string("API\0", 4));
  EXPECT_EQ(console.version_text, "v176");
  ASSERT_EQ(console.start_api.size(), 1u);
  EXPECT_EQ(console.start_api[0].client_id, 7);
  EXPECT_EQ(tws->state(), LinkState::Connected);
  EXPECT_TRUE(tws->IsConnected());
  EXPECT_EQ(tws->serverVersion(), 176);
  EXPECT_EQ(tws->connectionTime(), "20261217 09:30:00 EST");
  // The order matters to the program: accounts come before the first order id, so a link can be
  // turned down before it is used.
  EXPECT_THAT(events.lines,
              ElementsAre("1 managedAccounts DU1111111", "1 nextValidId 1001",
                          "1 errorMessage -1 2104 Market data farm connection is OK:usfarm"));
  EXPECT_GE(events.flushes, 1);
  EXPECT_GE(notified, 3);  // connecting, handshaking, connected
  // The handshake timer must be stopped once the link is usable, or it would close a healthy
  // connection later.
  EXPECT_FALSE(timers.IsRunning({"tws1", 1}));
}

TEST_F(LinkTest, FailedConnectsReportTheConnectFailureAndLeaveTheLinkDown) {
  struct Case {
    const char* name;
    std::string host;
    int port;
    FakeConsole::Mode mode;
  };
  // In the first two cases no console is reached, so the mode plays no part. The third reaches one
  // that closes before its version answer, and this also counts as a failed connect: no
  // connectionClosed line appears.
  const Case cases[] = {
      {"refused", "", 7500, FakeConsole::Mode::Normal},
      {"unknown host", "no-such-host.invalid", 7496, FakeConsole::Mode::Normal},
      {"console hangs up before answering", "", 7496, FakeConsole::Mode::HangUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.lines.clear();
    console.mode = c.mode;
    // The same link runs through all cases, which also shows that a failed attempt leaves it ready
    // for the next connect.
    tws->connect(c.host, c.port, 0);
    Pump();
    EXPECT_EQ(tws->state(), LinkState::Disconnected);
    EXPECT_THAT(events.lines, ElementsAre("1 " + kConnectFail));
    EXPECT_FALSE(timers.IsRunning({"tws1", 1}));
    // Nothing later fires a second report.
    timers.AdvanceMs(CTws::kHandshakeTimeout_ms * 2);
    Pump();
    EXPECT_EQ(events.lines.size(), 1u);
  }
}

// A console that stops anywhere on the way to a usable link (before its
// version answer, after it, or after the accounts) is given one bound from
// each step, then closed with a line that says where it stopped.
TEST_F(LinkTest, AConsoleThatStallsInTheHandshakeIsClosedAfterTheBound) {
  const std::string kNoNextId = "1 errorMessage -1 502 " + std::string(kNoNextValidIdText);
  struct Case {
    const char* name;
    FakeConsole::Mode mode;
    // State while the link waits. An answer to the version text already gives Connected, yet the
    // wait goes on until a next valid id arrives.
    LinkState waiting;
    std::string told;
  };
  // The point of the stall decides the text: before the version answer it is the general connect
  // failure, and after it the text about the missing next valid id, with or without accounts.
  const Case cases[] = {
      {"never answers the version text", FakeConsole::Mode::Stall, LinkState::Handshaking,
       "1 " + kConnectFail},
      {"answers the version text only", FakeConsole::Mode::HelloOnly, LinkState::Connected,
       kNoNextId},
      {"sends the accounts but no next valid id", FakeConsole::Mode::NoNextId, LinkState::Connected,
       kNoNextId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.mode = c.mode;
    tws->connect("", 7496, 0);
    Pump();
    EXPECT_EQ(tws->state(), c.waiting);
    // Cleared after the pump, because the case that sends accounts has already recorded a line.
    events.lines.clear();
    // One millisecond short of the bound nothing may happen, and the next millisecond has to close
    // the link.
    timers.AdvanceMs(CTws::kHandshakeTimeout_ms - 1);
    Pump();
    EXPECT_TRUE(events.lines.empty());
    timers.AdvanceMs(1);
    Pump();
    EXPECT_EQ(tws->state(), LinkState::Disconnected);
    EXPECT_THAT(events.lines, ElementsAre(c.told));
    EXPECT_EQ(console.open_connections(), 0u);  // the socket was closed
    timers.AdvanceMs(CTws::kHandshakeTimeout_ms * 2);
    Pump();
    EXPECT_EQ(events.lines.size(), 1u);  // said once
    // The link can be used again.
    console.mode = FakeConsole::Mode::Normal;
    ConnectAndSettle(*tws);
    EXPECT_TRUE(tws->IsConnected());
    EXPECT_FALSE(timers.IsRunning({"tws1", 1}));
    // The link has to be down before the next case connects it, since a link in use refuses a
    // second connect.
    tws->disconnect();
    Pump();
  }
}

TEST_F(LinkTest, OtherServerVersionIsRefusedWith506AndNoStartApi) {
  console.server_version = 175;
  ConnectAndSettle(*tws);
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
  // The refusal is the only line. The link closes itself, so no connectionClosed follows.
  EXPECT_THAT(events.lines,
              ElementsAre("1 errorMessage -1 506 Unsupported version: the console offers "
                          "server version 175; Kestrun needs 176"));
  // The version is compared before the start message is sent, so the console never sees a client
  // from this link.
  EXPECT_TRUE(console.start_api.empty());
  EXPECT_EQ(console.open_connections(), 0u);
}

TEST_F(LinkTest, DuplicateClientIdIsReportedThenTheLinkIsClosed) {
  console.mode = FakeConsole::Mode::ClientIdInUse;
  ConnectAndSettle(*tws);
  // The console accepted the version before it refused the client id, so this close is reported as
  // a lost connection after the error.
  EXPECT_THAT(events.lines,
              ElementsAre(HasSubstr("1 errorMessage -1 326 Unable to connect as the client id"),
                          "1 connectionClosed"));
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
}

// Every method of the link, each called once.
void CallEveryMethod(CTws& tws) {
  tws.placeOrder(1, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                 Order{OrderSide::Buy, 1, OrderType::Market, 0.0, 0.0});
  tws.cancelOrder(1);
  tws.requestMarketData(1, "ES", "FUT", "202612", 0.0, "", "", "CME", "", "");
  tws.cancelMarketData(1);
  tws.requestContractDetails("ES", "FUT", "202612", 0.0, "", "", "CME", "");
  tws.requestMarketDepth(1, "ES", "FUT", "202612", 0.0, "", "", "CME", "", 10);
  tws.cancelMarketDepth(1);
  tws.requestOpenOrders();
  tws.requestAllOpenOrders();
  tws.requestExecutions();
  tws.requestAccountUpdates(true, "");
  tws.requestManagedAccounts();
  tws.requestNewsBulletins(false);
  tws.cancelNewsBulletins();
  tws.setServerLogLevel(2);
  tws.requestAdvisorData(1);
  tws.replaceAdvisorData(1, "<ListOfGroups/>");
}
// Must equal the number of calls in CallEveryMethod, since the test expects one refusal for each.
// A method added there needs this raised too.
constexpr std::size_t kMethodCount = 17;

TEST_F(LinkTest, PeerCloseIsConnectionClosedAndLaterCallsAreRefusedWithNotConnected) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  console.HangUpAll();
  Pump();
  EXPECT_THAT(events.lines, ElementsAre("1 connectionClosed"));
  EXPECT_EQ(tws->state(), LinkState::Disconnected);

  // Before any connect, on the way to the console, and after it hung up:
  // nothing is sent, and each call says so at once (a dropped order or
  // cancel must not pass for a sent one).
  const std::string refused = "1 errorMessage -1 504 Not connected";
  // Taken after the session ended, so any later growth would be a request that slipped through.
  const std::size_t sent = console.message_ids.size();
  auto fresh = MakeLink(TwsIndex::Tws1);
  // A console that never answers holds the third link in Handshaking, the state in which a socket
  // is open but nothing may be sent yet.
  console2.mode = FakeConsole::Mode::Stall;
  auto handshaking = MakeLink(TwsIndex::Tws1);
  handshaking->connect("", 7497, 0);
  Pump();
  ASSERT_EQ(handshaking->state(), LinkState::Handshaking);
  // The three cover a link closed by its peer, one never connected and one still on its way. All
  // have index Tws1, so one expected text fits them.
  for (CTws* link : {tws.get(), fresh.get(), handshaking.get()}) {
    SCOPED_TRACE(LinkStateText(link->state()));
    events.lines.clear();
    CallEveryMethod(*link);
    EXPECT_EQ(events.lines, std::vector<std::string>(kMethodCount, refused));
  }
  Pump();
  EXPECT_EQ(console.message_ids.size(), sent);
  EXPECT_TRUE(console2.message_ids.empty());
  // A disconnect of a link that is down is no error.
  events.lines.clear();
  // The link has no socket to close here, and unlike the requests above this call must stay
  // silent.
  fresh->disconnect();
  EXPECT_TRUE(events.lines.empty());
}

TEST_F(LinkTest, OwnDisconnectClosesQuietlyAndReconnectRepeatsTheHandshake) {
  // A refused call must not be queued either: the check at the end finds no cancel at the console
  // after two connects.
  tws->cancelOrder(1);  // before any connect: refused, never sent later
  ConnectAndSettle(*tws);
  events.lines.clear();
  tws->disconnect();
  Pump();
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
  // A close the program asked for brings no connectionClosed, so the event always means that the
  // other side or a fault ended the link.
  EXPECT_TRUE(events.lines.empty());
  EXPECT_EQ(console.closed_by_client, 1);

  // Another client id shows that the second handshake uses the new arguments and not remembered
  // ones.
  ConnectAndSettle(*tws, 7496, 3);
  EXPECT_TRUE(tws->IsConnected());
  ASSERT_EQ(console.start_api.size(), 2u);
  EXPECT_EQ(console.start_api[1].client_id, 3);
  EXPECT_TRUE(console.cancels.empty());
}

TEST_F(LinkTest, ConnectWhileAConnectIsUnderWayIsRefusedWithAlreadyConnected) {
  tws->connect("", 7496, 0);
  tws->connect("", 7496, 0);
  Pump();
  // The refusal is raised inside the second connect, before the pump, and so stands ahead of the
  // session events of the first.
  EXPECT_EQ(events.lines.front(), "1 errorMessage -1 501 Already connected.");
  // The attempt under way is left alone: the console sees one connection and the link ends up
  // connected.
  EXPECT_EQ(console.opened, 1);
  EXPECT_TRUE(tws->IsConnected());
}

// Frames a raw body (fields already NUL-terminated).
std::string Frame(std::string_view body) {
  std::string out;
  wire::AppendFrame(out, body);
  return out;
}

TEST_F(LinkTest, UnreadableInputClosesThatLinkWithALineNamingTheFaultOthersGoOn) {
  struct Case {
    const char* name;
    std::string bytes;
    bool then_hang_up;
    std::string expected_error;
  };
  // The length is sent with its highest byte first, so these four bytes mean 0x01000000, or
  // 16777216.
  const std::string oversized("\x01\x00\x00\x00", 4);
  const std::string zero_length("\x00\x00\x00\x00", 4);
  // The body has 9 bytes and the length prefix 4, 13 in all. Keeping 8 leaves a valid length that
  // promises 9 bytes, of which 4 arrive.
  const std::string cut_short = Frame(std::string("9\0001\0001002\0", 9)).substr(0, 8);
  const Case cases[] = {
      {"oversized length", oversized, false, "errorMessage -1 507 Bad message length: 16777216"},
      {"zero length", zero_length, false, "errorMessage -1 507 Bad message length: 0"},
      {"text in a number field", Frame(std::string("9\0001\000abc\0", 8)), false,
       "errorMessage -1 508 Bad message: malformed nextValidId message: field 2 is not a number"},
      {"frame cut short by the close", cut_short, true,
       "errorMessage -1 507 Bad message length: the connection ended inside a message"},
  };
  auto tws2 = MakeLink(TwsIndex::Tws2);
  ConnectAndSettle(*tws2, 7497, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case closed this link, so each round begins with a new connection.
    ConnectAndSettle(*tws);
    ASSERT_TRUE(tws->IsConnected());
    events.lines.clear();
    console.SendRawAll(c.bytes);
    // The pump lets the link read the partial frame before the close. An incomplete message is no
    // fault in itself, as the rest may still come, and becomes one only when the connection ends.
    if (c.then_hang_up) {
      Pump();
      console.HangUpAll();
    }
    Pump();
    ASSERT_EQ(events.lines.size(), 2u);
    // The fault has to come before the close, so that the trader reads the reason first.
    EXPECT_THAT(events.lines[0], HasSubstr("1 " + c.expected_error));
    EXPECT_EQ(events.lines[1], "1 connectionClosed");
    EXPECT_EQ(tws->state(), LinkState::Disconnected);
    EXPECT_EQ(console.open_connections(), 0u);

    // The other link is untouched and still delivers.
    events.lines.clear();
    // A message on the second link after each fault shows that its reading goes on, where a check
    // of its state alone would not.
    wire::NextValidIdMessage id;
    id.order_id = 77;
    console2.SendAll(id);
    Pump();
    EXPECT_THAT(events.lines, ElementsAre("2 nextValidId 77"));
    EXPECT_TRUE(tws2->IsConnected());
  }
}

TEST_F(LinkTest, UnknownMessageIdsAreSkipped) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  // The unknown message and a known one go out in one read. The second arrives intact only if the
  // link skips exactly the length of the first.
  console.SendRawAll(Frame(std::string("999\0001\000x\0", 8)) +
                     wire::Encode(wire::NextValidIdMessage{2002}));
  Pump();
  EXPECT_THAT(events.lines, ElementsAre("1 nextValidId 2002"));
  EXPECT_TRUE(tws->IsConnected());
}

TEST_F(LinkTest, PriceTickCarriesItsSizeAsASecondEvent) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  wire::TickPriceMessage bid;
  bid.ticker_id = 1;
  bid.tick_type = 1;
  bid.price = 4512.25;
  bid.size = 7;
  // Set so that the mask shows as the last number of the bid's line, while the high keeps 0.
  bid.attr_mask = 1;
  wire::TickPriceMessage high;
  high.ticker_id = 1;
  high.tick_type = 6;
  high.price = 4520.0;
  high.size = 0;
  console.SendAll(bid);
  console.SendAll(high);
  Pump();
  // The bid's size follows as tick type 0, the size type that belongs to price type 1. Type 6
  // brings no size event.
  EXPECT_THAT(events.lines, ElementsAre("1 tickPrice 1 1 4512.25 1", "1 tickSize 1 0 7",
                                        "1 tickPrice 1 6 4520 0"));
}

// A read full of ticks reaches the program as the newest price per type
// (the trades' sizes summed); a message the program follows in order (here
// a next valid id) is not kept back, and the ticks read before it are
// delivered before it.
TEST_F(LinkTest, ABurstOfTicksArrivesConflatedAroundTheOrderMessagesInIt) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  const auto price = PriceTickFrame;
  const auto size = SizeTickFrame;
  std::string burst;
  // The last round decides what is heard. For i = 999 the remainder by 4 is 3, giving 4500.75, and
  // the remainder by 7 is 5, giving size 15.
  for (int i = 0; i < 1000; ++i) burst += price(1, 4500.0 + 0.25 * (i % 4), 10 + i % 7);
  // The size tick repeats the 2 carried by the price, so this trade is heard with one size event
  // and not two.
  burst += price(4, 4500.25, 2) + size(5, 2);
  burst += wire::Encode(wire::NextValidIdMessage{2002});
  // Again the newest one remains: 999 is a multiple of 9, so the last size is 1.
  for (int i = 0; i < 1000; ++i) burst += size(3, 1 + i % 9);
  // Two trades at different prices stay apart, 4500.25 with 1 and 4500.5 with 3. Keeping only the
  // newest price would lose the first.
  burst += price(4, 4500.25, 1) + size(5, 1) + price(4, 4500.5, 3) + size(5, 3);
  console.SendRawAll(burst);
  Pump();
  EXPECT_THAT(events.lines,
              ElementsAre("1 tickPrice 1 1 4500.75 0", "1 tickSize 1 0 15",
                          "1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 2", "1 nextValidId 2002",
                          "1 tickSize 1 3 1", "1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 1",
                          "1 tickPrice 1 4 4500.5 0", "1 tickSize 1 5 3"));
}

// A console sends each trade twice over: its size inside the last price,
// and again as a last-size tick. The program hears one size per trade, so
// the ladder's activity and the minute's volume count it once; a last size
// on its own (another trade at an unchanged price) still counts.
TEST_F(LinkTest, EachTradeReachesTheProgramWithOneSize) {
  const auto price = PriceTickFrame;
  const auto size = SizeTickFrame;
  struct Case {
    const char* what;
    std::string sent;
    std::vector<std::string> heard;
  };
  // A size tick is dropped only as the echo of the price before it, and only once. It must match
  // the size, so 3 after a price with 2 is heard, and a second 2 is heard as another trade. A
  // volume tick between price and echo does not break the pairing, and types 68 and 71 pair as 4
  // and 5 do.
  const Case cases[] = {
      {"one trade",
       price(4, 4500.25, 2) + size(5, 2),
       {"1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 2"}},
      {"the echo after the volume",
       price(4, 4500.25, 2) + size(8, 100) + size(5, 2),
       {"1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 2", "1 tickSize 1 8 100"}},
      {"another trade at the same price",
       price(4, 4500.25, 2) + size(5, 2) + size(5, 2),
       {"1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 2", "1 tickSize 1 5 2"}},
      {"a size change",
       price(4, 4500.25, 2) + size(5, 3),
       {"1 tickPrice 1 4 4500.25 0", "1 tickSize 1 5 2", "1 tickSize 1 5 3"}},
      {"a delayed trade",
       price(68, 4500.25, 4) + size(71, 4),
       {"1 tickPrice 1 68 4500.25 0", "1 tickSize 1 71 4"}},
  };
  ConnectAndSettle(*tws);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.lines.clear();
    // Each message in a read of its own: nothing conflated.
    for (std::size_t at = 0; at < c.sent.size();) {
      // Cuts the text back into frames from the low two bytes of the length prefix, plus 4 for the
      // prefix itself, which is enough for messages under 65536 bytes. The casts keep a byte above
      // 127 from turning negative where char is signed.
      const std::size_t length = 4 + (static_cast<unsigned char>(c.sent[at + 2]) << 8) +
                                 static_cast<unsigned char>(c.sent[at + 3]);
      console.SendRawAll(c.sent.substr(at, length));
      Pump();
      at += length;
    }
    EXPECT_EQ(events.lines, c.heard);
  }
}

// An execution's commission reaches the program, in its place after the
// execution.
TEST_F(LinkTest, CommissionReportsReachTheProgram) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  // The last three fields have no part in the event, which carries only the execution id, the
  // commission and the currency.
  console.SendAll(wire::CommissionReportMessage{"0001f4e8.01", 2.25, "USD", wire::kUnsetDouble,
                                                wire::kUnsetDouble, 0});
  Pump();
  EXPECT_THAT(events.lines, ElementsAre("1 commissionReport 0001f4e8.01 2.25 USD"));
}

// The books take plain depth rows only: a market maker's Level II row
// (another book, with its own positions) is not read into them.
TEST_F(LinkTest, LevelTwoDepthRowsAreKeptOutOfTheBooks) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  wire::MarketDepthMessage plain;
  plain.ticker_id = 1;
  plain.position = 0;
  plain.operation = 0;
  plain.side = 1;
  plain.price = 4500.25;
  plain.size = 12;
  // Copies ticker, position, operation and side, so if it were read into the book it would land on
  // the very row that the plain message fills.
  wire::MarketDepthMessage level2 = plain;
  level2.level2 = true;
  level2.market_maker = "NSDQ";
  level2.price = 4499.0;
  level2.size = 300;
  // Sent before and after the plain row, to catch a row that is let in first as well as one that
  // overwrites the good one.
  console.SendAll(level2);
  console.SendAll(plain);
  console.SendAll(level2);
  Pump();
  EXPECT_THAT(events.lines, ElementsAre("1 marketDepth 1 0 0 1 4500.25 12"));
}

TEST_F(LinkTest, HandlerMayDisconnectInsideAnEventAndTheRestOfTheChunkIsDropped) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  // Runs inside the link's own delivery, so disconnect is entered while the link is still working
  // through what it has read.
  events.on_event = [&](TwsIndex, const std::string& line) {
    if (line.find("nextValidId") != std::string::npos) tws->disconnect();
  };
  // Both ids go out in one read, so the second is already in the link's hands when the handler
  // disconnects. It must not be delivered any more.
  console.SendRawAll(wire::Encode(wire::NextValidIdMessage{5}) +
                     wire::Encode(wire::NextValidIdMessage{6}));
  Pump();
  EXPECT_THAT(events.lines, ElementsAre("1 nextValidId 5"));
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
}

// "Reg.Trading Hours only" reaches the order: the wire has one field for
// trading hours, and the trader's "regular hours only" wins over "ignore
// regular hours".
TEST_F(LinkTest, RegularTradingHoursOnlyReachesTheOrderOnTheWire) {
  struct Case {
    bool ignore_rth;
    bool rth_only;
    bool outside_rth;
  };
  // The wire field is true only for "ignore" without "only": the row with both set expects false.
  const Case cases[] = {
      {false, false, false},
      {true, false, true},
      {true, true, false},
      {false, true, false},
  };
  ConnectAndSettle(*tws);
  int id = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ignore_rth << c.rth_only);
    // Both properties are set every round because they stay on the link, and a left-out setter
    // would carry over the last row's value.
    tws->set_ignoreRegularTradingHours(c.ignore_rth);
    tws->set_regularTradingHoursOnly(c.rth_only);
    tws->placeOrder(id++, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                    Order{OrderSide::Buy, 1, OrderType::Limit, 4500.25, 0.0});
    Pump();
    ASSERT_FALSE(console.orders.empty());
    EXPECT_EQ(console.orders.back().outside_rth, c.outside_rth);
  }
}

TEST_F(LinkTest, OrderPropertiesStayOnTheLinkForEveryLaterOrder) {
  ConnectAndSettle(*tws);
  // Set once, with no further call before the second order, so whatever the later orders carry
  // must have been kept by the link.
  tws->set_account("DU1111111");
  tws->set_timeInForce("GTC");
  tws->set_ocaGroup("Ord1001");
  tws->set_orderRef("ref");
  tws->set_openClose("O");
  tws->set_origin(0);
  tws->set_parentId(0);
  tws->set_triggerMethod(2);
  tws->set_ocaType(3);
  tws->set_transmit(false);
  tws->set_blockOrder(true);
  tws->set_sweepToFill(true);
  tws->set_ignoreRegularTradingHours(true);
  tws->set_hidden(true);
  tws->placeOrder(1001, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                  Order{OrderSide::Buy, 2, OrderType::Limit, 4500.25, 0.0});
  tws->placeOrder(1002, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                  Order{OrderSide::Sell, 2, OrderType::Stop, 0.0, 4490.0});
  // Only the group is cleared. The third order must lose it and still carry all the other
  // properties.
  tws->set_ocaGroup("");
  // The trailing stop uses a sixth value: 2.5 travels as the auxiliary price and 4488.0 as the
  // trail stop price.
  tws->placeOrder(1003, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                  Order{OrderSide::Sell, 2, OrderType::TrailingStop, 0.0, 2.5, 4488.0});
  Pump();

  ASSERT_EQ(console.orders.size(), 3u);
  for (const auto& o : console.orders) {
    SCOPED_TRACE(o.order_id);
    EXPECT_EQ(o.account, "DU1111111");
    EXPECT_EQ(o.time_in_force, "GTC");
    EXPECT_EQ(o.order_ref, "ref");
    EXPECT_EQ(o.open_close, "O");
    EXPECT_EQ(o.trigger_method, 2);
    EXPECT_EQ(o.oca_type, 3);
    EXPECT_FALSE(o.transmit);
    EXPECT_TRUE(o.block_order);
    EXPECT_TRUE(o.sweep_to_fill);
    EXPECT_TRUE(o.outside_rth);
    EXPECT_TRUE(o.hidden);
    EXPECT_EQ(o.contract.symbol, "ES");
    EXPECT_EQ(o.contract.expiry, "202612");
    EXPECT_EQ(o.contract.exchange, "CME");
  }
  EXPECT_EQ(console.orders[0].oca_group, "Ord1001");
  EXPECT_EQ(console.orders[1].oca_group, "Ord1001");
  EXPECT_EQ(console.orders[2].oca_group, "");

  // Prices the order type does not use travel as unset.
  EXPECT_EQ(console.orders[0].limit_price, 4500.25);
  // The order held 0.0 for this price. Sent as it stands, that would be a real price of zero, so
  // the link has to turn it into the unset mark.
  EXPECT_TRUE(wire::IsUnset(console.orders[0].aux_price));
  EXPECT_TRUE(wire::IsUnset(console.orders[1].limit_price));
  EXPECT_EQ(console.orders[1].aux_price, 4490.0);
  EXPECT_EQ(console.orders[2].aux_price, 2.5);
  EXPECT_EQ(console.orders[2].trail_stop_price, 4488.0);
  EXPECT_EQ(console.orders[1].action, "SELL");
  EXPECT_EQ(console.orders[1].total_quantity, 2.0);
}

TEST_F(LinkTest, PropertiesSetBeforeConnectingAndTheExecutionFilterStayAcrossReconnects) {
  // Set while the link is down. The properties belong to the link and not to a connection, so they
  // must outlast both handshakes.
  tws->set_executionFilterClientId(4);
  tws->set_executionFilterSymbol("ES");
  tws->set_ocaGroup("SL1001_1");
  ConnectAndSettle(*tws);
  tws->requestExecutions();
  Pump();
  // No pump comes between this and the next connect, so the link has to accept a new connect while
  // the old one is still being closed.
  tws->disconnect();
  ConnectAndSettle(*tws);
  tws->requestExecutions();
  tws->placeOrder(1, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
                  Order{OrderSide::Buy, 1, OrderType::Market, 0.0, 0.0});
  Pump();
  ASSERT_EQ(console.executions.size(), 2u);
  for (const auto& e : console.executions) {
    EXPECT_EQ(e.filter.client_id, 4);
    EXPECT_EQ(e.filter.symbol, "ES");
    // Filter fields that were never set go out empty, so they narrow nothing by accident.
    EXPECT_EQ(e.filter.account, "");
    EXPECT_EQ(e.filter.side, "");
  }
  ASSERT_EQ(console.orders.size(), 1u);
  EXPECT_EQ(console.orders[0].oca_group, "SL1001_1");
  // A market order uses neither price, so both go out as unset.
  EXPECT_TRUE(wire::IsUnset(console.orders[0].limit_price));
  EXPECT_TRUE(wire::IsUnset(console.orders[0].aux_price));
}

TEST_F(LinkTest, PacingSendsAtMostTheLimitPerRollingSecondAndTheRestInOrder) {
  ConnectAndSettle(*tws);
  timers.AdvanceMs(1000);  // START_API has left the window
  const std::size_t before = console.cancels.size();
  // Ten more than the limit, all at the same instant: 50 leave at once and 10 have to wait.
  for (int id = 1; id <= 60; ++id) tws->cancelOrder(id);
  Pump();
  EXPECT_EQ(console.cancels.size() - before, static_cast<std::size_t>(CTws::kMaxMessagesPerSecond));
  // The window rolls from the time of sending, so after 999 ms the first 50 still count and
  // nothing may leave. One more millisecond releases the rest.
  timers.AdvanceMs(999);
  Pump();
  // Written as a number, so this line and the totals below have to follow if kMaxMessagesPerSecond
  // changes.
  EXPECT_EQ(console.cancels.size() - before, 50u);
  timers.AdvanceMs(1);
  Pump();
  ASSERT_EQ(console.cancels.size() - before, 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(console.cancels[before + i].order_id, i + 1);
  // With the queue empty the pacing timer has nothing left to do and must not keep running.
  EXPECT_FALSE(timers.IsRunning({"tws1", 2}));
}

// A text the broker's client would refuse (error 579) never goes out: not
// in the contract, not in a property the link adds to every order.
TEST_F(LinkTest, TextsOutsidePlainAsciiAreRefusedWith579AndNotSent) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  const std::size_t before = console.message_ids.size();
  // The bytes above 127 are two accented letters in UTF-8. The error carries the ticker id 3, so
  // the program can tell which request was refused.
  tws->requestMarketData(3, "SOCI\xc3\x89T\xc3\x89", "STK", "", 0.0, "", "", "SMART", "", "USD");
  tws->set_orderRef("caf\xc3\xa9");
  tws->placeOrder(12, ContractDescription{"ES", "FUT", "202703", 0.0, "", "", "CME", "", "USD"},
                  Order{OrderSide::Buy, 1, OrderType::Market, 0.0, 0.0});
  // Cleared so that the next order has the account as its only bad text. Otherwise the error could
  // name the order reference again.
  tws->set_orderRef("");
  // A newline is ASCII but not a printable character, and it is refused just the same.
  tws->set_account("DU1\n");
  tws->placeOrder(13, ContractDescription{"ES", "FUT", "202703", 0.0, "", "", "CME", "", "USD"},
                  Order{OrderSide::Buy, 1, OrderType::Market, 0.0, 0.0});
  Pump();
  // Nothing at all went out, so the texts are checked before a message is built up on the wire.
  EXPECT_EQ(console.message_ids.size(), before);
  EXPECT_THAT(events.lines,
              ElementsAre("1 errorMessage 3 579 Invalid symbol in string: symbol",
                          "1 errorMessage 12 579 Invalid symbol in string: order reference",
                          "1 errorMessage 13 579 Invalid symbol in string: account"));
  // A refused text costs only its own request, and the link stays usable.
  EXPECT_TRUE(tws->IsConnected());
}

// OFF right after a request: what was sent before it still reaches the
// console, the link takes nothing more at once, and then the socket closes.
TEST_F(LinkTest, ADisconnectDeliversWhatWasSentBeforeIt) {
  ConnectAndSettle(*tws);
  events.lines.clear();
  tws->cancelMarketData(1);
  tws->cancelOrder(7);
  tws->disconnect();
  // The state changes at once although two requests are still on their way, so the program cannot
  // add to them.
  EXPECT_EQ(tws->state(), LinkState::Disconnected);
  tws->cancelOrder(8);  // after OFF: refused, not sent
  Pump();
  // Guards the index two lines of checks further on: with fewer than two ids, size() - 2 would
  // wrap around.
  ASSERT_GE(console.message_ids.size(), 2u);
  EXPECT_EQ(console.message_ids[console.message_ids.size() - 2], 2);  // cancelMktData
  EXPECT_EQ(console.message_ids.back(), 4);                           // cancelOrder
  ASSERT_EQ(console.cancels.size(), 1u);
  EXPECT_EQ(console.cancels[0].order_id, 7);
  EXPECT_EQ(console.open_connections(), 0u);
  // The one refusal belongs to order 8. The close itself stays silent because everything sent
  // before it got through.
  EXPECT_THAT(events.lines, ElementsAre("1 errorMessage -1 504 Not connected"));
}

// Requests still waiting for the rate leave at the rate after OFF, within
// the bound; what the bound leaves behind is reported, never dropped silently.
TEST_F(LinkTest, QueuedRequestsLeaveWithinTheBoundAndTheRestIsReported) {
  // The two sizes lie on either side of what the bound lets out. Of 70 requests 50 leave at once
  // and 20 a second later, while of 200 only 100 get out.
  struct Case {
    int queued;
    bool all_leave;
  };
  for (const Case c : {Case{70, true}, Case{200, false}}) {
    SCOPED_TRACE(c.queued);
    // A new console on a port of its own for each case, so its counters start from zero.
    FakeConsole fresh;
    net.Listen(7600 + c.queued, fresh);
    auto link = std::make_unique<CTws>(TwsIndex::Tws2, net.MakeTransport(), timers, clock, events);
    link->connect("", 7600 + c.queued, 0);
    Pump();
    ASSERT_TRUE(link->IsConnected());
    // Lets the start message leave the rate window, so the full 50 are free for the cancels.
    timers.AdvanceMs(1000);
    events.lines.clear();
    for (int id = 1; id <= c.queued; ++id) link->cancelOrder(id);
    link->disconnect();
    // Small steps with a pump after each let timers and network take turns, as the link needs both
    // to go on sending after the disconnect.
    for (int ms = 0; ms < 5000; ms += 100) {
      timers.AdvanceMs(100);
      Pump();
    }
    EXPECT_EQ(fresh.open_connections(), 0u);
    // Neither timer of the closing link may outlive it, whether the queue ran empty or the bound
    // cut it off.
    EXPECT_FALSE(timers.IsRunning({"tws2", 2}));
    EXPECT_FALSE(timers.IsRunning({"tws2", 3}));
    const int sent = static_cast<int>(fresh.cancels.size());
    // Whatever was sent has to be the front of the queue in order, so the requests left behind are
    // the latest ones.
    for (int i = 0; i < sent; ++i)
      EXPECT_EQ(fresh.cancels[static_cast<std::size_t>(i)].order_id, i + 1);
    if (c.all_leave) {
      EXPECT_EQ(sent, c.queued);
      EXPECT_TRUE(events.lines.empty());
    } else {
      // 50 at once and 50 a second later; the bound ends it as the third
      // second of the rate begins.
      EXPECT_EQ(sent, 100);
      EXPECT_THAT(
          events.lines,
          ElementsAre(
              "2 errorMessage -1 504 Not connected: 100 request(s) made before the disconnect "
              "could not be sent"));
    }
  }
}

// Needs no link or network, so it stands outside the fixture. It pins the release numbers, which
// makes a change of the reported protocol release show up here.
TEST(BrokerApi, ReportsTheReleaseWhoseProtocolItSpeaks) {
  const BrokerApiReport report = ReportBrokerApi();
  EXPECT_TRUE(report.available);
  EXPECT_EQ(report.major, 10);
  EXPECT_EQ(report.minor, 19);
}

}  // namespace
}  // namespace kestrun
