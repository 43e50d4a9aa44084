// The console link and the simulated consoles talking to each other, in
// memory: the handshake of three links, market data, contract details, an
// order's whole life, trailing stops, OCA pairs, held orders and the faults.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "broker/TwsErrors.h"
#include "tests/sim/SimWorld.h"

namespace kestrun::sim {
namespace {

using testing::SimWorld;

bool OnTickGrid(double price, double tick) {
  const double steps = price / tick;
  return std::fabs(steps - std::round(steps)) < 1e-9;
}

TEST(CtwsConversationTest, ThreeLinksShakeHandsWithTheirOwnConsoles) {
  SimWorld w;
  w.ConnectAll();
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(w.link(n).IsConnected());
    EXPECT_EQ(w.link(n).serverVersion(), 176);
    EXPECT_FALSE(w.link(n).connectionTime().empty());
    EXPECT_EQ(w.log(n).next_valid_ids, std::vector<int>{1});
    EXPECT_EQ(w.log(n).managed_accounts, std::vector<std::string>{AccountCode(n - 1)});
    // The farm notices are connection-wide, and nothing else is reported.
    EXPECT_EQ(w.log(n).ErrorCodes(-1), (std::vector<int>{2104, 2106, 2158}));
    EXPECT_EQ(w.log(n).errors.size(), 3u);
    EXPECT_EQ(w.console(n).ClientIds(), std::vector<int>{SimWorld::kClientId});
  }
}

TEST(CtwsConversationTest, MarketDataAndContractDetails) {
  SimWorld w;
  w.Connect(1);
  CTws& tws = w.link(1);
  const Instrument& es = w.es();
  w.consoles.Start();

  tws.requestMarketData(1, "ES", "FUT", es.contract_month, 0.0, "", "", "CME", "", "USD");
  w.Pump();
  // The current quote comes at once...
  for (int type : {1, 2, 4}) EXPECT_TRUE(w.log(1).HasPriceTick(1, type)) << type;
  // ...and the moving market keeps it coming.
  w.log(1).prices.clear();
  w.Run(10'000);
  for (int type : {1, 2, 4}) EXPECT_TRUE(w.log(1).HasPriceTick(1, type)) << type;
  for (const auto& t : w.log(1).prices) {
    EXPECT_EQ(t.ticker_id, 1);
    EXPECT_TRUE(OnTickGrid(t.value, 0.25)) << t.value;
  }
  EXPECT_FALSE(w.log(1).sizes.empty());

  tws.cancelMarketData(1);
  w.Pump();
  w.log(1).prices.clear();
  w.Run(2'000);
  EXPECT_TRUE(w.log(1).prices.empty());

  tws.requestContractDetails("ES", "FUT", es.contract_month, 0.0, "", "", "CME", "USD");
  w.Pump();
  ASSERT_EQ(w.log(1).details.size(), 1u);
  const ContractDetailsEvent& d = w.log(1).details[0];
  EXPECT_EQ(d.symbol, "ES");
  EXPECT_EQ(d.security_type, "FUT");
  EXPECT_EQ(d.exchange, "CME");
  EXPECT_DOUBLE_EQ(d.min_tick, 0.25);
  EXPECT_EQ(d.multiplier, "50");
  EXPECT_EQ(d.contract_id, es.con_id);

  // Unknown symbols: the ticker id or the request id carries the error.
  tws.requestMarketData(9, "ZZZZ", "FUT", es.contract_month, 0.0, "", "", "CME", "", "USD");
  tws.requestContractDetails("ZZZZ", "FUT", "", 0.0, "", "", "CME", "USD");
  w.Pump();
  EXPECT_EQ(w.log(1).ErrorCodes(9), std::vector<int>{200});
  // The link numbers its requests: this was its second.
  EXPECT_EQ(w.log(1).ErrorCodes(2), std::vector<int>{200});
  EXPECT_EQ(w.log(1).details.size(), 1u);
  EXPECT_TRUE(tws.IsConnected());
}

TEST(CtwsConversationTest, AnOrdersWholeLife) {
  SimWorld w;
  w.Connect(1);
  CTws& tws = w.link(1);
  testing::LinkLog& log = w.log(1);
  const Instrument& es = w.es();
  w.Quote(5000.00, 5000.25);
  w.Print(5000.00);
  const int id = log.next_valid_ids.back();

  // A limit below the market rests.
  testing::PlaceEs(tws, es, id, "BUY", 2, "LMT", 4990.00);
  w.Pump();
  auto open = log.LastOpenOrder(id);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->symbol, "ES");
  EXPECT_EQ(open->action, "BUY");
  EXPECT_EQ(open->quantity, 2);
  EXPECT_EQ(open->order_type, "LMT");
  EXPECT_DOUBLE_EQ(open->limit_price, 4990.00);
  EXPECT_EQ(open->account, "DU1000001");
  EXPECT_EQ(open->client_id, SimWorld::kClientId);
  EXPECT_EQ(log.StatusesOf(id), std::vector<std::string>{"Submitted"});

  // The same id again is a modification, not a second order.
  testing::PlaceEs(tws, es, id, "BUY", 3, "LMT", 4992.50);
  w.Pump();
  open = log.LastOpenOrder(id);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->quantity, 3);
  EXPECT_DOUBLE_EQ(open->limit_price, 4992.50);
  EXPECT_EQ(log.LastStatus(id)->remaining, 3);
  EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(), 1u);
  EXPECT_EQ(log.errors.size(), 3u) << "no error beyond the farm notices";

