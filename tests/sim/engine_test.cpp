#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Format.h"
#include "platform/testing/FakeTime.h"
#include "sim/Instruments.h"
#include "sim/MarketModel.h"
#include "sim/MatchingEngine.h"

namespace kestrun::sim {
namespace {

// Records what the engine reports, one line per event.
class Recorder final : public EngineEvents {
 public:
  void OnOrderUpdated(const SimOrder& o, bool with_open_order) override {
    lines.push_back(std::string(with_open_order ? "open+" : "") + "status " +
                    std::to_string(o.request.order_id) + " " + StatusText(o.status) + " " +
                    std::to_string(static_cast<int>(o.filled)) + "/" +
                    std::to_string(static_cast<int>(o.request.quantity)));
  }
  void OnExecution(const SimOrder&, const Execution& e) override {
    fills.push_back(e);
    lines.push_back("exec " + std::to_string(e.order_id) + " " + e.side);
  }
  void OnCommission(const Execution&) override {}
  void OnOrderError(const OrderKey& key, int code, const std::string& text) override {
    errors.push_back({key.order_id, code, text});
    lines.push_back("error " + std::to_string(key.order_id) + " " + std::to_string(code));
  }
  void OnPositionChanged(InstrumentIndex) override {}

  struct Error {
    int id;
    int code;
    std::string text;
  };
  std::vector<std::string> lines;
  std::vector<Execution> fills;
  std::vector<Error> errors;
};

ContractQuery Q(std::string symbol, std::string sec_type = "", std::string expiry = "",
                std::string exchange = "", std::string primary = "", std::string currency = "") {
  ContractQuery q;
  q.symbol = std::move(symbol);
  q.sec_type = std::move(sec_type);
  q.expiry = std::move(expiry);
  q.exchange = std::move(exchange);
  q.primary_exchange = std::move(primary);
  q.currency = std::move(currency);
  return q;
}

struct Step {
  char kind;  // 'Q' quote (a = bid, b = ask), 'T' trade at a
  double a;
  double b;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : catalogue(2026, 12, 17), market(catalogue, 7) {
    es = catalogue.FindUnique(Q("ES", "FUT", "202612"));
    market.SetQuote(es, 6000.00, 6000.25);
    market.Trade(es, 6000.00, 1);
  }
  MatchingEngine& Engine(bool partial_fills = false,
                         ChildRelease release = ChildRelease::WhenParentFilled) {
    EngineOptions options;
    options.account = "DU1000001";
    options.partial_fills = partial_fills;
    options.child_release = release;
    engine = std::make_unique<MatchingEngine>(market, clock, options, events);
    return *engine;
  }
  OrderRequest Order(int id, const std::string& action, const std::string& type, double qty = 1,
                     double limit = kNoPrice, double aux = kNoPrice) {
    OrderRequest r;
    r.order_id = id;
    r.client_id = 7;
    r.instrument = es;
    r.action = action;
    r.quantity = qty;
    r.order_type = type;
    r.limit_price = limit;
    r.aux_price = aux;
    r.tif = "DAY";
    return r;
  }
  void Play(const Step& s) {
    if (s.kind == 'Q') market.SetQuote(es, s.a, s.b);
    if (s.kind == 'T') market.Trade(es, s.a, 1);
  }

