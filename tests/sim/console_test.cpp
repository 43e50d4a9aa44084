/*
 * Tests the simulated consoles from the client's side of the wire: a RawClient sends framed
 * requests over an in-memory network and the assertions read the frames that come back. The
 * ConsoleTest fixture ties a fake clock, fake timers, the network and the consoles together, and
 * Ready() takes a client past its greeting. Time stands still unless a test advances it, and
 * replies are read after net.Pump(), so the usual order is Send, Pump, assert, then Clear before
 * the next step. SlowReaderTest runs the same fixture with a fast market. The tests at the end
 * build worlds of their own to check batching, repeatability by seed, and rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/Fields.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "sim/DepthDiff.h"
#include "sim/FaultCommands.h"
#include "sim/SimulatedConsoles.h"
#include "tests/sim/RawClient.h"

namespace kestrun::sim {
namespace {

using testing::RawClient;

// A depth message as the operation on the client's copy of the book.
DepthOp DepthOpOf(const Instrument& in, const wire::MarketDepthMessage& m) {
  DepthOp op;
  op.position = m.position;
  op.operation = static_cast<DepthOperation>(m.operation);
  // Back to whole ticks, so that rebuilt levels can be compared exactly with the market's own
  // rather than as rounded doubles: with a tick of 0.25, a price of 6000.25 is 24001 ticks.
  op.price_ticks = in.TicksOf(m.price);
  op.size = m.size;
  return op;
}

// Holds one complete simulated world per test. Client, network and consoles run in the test's own
// thread of calls, so a test decides when bytes arrive and when time passes.
class ConsoleTest : public ::testing::Test {
 protected:
  // A derived fixture passes its own config here. Config() is static because it is evaluated as a
  // default argument, before there is an object.
  explicit ConsoleTest(SimConfig config = Config())
      : timers(clock), consoles(config, clock, timers) {
    // Puts each console on the port from its own config, so a test picks the console, and with it
    // the account, by the port it connects to.
    for (int i = 0; i < consoles.count(); ++i)
      net.Listen(consoles.console(i).config().port, consoles.console(i));
    // Looks the contract up once; the index is how tests set and read the market behind the
    // contract that Es() puts into requests.
    es = consoles.catalogue().FindUnique(
        ContractQuery{0, "ES", "FUT", "202612", "", "", "", "", ""});
  }
  // The fixed seed makes the random market repeat from run to run. The advisor account is that of
  // the second console, so advisor requests succeed on 7497 and are refused on 7496. The zone name
  // shows up in the hello and in execution times.
  static SimConfig Config() {
    SimConfig c;
    c.seed = 42;
    c.fa_account = "DU1000002";
    c.bulletin_period_ms = 10'000;
    c.time_zone_name = "US/Central";
    return c;
  }
  // A client through the handshake and START_API, its greeting cleared.
  std::unique_ptr<RawClient> Ready(int client_id, int port = 7496) {
    // The Pump has to come before Clear(), or the greeting would arrive later and mix with the
    // answers a test looks for. Nothing is asserted here: if the console refuses the client id,
    // the caller sees it as closed on the returned client.
    auto c = std::make_unique<RawClient>(net);
    c->Connect(port);
    c->Hello();
    c->Send(wire::StartApiRequest{client_id, ""});
    net.Pump();
    c->Clear();
    return c;
  }
  // Symbol, type and expiry agree with the query in the constructor, so a request for this
  // contract lands on the instrument at index es.
  static wire::Contract Es() {
    wire::Contract c;
    c.symbol = "ES";
    c.security_type = "FUT";
    c.expiry = "202612";
    c.exchange = "CME";
    c.currency = "USD";
    return c;
  }
  // Prices left out go over the wire as unset: a MKT order passes neither, a LMT order gives the
  // limit, and a STP order passes kUnsetDouble as its limit and its stop price as aux.
  static wire::PlaceOrderRequest Order(int id, std::string action, std::string type, double qty,
                                       double limit = wire::kUnsetDouble,
                                       double aux = wire::kUnsetDouble) {
    wire::PlaceOrderRequest r;
    r.order_id = id;
    r.contract = Es();
    r.action = std::move(action);
    r.total_quantity = qty;
    r.order_type = std::move(type);
    r.limit_price = limit;
    r.aux_price = aux;
    return r;
  }

  // The declaration order matters. The timers are built from the clock and the consoles from both,
  // so these come first; destruction runs in reverse, so the consoles go while clock, timers and
  // network still exist.
  kestrun::testing::FakeClock clock;
  kestrun::testing::FakeTimers timers;
  kestrun::testing::InMemoryNetwork net;
  SimulatedConsoles consoles;
  InstrumentIndex es = -1;
};

TEST_F(ConsoleTest, HandshakeThenSessionData) {
  RawClient c(net);
  c.Connect(7496);
  c.Hello();
  net.Pump();
  ASSERT_EQ(c.frames.size(), 1u);
  wire::ServerHelloMessage hello;
  ASSERT_TRUE(wire::Decode(c.frames[0], hello).ok());
  EXPECT_EQ(hello.server_version, 176);
  // The fake clock's starting time, in the zone that Config() names. This date also decides which
  // futures are listed in the contract tests below.
  EXPECT_EQ(hello.connection_time, "20261217 09:30:00 US/Central");
  c.Send(wire::StartApiRequest{3, ""});
  net.Pump();
  // The hello carries no message id and is not in this list. START_API is answered in a fixed
  // order: managed accounts (15), the next valid order id (9), then three notices sent as errors
  // (4) with id -1, since they belong to no request.
  EXPECT_EQ(c.Ids(), (std::vector<int>{15, 9, 4, 4, 4}));
  EXPECT_EQ(c.All<wire::ManagedAccountsMessage>(15)[0].accounts, "DU1000001");
  EXPECT_EQ(c.All<wire::NextValidIdMessage>(9)[0].order_id, 1);
  std::vector<int> codes;
  for (const auto& e : c.Errors()) {
    EXPECT_EQ(e.id, -1);
    codes.push_back(e.code);
  }
  EXPECT_EQ(codes, (std::vector<int>{2104, 2106, 2158}));
  EXPECT_EQ(c.Errors()[0].text, "Market data farm connection is OK:usfarm");

  RawClient second(net);  // the second port serves the second account
  second.Connect(7497);
  // This client offers a range of versions and sends START_API without waiting for the hello. Its
  // client id 3 is already in use on the first port, which is no conflict because ids are unique
  // per console.
  second.Hello("v100..193");
  second.Send(wire::StartApiRequest{3, ""});
  net.Pump();
  EXPECT_EQ(second.All<wire::ManagedAccountsMessage>(15)[0].accounts, "DU1000002");
  EXPECT_FALSE(second.closed);
}

// The console speaks version 176, as the hello test shows, and serves a client whose range
// includes it: v100..193 does, v100..175 ends one short and v177..200 starts one too late. Text
// after the range, such as +PACEAPI, does not stop the handshake.
TEST_F(ConsoleTest, VersionNegotiation) {
  struct Case {
    std::string prefix;
    std::string version;
    bool served;
  };
  // The explicit length of 4 keeps the prefix's closing NUL, which a string built from the bare
  // literal would lose.
  const std::vector<Case> cases = {
      {std::string("API\0", 4), "v176", true},
      {std::string("API\0", 4), "v100..193", true},
      {std::string("API\0", 4), "v176..176 +PACEAPI", true},
      {std::string("API\0", 4), "v177..200", false},
      {std::string("API\0", 4), "v100..175", false},
      {std::string("API\0", 4), "hello", false},
      {std::string("APX\0", 4), "v176", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    RawClient c(net);
    c.Connect(7496);
    std::string bytes = k.prefix;
    wire::AppendFrame(bytes, k.version);
    // Split across sends: a console must buffer.
    c.SendRaw(bytes.substr(0, 3));
    // The cut falls inside the four-byte prefix, so the first send holds neither a whole prefix
    // nor the frame's length.
    c.SendRaw(bytes.substr(3));
    net.Pump();
    EXPECT_EQ(c.closed, !k.served);
    // A refused client gets the close and no frame, so it cannot take anything for a hello.
    EXPECT_EQ(c.frames.size(), k.served ? 1u : 0u);
  }
}

// An old client opens with its bare version number (no "API\0", no
// framing) and then waits for the console's answer: the console closes at
// once, as one does that cannot serve the versions asked for, rather than
// wait for bytes that never come.
TEST_F(ConsoleTest, AnOldClientsGreetingIsClosedAtOnce) {
  // The lengths count the NUL that ends the old greeting. A digit already differs from the first
  // letter of the prefix; "AX" agrees on the first byte and differs on the second, so the console
  // has to compare as many bytes as it has.
  const std::vector<std::string> greetings = {
      std::string("63\0", 3), std::string("9\0", 2),
      std::string("A", 1) + std::string("X", 1),  // no prefix either
  };
  for (const std::string& greeting : greetings) {
    SCOPED_TRACE(greeting);
    RawClient c(net);
    c.Connect(7496);
    c.SendRaw(greeting);
    net.Pump();
    EXPECT_TRUE(c.closed);
    EXPECT_TRUE(c.frames.empty());
  }
  // A greeting on its way is still waited for.
  RawClient partial(net);
  partial.Connect(7496);
  // Both bytes agree with the start of the prefix, so this can still become a valid greeting and
  // the console must keep the link open.
  partial.SendRaw("AP");
  net.Pump();
  EXPECT_FALSE(partial.closed);
}

// The id is checked at START_API, after the handshake, so the refusal can go out as a readable
// message (326) before the connection closes.
TEST_F(ConsoleTest, DuplicateClientIdIsRefusedAndClosed) {
  auto first = Ready(7);
  RawClient second(net);
  second.Connect(7496);
  second.Hello();
  second.Send(wire::StartApiRequest{7, ""});
  net.Pump();
  ASSERT_EQ(second.Errors().size(), 1u);
  EXPECT_EQ(second.Errors()[0].code, 326);
  EXPECT_EQ(second.Errors()[0].id, -1);
  EXPECT_EQ(second.Errors()[0].text,
            "Unable to connect as the client id is already in use. Retry with a unique client id.");
  EXPECT_TRUE(second.closed);
  // No next valid id (9) may go to the refused client, since it would look like the start of a
  // session.
  EXPECT_TRUE(second.Bodies(9).empty());
  // The first one is untouched, and the id is free again once it leaves.
  first->Send(wire::IdsRequest{});
  net.Pump();
  EXPECT_EQ(first->Bodies(9).size(), 1u);
  first->Close();
  // Lets the console see the disconnect before the same id is asked for again.
  net.Pump();
  auto third = Ready(7);
  EXPECT_FALSE(third->closed);
  EXPECT_EQ(consoles.console(0).ClientIds(), std::vector<int>{7});
}

TEST_F(ConsoleTest, TicksFollowTheMarket) {
  auto c = Ready(1);
  wire::MarketDataRequest r;
  r.ticker_id = 5;
  r.contract = Es();
  c->Send(r);
  net.Pump();
  ASSERT_EQ(c->All<wire::TickReqParamsMessage>(81).size(), 1u);
  EXPECT_DOUBLE_EQ(c->All<wire::TickReqParamsMessage>(81)[0].min_tick, 0.25);
  std::vector<int> types;
  for (const auto& t : c->All<wire::TickPriceMessage>(1)) types.push_back(t.tick_type);
  // Types 1 and 2 are the bid and the ask. The market has not been started yet, so this is exactly
  // the first snapshot, with each type once.
  EXPECT_EQ(types, (std::vector<int>{1, 2, 4, 6, 7, 9, 14}));
  // Refers to the market's live state, so the comparisons after AdvanceMs() read the values of
  // that later moment.
  const auto& st = consoles.market().state(es);
  EXPECT_DOUBLE_EQ(c->All<wire::TickPriceMessage>(1)[0].price,
                   consoles.catalogue().at(es).PriceOf(st.BidTicks()));

  // The snapshot's bid and ask, until a change moves them.
  double bid = consoles.catalogue().at(es).PriceOf(st.BidTicks());
  double ask = consoles.catalogue().at(es).PriceOf(st.AskTicks());
  c->Clear();
  consoles.Start();
  timers.AdvanceMs(5'000);
  net.Pump();
  // Every tick is on the grid, and the last bid and ask seen are the market's.
  for (const auto& t : c->All<wire::TickPriceMessage>(1)) {
    EXPECT_EQ(t.ticker_id, 5);
    // With a tick of 0.25, four times the price must be whole: 6000.25 gives 24001, while 6000.10
    // would give 24000.4 and fail.
    EXPECT_DOUBLE_EQ(t.price * 4, std::round(t.price * 4));
    if (t.tick_type == 1) bid = t.price;
    if (t.tick_type == 2) ask = t.price;
  }
  // Makes sure the loop above had something to check; it would pass on an empty list. Prices (1)
  // and sizes (2) are counted together.
  EXPECT_GT(c->Bodies(1).size() + c->Bodies(2).size(), 10u);
  EXPECT_DOUBLE_EQ(bid, consoles.catalogue().at(es).PriceOf(st.BidTicks()));
  EXPECT_DOUBLE_EQ(ask, consoles.catalogue().at(es).PriceOf(st.AskTicks()));

  c->Send(wire::CancelMarketDataRequest{5});
  net.Pump();
  // Cleared after the Pump that carries the cancel, so ticks from before the cancellation do not
  // count against it.
  c->Clear();
  timers.AdvanceMs(5'000);
  net.Pump();
  EXPECT_TRUE(c->Bodies(1).empty());

  // The contract keeps its other fields and gets an unknown symbol. The error must name the new
  // ticker id, as that is how the client finds the request that failed.
  r.ticker_id = 6;
  r.contract.symbol = "XYZ";
  c->Send(r);
  net.Pump();
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_EQ(c->Errors()[0].id, 6);
  EXPECT_EQ(c->Errors()[0].code, 200);
}

// Keeps a client's copy of the book across twenty rounds and applies nothing but the operations
// received. Since the copies are not reset between rounds, a wrong or missing operation also
// spoils later comparisons.
TEST_F(ConsoleTest, DepthOperationsRebuildTheBook) {
  auto c = Ready(1);
  wire::MarketDepthRequest r;
  r.ticker_id = 9;
  r.contract = Es();
  r.rows = 5;
  c->Send(r);
  consoles.Start();
  std::vector<BookLevel> bids, asks;
  const Instrument& in = consoles.catalogue().at(es);
  for (int round = 0; round < 20; ++round) {
    timers.AdvanceMs(1'000);
    net.Pump();
    for (const auto& m : c->All<wire::MarketDepthMessage>(12)) {
      const DepthOp op = DepthOpOf(in, m);
      // Side 1 is the bid side; the other value is taken as the ask side.
      auto& book = m.side == 1 ? bids : asks;
      // As a real console: an insert lands on a row or just below the last,
      // an update or delete names a row the client holds.
      if (op.operation == DepthOperation::Insert) {
        ASSERT_LE(static_cast<std::size_t>(m.position), book.size());
      } else {
        ASSERT_LT(static_cast<std::size_t>(m.position), book.size());
      }
      ApplyDepthOp(book, op);
      // Checked after every single operation. ApplyDepthOp() is not told the row limit, so when
      // five rows are held the console must send a delete before an insert, or the copy would grow
      // to six.
      ASSERT_LE(book.size(), 5u);
    }
    c->Clear();
    const auto& st = consoles.market().state(es);
    // Taking the first five levels needs a market book at least that deep on both sides.
    EXPECT_EQ(bids, std::vector<BookLevel>(st.bids.begin(), st.bids.begin() + 5));
    EXPECT_EQ(asks, std::vector<BookLevel>(st.asks.begin(), st.asks.begin() + 5));
    // The EXPECTs above do not stop the test, so reading the first row of an empty copy has to be
    // ruled out here.
    if (!bids.empty() && !asks.empty()) {
      EXPECT_EQ(bids[0].price_ticks, st.BidTicks());
      EXPECT_LT(bids[0].price_ticks, asks[0].price_ticks);
    }
  }
  // Cancelled: the book stops.
  wire::CancelMarketDepthRequest cancel;
  cancel.ticker_id = 9;
  c->Send(cancel);
  net.Pump();
  c->Clear();
  timers.AdvanceMs(5'000);
  net.Pump();
  EXPECT_TRUE(c->All<wire::MarketDepthMessage>(12).empty());
}

// A client that stops reading while the market runs fast: beyond a bound its
// market data is dropped, not queued; its order messages always go; once it
// reads again its quote and its book are the market's.
class SlowReaderTest : public ConsoleTest {
 protected:
  // FastConfig() runs before the base class is constructed, which it can do because it is static.
  SlowReaderTest() : ConsoleTest(FastConfig()) {}
  static SimConfig FastConfig() {
    SimConfig c = Config();
    c.fast_mode = true;
    return c;
  }
};

TEST_F(SlowReaderTest, MarketDataIsDroppedBeyondABoundOrderMessagesNever) {
  auto c = Ready(1);
  c->Send(wire::AccountUpdatesRequest{});
  wire::MarketDataRequest md;
  md.ticker_id = 5;
  md.contract = Es();
  c->Send(md);
  wire::MarketDepthRequest depth;
  depth.ticker_id = 9;
  depth.contract = Es();
  depth.rows = 5;
  c->Send(depth);
  auto& market = consoles.market();
  // With the ask at 6000.25 the buy limit of 5000.00 rests. The later quote lowers the ask to
  // 4999.25, below the limit, so the order fills while market data is already piled up.
  market.SetQuote(es, 6000.00, 6000.25);
  c->Send(Order(1, "BUY", "LMT", 1, 5000.00));
  net.Pump();

  const Instrument& in = consoles.catalogue().at(es);
  std::vector<BookLevel> bids, asks;
  double bid = 0, ask = 0;
  std::size_t bytes = 0;
  // Plays the reading client: adds up the bytes received, applies depth operations to the two
  // copies, remembers the last bid and ask, and then clears the frames so that nothing is applied
  // twice.
  const auto take = [&] {
    // The 4 is the length prefix that precedes a frame on the wire and is not part of the stored
    // frame.
    for (std::size_t i = 1; i < c->frames.size(); ++i) bytes += c->frames[i].size() + 4;
    for (const auto& m : c->All<wire::MarketDepthMessage>(12))
      ApplyDepthOp(m.side == 1 ? bids : asks, DepthOpOf(in, m));
    for (const auto& t : c->All<wire::TickPriceMessage>(1)) {
      if (t.tick_type == 1) bid = t.price;
      if (t.tick_type == 2) ask = t.price;
    }
    c->Clear();
  };
  // The first book must be in hand before the client stops reading, because later depth messages
  // are differences to be applied on top of it.
  take();

  consoles.Start();
  timers.AdvanceMs(3'000);                // 60 000 market steps; the client reads nothing
  market.SetQuote(es, 4999.00, 4999.25);  // the order fills meanwhile
  // Drops the bytes of the greeting phase, so the limit below measures just what waited during the
  // stall.
  bytes = 0;
  const auto statuses = c->All<wire::OrderStatusMessage>(3);  // nothing read yet
  EXPECT_TRUE(statuses.empty());
  net.Pump();
  const auto filled = c->All<wire::OrderStatusMessage>(3);
  ASSERT_FALSE(filled.empty());
  EXPECT_EQ(filled.back().status, "Filled");
  // The fill must arrive exactly once, neither dropped with the market data nor repeated.
  EXPECT_EQ(c->All<wire::ExecutionMessage>(11).size(), 1u);
  take();
  // A step writes a few kilobytes: what waited is the bound and the messages
  // that always go, not three seconds of a fast market.
  EXPECT_LT(bytes, Console::kMaxUnsentMarketData + 64 * 1024);

  // Reading again: the next steps bring the whole quote and the book's diff.
  for (int turn = 0; turn < 5; ++turn) {
    // Twenty milliseconds are two timer periods of 10 ms, or 400 steps at 20,000 a second. The
    // Pump in each turn empties what is waiting, which lets market data flow again.
    timers.AdvanceMs(20);
    net.Pump();
    take();
  }
  const auto& st = market.state(es);
  EXPECT_DOUBLE_EQ(bid, in.PriceOf(st.BidTicks()));
  EXPECT_DOUBLE_EQ(ask, in.PriceOf(st.AskTicks()));
  // Equality shows that the difference sent after the stall was made against the rows this client
  // holds. One made against the market's previous step would leave stale levels from the dropped
  // span.
  EXPECT_EQ(bids, std::vector<BookLevel>(st.bids.begin(), st.bids.begin() + 5));
  EXPECT_EQ(asks, std::vector<BookLevel>(st.asks.begin(), st.asks.begin() + 5));
}

// A write that finds the client gone (a reset seen while sending) closes the
// connection from inside the console's own send: in the market's batch flush
// and in an answer to a request alike, the console forgets that session and
// goes on serving the others.
TEST_F(SlowReaderTest, AClientLostDuringASendIsForgottenAndTheOthersServed) {
  for (const bool in_batch : {true, false}) {
    SCOPED_TRACE(in_batch ? "the market's batch flush" : "an answer to a request");
    // Each pass builds a separate world, so the clients and the market of the first case do not
    // carry over into the second.
    kestrun::testing::FakeClock clock2;
    kestrun::testing::FakeTimers timers2(clock2);
    kestrun::testing::InMemoryNetwork net2;
    SimulatedConsoles world(FastConfig(), clock2, timers2);
    for (int i = 0; i < world.count(); ++i)
      net2.Listen(world.console(i).config().port, world.console(i));
    const auto ready = [&](int client_id, int port) {
      auto c = std::make_unique<RawClient>(net2);
      c->Connect(port);
      c->Hello();
      c->Send(wire::StartApiRequest{client_id, ""});
      wire::MarketDataRequest md;
      md.ticker_id = 5;
      md.contract = Es();
      c->Send(md);
      net2.Pump();
      c->Clear();
      return c;
    };
    // Two clients share the failing port, so the console loses one session while it still has
    // another to deal with. The third client sits on the other port, where writes go on working.
    auto lost1 = ready(1, 7496);
    auto lost2 = ready(2, 7496);
    auto other = ready(3, 7497);
    world.Start();
    net2.FailServerWrites(7496);
    // In the first case the timers run and the failing write is the market's. In the second no
    // time passes, so there is no market step and the failing write is the answer to the time
    // request.
    if (in_batch) {
      timers2.AdvanceMs(20);
    } else {
      lost1->Send(wire::CurrentTimeRequest{});
      lost2->Send(wire::CurrentTimeRequest{});
    }
    net2.Pump();
    EXPECT_TRUE(lost1->closed);
    EXPECT_TRUE(lost2->closed);
    // Both the connection and its client id must be gone; an id left behind would refuse the
    // client that connects again below.
    EXPECT_EQ(world.console(0).ConnectionCount(), 0);
    EXPECT_TRUE(world.console(0).ClientIds().empty());
    // Whatever arrived before or during the loss is thrown away, so the ticks checked next were
    // sent after it.
    other->Clear();
    timers2.AdvanceMs(20);
    net2.Pump();
    EXPECT_FALSE(other->closed);
    EXPECT_FALSE(other->All<wire::TickPriceMessage>(1).empty());
    // The port takes a new client as before.
    auto again = ready(1, 7496);
    EXPECT_EQ(world.console(0).ClientIds(), std::vector<int>{1});
  }
}

TEST_F(ConsoleTest, ContractDetails) {
  auto c = Ready(1);
  wire::ContractDetailsRequest r;
  r.request_id = 3;
  // With no expiry given, this request matches both listed ES futures: details 0 and 1 belong to
  // request 3, and detail 2 to request 4.
  r.contract.symbol = "ES";
  r.contract.security_type = "FUT";
  r.contract.exchange = "CME";
  c->Send(r);
  r.request_id = 4;
  r.contract.symbol = "AAPL";
  r.contract.security_type = "STK";
  r.contract.exchange = "SMART";
  r.contract.primary_exchange = "NASDAQ";
  c->Send(r);
  r.request_id = 5;
  r.contract.symbol = "ES";
  r.contract.security_type = "FUT";
  r.contract.exchange = "CME";
  r.contract.expiry = "202606";
  c->Send(r);
  net.Pump();
  const auto details = c->All<wire::ContractDetailsMessage>(10);
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[0].request_id, 3);
  // The fake date is 17 December 2026, so the December future comes first and March 2027 follows.
  // Its expiry, 19 March, is that month's third Friday.
  EXPECT_EQ(details[0].local_symbol, "ESZ6");
  EXPECT_EQ(details[1].local_symbol, "ESH7");
  EXPECT_EQ(details[1].expiry, "20270319");
  EXPECT_DOUBLE_EQ(details[0].min_tick, 0.25);
  EXPECT_EQ(details[0].multiplier, "50");
  EXPECT_NE(details[0].order_types.find("TRAIL"), std::string::npos);
  EXPECT_EQ(details[0].valid_exchanges, "CME");
  EXPECT_DOUBLE_EQ(details[2].min_tick, 0.01);
  EXPECT_EQ(details[2].multiplier, "");
  // One end message for each of the two requests that found something. The third gets its error
  // instead, so a client must take either one as the end of its request.
  EXPECT_EQ(c->All<wire::ContractDetailsEndMessage>(52).size(), 2u);
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_EQ(c->Errors()[0].id, 5);
  EXPECT_EQ(c->Errors()[0].code, 200);
}

// Names as a current console knows them: each future on its exchange of
// today, stocks on SMART with their listing exchange (or on that exchange),
// and nothing under the old GLOBEX or for a stock that names an expiry.
TEST_F(ConsoleTest, ContractsByTodaysExchangeNames) {
  struct Case {
    const char* symbol;
    const char* sec_type;
    const char* exchange;
    const char* primary;
    const char* expiry;
    bool served;
  };
  // Each refused row differs from a served one in a single field: ES and CL by their exchange,
  // AAPL by the added expiry. That ties the refusal to this field.
  const Case cases[] = {
      {"ES", "FUT", "CME", "", "202612", true},
      {"NQ", "FUT", "CME", "", "202703", true},
      {"CL", "FUT", "NYMEX", "", "202702", true},
      {"YM", "FUT", "CBOT", "", "202703", true},
      {"GC", "FUT", "COMEX", "", "202702", true},
      {"AAPL", "STK", "SMART", "NASDAQ", "", true},
      {"AAPL", "STK", "NASDAQ", "", "", true},
      {"SPY", "STK", "SMART", "ARCA", "", true},
      {"ES", "FUT", "GLOBEX", "", "202612", false},
      {"CL", "FUT", "CME", "", "202702", false},
      {"AAPL", "STK", "SMART", "NASDAQ", "200603", false},
  };
  auto c = Ready(1);
  int ticker = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.symbol) + " " + k.exchange + " " + k.expiry);
    wire::MarketDataRequest r;
    // Ids run from 101 upwards, so an error can be matched to its row. Subscriptions of earlier
    // rows stay open, but the market is not running, so the ticks seen after Clear() are this
    // row's snapshot.
    r.ticker_id = ++ticker;
    r.contract.symbol = k.symbol;
    r.contract.security_type = k.sec_type;
    r.contract.exchange = k.exchange;
    r.contract.primary_exchange = k.primary;
    r.contract.expiry = k.expiry;
    r.contract.currency = "USD";
    c->Clear();
    c->Send(r);
    net.Pump();
    if (k.served) {
      EXPECT_TRUE(c->Errors().empty());
      EXPECT_FALSE(c->All<wire::TickPriceMessage>(1).empty());
    } else {
      ASSERT_EQ(c->Errors().size(), 1u);
      EXPECT_EQ(c->Errors()[0].id, ticker);
      EXPECT_EQ(c->Errors()[0].code, 200);
      EXPECT_EQ(c->Errors()[0].text, "No security definition has been found for the request");
    }
  }
}

TEST_F(ConsoleTest, AnOrdersWholeLife) {
  auto c = Ready(4);
  // With this subscription in place, the fill further down also brings a portfolio message (7).
  wire::AccountUpdatesRequest account;
  c->Send(account);
  net.Pump();
  EXPECT_EQ(c->All<wire::AccountDownloadEndMessage>(54).size(), 1u);
  c->Clear();

  auto& market = consoles.market();
  market.SetQuote(es, 6000.00, 6000.25);
  c->Send(Order(1, "BUY", "LMT", 2, 5999.00));
  net.Pump();
  // The bid is 6000.00 and the ask 6000.25, so a buy at 5999.00 rests: the open order (5) is
  // followed by its status (3), with no execution.
  EXPECT_EQ(c->Ids(), (std::vector<int>{5, 3}));
  auto open = c->All<wire::OpenOrderMessage>(5);
  EXPECT_EQ(open[0].status, "Submitted");
  EXPECT_DOUBLE_EQ(open[0].order.limit_price, 5999.00);
  EXPECT_EQ(open[0].order.account, "DU1000001");
  EXPECT_EQ(open[0].client_id, 4);

  c->Clear();
  // Sending order id 1 again changes the working order instead of adding a second one, as the
  // single open order below confirms.
  c->Send(Order(1, "BUY", "LMT", 2, 5999.50));  // modify
  net.Pump();
  open = c->All<wire::OpenOrderMessage>(5);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_DOUBLE_EQ(open[0].order.limit_price, 5999.50);

  c->Clear();
  c->Send(wire::OpenOrdersRequest{});
  net.Pump();
  // The order and its status are followed by 53, which ends the list and is sent even when the
  // list is empty, as seen after the fill.
  EXPECT_EQ(c->Ids(), (std::vector<int>{5, 3, 53}));

  c->Clear();
  // An ask that just reaches the limit is enough: the whole quantity of 2 trades at 5999.50.
  market.SetQuote(es, 5999.25, 5999.50);
  net.Pump();
  const auto status = c->All<wire::OrderStatusMessage>(3);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].status, "Filled");
  EXPECT_EQ(status[0].filled, 2);
  EXPECT_EQ(status[0].remaining, 0);
  EXPECT_DOUBLE_EQ(status[0].last_fill_price, 5999.50);
  const auto exec = c->All<wire::ExecutionMessage>(11);
  ASSERT_EQ(exec.size(), 1u);
  // An execution reported as it happens carries -1; the same one, asked for below, carries the id
  // of the request.
  EXPECT_EQ(exec[0].request_id, -1);
  EXPECT_EQ(exec[0].side, "BOT");
  EXPECT_EQ(exec[0].shares, 2);
  EXPECT_EQ(exec[0].account, "DU1000001");
  // "yyyymmdd  hh:mm:ss <zone>", the zone as consoles write it.
  EXPECT_EQ(exec[0].time.size(), 18u + std::string(" US/Central").size()) << exec[0].time;
  EXPECT_TRUE(exec[0].time.ends_with(" US/Central")) << exec[0].time;
  EXPECT_EQ(c->Bodies(59).size(), 1u);  // commission
  const auto portfolio = c->All<wire::PortfolioMessage>(7);
  ASSERT_EQ(portfolio.size(), 1u);
  // The instrument itself, for a client that keys positions by it.
  EXPECT_EQ(portfolio[0].con_id, consoles.catalogue().at(es).con_id);
  EXPECT_EQ(portfolio[0].trading_class, "ES");
  EXPECT_EQ(portfolio[0].symbol, "ES");
  EXPECT_EQ(portfolio[0].position, 2);
  // The average cost includes the contract's multiplier of 50: 5999.50 * 50 = 299,975, with no
  // commission added.
  EXPECT_DOUBLE_EQ(portfolio[0].average_cost, 5999.50 * 50);

  c->Clear();
  c->Send(wire::OpenOrdersRequest{});
  wire::ExecutionsRequest ex;
  ex.request_id = 8;
  ex.filter.client_id = 4;
  ex.filter.symbol = "ES";
  c->Send(ex);
  ex.request_id = 9;
  ex.filter.symbol = "NQ";
  c->Send(ex);
  net.Pump();
  // The order is filled, so the open order list is just its end (53). Request 8 finds the
  // execution (11) with its commission (59) and then the end (55). Request 9 filters on NQ, finds
  // nothing and gets the end alone.
  EXPECT_EQ(c->Ids(), (std::vector<int>{53, 11, 59, 55, 55}));
  EXPECT_EQ(c->All<wire::ExecutionMessage>(11)[0].request_id, 8);

  // A cancel: 202 with the bare text, then Cancelled.
  c->Clear();
  // The bid is 5999.25, so a sell stop at 5990.00 is not triggered and the order is still working
  // when the cancel arrives.
  c->Send(Order(2, "SELL", "STP", 2, wire::kUnsetDouble, 5990.00));
  c->Send(wire::CancelOrderRequest{2, ""});
  net.Pump();
  const auto errors = c->Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].id, 2);
  EXPECT_EQ(errors[0].code, 202);
  EXPECT_EQ(errors[0].text, "Order Canceled - reason:");
  EXPECT_EQ(c->All<wire::OrderStatusMessage>(3).back().status, "Cancelled");
}

TEST_F(ConsoleTest, ACancelledOrderReportsWhatItLeftUnfilled) {
  // A console's Cancelled status keeps the unfilled quantity in remaining;
  // only a filled order reports 0 there.
  struct Case {
    const char* name;
    double limit;  // the quote is 6000.00 / 6000.25
    bool partial_fills;
    int filled;
    int remaining;
  };
  // Both rows buy 4. A limit of 5990.00 is below the ask, so all 4 are left over; 6000.25 meets
  // the ask and, with partial fills on, 2 trade at once and 2 are left.
  const Case cases[] = {
      {"resting, nothing filled", 5990.00, false, 0, 4},
      {"half filled on arrival", 6000.25, true, 2, 2},
  };
  int id = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = Ready(10 + id);
    consoles.market().SetQuote(es, 6000.00, 6000.25);
    // Must be set before the order is sent, since the second case fills on arrival. The market is
    // not running, so nothing more can trade before the cancel.
    consoles.console(0).engine().set_partial_fills(k.partial_fills);
    c->Send(Order(id, "BUY", "LMT", 4, k.limit));
    c->Send(wire::CancelOrderRequest{id, ""});
    net.Pump();
    const auto status = c->All<wire::OrderStatusMessage>(3);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().status, "Cancelled");
    EXPECT_EQ(status.back().filled, k.filled);
    EXPECT_EQ(status.back().remaining, k.remaining);
    ++id;
  }
}

TEST_F(ConsoleTest, OrdersBelongToTheirClient) {
  auto a = Ready(1);
  auto b = Ready(2);
  a->Send(Order(1, "BUY", "LMT", 1, 5000.00));
  b->Send(wire::CancelOrderRequest{1, ""});
  b->Send(wire::OpenOrdersRequest{});
  net.Pump();
  EXPECT_EQ(b->Errors()[0].code, 10147);
  // The error (4) answers the cancel, because order 1 belongs to the other client; the list of the
  // second client's own orders is empty and consists of its end (53).
  EXPECT_EQ(b->Ids(), (std::vector<int>{4, 53}));
  b->Clear();
  // Asking for all open orders does show the other client's order, with its status.
  b->Send(wire::AllOpenOrdersRequest{});
  net.Pump();
  EXPECT_EQ(b->Ids(), (std::vector<int>{5, 3, 53}));
  // The order id counter of a client outlives its connection.
  a->Close();
  net.Pump();
  RawClient again(net);
  again.Connect(7496);
  again.Hello();
  again.Send(wire::StartApiRequest{1, ""});
  net.Pump();
  // Order 1 was used on the earlier connection, so counting goes on at 2. Starting over at 1 would
  // make the client reuse an id.
  EXPECT_EQ(again.All<wire::NextValidIdMessage>(9)[0].order_id, 2);
}

TEST_F(ConsoleTest, UnsetValuesEmptyOrAsMaximum) {
  // The same limit order as an empty-field client and a max-value client write it.
  auto c = Ready(1);
  std::string frame = wire::Encode(Order(1, "BUY", "LMT", 1, 5000.00));
  // Skips the frame's four-byte length; AppendFrame() writes a new one for the altered bodies.
  std::string body = frame.substr(4);
  std::vector<std::string> fields;
  std::size_t start = 0;
  // A NUL ends each field rather than standing between two, so the last field is collected as
  // well, and putting the body back together adds a NUL after every field.
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\0') {
      fields.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // This text is the largest double rounded up at ten digits, slightly more than a double can
    // hold. The console has to take it as unset rather than as a price or an unreadable number.
    // Fields that carry a value are left alone.
    if (fields[i].empty() && (i == 20 || i == 51 || i == 69 || i == 70))
      fields[i] = "1.797693135e+308";
    if (i == 31 || i == 47) fields[i] = "";  // displaySize, ocaType sent empty
  }
  std::string rebuilt;
  for (const auto& f : fields) rebuilt += f + std::string(1, '\0');
  // The order id. It is changed after the first body was built, so the two frames place orders 1
  // and 2.
  fields[1] = "2";
  std::string second;
  for (const auto& f : fields) second += f + std::string(1, '\0');
  std::string bytes;
  wire::AppendFrame(bytes, rebuilt);
  wire::AppendFrame(bytes, second);
  // Two frames go out in a single send, so the console also has to split what arrives in one
  // piece.
  c->SendRaw(bytes);
  net.Pump();
  EXPECT_TRUE(c->Errors().empty());
  const auto open = c->All<wire::OpenOrderMessage>(5);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_FALSE(HasPrice(open[1].order.aux_price));
  EXPECT_FALSE(c->closed);
}

TEST_F(ConsoleTest, RequestsBeyondTheModelGetAnErrorNotAHangUp) {
  // A conditional order and combo market data are valid protocol from other
  // clients; the simulator refuses them by id and keeps the link.
  auto c = Ready(1);
  std::string body = wire::Encode(Order(5, "BUY", "LMT", 1, 5000.00)).substr(4);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\0') {
      fields.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  // Stops the test before the write to index 90, which needs at least 91 fields.
  ASSERT_GT(fields.size(), 90u);
  fields[90] = "1";  // conditionsCount
  std::string conditional;
  for (const auto& f : fields) conditional += f + std::string(1, '\0');
  std::string bytes;
  wire::AppendFrame(bytes, conditional);
  c->SendRaw(bytes);
  wire::MarketDataRequest combo;
  combo.ticker_id = 12;
  combo.contract.symbol = "ES";
  combo.contract.security_type = "BAG";
  combo.contract.exchange = "CME";
  c->Send(combo);
  // An ordinary request after the two refused ones: its answer (9) shows that the console still
  // reads the stream at the right frame boundary.
  c->Send(wire::IdsRequest{});
  net.Pump();
  EXPECT_FALSE(c->closed);
  const auto errors = c->Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].id, 5);
  EXPECT_EQ(errors[0].code, 201);
  EXPECT_EQ(errors[1].id, 12);
  EXPECT_EQ(errors[1].code, 200);
  EXPECT_EQ(c->Bodies(9).size(), 1u);
  // The refused order must not have been placed, so no open order is reported.
  EXPECT_TRUE(c->Bodies(5).empty());
}

TEST_F(ConsoleTest, NewsBulletinsAdvisorDataAndLogLevel) {
  auto c = Ready(1);
  c->Send(wire::NewsBulletinsRequest{false});
  c->Send(wire::ServerLogLevelRequest{5});
  net.Pump();
  // With a bulletin every 10 seconds, 25 seconds bring two, at 10 and at 20.
  timers.AdvanceMs(25'000);
  net.Pump();
  auto news = c->All<wire::NewsBulletinMessage>(14);
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0].id, 1);
  EXPECT_EQ(news[1].type, 2);
  EXPECT_EQ(consoles.console(0).server_log_level(), 5);
  auto late = Ready(2);
  // The flag asks for earlier bulletins too. No time passes between this request and its answer,
  // so the two messages received must be the old ones.
  late->Send(wire::NewsBulletinsRequest{true});
  net.Pump();
  EXPECT_EQ(late->Bodies(14).size(), 2u);
  c->Send(wire::CancelNewsBulletinsRequest{});
  net.Pump();
  c->Clear();
  // Takes the clock from 25 to 35 seconds, past the bulletin due at 30, which a client still
  // subscribed would have received.
  timers.AdvanceMs(10'000);
  net.Pump();
  EXPECT_TRUE(c->Bodies(14).empty());

  // The first console's account is not the advisor's, so the request is refused with 321.
  c->Send(wire::AdvisorDataRequest{1});
  net.Pump();
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_EQ(c->Errors()[0].code, 321);

  auto fa = Ready(1, 7497);  // DU1000002 is the advisor
  // The documents come back in the order asked for: type 1 the groups, type 2 the allocation
  // profiles, type 3 one that names the account.
  for (int type = 1; type <= 3; ++type) fa->Send(wire::AdvisorDataRequest{type});
  net.Pump();
  const auto docs = fa->All<wire::AdvisorDataMessage>(16);
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_NE(docs[0].xml.find("<ListOfGroups>"), std::string_view::npos);
  EXPECT_NE(docs[1].xml.find("<ListOfAllocationProfiles>"), std::string_view::npos);
  EXPECT_NE(docs[2].xml.find("DU1000002"), std::string_view::npos);
  fa->Clear();
  fa->Send(wire::ReplaceAdvisorDataRequest{1, "<ListOfGroups/>", 77});
  // Reads the groups back after replacing them, to show that the new text was stored and not
  // merely acknowledged.
  fa->Send(wire::AdvisorDataRequest{1});
  net.Pump();
  ASSERT_EQ(fa->All<wire::ReplaceAdvisorDataEndMessage>(103).size(), 1u);
  EXPECT_EQ(fa->All<wire::ReplaceAdvisorDataEndMessage>(103)[0].request_id, 77);
  EXPECT_EQ(fa->All<wire::AdvisorDataMessage>(16)[0].xml, "<ListOfGroups/>");
}

TEST_F(ConsoleTest, Faults) {
  auto c = Ready(1);
  auto other = Ready(2);
  Console& console = consoles.console(0);

  // Applies to the next order on this console, whichever client sends it.
  console.RejectNextOrder("Simulated rejection");
  c->Send(Order(1, "BUY", "MKT", 1));
  net.Pump();
  ASSERT_EQ(c->Errors().size(), 1u);
  EXPECT_EQ(c->Errors()[0].code, 201);
  EXPECT_EQ(c->Errors()[0].id, 1);

  console.SetStalled(true);
  c->Clear();
  // A stalled console holds the request back without losing it: the answer (9) arrives once the
  // stall is lifted, and exactly once.
  c->Send(wire::IdsRequest{});
  net.Pump();
  EXPECT_TRUE(c->frames.size() <= 1);
  console.SetStalled(false);
  net.Pump();
  EXPECT_EQ(c->Bodies(9).size(), 1u);

  // The second argument is a client id, so one client can be hit while its neighbour's link stays
  // intact. A garbled frame has a proper length and fails in decoding.
  console.SendMalformedFrame(MalformedFrame::Garbled, 1);
  net.Pump();
  ASSERT_FALSE(c->frames.empty());
  {
    wire::TickPriceMessage m;
    EXPECT_TRUE(wire::Decode(c->frames.back(), m).malformed());
  }
  // A zero length breaks the framing itself, so the client's splitter reports it before there is
  // any message to decode.
  console.SendMalformedFrame(MalformedFrame::ZeroLength, 1);
  net.Pump();
  EXPECT_TRUE(c->bad_frame);
  EXPECT_FALSE(other->bad_frame);

  console.DropConnections(2);
  net.Pump();
  EXPECT_TRUE(other->closed);
  EXPECT_FALSE(c->closed);

  // A request the console cannot read closes the link.
  std::string garbage;
  // The frame is well formed but its fields cannot be read as a request. Unlike the refused
  // requests above, which name an id to answer to, this ends the connection.
  wire::AppendFrame(garbage, std::string("3\0x\0", 4));
  c->SendRaw(garbage);
  net.Pump();
  EXPECT_TRUE(c->closed);
  // Client 2 was dropped above and client 1 has just been closed, so no connection is left.
  EXPECT_EQ(console.ConnectionCount(), 0);
}

// The same faults as typed on kestrun-sim's standard input.
TEST_F(ConsoleTest, FaultCommandsReachTheConsolesTheyName) {
  auto first = Ready(1, 7496);
  auto second = Ready(1, 7497);

  EXPECT_EQ(RunFaultCommand(consoles, "reject 7496 Margin call"),
            "the next order on port 7496 is rejected: Margin call");
  first->Send(Order(1, "BUY", "MKT", 1));
  // The same order goes to the second console, where no rejection was set, to show that the port
  // in the command limits its effect.
  second->Send(Order(1, "BUY", "MKT", 1));
  net.Pump();
  ASSERT_EQ(first->Errors().size(), 1u);
  EXPECT_EQ(first->Errors()[0].code, 201);
  EXPECT_EQ(first->Errors()[0].text, "Order rejected - reason:Margin call");
  EXPECT_TRUE(second->Errors().empty());

  // The trader cancels a working order by hand in the second console.
  second->Send(Order(2, "SELL", "LMT", 1, 9000.0));
  net.Pump();
  second->Clear();
  EXPECT_EQ(RunFaultCommand(consoles, "cancel 7497 2"), "cancelled order 2 on port 7497");
  net.Pump();
  ASSERT_EQ(second->Errors().size(), 1u);
  EXPECT_EQ(second->Errors()[0].code, 202);
  EXPECT_EQ(RunFaultCommand(consoles, "cancel 7497 2"), "no working order 2 on port 7497");
  EXPECT_EQ(RunFaultCommand(consoles, "cancel 7497"), "cancel needs the id of a working order");

  // A refusal of the next modification, on one console only.
  EXPECT_EQ(RunFaultCommand(consoles, "refuse modify 110 7497"),
            "the next modification on port 7497 is refused with 110");
  // The refusal set above must let this new order pass and wait for the modification, which is the
  // next message with id 3.
  second->Send(Order(3, "SELL", "LMT", 1, 9000.0));
  net.Pump();
  second->Clear();
  second->Send(Order(3, "SELL", "LMT", 1, 9001.0));
  net.Pump();
  ASSERT_EQ(second->Errors().size(), 1u);
  EXPECT_EQ(second->Errors()[0].code, 110);
  EXPECT_EQ(RunFaultCommand(consoles, "offgrid 7496"),
            "the next fill on port 7496 is half a tick off the price grid");
  EXPECT_EQ(RunFaultCommand(consoles, "bad lowid 7496"),
            "sent a value no console should send on port 7496");
  // The message has been sent but not yet delivered, so clearing before the Pump leaves exactly
  // the message that the command caused.
  first->Clear();
  net.Pump();
  ASSERT_EQ(first->Bodies(9).size(), 1u);

  // Without a port the command applies to all consoles, and blanks around it are ignored.
  EXPECT_EQ(RunFaultCommand(consoles, "  stall  "),
            "stalled every console: nothing is read or sent until resume");
  first->Clear();
  first->Send(wire::IdsRequest{});
  net.Pump();
  EXPECT_TRUE(first->Bodies(9).empty());
  EXPECT_EQ(RunFaultCommand(consoles, "resume"), "resumed every console");
  net.Pump();
  EXPECT_EQ(first->Bodies(9).size(), 1u);

  EXPECT_EQ(RunFaultCommand(consoles, "malformed zero 7497"),
            "sent a malformed frame on port 7497");
  net.Pump();
  EXPECT_TRUE(second->bad_frame);
  EXPECT_FALSE(first->bad_frame);

  // The connection count in the reply covers this port alone; the second client stays connected on
  // the other.
  EXPECT_EQ(RunFaultCommand(consoles, "drop 7496"), "dropped 1 connection(s) on port 7496");
  net.Pump();
  EXPECT_TRUE(first->closed);
  EXPECT_FALSE(second->closed);

  // Mistakes are answered, and change nothing.
  const std::string help(kFaultCommandHelp);
  EXPECT_EQ(RunFaultCommand(consoles, "help"), help);
  EXPECT_EQ(RunFaultCommand(consoles, "explode"), "unknown command: explode\n" + help);
  EXPECT_EQ(RunFaultCommand(consoles, "drop 9999"), "no console on port 9999");
  EXPECT_EQ(RunFaultCommand(consoles, "drop now"), "unexpected text after the command: now");
  EXPECT_EQ(RunFaultCommand(consoles, "malformed"), "malformed needs zero, oversized or garbled");
  EXPECT_EQ(RunFaultCommand(consoles, "farm sideways"), "farm needs down or up");
  EXPECT_EQ(RunFaultCommand(consoles, "refuse all 201"),
            "refuse needs new, modify or cancel and an error code");
  EXPECT_EQ(RunFaultCommand(consoles, "bad luck"), "bad needs lowid, topid, inf, huge or position");
  EXPECT_FALSE(second->closed);

  EXPECT_EQ(RunFaultCommand(consoles, "farm down 7497"),
            "market data farm broken on port 7497 (2103): no ticks until farm up");
  EXPECT_FALSE(consoles.ConsoleOnPort(7497)->market_data_farm_ok());
  EXPECT_TRUE(consoles.ConsoleOnPort(7496)->market_data_farm_ok());
  EXPECT_EQ(RunFaultCommand(consoles, "farm up 7497"), "market data farm back on port 7497 (2104)");
  EXPECT_TRUE(consoles.ConsoleOnPort(7497)->market_data_farm_ok());
}

// A reader that takes every byte at once (a socket the system drains) and
// counts the frames sent to it.
class DrainedConnection final : public ServerConnection {
 public:
  // One call may carry many frames, so calls and frames are counted separately. The splitter keeps
  // an incomplete frame until later bytes complete it.
  void Send(std::string_view bytes) override {
    ++sends;
    splitter.Append(bytes);
    while (splitter.Next().status == wire::FrameStatus::Frame) ++frames;
  }
  void Close() override {}
  std::string PeerAddress() const override { return "127.0.0.1"; }
  // Nothing is ever waiting, so the console has no backlog that would make it drop market data.
  std::size_t Unsent() const override { return 0; }
  int sends = 0;
  int frames = 0;
  wire::FrameSplitter splitter;
};

// A late timer's catch-up of a fast market leaves in bounded batches as it
// is made: a client that reads everything gets every tick, as it would from
// the same steps made in many small runs, and nothing is cut for being one
// block beyond what may wait unsent.
TEST(SimulatedConsolesTest, ALongCatchUpLeavesInBatchesAndLosesNothing) {
  // Builds a world with the same seed each time, subscribes one client to ticks and depth, and
  // counts what the market steps alone send. Two calls with the same total of steps are therefore
  // comparable, however the steps are grouped.
  const auto frames_after = [](int runs, int steps_per_run, int* sends) {
    kestrun::testing::FakeClock clock;
    kestrun::testing::FakeTimers timers(clock);
    SimConfig config;
    config.seed = 3;
    config.fast_mode = true;
    config.bulletin_period_ms = 0;
    DrainedConnection conn;  // outlives the console, which closes it at its end
    SimulatedConsoles consoles(config, clock, timers);
    Console& console = consoles.console(0);
    console.OnConnectionOpened(conn);
    std::string hello(wire::kApiPrefix);
    wire::AppendFrame(hello, "v176");
    wire::Append(hello, wire::StartApiRequest{1, ""});
    wire::MarketDataRequest md;
    md.ticker_id = 1;
    md.contract.symbol = "ES";
    md.contract.security_type = "FUT";
    md.contract.expiry = consoles.catalogue().at(0).contract_month;
    md.contract.exchange = "CME";
    wire::Append(hello, md);
    wire::MarketDepthRequest depth;
    depth.ticker_id = 2;
    depth.contract = md.contract;
    depth.rows = 10;
    wire::Append(hello, depth);
    // Prefix, version, START_API and both subscriptions arrive in one piece and are handled before
    // this call returns, so the counts taken next leave out the greeting and the first snapshots.
    console.OnConnectionBytes(conn, hello);
    const int sends_before = conn.sends;
    const int frames_before = conn.frames;
    // Steps the market directly instead of through the timers, so the number of steps is exact.
    for (int r = 0; r < runs; ++r) consoles.StepMarket(steps_per_run);
    if (sends != nullptr) *sends = conn.sends - sends_before;
    return conn.frames - frames_before;
  };
  int sends = 0;
  const int one_catch_up = frames_after(1, 60'000, &sends);
  EXPECT_GT(one_catch_up, 60'000);  // far beyond a mebibyte of frames
  // One run of 60,000 steps against 600 runs of 100, which is the same total and must give the
  // same number of frames.
  EXPECT_EQ(one_catch_up, frames_after(600, 100, nullptr));
  // At least 60 sends for 60,000 steps means at most 1,000 steps per batch on average.
  EXPECT_GE(sends, 60);
}

TEST(SimulatedConsolesTest, SameSeedSameMarket) {
  // Clock, timers and consoles are new in every run, so the seed is the only thing that differs
  // between two calls.
  auto run = [](std::uint64_t seed) {
    kestrun::testing::FakeClock clock;
    kestrun::testing::FakeTimers timers(clock);
    SimConfig config;
    config.seed = seed;
    SimulatedConsoles consoles(config, clock, timers);
    consoles.Start();
    timers.AdvanceMs(60'000);
    std::vector<std::int64_t> out;
    for (int i = 0; i < consoles.catalogue().size(); ++i) {
      const auto& st = consoles.market().state(i);
      out.push_back(st.BidTicks());
      out.push_back(st.last_ticks);
      out.push_back(static_cast<std::int64_t>(st.volume));
    }
    return out;
  };
  EXPECT_EQ(run(5), run(5));
  // Without this, a market that ignored its seed would pass the check above.
  EXPECT_NE(run(5), run(6));
}

TEST(SimulatedConsolesTest, RatesAndAccounts) {
  kestrun::testing::FakeClock clock;
  kestrun::testing::FakeTimers timers(clock);
  SimConfig config;
  config.fast_mode = true;
  SimulatedConsoles fast(config, clock, timers);
  EXPECT_EQ(fast.effective_rate(), 20'000);
  // At 20,000 events a second, a period of 10 ms makes 200 events per timer run.
  EXPECT_EQ(fast.period_ms(), 10);
  // Accounts and ports count up with the console's index: the third console has the account ending
  // in 3, the second the port one above 7496.
  EXPECT_EQ(fast.console(2).config().account, "DU1000003");
  EXPECT_EQ(fast.console(1).config().port, 7497);
  fast.Start();
  timers.AdvanceMs(1'000);
  const auto& st = fast.market().state(0);
  // The expected number is about 9,000, so a bound of 5,000 leaves ample room for chance.
  EXPECT_GT(st.trade_count, 5'000u);  // ~45% of 20,000 events are trades
  // The market stays a market: a spread, a full book on the grid.
  EXPECT_LT(st.BidTicks(), st.AskTicks());
  EXPECT_EQ(st.bids.size(), 10u);
  // Bids must fall strictly and asks rise strictly from the best level outwards, which also rules
  // out two levels at one price.
  for (std::size_t k = 1; k < st.bids.size(); ++k)
    EXPECT_LT(st.bids[k].price_ticks, st.bids[k - 1].price_ticks);
  for (std::size_t k = 1; k < st.asks.size(); ++k)
    EXPECT_GT(st.asks[k].price_ticks, st.asks[k - 1].price_ticks);
  EXPECT_GE(st.high_ticks, st.last_ticks);
  EXPECT_LE(st.low_ticks, st.last_ticks);
}

}  // namespace
}  // namespace kestrun::sim