  tws.cancelOrder(id);
  w.Pump();
  EXPECT_TRUE(log.HasError(id, 202));
  EXPECT_EQ(log.StatusesOf(id), (std::vector<std::string>{"Submitted", "Cancelled"}));
  EXPECT_TRUE(log.executions.empty());

  // A market order fills at the ask.
  const int mkt = id + 1;
  testing::PlaceEs(tws, es, mkt, "BUY", 2, "MKT");
  w.Pump();
  const auto filled = log.LastStatus(mkt);
  ASSERT_TRUE(filled.has_value());
  EXPECT_EQ(filled->status, "Filled");
  EXPECT_EQ(filled->filled, 2);
  EXPECT_EQ(filled->remaining, 0);
  EXPECT_DOUBLE_EQ(filled->average_fill_price, 5000.25);
  ASSERT_EQ(log.executions.size(), 1u);  // reported as it happened
  EXPECT_EQ(log.executions[0].request_id, -1);

  // Asked for again, through the filter the link carries.
  struct FilterCase {
    int client_id;
    std::string symbol;
    std::size_t found;
  };
  const std::vector<FilterCase> filters = {{SimWorld::kClientId, "ES", 1},
                                           {0, "", 1},
                                           {SimWorld::kClientId, "NQ", 0},
                                           {SimWorld::kClientId + 1, "ES", 0}};
  for (const FilterCase& f : filters) {
    SCOPED_TRACE(f.symbol + " " + std::to_string(f.client_id));
    log.executions.clear();
    log.executions_end.clear();
    tws.set_executionFilterClientId(f.client_id);
    tws.set_executionFilterSymbol(f.symbol);
    tws.requestExecutions();
    w.Pump();
    ASSERT_EQ(log.executions_end.size(), 1u);
    ASSERT_EQ(log.executions.size(), f.found);
    if (f.found == 0) continue;
    const ExecutionEvent& e = log.executions[0];
    EXPECT_EQ(e.request_id, log.executions_end[0]);
    EXPECT_EQ(e.order_id, mkt);
    EXPECT_EQ(e.symbol, "ES");
    EXPECT_EQ(e.side, "BOT");
    EXPECT_EQ(e.shares, 2);
    EXPECT_DOUBLE_EQ(e.price, 5000.25);
    EXPECT_EQ(e.account, "DU1000001");
    EXPECT_EQ(e.client_id, SimWorld::kClientId);
    EXPECT_FALSE(e.execution_id.empty());
  }

  tws.requestAccountUpdates(true, "");
  w.Pump();
  ASSERT_FALSE(log.portfolio.empty());
  const PortfolioEvent& p = log.portfolio.back();
  EXPECT_EQ(p.symbol, "ES");
  EXPECT_EQ(p.position, 2);
  EXPECT_EQ(p.account_name, "DU1000001");
  EXPECT_EQ(p.multiplier, "50");
  // The cancelled limit never traded.
  EXPECT_EQ(w.console(1).engine().executions().size(), 1u);
}