  testing::FakeClock clock;
  InstrumentCatalogue catalogue;
  MarketModel market;
  InstrumentIndex es = -1;
  Recorder events;
  std::unique_ptr<MatchingEngine> engine;
};

struct FillCase {
  const char* name;
  std::string action;
  std::string type;
  double limit;
  double aux;
  double trail_stop;
  int trigger_method;
  std::vector<Step> steps;
  int fill_step;  // -1: on arrival; steps.size(): never
  double fill_price;
};

TEST_F(EngineTest, FillPricesAndMomentsOfEachOrderType) {
  const double none = kNoPrice;
  const std::vector<FillCase> cases = {
      {"MKT buy at the ask", "BUY", "MKT", none, none, none, 0, {}, -1, 6000.25},
      {"MKT sell at the bid", "SELL", "MKT", none, none, none, 0, {}, -1, 6000.00},
      {"marketable LMT at the ask", "BUY", "LMT", 6001.00, none, none, 0, {}, -1, 6000.25},
      {"resting LMT buy at its limit when the ask comes down",
       "BUY",
       "LMT",
       5999.00,
       none,
       none,
       0,
       {{'Q', 5999.50, 5999.75}, {'Q', 5998.75, 5999.00}},
       1,
       5999.00},
      {"resting LMT sell when a trade prints through",
       "SELL",
       "LMT",
       6001.00,
       none,
       none,
       0,
       {{'T', 6000.75, 0}, {'T', 6001.25, 0}},
       1,
       6001.00},
      {"resting LMT not touched", "BUY", "LMT", 5999.00, none, none, 0, {{'T', 5999.25, 0}}, 1, 0},
      {"STP buy triggers on last, fills at the ask",
       "BUY",
       "STP",
       none,
       6001.00,
       none,
       0,
       {{'Q', 6000.75, 6001.00}, {'T', 6001.00, 0}},
       1,
       6001.00},
      {"STP sell",
       "SELL",
       "STP",
       none,
       5999.00,
       none,
       0,
       {{'Q', 5998.75, 5999.00}, {'T', 5999.00, 0}},
       1,
       5998.75},
      {"STP bid/ask method ignores last",
       "SELL",
       "STP",
       none,
       5999.00,
       none,
       4,
       {{'T', 5998.00, 0}, {'Q', 5999.00, 5999.25}},
       1,
       5999.00},
      {"STP double last needs two prints in a row",
       "BUY",
       "STP",
       none,
       6001.00,
       none,
       3,
       {{'Q', 6001.00, 6001.25},
        {'T', 6001.00, 0},
        {'T', 6000.75, 0},
        {'T', 6001.00, 0},
        {'T', 6001.25, 0}},
       4,
       6001.25},
      {"TRAIL sell follows new highs only",
       "SELL",
       "TRAIL",
       none,
       1.00,
       none,
       0,
       {{'T', 6002.00, 0}, {'T', 6001.50, 0}, {'Q', 6000.75, 6001.00}, {'T', 6001.00, 0}},
       3,
       6000.75},
      {"TRAIL sell does not trigger above its stop",
       "SELL",
       "TRAIL",
       none,
       1.00,
       none,
       0,
       {{'T', 6002.00, 0}, {'T', 6001.25, 0}},
       2,
       0},
      {"TRAIL buy starts at the given stop",
       "BUY",
       "TRAIL",
       none,
       0.50,
       6001.00,
       0,
       {{'T', 6000.75, 0}, {'T', 5999.50, 0}, {'T', 6000.00, 0}},
       2,
       6000.25},
      {"MIT buy when the price falls to it",
       "BUY",
       "MIT",
       none,
       5999.00,
       none,
       0,
       {{'Q', 5998.75, 5999.00}, {'T', 5999.25, 0}, {'T', 5999.00, 0}},
       2,
       5999.00},
      {"LIT sell becomes a marketable limit",
       "SELL",
       "LIT",
       6000.75,
       6001.00,
       none,
       0,
       {{'Q', 6000.75, 6001.00}, {'T', 6001.00, 0}},
       1,
       6000.75},
      {"LIT buy rests at its limit after the trigger",
       "BUY",
       "LIT",
       5998.50,
       5999.00,
       none,
       0,
       {{'T', 5999.00, 0}, {'Q', 5998.25, 5998.50}},
       1,
       5998.50},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    market.SetQuote(es, 6000.00, 6000.25);
    market.Trade(es, 6000.00, 1);
    events = Recorder();
    MatchingEngine& e = Engine();
    OrderRequest r = Order(1, c.action, c.type, 1, c.limit, c.aux);
    r.trail_stop_price = c.trail_stop;
    r.trigger_method = c.trigger_method;
    e.Place(r);
    int filled_at = events.fills.empty() ? static_cast<int>(c.steps.size()) : -1;
    for (std::size_t k = 0; k < c.steps.size() && events.fills.empty(); ++k) {
      Play(c.steps[k]);
      if (!events.fills.empty()) filled_at = static_cast<int>(k);
    }
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(filled_at, c.fill_step);
    if (c.fill_step < static_cast<int>(c.steps.size())) {
      ASSERT_EQ(events.fills.size(), 1u);
      EXPECT_DOUBLE_EQ(events.fills[0].price, c.fill_price);
      EXPECT_EQ(events.fills[0].side, c.action == "BUY" ? "BOT" : "SLD");
    }
  }
}

TEST_F(EngineTest, StopReportsPreSubmittedUntilTriggered) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "BUY", "STP", 2, kNoPrice, 6001.00));
  market.Trade(es, 6001.00, 1);
  const std::vector<std::string> expected = {"open+status 1 PreSubmitted 0/2",
                                             "open+status 1 Submitted 0/2", "exec 1 BOT",
                                             "status 1 Filled 2/2"};
  EXPECT_EQ(events.lines, expected);
}

