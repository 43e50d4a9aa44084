// Moving working exits (the exit window's and the ladder's "apply") and
// cancelling an account's exits, against the simulated console.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;

// Every linked account long 3 at 6000.00 with one working pair.
void FillEntries(ExitsWorld& w, int accounts) {
  for (int n = 1; n <= accounts; ++n) {
    const int entry = w.RecordEntry(n, "BUY", 3);
    w.Report(n, entry, "Filled", 3, 0, 6000.00, 6000.00);
    ASSERT_NE(w.slot(n).stopOrderId[1], 0);
  }
  w.status.Clear();
}

// A priced close resting beside the exits makes the Main ticket a SELL of a
// long: the stop and the target moved afterwards keep their own side (the
// stop turned to BUY would add to the position; the console refused it).
TEST(ExitsReprice, MovedExitsKeepTheirSideWhenTheMainTicketIsAClose) {
  ExitsWorld w(1);
  FillEntries(w, 1);
  w.ticket(1, OrderKind::Main).action = OrderSide::Sell;
  w.shared.newStopPrice = 5997.00;
  w.exits.RepriceStops();
  w.shared.newLimitPrice[1] = 6005.00;
  w.exits.RepriceLimit(1);
  w.Pump();
  const sim::SimOrder* stop = w.AtConsole(1, w.slot(1).stopOrderId[1]);
  const sim::SimOrder* target = w.AtConsole(1, w.slot(1).limitOrderId[1]);
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(stop->request.action, "SELL");
  EXPECT_EQ(stop->request.aux_price, 5997.00);
  EXPECT_EQ(target->request.action, "SELL");
  EXPECT_EQ(target->request.limit_price, 6005.00);
  EXPECT_TRUE(w.console(1).engine().refusals().empty());
}

// A move is told once the console has made it; one it refuses is told as
// refused, and the stop works where it was.
TEST(ExitsReprice, AMoveIsToldWhenTheConsoleMadeItOrRefusedIt) {
  struct Case {
    const char* name;
    bool trailing;
    bool refused;
  };
  for (const Case& c :
       {Case{"STP", false, false}, Case{"TRAIL", true, false}, Case{"STP refused", false, true}}) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(1);
    w.settings.trailingStop = c.trailing;
    FillEntries(w, 1);
    if (c.refused) w.console(1).engine().RefuseNext(sim::RefusedRequest::Modify, 201);
    w.shared.newStopPrice = 5997.00;
    w.exits.RepriceStops();
    const std::string moved = "(Tws1) New stop1: 3.00 points from AvgFill (6000.00)";
    EXPECT_FALSE(w.HasLine(moved));  // nothing has been answered yet
    w.Pump();
    EXPECT_EQ(w.HasLine(moved), !c.refused);
    EXPECT_EQ(w.HasLine("TWS1: Stop Order1 was not moved to 5997.00: the console refused it (201)"),
              c.refused);
    const sim::SimOrder* stop = w.AtConsole(1, w.slot(1).stopOrderId[1]);
    ASSERT_NE(stop, nullptr);
    if (!c.trailing) {
      EXPECT_EQ(stop->request.aux_price, c.refused ? 5998.00 : 5997.00);
    }
  }
}

TEST(ExitsReprice, StopsMoveOnEveryEnabledAccountAndATrailingStopKeepsItsAmount) {
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "TRAIL" : "STP");
    ExitsWorld w(2);
    w.settings.trailingStop = trailing;
    FillEntries(w, 2);
    w.slot(2).enabled = false;  // account 2 unticked: its ticket moves, its order stays

    w.shared.newStopPrice = 5997.00;
    w.exits.RepriceStops();
    w.Pump();

    const sim::Instrument& es = w.consoles.catalogue().at(w.es);
    const sim::SimOrder* s1 = w.AtConsole(1, w.slot(1).stopOrderId[1]);
    ASSERT_NE(s1, nullptr);
    EXPECT_TRUE(s1->IsWorking());
    EXPECT_EQ(s1->request.quantity, 3);
    if (trailing) {
      EXPECT_EQ(s1->request.aux_price, 2.0);
      EXPECT_EQ(s1->TrailStopPrice(es), 5997.00);
    } else {
      EXPECT_EQ(s1->request.aux_price, 5997.00);
    }
    for (int n = 1; n <= 2; ++n) {
      const OrderTicket& t = w.ticket(n, OrderKind::Stop1);
      EXPECT_EQ(t.auxPrice, 5997.00);
      EXPECT_EQ(t.action, OrderSide::Sell);
      EXPECT_EQ(t.orderType, trailing ? OrderType::TrailingStop : OrderType::Stop);
    }
    EXPECT_EQ(w.AtConsole(2, w.slot(2).stopOrderId[1])->request.aux_price,
              trailing ? 2.0 : 5998.00);
    if (trailing) {
      EXPECT_EQ(w.AtConsole(2, w.slot(2).stopOrderId[1])->TrailStopPrice(es), 5998.00);
    }

    const std::string line = "(Tws1) New stop1: 3.00 points from AvgFill (6000.00)";
    EXPECT_EQ(w.TradeLines(), std::vector<std::string>{line});
    EXPECT_TRUE(w.Logged(line));
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

