// Trailing stops as the broker reads them, through a console link: the aux
// price is the trailing amount, the trail stop price the first stop; a
// re-send with a new trail stop price moves the stop, a re-send without
// one keeps the stop where it has trailed to.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker/CTws.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "sim/SimulatedConsoles.h"

namespace kestrun {
namespace {

class SilentEvents final : public TwsEvents {
 public:
  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void connectionClosed(TwsIndex) override {}
  void nextValidId(TwsIndex, int id) override { next_id = id; }
  void errorMessage(TwsIndex, int, int code, std::string_view) override {
    if (code < 2100 || code >= 2200) codes.push_back(code);
  }
  void portfolioUpdate(TwsIndex, const PortfolioEvent&) override {}
  void orderStatus(TwsIndex, const OrderStatusEvent& e) override { last_status = e.status; }
  void contractDetails(TwsIndex, const ContractDetailsEvent&) override {}
  void executionDetails(TwsIndex, const ExecutionEvent&) override {}
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void managedAccounts(TwsIndex, std::string_view) override {}
  void openOrder(TwsIndex, const OpenOrderEvent& e) override { last_open = e; }
  void advisorData(TwsIndex, int, std::string_view) override {}

  int next_id = 0;
  std::vector<int> codes;
  std::string last_status;
  OpenOrderEvent last_open;
};

class TrailOverTheWire : public ::testing::Test {
 protected:
  TrailOverTheWire() : timers(clock), consoles(Config(), clock, timers) {
    network.Listen(7496, consoles.console(0));
    link = std::make_unique<CTws>(TwsIndex::Tws1, network.MakeTransport(), timers, clock, events);
    sim::ContractQuery q;
    q.symbol = "ES";
    q.sec_type = "FUT";
    q.expiry = "202612";
    es = consoles.catalogue().FindUnique(q);
    Move(6000.00);
    link->connect("", 7496, 0);
    network.Pump();
  }
  static sim::SimConfig Config() {
    sim::SimConfig c;
    c.ports = {7496};
    c.bulletin_period_ms = 0;
    return c;
  }
  void Move(double last) {
    consoles.market().SetQuote(es, last, last + 0.25);
    consoles.market().Trade(es, last, 1);
    network.Pump();
  }
  void SendTrail(int id, int quantity, double amount, double trail_stop) {
    link->placeOrder(
        id, ContractDescription{"ES", "FUT", "202612", 0.0, "", "", "CME", "", ""},
        Order{OrderSide::Sell, quantity, OrderType::TrailingStop, 0.0, amount, trail_stop});
    network.Pump();
  }
  double Stop(int id) {
    const sim::SimOrder* o = consoles.console(0).engine().Find(sim::OrderKey{0, id});
    return o == nullptr ? 0.0 : o->TrailStopPrice(consoles.catalogue().at(es));
  }

  testing::FakeClock clock;
  testing::FakeTimers timers;
  testing::InMemoryNetwork network;
  sim::SimulatedConsoles consoles;
  SilentEvents events;
  std::unique_ptr<CTws> link;
  sim::InstrumentIndex es = -1;
};

TEST_F(TrailOverTheWire, AmountTrailsFromTheGivenStopAndReSendsMoveOrKeepIt) {
  const int id = events.next_id;
  SendTrail(id, 2, 2.0, 5998.00);
  EXPECT_EQ(Stop(id), 5998.00);
  EXPECT_EQ(events.last_status, "PreSubmitted");
  EXPECT_EQ(events.last_open.aux_price, 2.0);

  Move(6001.00);  // a new high: the stop follows by the amount
  EXPECT_EQ(Stop(id), 5999.00);
  SendTrail(id, 3, 2.0, 0.0);  // grown, no new stop: it stays where it trailed to
  EXPECT_EQ(Stop(id), 5999.00);
  SendTrail(id, 3, 2.0, 5997.00);  // moved by the trader: it restarts from there
  EXPECT_EQ(Stop(id), 5997.00);
  Move(6000.00);  // below the high seen since the restart began: no move
  EXPECT_EQ(Stop(id), 5997.00);

  Move(5997.00);  // reached: it triggers and fills
  EXPECT_EQ(events.last_status, "Filled");
  EXPECT_TRUE(events.codes.empty());
}

TEST_F(TrailOverTheWire, AStopPriceSentAsTheAmountTrailsThatFar) {
  // Why the exits never send the stop price as the aux price: the console
  // would keep the stop 5998 points behind the market.
  const int id = events.next_id;
  SendTrail(id, 1, 5998.00, 0.0);
  EXPECT_EQ(Stop(id), 6000.00 - 5998.00);
  Move(5990.00);
  EXPECT_NE(events.last_status, "Filled");
}

}  // namespace
}  // namespace kestrun