TEST_F(EngineTest, TrailingStopMovesAndIsReported) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "SELL", "TRAIL", 1, kNoPrice, 1.00));
  const Instrument& in = catalogue.at(es);
  EXPECT_DOUBLE_EQ(e.Find({7, 1})->TrailStopPrice(in), 5999.00);
  market.Trade(es, 6003.00, 1);
  EXPECT_DOUBLE_EQ(e.Find({7, 1})->TrailStopPrice(in), 6002.00);
  EXPECT_EQ(events.lines.back(), "open+status 1 PreSubmitted 0/1");
  market.Trade(es, 6000.00, 1);  // below the stop: triggers
  EXPECT_EQ(e.Find({7, 1})->status, OrderStatus::Filled);
}

TEST_F(EngineTest, TrailingPercentRoundsTheAmountUpToTicks) {
  MatchingEngine& e = Engine();
  OrderRequest r = Order(1, "SELL", "TRAIL");
  r.trailing_percent = 0.01;  // 0.60 points at 6000: 3 ticks of 0.25 (0.75)
  e.Place(r);
  EXPECT_DOUBLE_EQ(e.Find({7, 1})->TrailStopPrice(catalogue.at(es)), 5999.25);
}

struct OcaCase {
  int oca_type;
  std::vector<std::string> after_first;  // stop order lines after the target's first partial fill
  OrderStatus stop_after_second;
};

TEST_F(EngineTest, OcaTypesCancelOrReduceTheOthers) {
  const std::vector<OcaCase> cases = {
      {1, {"error 2 202", "status 2 Cancelled 0/2"}, OrderStatus::Cancelled},
      {2, {"open+status 2 PreSubmitted 0/1"}, OrderStatus::Cancelled},
      {3, {"open+status 2 PreSubmitted 0/1"}, OrderStatus::Cancelled},
  };
  for (const OcaCase& c : cases) {
    SCOPED_TRACE(c.oca_type);
    market.SetQuote(es, 6000.00, 6000.25);
    market.Trade(es, 6000.00, 1);
    events = Recorder();
    MatchingEngine& e = Engine(/*partial_fills=*/true);
    OrderRequest target = Order(1, "SELL", "LMT", 2, 6001.00);
    OrderRequest stop = Order(2, "SELL", "STP", 2, kNoPrice, 5999.00);
    target.oca_group = stop.oca_group = "EXIT1";
    target.oca_type = stop.oca_type = c.oca_type;
    e.Place(target);
    e.Place(stop);
    events.lines.clear();
    market.Trade(es, 6001.25, 1);  // the target fills 1 of 2
    std::vector<std::string> stop_lines;
    for (const auto& l : events.lines) {
      if (l.find(" 2 ") != std::string::npos) stop_lines.push_back(l);
    }
    EXPECT_EQ(stop_lines, c.after_first);
    market.Trade(es, 6001.25, 1);
    EXPECT_EQ(e.Find({7, 2})->status, c.stop_after_second);
    EXPECT_EQ(e.Find({7, 1})->status, OrderStatus::Filled);
    if (c.oca_type == 1) {
      EXPECT_EQ(events.errors[0].text, "Order Canceled - reason:OCA group cancellation");
    }
  }
}