TEST(CtwsConversationTest, TrailingStopKeepsItsDistanceAndFiresAtTheStop) {
  struct Case {
    double initial_stop;  // 0: the console starts it from the market
    double first_stop;
    std::vector<double> above;  // prints that stay above the stop
  };
  const std::vector<Case> cases = {
      {4995.00, 4995.00, {4999.00, 4997.50, 4995.25}},
      {0.0, 4998.00, {4999.00, 4998.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial_stop);
    SimWorld w;
    w.Connect(1);
    testing::LinkLog& log = w.log(1);
    w.Quote(5000.00, 5000.25);
    w.Print(5000.00);
    const int id = log.next_valid_ids.back();

    // Two points behind the market.
    testing::PlaceEs(w.link(1), w.es(), id, "SELL", 1, "TRAIL", 0.0, 2.0, c.initial_stop);
    w.Pump();
    auto open = log.LastOpenOrder(id);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->order_type, "TRAIL");
    EXPECT_DOUBLE_EQ(open->aux_price, 2.0);
    EXPECT_DOUBLE_EQ(open->trail_stop_price, c.first_stop);

    // Falling, but above the stop: nothing happens.
    for (double price : c.above) w.Print(price);
    EXPECT_TRUE(log.executions.empty());
    EXPECT_NE(log.LastStatus(id)->status, "Filled");

    // A new high pulls the stop up to two points below it.
    w.Print(5001.00);
    open = log.LastOpenOrder(id);
    EXPECT_DOUBLE_EQ(open->trail_stop_price, 4999.00);
    EXPECT_DOUBLE_EQ(open->aux_price, 2.0);
    EXPECT_TRUE(log.executions.empty());

    w.Print(4999.00);
    EXPECT_EQ(log.LastStatus(id)->status, "Filled");
    ASSERT_EQ(log.executions.size(), 1u);
    EXPECT_EQ(log.executions[0].side, "SLD");
  }
}

TEST(CtwsConversationTest, TrailingChildReportsItsStopOnceItsParentFills) {
  SimWorld w;
  w.Connect(1);
  CTws& tws = w.link(1);
  testing::LinkLog& log = w.log(1);
  w.Quote(5000.00, 5000.25);
  w.Print(5000.00);
  const int parent = log.next_valid_ids.back();
  const int child = parent + 1;

  testing::PlaceEs(tws, w.es(), parent, "BUY", 1, "LMT", 4999.00);
  tws.set_parentId(parent);
  testing::PlaceEs(tws, w.es(), child, "SELL", 1, "TRAIL", 0.0, 2.0);
  w.Pump();
  EXPECT_EQ(log.LastOpenOrder(child)->trail_stop_price, 0.0) << "not trailing while it waits";

  w.Quote(4998.75, 4999.00);  // the parent's limit is reached
  ASSERT_EQ(log.LastStatus(parent)->status, "Filled");
  const auto open = log.LastOpenOrder(child);
  ASSERT_TRUE(open.has_value());
  EXPECT_DOUBLE_EQ(open->trail_stop_price, 4998.00);  // two points behind the last print
  EXPECT_NE(log.LastStatus(child)->status, "Filled");

  w.Print(4998.00);
  EXPECT_EQ(log.LastStatus(child)->status, "Filled");
}

TEST(CtwsConversationTest, OcaPairOneFillCancelsTheOther) {
  struct Case {
    const char* name;
    double bid;  // where the market goes
    double ask;
    bool stop_fills;
  };
  const std::vector<Case> cases = {
      {"limit reached", 5005.00, 5005.25, false},
      {"stop reached", 4994.75, 4995.00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld w;
    w.Connect(1);
    CTws& tws = w.link(1);
    testing::LinkLog& log = w.log(1);
    w.Quote(5000.00, 5000.25);
    w.Print(5000.00);
    const int entry = log.next_valid_ids.back();
    testing::PlaceEs(tws, w.es(), entry, "BUY", 1, "MKT");
    w.Pump();
    ASSERT_EQ(log.LastStatus(entry)->status, "Filled");

    tws.set_ocaGroup("exit-pair-1");
    tws.set_ocaType(1);
    const int stop = entry + 1;
    const int limit = entry + 2;
    testing::PlaceEs(tws, w.es(), stop, "SELL", 1, "STP", 0.0, 4995.00);
    testing::PlaceEs(tws, w.es(), limit, "SELL", 1, "LMT", 5005.00);
    w.Pump();
    EXPECT_EQ(log.LastOpenOrder(stop)->oca_group, "exit-pair-1");
    EXPECT_EQ(log.LastOpenOrder(limit)->oca_group, "exit-pair-1");
    EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(), 2u);

    w.Quote(c.bid, c.ask);
    w.Print(c.stop_fills ? c.ask : c.bid);
    const int filled = c.stop_fills ? stop : limit;
    const int other = c.stop_fills ? limit : stop;
    EXPECT_EQ(log.LastStatus(filled)->status, "Filled");
    EXPECT_EQ(log.LastStatus(other)->status, "Cancelled");
    EXPECT_TRUE(log.HasError(other, 202));
    EXPECT_FALSE(log.HasError(filled, 202));
    EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());
    EXPECT_EQ(w.console(1).engine().positions().at(w.es_index).quantity, 0.0);
  }
}