// An entry added to a position has a pair of its own; the earlier entry's
// pair goes on covering its contracts. A move of the stop or of a target
// moves every pair of the account, not only the latest (the earlier one had
// stayed at its price).
TEST(ExitsReprice, AMoveMovesTheEarlierEntrysPairToo) {
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "TRAIL" : "STP");
    ExitsWorld w(1);
    w.settings.trailingStop = trailing;
    FillEntries(w, 1);
    const int first_stop = w.slot(1).stopOrderId[1];
    const int first_target = w.slot(1).limitOrderId[1];
    const std::string first_group = w.AtConsole(1, first_stop)->request.oca_group;
    const int added = w.RecordEntry(1, "BUY", 2);
    w.Report(1, added, "Filled", 2, 0, 6001.00, 6001.00);
    ASSERT_NE(w.slot(1).stopOrderId[1], first_stop);
    w.shared.newStopPrice = 5997.00;
    w.exits.RepriceStops();
    w.shared.newLimitPrice[1] = 6005.00;
    w.exits.RepriceLimit(1);
    w.Pump();
    for (const int id : {first_stop, w.slot(1).stopOrderId[1]}) {
      SCOPED_TRACE(id);
      const sim::SimOrder* stop = w.AtConsole(1, id);
      ASSERT_NE(stop, nullptr);
      EXPECT_TRUE(stop->IsWorking());
      EXPECT_EQ(stop->request.action, "SELL");
      // A trailing stop restarts from the price and keeps trailing by 2.
      EXPECT_EQ(trailing ? stop->request.trail_stop_price : stop->request.aux_price, 5997.00);
      EXPECT_EQ(stop->request.aux_price, trailing ? 2.0 : 5997.00);
    }
    for (const int id : {first_target, w.slot(1).limitOrderId[1]}) {
      SCOPED_TRACE(id);
      const sim::SimOrder* target = w.AtConsole(1, id);
      ASSERT_NE(target, nullptr);
      EXPECT_TRUE(target->IsWorking());
      EXPECT_EQ(target->request.limit_price, 6005.00);
    }
    EXPECT_EQ(w.AtConsole(1, first_stop)->request.quantity, 3);
    EXPECT_EQ(w.AtConsole(1, first_stop)->request.oca_group, first_group);
    EXPECT_TRUE(w.console(1).engine().refusals().empty());
  }
}

TEST(ExitsReprice, NoPriceMovesNothing) {
  ExitsWorld w(1);
  FillEntries(w, 1);
  const int requests_before = static_cast<int>(w.events.statuses.size());
  w.shared.newStopPrice = 0.0;
  w.exits.RepriceStops();
  for (int k = 1; k <= 3; ++k) {
    w.shared.newLimitPrice[static_cast<std::size_t>(k)] = 0.0;
    w.exits.RepriceLimit(k);
  }
  w.Pump();
  EXPECT_TRUE(w.status.lines.empty());
  EXPECT_EQ(static_cast<int>(w.events.statuses.size()), requests_before);
  EXPECT_EQ(w.ticket(1, OrderKind::Stop1).auxPrice, 5998.00);
  EXPECT_EQ(w.ticket(1, OrderKind::Limit1).limitPrice, 6004.00);
}

TEST(ExitsReprice, ALimitTargetMovesUnderItsOwnId) {
  ExitsWorld w(1);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = 2;
  w.market.limitSize[1] = 1;
  w.market.limitDistance[1] = 6.0;
  FillEntries(w, 1);
  const int target2 = w.slot(1).limitOrderId[2];
  ASSERT_NE(target2, 0);

  w.shared.newLimitPrice[2] = 6007.50;
  w.exits.RepriceLimit(2);
  w.Pump();
  EXPECT_EQ(w.slot(1).limitOrderId[2], target2);
  EXPECT_EQ(w.AtConsole(1, target2)->request.limit_price, 6007.50);
  EXPECT_EQ(w.AtConsole(1, target2)->request.quantity, 1);
  EXPECT_EQ(w.AtConsole(1, w.slot(1).limitOrderId[1])->request.limit_price,
            6004.00);  // target 1 stays
  const std::string line = "(Tws1) New limit2: 7.50 points from AvgFill (6000.00)";
  EXPECT_EQ(w.TradeLines(), std::vector<std::string>{line});
  EXPECT_TRUE(w.Logged(line));
}