TEST_F(EngineTest, PartialFillsTakeHalfOfWhatRemainsPerMarketEvent) {
  MatchingEngine& e = Engine(true);
  e.Place(Order(1, "BUY", "MKT", 5));
  market.SetQuote(es, 6000.25, 6000.50);
  market.SetQuote(es, 6000.50, 6000.75);
  ASSERT_EQ(events.fills.size(), 3u);
  EXPECT_DOUBLE_EQ(events.fills[0].shares, 3);
  EXPECT_DOUBLE_EQ(events.fills[1].shares, 1);
  EXPECT_DOUBLE_EQ(events.fills[2].shares, 1);
  EXPECT_DOUBLE_EQ(events.fills[1].price, 6000.50);
  const SimOrder* o = e.Find({7, 1});
  EXPECT_EQ(o->status, OrderStatus::Filled);
  EXPECT_DOUBLE_EQ(o->avg_fill_price, (3 * 6000.25 + 6000.50 + 6000.75) / 5);
  EXPECT_DOUBLE_EQ(events.fills[2].cum_qty, 5);
}

TEST_F(EngineTest, ModifyByResendingTheIdAndCancel) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "BUY", "LMT", 1, 5999.00));
  EXPECT_TRUE(events.fills.empty());
  e.Place(Order(1, "BUY", "LMT", 1, 6000.50));  // now marketable
  ASSERT_EQ(events.fills.size(), 1u);
  EXPECT_DOUBLE_EQ(events.fills[0].price, 6000.25);

  e.Place(Order(2, "BUY", "LMT", 1, 5990.00));
  e.Place(Order(2, "SELL", "LMT", 1, 5990.00));
  EXPECT_EQ(events.errors.back().code, 105);
  e.Cancel({7, 2});
  EXPECT_EQ(events.errors.back().code, 202);
  EXPECT_EQ(events.errors.back().text, "Order Canceled - reason:");
  EXPECT_EQ(events.lines.back(), "status 2 Cancelled 0/1");
  e.Cancel({7, 2});
  EXPECT_EQ(events.errors.back().code, 161);
  e.Cancel({7, 99});
  EXPECT_EQ(events.errors.back().code, 10147);
  EXPECT_EQ(events.errors.back().text, "OrderId 99 that needs to be cancelled is not found.");
  e.Cancel({8, 1});  // another client's id space
  EXPECT_EQ(events.errors.back().code, 10147);
}

TEST_F(EngineTest, RefusalsCarryTheBrokersCodes) {
  MatchingEngine& e = Engine();
  e.Place(Order(5, "BUY", "LMT", 1, 5990.00));
  e.Place(Order(3, "BUY", "MKT"));  // below the highest id used
  EXPECT_EQ(events.errors.back().code, 103);
  e.Place(Order(6, "BUY", "LMT", 1, 5990.10));
  EXPECT_EQ(events.errors.back().code, 110);
  e.Place(Order(7, "BUY", "MKT", 0));
  EXPECT_EQ(events.errors.back().code, 434);
  e.Place(Order(8, "BUY", "REL"));
  EXPECT_EQ(events.errors.back().code, 387);
  OrderRequest unknown = Order(9, "BUY", "MKT");
  unknown.instrument = -1;
  e.Place(unknown);
  EXPECT_EQ(events.errors.back().code, 200);
  e.RejectNextOrder("Simulated rejection");
  e.Place(Order(10, "BUY", "MKT"));
  EXPECT_EQ(events.errors.back().code, 201);
  EXPECT_EQ(events.errors.back().text, "Order rejected - reason:Simulated rejection");
  e.Place(Order(11, "BUY", "MKT"));  // only the next one
  EXPECT_EQ(events.fills.size(), 1u);
  EXPECT_EQ(e.NextValidId(7), 12);
  EXPECT_EQ(e.NextValidId(8), 1);
}

TEST_F(EngineTest, TransmitOffHoldsUntilResent) {
  MatchingEngine& e = Engine();
  OrderRequest r = Order(1, "BUY", "MKT");
  r.transmit = false;
  e.Place(r);
  market.SetQuote(es, 6000.25, 6000.50);
  EXPECT_TRUE(events.fills.empty());
  EXPECT_EQ(e.Find({7, 1})->status, OrderStatus::Inactive);
  EXPECT_EQ(e.WorkingOrders(7).size(), 1u);
  r.transmit = true;
  e.Place(r);
  ASSERT_EQ(events.fills.size(), 1u);
  EXPECT_DOUBLE_EQ(events.fills[0].price, 6000.50);
}