TEST(CtwsConversationTest, UntransmittedOrderWaitsUntilSentWithTransmit) {
  SimWorld w;
  w.Connect(1);
  CTws& tws = w.link(1);
  testing::LinkLog& log = w.log(1);
  w.Quote(5000.00, 5000.25);
  const int id = log.next_valid_ids.back();

  tws.set_transmit(false);
  testing::PlaceEs(tws, w.es(), id, "BUY", 1, "MKT");
  w.Pump();
  w.Quote(4999.75, 5000.00);
  w.Print(5000.00);
  EXPECT_TRUE(log.executions.empty());
  EXPECT_EQ(log.StatusesOf(id), std::vector<std::string>{"Inactive"});
  EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(), 1u);

  tws.set_transmit(true);
  testing::PlaceEs(tws, w.es(), id, "BUY", 1, "MKT");
  w.Pump();
  EXPECT_EQ(log.LastStatus(id)->status, "Filled");
  EXPECT_DOUBLE_EQ(log.LastStatus(id)->average_fill_price, 5000.00);
}

TEST(CtwsConversationTest, DroppedConnectionIsReportedAndTheLinkCanComeBack) {
  SimWorld w;
  w.ConnectAll();
  testing::PlaceEs(w.link(1), w.es(), 1, "BUY", 1, "MKT");
  w.Pump();
  w.console(1).DropConnections();
  w.Pump();
  EXPECT_EQ(w.log(1).closed, 1);
  EXPECT_EQ(w.link(1).state(), LinkState::Disconnected);
  for (int n : {2, 3}) {
    EXPECT_EQ(w.log(n).closed, 0);
    EXPECT_TRUE(w.link(n).IsConnected());
  }

  // Once back, the whole greeting comes again, with ids above those used.
  w.Connect(1);
  EXPECT_TRUE(w.link(1).IsConnected());
  EXPECT_EQ(w.log(1).next_valid_ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(w.log(1).managed_accounts.size(), 2u);
}

TEST(CtwsConversationTest, RejectedOrderArrivesAsError201) {
  SimWorld w;
  w.Connect(1);
  testing::LinkLog& log = w.log(1);
  w.console(1).RejectNextOrder("Insufficient margin");
  testing::PlaceEs(w.link(1), w.es(), 1, "BUY", 1, "MKT");
  w.Pump();
  ASSERT_TRUE(log.HasError(1, 201));
  EXPECT_EQ(log.errors.back().text, "Order rejected - reason:Insufficient margin");
  EXPECT_FALSE(log.LastOpenOrder(1).has_value());
  EXPECT_TRUE(log.executions.empty());

  // Only that one: the next order goes through.
  testing::PlaceEs(w.link(1), w.es(), 2, "BUY", 1, "MKT");
  w.Pump();
  EXPECT_EQ(log.LastStatus(2)->status, "Filled");
  EXPECT_TRUE(w.link(1).IsConnected());
}

TEST(CtwsConversationTest, MalformedFrameClosesOnlyThatLink) {
  struct Case {
    MalformedFrame kind;
    int code;
  };
  const std::vector<Case> cases = {
      {MalformedFrame::ZeroLength, kBadLengthCode},
      {MalformedFrame::Oversized, kBadLengthCode},
      {MalformedFrame::Garbled, kBadMessageCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SimWorld w;
    w.ConnectAll();
    w.console(2).SendMalformedFrame(c.kind);
    w.Pump();
    EXPECT_EQ(w.log(2).closed, 1);
    EXPECT_EQ(w.link(2).state(), LinkState::Disconnected);
    EXPECT_TRUE(w.log(2).HasError(-1, c.code));
    EXPECT_EQ(w.console(2).ConnectionCount(), 0) << "the link hung up its side";

    // The other links carry on.
    for (int n : {1, 3}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(w.log(n).closed, 0);
      testing::PlaceEs(w.link(n), w.es(), 1, "BUY", 1, "MKT");
      w.Pump();
      ASSERT_TRUE(w.log(n).LastStatus(1).has_value());
      EXPECT_EQ(w.log(n).LastStatus(1)->status, "Filled");
    }
  }
}

TEST(CtwsConversationTest, DuplicateClientIdOnOneConsoleIsRefused) {
  SimWorld w;
  w.Connect(1);
  // The second link asks the first console for the same client id.
  w.link(2).connect("127.0.0.1", w.port(1), SimWorld::kClientId);
  w.Pump();
  EXPECT_EQ(w.log(2).ErrorCodes(-1), std::vector<int>{326});
  EXPECT_EQ(w.log(2).closed, 1);
  EXPECT_EQ(w.link(2).state(), LinkState::Disconnected);
  EXPECT_TRUE(w.log(2).next_valid_ids.empty());
  // The first one keeps its session.
  EXPECT_TRUE(w.link(1).IsConnected());
  EXPECT_EQ(w.log(1).closed, 0);
  EXPECT_EQ(w.console(1).ClientIds(), std::vector<int>{SimWorld::kClientId});

  // Another id is welcome.
  w.link(2).connect("127.0.0.1", w.port(1), SimWorld::kClientId + 1);
  w.Pump();
  EXPECT_TRUE(w.link(2).IsConnected());
  EXPECT_EQ(w.log(2).managed_accounts, std::vector<std::string>{"DU1000001"});
  EXPECT_EQ(w.console(1).ConnectionCount(), 2);
}

}  // namespace
}  // namespace kestrun::sim