TEST(ExitsReprice, PaperTradingMovesTheTicketsAndSendsNothing) {
  ExitsWorld w(1);
  FillEntries(w, 1);
  w.settings.paperTrading = true;
  w.shared.newStopPrice = 5995.00;
  w.exits.RepriceStops();
  w.Pump();
  EXPECT_EQ(w.ticket(1, OrderKind::Stop1).auxPrice, 5995.00);
  EXPECT_EQ(w.AtConsole(1, w.slot(1).stopOrderId[1])->request.aux_price, 5998.00);
  EXPECT_TRUE(w.HasLine("(Tws1) New stop1: 5.00 points from AvgFill (6000.00)"));
}

TEST(ExitsCancel, LimitBeforeStopPairByPairOnTheAccountsOwnLink) {
  ExitsWorld w(2);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = 1;
  w.market.limitSize[1] = 2;
  FillEntries(w, 2);
  const AccountSlot before = w.slot(2);

  w.exits.CancelAccountExits(TwsIndex::Tws2);
  w.Pump();
  EXPECT_EQ(w.status.Texts(), (std::vector<std::string>{
                                  "TWS2: Limit Order 1 being cancelled",
                                  "TWS2: Stop Order 1 being cancelled",
                                  "TWS2: Limit Order 2 being cancelled",
                                  "TWS2: Stop Order 2 being cancelled",
                              }));  // pair 3 has no exits: skipped silently
  for (int k = 1; k <= 2; ++k) {
    const auto i = static_cast<std::size_t>(k);
    EXPECT_EQ(w.slot(2).stopOrderId[i], 0);
    EXPECT_EQ(w.slot(2).limitOrderId[i], 0);
    EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(k, TwsIndex::Tws2)), 0);
    EXPECT_EQ(w.StoredInt(catalogue::LastLimitOrderId(k, TwsIndex::Tws2)), 0);
    EXPECT_FALSE(w.WorkingAtConsole(2, before.stopOrderId[i]));
    EXPECT_FALSE(w.WorkingAtConsole(2, before.limitOrderId[i]));
    // Account 1 keeps its exits.
    EXPECT_TRUE(w.WorkingAtConsole(1, w.slot(1).stopOrderId[i]));
    EXPECT_NE(w.StoredInt(catalogue::LastStopOrderId(k, TwsIndex::Tws1)), 0);
  }
  for (const std::string& error : w.events.errors) {
    EXPECT_NE(error.find(" 202 Order Canceled"), std::string::npos)
        << error;  // the console confirms
  }

  w.status.Clear();
  w.exits.CancelAccountExits(TwsIndex::Tws2);  // nothing left: nothing said
  EXPECT_TRUE(w.status.lines.empty());
}

TEST(ExitsCancel, AFailedWriteIsReportedAndTheIdsAreClearedAllTheSame) {
  ExitsWorld w(1);
  FillEntries(w, 1);
  const AccountSlot before = w.slot(1);
  // The stored key goes away under the open registry: every write fails.
  CRegistry& reg = w.LastOrders();
  ASSERT_TRUE(reg.DeleteKey(catalogue::SessionKey(1, catalogue::Key::LastOrders)));

  w.exits.CancelAccountExits(TwsIndex::Tws1);
  w.Pump();
  const std::vector<std::pair<std::string, StatusKind>> expected{
      {"TWS1: Limit Order 1 being cancelled", StatusKind::Info},
      {"Windows registry error", StatusKind::Notice},
      {"TWS1: Stop Order 1 being cancelled", StatusKind::Info},
      {"Windows registry error", StatusKind::Notice},
  };
  EXPECT_EQ(w.status.lines, expected);
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).limitOrderId[1], 0);
  EXPECT_FALSE(w.WorkingAtConsole(1, before.stopOrderId[1]));
  EXPECT_FALSE(w.WorkingAtConsole(1, before.limitOrderId[1]));
}

}  // namespace
}  // namespace kestrun

namespace kestrun {
namespace {

// A stop moved while its console has stopped answering is said to wait,
// and moves once the console answers again.
TEST(ExitsReprice, AMoveIntoAConsoleThatIsNotAnsweringIsSaidToWait) {
  testing::ExitsWorld w(1);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  const int stop_id = w.slot(1).stopOrderId[1];
  ASSERT_NE(stop_id, 0);
  w.console(1).SetStalled(true);
  for (int ms = 0; ms <= CTws::kNotAnswering_ms; ms += 1000) {
    w.timers.AdvanceMs(1000);
    w.Pump();
  }
  ASSERT_FALSE(w.link(1).answering());
  w.shared.newStopPrice = 5995.0;
  w.exits.RepriceStops();
  EXPECT_TRUE(w.HasLine(Format("TWS1: order id %i waits: the console is not answering", stop_id)));
  w.console(1).SetStalled(false);
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, stop_id)->request.aux_price, 5995.0);
}

}  // namespace
}  // namespace kestrun