TEST_F(EngineTest, ChildWaitsForItsParentAndGoesWithIt) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "BUY", "LMT", 1, 5999.00));
  OrderRequest child = Order(2, "SELL", "LMT", 1, 5999.25);  // would fill at once on its own
  child.parent_id = 1;
  e.Place(child);
  EXPECT_TRUE(events.fills.empty());
  market.SetQuote(es, 5998.75, 5999.00);  // the parent fills; the child starts working
  ASSERT_EQ(events.fills.size(), 1u);
  market.SetQuote(es, 5999.25, 5999.50);
  ASSERT_EQ(events.fills.size(), 2u);
  EXPECT_EQ(events.fills[1].order_id, 2);

  e.Place(Order(3, "BUY", "LMT", 1, 5990.00));
  OrderRequest child2 = Order(4, "SELL", "STP", 1, kNoPrice, 5980.00);
  child2.parent_id = 3;
  e.Place(child2);
  e.Cancel({7, 3});
  EXPECT_EQ(e.Find({7, 4})->status, OrderStatus::Cancelled);
}

// A bracket as a public client sends it: the parent and the stop with transmit
// off, the target with transmit on.
class BracketTest : public EngineTest {
 protected:
  void SendBracket(int parent_id, double quantity) {
    OrderRequest parent = Order(parent_id, "BUY", "LMT", quantity, 5999.00);
    parent.transmit = false;
    OrderRequest stop = Order(parent_id + 1, "SELL", "STP", quantity, kNoPrice, 5990.00);
    stop.parent_id = parent_id;
    stop.transmit = false;
    stop.oca_group = "bracket";
    OrderRequest target = Order(parent_id + 2, "SELL", "LMT", quantity, 6010.00);
    target.parent_id = parent_id;
    target.oca_group = "bracket";
    engine->Place(parent);
    engine->Place(stop);
    market.SetQuote(es, 5998.75, 5999.00);  // crosses the parent's limit: nothing transmitted yet
    EXPECT_TRUE(events.fills.empty()) << "an untransmitted bracket must not fill";
    engine->Place(target);
  }
  OrderStatus StatusOf(int id) const { return engine->Find({7, id})->status; }
  double QuantityOf(int id) const { return engine->Find({7, id})->request.quantity; }
};

TEST_F(BracketTest, TheLastChildTransmitsTheFamilyAndTheChildrenWaitForTheFill) {
  Engine();
  SendBracket(1, 2);
  ASSERT_EQ(events.fills.size(), 1u) << "the parent fills once transmitted";
  EXPECT_EQ(StatusOf(1), OrderStatus::Filled);
  EXPECT_EQ(StatusOf(2), OrderStatus::PreSubmitted) << "the stop works once the parent filled";
  EXPECT_EQ(StatusOf(3), OrderStatus::Submitted);
  market.Trade(es, 5990.00, 1);  // the stop triggers
  market.SetQuote(es, 5989.75, 5990.00);
  EXPECT_EQ(StatusOf(2), OrderStatus::Filled);
  EXPECT_EQ(StatusOf(3), OrderStatus::Cancelled) << "its partner in the group goes";
  EXPECT_DOUBLE_EQ(engine->positions().at(es).quantity, 0);
}

TEST_F(BracketTest, HeldChildrenReportPreSubmittedAndGoWithTheirParent) {
  Engine();
  market.SetQuote(es, 6000.00, 6000.25);
  OrderRequest parent = Order(1, "BUY", "LMT", 1, 5995.00);
  parent.transmit = false;
  engine->Place(parent);
  OrderRequest stop = Order(2, "SELL", "STP", 1, kNoPrice, 5985.00);
  stop.parent_id = 1;
  engine->Place(stop);  // transmits the parent too
  EXPECT_EQ(StatusOf(1), OrderStatus::Submitted);
  EXPECT_EQ(StatusOf(2), OrderStatus::PreSubmitted);
  engine->Cancel({7, 1});
  EXPECT_EQ(StatusOf(2), OrderStatus::Cancelled);
}