namespace kestrun::sim {
namespace {

int TimeRequests(Console& console) {
  int count = 0;
  for (const RecordedRequest& r : console.recorded())
    count += !r.fields.empty() && r.fields[0] == "49";
  return count;
}

// An idle console is asked the time and, answering it, stays healthy; a
// stalled one is reported as not answering after a few seconds, and as
// answering again with the first bytes it sends once released.
TEST(LinkHealthTest, AnIdleConsoleIsAskedTheTimeAndAStalledOneIsReported) {
  testing::SimWorld w;
  w.console(1).set_recording(true);
  w.Connect(1);
  w.Run(20000);  // no market data asked: nothing comes unless asked
  EXPECT_GE(TimeRequests(w.console(1)), 3);
  EXPECT_TRUE(w.log(1).answering.empty());
  EXPECT_TRUE(w.link(1).answering());

  w.console(1).SetStalled(true);
  w.Run(CTws::kNotAnswering_ms - 1000);
  EXPECT_TRUE(w.link(1).answering());
  w.Run(2000);
  EXPECT_FALSE(w.link(1).answering());
  EXPECT_EQ(w.log(1).answering, std::vector<bool>{false});
  w.Run(10000);
  EXPECT_EQ(w.log(1).answering, std::vector<bool>{false});  // said once

  w.console(1).SetStalled(false);
  w.Run(1000);
  EXPECT_TRUE(w.link(1).answering());
  EXPECT_EQ(w.log(1).answering, (std::vector<bool>{false, true}));
}

// Each step of the health check acts at its moment after the last bytes
// heard, to the millisecond: the time is asked after two seconds of silence
// (not up to a second later), and a console that stalls is reported after
// five. Again when it answers again.
TEST(LinkHealthTest, EachStepActsAtItsMomentAfterTheLastBytesHeard) {
  testing::SimWorld w;
  w.console(1).set_recording(true);
  w.Connect(1);  // the last bytes heard: the handshake's, now
  auto run_ms = [&w](int ms) {
    for (int i = 0; i < ms; ++i) {
      w.timers.AdvanceMs(1);
      w.Pump();
    }
  };
  run_ms(CTws::kIdleBeforeHeartbeat_ms - 1);
  EXPECT_EQ(TimeRequests(w.console(1)), 0);
  run_ms(1);
  EXPECT_EQ(TimeRequests(w.console(1)), 1);  // and answered at once: heard now

  // Heard again at a moment of its own: the answer to a request.
  run_ms(300);
  w.link(1).requestAllOpenOrders();
  w.Pump();
  w.console(1).SetStalled(true);
  run_ms(CTws::kNotAnswering_ms - 1);
  EXPECT_TRUE(w.link(1).answering());
  run_ms(1);
  EXPECT_FALSE(w.link(1).answering());
  EXPECT_EQ(w.log(1).answering, std::vector<bool>{false});

  // Answering again, it is watched again from its new last bytes.
  w.console(1).SetStalled(false);
  run_ms(1);
  ASSERT_TRUE(w.link(1).answering());
  w.console(1).SetStalled(true);
  run_ms(CTws::kNotAnswering_ms + 1);
  EXPECT_FALSE(w.link(1).answering());
  EXPECT_EQ(w.log(1).answering, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace kestrun::sim