// What a partly filled parent releases, under each reading.
TEST_F(BracketTest, APartlyFilledParentUnderEachReading) {
  struct Case {
    ChildRelease release;
    double stop_quantity_after_half;
    OrderStatus stop_after_cancel;
    OrderStatus target_after_cancel;
    double position_after_stop;
  };
  const Case cases[] = {
      {ChildRelease::WhenParentFilled, 4, OrderStatus::Cancelled, OrderStatus::Cancelled, 2},
      {ChildRelease::WithParentFills, 2, OrderStatus::PreSubmitted, OrderStatus::Submitted, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release == ChildRelease::WhenParentFilled ? "when filled" : "with fills");
    events = Recorder{};
    market.SetQuote(es, 6000.00, 6000.25);
    market.Trade(es, 6000.00, 1);
    Engine(/*partial_fills=*/true, c.release);
    SendBracket(1, 4);  // one market event fills half of the parent
    ASSERT_EQ(events.fills.size(), 1u);
    EXPECT_DOUBLE_EQ(events.fills[0].shares, 2);
    EXPECT_EQ(StatusOf(2), OrderStatus::PreSubmitted);
    EXPECT_DOUBLE_EQ(QuantityOf(2), c.stop_quantity_after_half);
    engine->Cancel({7, 1});  // the parent's rest
    EXPECT_EQ(StatusOf(2), c.stop_after_cancel);
    EXPECT_EQ(StatusOf(3), c.target_after_cancel);
    for (int i = 0; i < 3; ++i) {  // through the stop, long enough to fill it in parts
      market.Trade(es, 5990.00, 1);
      market.SetQuote(es, 5989.75, 5990.00);
    }
    double sold = 0;
    for (const Execution& e : events.fills) sold += e.side == "SLD" ? e.shares : 0;
    EXPECT_DOUBLE_EQ(sold, 2 - c.position_after_stop) << "never more than the parent filled";
    EXPECT_DOUBLE_EQ(engine->positions().at(es).quantity, c.position_after_stop)
        << "under the cautious reading the client must cover this itself";
  }
}

// Fractional exits attached to one parent: each pair (a stop and a target
// in a group of their own) takes its share. A parent filled in parts lets
// the groups work in the order they were sent, each for no more than what
// the parent filled beyond the groups before it, so the live stops never
// add up to more than the position; a group the parent's fill never
// reached goes with the parent's rest when that is cancelled.
TEST_F(BracketTest, FractionalGroupsTakeAPartlyFilledParentInTurn) {
  struct Case {
    const char* name;
    bool rest_fills;  // else the parent's rest is cancelled after its first fill
  };
  for (const Case& c : {Case{"rest fills", true}, Case{"rest cancelled", false}}) {
    SCOPED_TRACE(c.name);
    events = Recorder{};
    market.SetQuote(es, 6000.00, 6000.25);
    market.Trade(es, 6000.00, 1);
    Engine(/*partial_fills=*/true, ChildRelease::WithParentFills);
    const double shares[] = {2, 1, 1};
    OrderRequest parent = Order(1, "BUY", "LMT", 4, 5999.00);
    parent.transmit = false;
    engine->Place(parent);
    for (int k = 0; k < 3; ++k) {
      OrderRequest stop = Order(2 + 2 * k, "SELL", "STP", shares[k], kNoPrice, 5990.00);
      OrderRequest target = Order(3 + 2 * k, "SELL", "LMT", shares[k], 6010.00 + k);
      for (OrderRequest* r : {&stop, &target}) {
        r->parent_id = 1;
        r->oca_group = Format("pair%i", k + 1);
        r->oca_type = 2;
        r->transmit = k == 2 && r == &target;
        engine->Place(*r);
      }
    }
    const auto live_stops = [&] {
      double live = 0;
      for (int k = 0; k < 3; ++k) {
        const SimOrder* stop = engine->Find({7, 2 + 2 * k});
        const SimOrder* target = engine->Find({7, 3 + 2 * k});
        if (!stop->IsWorking() || !stop->released) continue;
        EXPECT_DOUBLE_EQ(target->Remaining(), stop->Remaining()) << "pair " << k + 1;
        live += stop->Remaining();
      }
      return live;
    };
    const auto parent_filled = [&] { return engine->Find({7, 1})->filled; };
    market.SetQuote(es, 5998.75, 5999.00);  // half of the parent fills
    ASSERT_DOUBLE_EQ(parent_filled(), 2);
    EXPECT_DOUBLE_EQ(live_stops(), 2);
    EXPECT_FALSE(engine->Find({7, 4})->released) << "pair 2 waits for more of the parent";
    if (c.rest_fills) {
      market.SetQuote(es, 5998.75, 5999.00);
      ASSERT_DOUBLE_EQ(parent_filled(), 3);
      EXPECT_DOUBLE_EQ(live_stops(), 3);
      market.SetQuote(es, 5998.75, 5999.00);
      ASSERT_DOUBLE_EQ(parent_filled(), 4);
      EXPECT_DOUBLE_EQ(live_stops(), 4);
    } else {
      engine->Cancel({7, 1});
      EXPECT_DOUBLE_EQ(live_stops(), 2);
      for (int id : {4, 5, 6, 7}) {
        EXPECT_EQ(StatusOf(id), OrderStatus::Cancelled) << id;
      }
    }
    for (int i = 0; i < 4; ++i) {  // through the stops, long enough to fill them in parts
      market.Trade(es, 5990.00, 1);
      market.SetQuote(es, 5989.75, 5990.00);
    }
    EXPECT_DOUBLE_EQ(engine->positions().at(es).quantity, 0) << "the stops closed the position, "
                                                                "no more";
    EXPECT_TRUE(engine->WorkingOrders(std::nullopt).empty());
  }
}

TEST_F(EngineTest, PositionsAndProfitAcrossATurn) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "BUY", "MKT", 2));  // 2 @ 6000.25
  market.SetQuote(es, 6001.00, 6001.25);
  e.Place(Order(2, "SELL", "MKT", 3));  // 3 @ 6001.00: closes 2, opens 1 short
  const Position& p = e.positions().at(es);
  EXPECT_DOUBLE_EQ(p.quantity, -1);
  EXPECT_DOUBLE_EQ(p.average_price, 6001.00);
  EXPECT_DOUBLE_EQ(p.realized_pnl, 0.75 * 2 * 50);
  EXPECT_DOUBLE_EQ(events.fills[1].realized_pnl, 75.0 - 3 * 2.25);
  EXPECT_FALSE(HasPrice(events.fills[0].realized_pnl));
  market.Trade(es, 6000.00, 1);
  EXPECT_DOUBLE_EQ(e.UnrealizedPnl(es), 50.0);
  EXPECT_DOUBLE_EQ(e.NetLiquidation(), 1'000'000.0 + 75.0 + 50.0 - 5 * 2.25);
}

TEST_F(EngineTest, ExecutionFilter) {
  MatchingEngine& e = Engine();
  e.Place(Order(1, "BUY", "MKT"));
  clock.AdvanceMs(60'000);
  OrderRequest other = Order(1, "SELL", "MKT");
  other.client_id = 9;
  e.Place(other);
  struct Case {
    ExecutionFilter filter;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {{}, 2},
      {{7, "", "", "", "", "", ""}, 1},
      {{0, "", "", "es", "", "", ""}, 2},
      {{0, "", "", "NQ", "", "", ""}, 0},
      {{0, "", "", "", "", "", "SELL"}, 1},
      {{0, "DU1000002", "", "", "", "", ""}, 0},
      {{0, "", "20261217 09:30:30 US/Eastern", "", "", "", ""}, 1},
      {{0, "", "20261217-09:29:00", "", "", "", ""}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(e.Executions(c.filter).size(), c.count);
  EXPECT_EQ(e.executions()[0].time, "20261217  09:30:00");
}

TEST(InstrumentCatalogueTest, FuturesMonthsFollowTheDate) {
  struct Case {
    int y, m, d;
    std::vector<std::string> es;
  };
  const std::vector<Case> cases = {
      {2026, 12, 17, {"ESZ6", "ESH7"}},
      {2026, 12, 18, {"ESZ6", "ESH7"}},  // the last trading day itself
      {2026, 12, 19, {"ESH7", "ESM7"}},
      {2027, 1, 5, {"ESH7", "ESM7"}},
  };
  for (const Case& c : cases) {
    InstrumentCatalogue cat(c.y, c.m, c.d);
    std::vector<std::string> got;
    for (InstrumentIndex i : cat.Match(Q("ES"))) got.push_back(cat.at(i).local_symbol);
    EXPECT_EQ(got, c.es);
  }
  InstrumentCatalogue cat(2026, 12, 17);
  const Instrument& es = cat.at(cat.FindUnique(Q("ES", "FUT", "202703", "CME")));
  EXPECT_EQ(es.last_trade_date, "20270319");
  EXPECT_DOUBLE_EQ(es.min_tick, 0.25);
  EXPECT_EQ(es.multiplier, "50");
  EXPECT_EQ(cat.FindUnique(Q("ES")), -1);  // two months: ambiguous
  EXPECT_GE(cat.FindUnique(Q("AAPL", "STK", "", "SMART", "NASDAQ", "USD")), 0);
  EXPECT_EQ(cat.FindUnique(Q("AAPL", "FUT")), -1);
  EXPECT_EQ(cat.FindUnique(Q("ES", "FUT", "202606")), -1);
  EXPECT_EQ(cat.FindUnique(Q("XYZ")), -1);
  EXPECT_EQ(cat.Match(Q("CL")).size(), 3u);
}

// A one-shot refusal answers the request it is set for as a console would
// and leaves everything else as it was; the refusal is kept for the tests.
TEST_F(EngineTest, RefusalsOfEachRequestLeaveTheOrdersAsTheyWere) {
  struct Case {
    RefusedRequest request;
    int code;
    const char* want_status;  // of order 1 afterwards; "" when the console never took it
  };
  const Case cases[] = {
      {RefusedRequest::NewOrder, 201, ""},           {RefusedRequest::NewOrder, 103, ""},
      {RefusedRequest::NewOrder, 110, ""},           {RefusedRequest::NewOrder, 434, ""},
      {RefusedRequest::NewOrder, 202, "Cancelled"},  {RefusedRequest::Modify, 104, "PreSubmitted"},
      {RefusedRequest::Modify, 110, "PreSubmitted"}, {RefusedRequest::Modify, 202, "Cancelled"},
      {RefusedRequest::Cancel, 161, "PreSubmitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MatchingEngine& e = Engine();
    events.errors.clear();
    if (c.request == RefusedRequest::NewOrder) e.RefuseNext(c.request, c.code);
    e.Place(Order(1, "SELL", "STP", 2, kNoPrice, 5990.00));
    if (c.request == RefusedRequest::Modify) {
      e.RefuseNext(c.request, c.code);
      e.Place(Order(1, "SELL", "STP", 3, kNoPrice, 5991.00));
    }
    if (c.request == RefusedRequest::Cancel) {
      e.RefuseNext(c.request, c.code);
      e.Cancel(OrderKey{7, 1});
    }
    ASSERT_FALSE(events.errors.empty());
    EXPECT_EQ(events.errors.back().code, c.code);
    ASSERT_EQ(e.refusals().size(), 1u);
    EXPECT_EQ(e.refusals()[0].code, c.code);
    EXPECT_EQ(e.refusals()[0].request, c.request);
    const SimOrder* o = e.Find(OrderKey{7, 1});
    EXPECT_EQ(o == nullptr ? "" : StatusText(o->status), std::string(c.want_status));
    if (o != nullptr && o->IsWorking()) {
      EXPECT_EQ(o->request.quantity, 2.0);
      EXPECT_EQ(o->request.aux_price, 5990.00);
    }
    // Only the next request is refused.
    e.Place(Order(2, "BUY", "LMT", 1, 5000.00));
    EXPECT_TRUE(e.Find(OrderKey{7, 2})->IsWorking());
  }
}

TEST_F(EngineTest, AFillOffTheGridIsHalfATickWorseOnce) {
  MatchingEngine& e = Engine();
  e.FillNextOffGrid();
  e.Place(Order(1, "BUY", "MKT", 1));
  e.Place(Order(2, "BUY", "MKT", 1));
  ASSERT_EQ(events.fills.size(), 2u);
  EXPECT_DOUBLE_EQ(events.fills[0].price, 6000.375);
  EXPECT_DOUBLE_EQ(events.fills[1].price, 6000.25);
}

}  // namespace
}  // namespace kestrun::sim
