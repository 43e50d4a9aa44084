// Attached exits against the simulated console: first placement by side and
// stop type, the pair sizes as an entry fills in parts, distances of 0, and
// the moves of working exits. The entry's fills are reported by the test;
// the exits go through PlaceOrder to the console, which is checked too.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;

constexpr std::array<OrderKind, 6> kExitKinds{OrderKind::Stop1, OrderKind::Limit1,
                                              OrderKind::Stop2, OrderKind::Limit2,
                                              OrderKind::Stop3, OrderKind::Limit3};

struct SideCase {
  const char* name;
  const char* action;
  bool trailing;
  const char* exit_action;
  double stop;
  double limit;
};

TEST(ExitsAttach, FirstFillPlacesOnePairBySideAndStopType) {
  const SideCase cases[] = {
      {"long STP", "BUY", false, "SELL", 5998.00, 6004.00},
      {"short STP", "SELL", false, "BUY", 6002.00, 5996.00},
      {"long TRAIL", "BUY", true, "SELL", 5998.00, 6004.00},
      {"short TRAIL", "SELL", true, "BUY", 6002.00, 5996.00},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(1);
    w.settings.trailingStop = c.trailing;
    w.market.limitDistance[0] = 4.0;
    w.OpenBlankExitWindow();
    const int entry = w.RecordEntry(1, c.action, 3);
    w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);

    const std::string group = "SL" + std::to_string(entry) + "_1";
    const AccountSlot& a = w.slot(1);
    ASSERT_NE(a.stopOrderId[1], 0);
    ASSERT_NE(a.limitOrderId[1], 0);
    const OrderTicket& stop = w.ticket(1, OrderKind::Stop1);
    const OrderTicket& limit = w.ticket(1, OrderKind::Limit1);
    EXPECT_EQ(ActionText(stop.action), c.exit_action);
    EXPECT_EQ(stop.quantity, 3);
    EXPECT_EQ(stop.orderType, c.trailing ? OrderType::TrailingStop : OrderType::Stop);
    EXPECT_EQ(stop.auxPrice, c.stop);  // the stop price the texts show, for both types
    EXPECT_EQ(stop.ocaGroup, group);
    EXPECT_EQ(ActionText(limit.action), c.exit_action);
    EXPECT_EQ(limit.quantity, 3);
    EXPECT_EQ(limit.orderType, OrderType::Limit);
    EXPECT_EQ(limit.limitPrice, c.limit);
    EXPECT_EQ(limit.ocaGroup, group);
    EXPECT_EQ(a.origStopPrice, c.stop);
    EXPECT_EQ(w.link(1).ocaGroup(), group);

    // What the console holds: a trailing stop trails by the stop distance
    // from the stop price, it does not trail by the stop price.
    const sim::SimOrder* s = w.AtConsole(1, a.stopOrderId[1]);
    const sim::SimOrder* l = w.AtConsole(1, a.limitOrderId[1]);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(s->IsWorking());
    EXPECT_TRUE(l->IsWorking());
    EXPECT_EQ(s->request.order_type, Text(stop.orderType));
    EXPECT_EQ(s->request.action, c.exit_action);
    EXPECT_EQ(s->request.quantity, 3);
    if (c.trailing) {
      EXPECT_EQ(s->request.aux_price, 2.0);
      EXPECT_EQ(s->request.trail_stop_price, c.stop);
      EXPECT_EQ(s->TrailStopPrice(w.consoles.catalogue().at(w.es)), c.stop);
    } else {
      EXPECT_EQ(s->request.aux_price, c.stop);
    }
    EXPECT_EQ(l->request.limit_price, c.limit);
    EXPECT_EQ(s->request.oca_group, group);
    EXPECT_EQ(l->request.oca_group, group);

    EXPECT_TRUE(w.HasLine("TWS1 Stop OCA Group1: " + group));
    EXPECT_TRUE(w.HasLine("TWS1 Limit OCA Group1: " + group));
    EXPECT_TRUE(w.HasLine(Format("Stop Order Id1 TWS1: %i", a.stopOrderId[1])));
    EXPECT_TRUE(w.HasLine(Format("Limit Order Id1 TWS1: %i", a.limitOrderId[1])));
    EXPECT_EQ(w.StoredDouble(catalogue::OrigStopPrice1(TwsIndex::Tws1)), c.stop);
    EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex::Tws1)), a.stopOrderId[1]);
    EXPECT_EQ(w.ExitField(0), Format("%.2f", c.stop));
    EXPECT_EQ(w.ExitField(1), Format("%.2f", c.limit));
    EXPECT_TRUE(w.Logged(Format(
        " Status:  %i Filled Filled: 3 Remaining: 0 LastFill: 6000.000 AvgFill: 6000.000 (ENTRY)",
        entry)));
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

struct GrowthCase {
  const char* name;
  int mode;
  std::array<int, 3> sizes;
  bool fractional;
  int entry_quantity;
  std::vector<int> reports;          // filled quantity of each report
  std::array<int, 6> quantities;     // Stop1, Limit1, Stop2, Limit2, Stop3, Limit3; 0 = not placed
  std::vector<std::string> updated;  // the "updated" lines, in order
};

TEST(ExitsAttach, PairSizesAsTheEntryFillsInParts) {
  const std::string s1 = "TWS1: Stop Order1 updated";
  const std::string s3 = "TWS1: Stop Order3 updated";
  const GrowthCase cases[] = {
      {"fractional 1/1/1, reports 1, 2, 3",
       1,
       {1, 1, 1},
       true,
       3,
       {1, 2, 3},
       {1, 1, 1, 1, 1, 1},
       {}},  // no pair grows past its size: nothing is sent again
      {"fractional 1/1/1, reports 1, 3", 1, {1, 1, 1}, true, 3, {1, 3}, {1, 1, 1, 1, 1, 1}, {}},
      {"fractional 1/1/2, reports 1, 3, 4",
       1,
       {1, 1, 2},
       true,
       4,
       {1, 3, 4},
       {1, 1, 1, 1, 2, 2},
       {s3, "TWS1: Limit Order3 updated"}},
      // The last pair takes what the sizes before it leave: nothing goes bare.
      {"fractional 1/1/1, one report of 4", 1, {1, 1, 1}, true, 4, {4}, {1, 1, 1, 1, 2, 2}, {}},
      {"fractional 2/1/0 in mode 1, reports 1, 3",
       1,
       {2, 1, 0},
       true,
       3,
       {1, 3},
       {2, 2, 1, 1, 0, 0},
       {s1}},
      {"mode 2, single exit of 1, fill of 5", 2, {1, 0, 0}, false, 5, {5}, {5, 5, 0, 0, 0, 0}, {}},
      {"single exit of 1, reports 2, 3", 1, {1, 0, 0}, false, 3, {2, 3}, {3, 3, 0, 0, 0, 0}, {s1}},
      {"single exit of 2, reports 1, 2", 1, {2, 0, 0}, false, 2, {1, 2}, {2, 2, 0, 0, 0, 0}, {s1}},
      // In mode 2 the first pair grows whenever the fill passes what it holds.
      {"mode 2, single exit of 2, reports 3, 4",
       2,
       {2, 0, 0},
       false,
       4,
       {3, 4},
       {4, 4, 0, 0, 0, 0},
       {s1}},
      {"mode 2, fractional 1/1/1, reports 2, 6",
       2,
       {1, 1, 1},
       true,
       6,
       {2, 6},
       {2, 2, 2, 2, 2, 2},
       {}},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(1);
    w.shared.tradingMode = c.mode;
    w.settings.fractionalExits = c.fractional;
    for (int i = 0; i < 3; ++i) w.market.limitSize[i] = c.sizes[static_cast<std::size_t>(i)];
    const int entry = w.RecordEntry(1, "BUY", c.entry_quantity);
    for (int filled : c.reports) {
      const int remaining = c.entry_quantity - filled;
      w.Report(1, entry, remaining == 0 ? "Filled" : "Submitted", filled, remaining, 6000.00,
               6000.00);
    }
    for (std::size_t i = 0; i < kExitKinds.size(); ++i) {
      const OrderKind kind = kExitKinds[i];
      SCOPED_TRACE(Name(kind));
      const int id = w.slot(1).idSlot(kind);
      if (c.quantities[i] == 0) {
        EXPECT_EQ(id, 0);
        continue;
      }
      ASSERT_NE(id, 0);
      EXPECT_EQ(w.ticket(1, kind).quantity, c.quantities[i]);
      const sim::SimOrder* o = w.AtConsole(1, id);
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(o->IsWorking());
      EXPECT_EQ(o->request.quantity, c.quantities[i]);
      EXPECT_EQ(o->request.oca_group, ExitPairGroupName(entry, Pair(kind)));
    }
    std::vector<std::string> updated;
    for (const auto& [line, kind] : w.status.lines) {
      if (line.find("updated") != std::string::npos) updated.push_back(line);
    }
    EXPECT_EQ(updated, c.updated);
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

TEST(ExitsAttach, PartialEntryFillWarnsOnceAndTheExitsGrowAtTheConsole) {
  ExitsWorld w(1);
  w.market.limitSize[0] = 2;
  const int entry = w.RecordEntry(1, "BUY", 2);
  w.Report(1, entry, "Submitted", 1, 1, 6000.00, 6000.00);
  EXPECT_EQ(w.CountLines("TWS1: Caution! Filled: 1, Remaining:1"), 1);
  const int stop = w.slot(1).stopOrderId[1];
  const int limit = w.slot(1).limitOrderId[1];
  ASSERT_NE(stop, 0);
  EXPECT_EQ(w.AtConsole(1, stop)->request.quantity, 1);

  w.status.Clear();
  w.Report(1, entry, "Filled", 2, 0, 6000.00, 6000.00);
  EXPECT_EQ(w.slot(1).stopOrderId[1], stop);  // grown under its own id
  EXPECT_EQ(w.slot(1).limitOrderId[1], limit);
  EXPECT_EQ(w.AtConsole(1, stop)->request.quantity, 2);
  EXPECT_EQ(w.AtConsole(1, limit)->request.quantity, 2);
  EXPECT_EQ(w.TradeLines(), std::vector<std::string>{"TWS1: Stop Order1 updated"});
}

TEST(ExitsAttach, InPaperTradingAGrownExitIsAnnouncedAndNothingIsSent) {
  ExitsWorld w(1);
  w.settings.paperTrading = true;
  w.market.limitSize[0] = 2;
  const int entry = w.RecordEntry(1, "BUY", 2);
  w.Report(1, entry, "Submitted", 1, 1, 6000.00, 6000.00);
  ASSERT_NE(w.slot(1).stopOrderId[1], 0);
  w.status.Clear();
  w.Report(1, entry, "Filled", 2, 0, 6000.00, 6000.00);
  EXPECT_EQ(w.ticket(1, OrderKind::Stop1).quantity, 2);
  EXPECT_EQ(w.ticket(1, OrderKind::Limit1).quantity, 2);
  EXPECT_EQ(w.status.Texts(), std::vector<std::string>{"TWS1: Stop Order1 updated"});
  EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());
}

TEST(ExitsAttach, AReportWithoutAFillAttachesNothing) {
  ExitsWorld w(1);
  const int entry = w.RecordEntry(1, "BUY", 3);
  w.Report(1, entry, "Submitted", 0, 3, 0.0, 0.0);
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).limitOrderId[1], 0);
  EXPECT_TRUE(w.TradeLines().empty()) << w.TradeLines().front();
}

// Fills at several prices average off the tick grid (6000.125 on a 0.25
// grid); the exits still reach the console on it, where an off-grid price
// is refused (error 110) and the position would be left without exits.
TEST(ExitsAttach, AnAverageOffTheGridStillPlacesExitsOnIt) {
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "TRAIL" : "STP");
    ExitsWorld w(1);
    w.settings.trailingStop = trailing;
    const int entry = w.RecordEntry(1, "BUY", 2);
    w.Report(1, entry, "Filled", 2, 0, 6000.125, 6000.25);
    const AccountSlot& a = w.slot(1);
    const sim::SimOrder* stop = w.AtConsole(1, a.stopOrderId[1]);
    const sim::SimOrder* limit = w.AtConsole(1, a.limitOrderId[1]);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(stop->IsWorking());
    EXPECT_TRUE(limit->IsWorking());
    EXPECT_EQ(limit->request.limit_price, 6004.25);
    EXPECT_EQ(trailing ? stop->request.trail_stop_price : stop->request.aux_price, 5998.25);
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

struct DistanceCase {
  const char* name;
  double stop_distance;
  double limit_distance;
};

TEST(ExitsAttach, ADistanceOfZeroPlacesNothingButTheGroupIsAnnounced) {
  const DistanceCase cases[] = {
      {"no stop", 0.0, 4.0}, {"no target", 2.0, 0.0}, {"neither", 0.0, 0.0}};
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(1);
    w.market.stopDistance = c.stop_distance;
    w.market.limitDistance[0] = c.limit_distance;
    const int entry = w.RecordEntry(1, "BUY", 3);
    w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
    const std::string group = ExitPairGroupName(entry, 1);
    EXPECT_TRUE(w.HasLine("TWS1 Stop OCA Group1: " + group));
    EXPECT_TRUE(w.HasLine("TWS1 Limit OCA Group1: " + group));
    EXPECT_EQ(w.slot(1).stopOrderId[1] != 0, c.stop_distance > 0.0);
    EXPECT_EQ(w.slot(1).limitOrderId[1] != 0, c.limit_distance > 0.0);
    EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(),
              static_cast<std::size_t>((c.stop_distance > 0.0 ? 1 : 0) +
                                       (c.limit_distance > 0.0 ? 1 : 0)));
    EXPECT_TRUE(w.Logged(Format(
        " Status:  %i Filled Filled: 3 Remaining: 0 LastFill: 6000.000 AvgFill: 6000.000 (ENTRY)",
        entry)));
  }
}

// An entry that fills before the console has described the contract (a
// restored entry filling at the start, an order sent at once after it): no
// price can be put on the tick grid yet. The fill waits, told once, and
// gets its exits for all it filled when the tick size comes.
TEST(ExitsAttach, AFillBeforeTheContractIsDescribedGetsItsExitsWhenItIs) {
  for (const bool in_parts : {false, true}) {
    SCOPED_TRACE(in_parts ? "in parts" : "whole");
    ExitsWorld w(1);
    w.market.tickSize = 0.0;
    w.market.stopDistance = 0.0;
    for (double& d : w.market.limitDistance) d = 0.0;
    const int entry = w.RecordEntry(1, "SELL", 3);
    if (in_parts) w.Report(1, entry, "Submitted", 1, 2, 6000.00, 6000.00);
    w.Report(1, entry, "Filled", 3, 0, 6000.00, 6000.00);
    const std::string waiting = Format(
        "TWS1: entry %i filled before the console described the contract: its exits are "
        "placed once the tick size is known",
        entry);
    EXPECT_EQ(w.CountLines(waiting), 1);
    EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
    EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());

    w.market.tickSize = 0.25;
    w.market.stopDistance = 2.0;
    for (double& d : w.market.limitDistance) d = 4.0;
    w.loop.OnContractDescribed();
    w.Pump();
    EXPECT_TRUE(w.HasLine(
        Format("TWS1: the contract is described: entry %i's exits for 3 are placed now", entry)));
    const sim::SimOrder* stop = w.AtConsole(1, w.slot(1).stopOrderId[1]);
    const sim::SimOrder* limit = w.AtConsole(1, w.slot(1).limitOrderId[1]);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(stop->IsWorking());
    EXPECT_EQ(stop->request.action, "BUY");
    EXPECT_EQ(stop->request.quantity, 3);
    EXPECT_EQ(stop->request.aux_price, 6002.00);
    EXPECT_EQ(limit->request.quantity, 3);
    EXPECT_EQ(limit->request.limit_price, 5996.00);
    // Told and placed once: a second description places nothing more.
    w.loop.OnContractDescribed();
    w.Pump();
    EXPECT_EQ(w.console(1).engine().WorkingOrders(std::nullopt).size(), 2u);
  }
}

// The target fills 1 of 2 while the entry is still filling; the group
// takes that 1 off the stop at the console. When the entry fills on, the
// target grows to the whole and the stop to what the position still needs:
// a growth of the stop to the whole had undone the group's reduction, and
// the stop covered more than the position.
TEST(ExitsAttach, AGrowthAfterThePartnersPartFillKeepsTheGroupsReduction) {
  ExitsWorld w(1, true);
  const int entry = w.RecordEntry(1, "BUY", 4);
  w.ReportToLoop(1, entry, "Submitted", 2, 2, 6000.00, 6000.00);
  const int stop = w.slot(1).stopOrderId[1];
  const int target = w.slot(1).limitOrderId[1];
  w.Quote(6004.00, 6004.25);  // one quote: the target fills one part
  ASSERT_EQ(w.AtConsole(1, target)->filled, 1.0);
  ASSERT_EQ(w.AtConsole(1, stop)->request.quantity, 1.0);
  w.Quote(6000.00, 6000.25);
  w.ReportToLoop(1, entry, "Filled", 4, 0, 6000.00, 6000.00);
  // Long 4 bought, 1 sold by the target: 3 to cover.
  EXPECT_EQ(w.AtConsole(1, target)->request.quantity, 4.0);
  EXPECT_EQ(w.AtConsole(1, target)->Remaining(), 3.0);
  EXPECT_EQ(w.AtConsole(1, stop)->request.quantity, 3.0);
  EXPECT_TRUE(w.AtConsole(1, stop)->IsWorking());
}

TEST(ExitsAttach, FractionalGroupsAndTextsOnAccountTwo) {
  ExitsWorld w(2);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = w.market.limitSize[1] = w.market.limitSize[2] = 1;
  w.OpenBlankExitWindow();
  const int entry = w.RecordEntry(2, "SELL", 3);
  w.Report(2, entry, "Filled", 3, 0, 6000.00, 6000.00);
  for (int k = 1; k <= 3; ++k) {
    const std::string group = ExitPairGroupName(entry, k);
    EXPECT_TRUE(
        w.HasLine((k == 3 ? "TWS2 OCA Group3: " : Format("TWS2 Stop OCA Group%i: ", k)) + group));
    EXPECT_TRUE(w.HasLine(Format("TWS2 Limit OCA Group%i: ", k) + group));
    EXPECT_EQ(w.ticket(2, StopKind(k)).ocaGroup, group);
    EXPECT_EQ(w.AtConsole(2, w.slot(2).stopOrderId[static_cast<std::size_t>(k)])->request.oca_group,
              group);
    EXPECT_EQ(
        w.AtConsole(2, w.slot(2).limitOrderId[static_cast<std::size_t>(k)])->request.limit_price,
        5996.00);
  }
  // One " (ENTRY)" for each stop placed.
  EXPECT_TRUE(
      w.Logged(Format("Status - Tws2:%i Filled Filled:3 Remaining:0 LastFill:6000.00 "
                      "AvgFill:6000.00 (ENTRY) (ENTRY) (ENTRY)",
                      entry)));
  // Account 2 shows its stop in the exit window like the others do.
  EXPECT_EQ(w.ExitField(0), "6002.00");
  EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());
}

TEST(ExitsAttach, GrowingATrailingStopKeepsTheStopItHasTrailedTo) {
  ExitsWorld w(1);
  w.settings.trailingStop = true;
  w.market.limitSize[0] = 2;
  w.market.limitDistance[0] = 10.0;
  const int entry = w.RecordEntry(1, "BUY", 2);
  w.Report(1, entry, "Submitted", 1, 1, 6000.00, 6000.00);
  const int stop = w.slot(1).stopOrderId[1];
  const sim::Instrument& es = w.consoles.catalogue().at(w.es);
  ASSERT_EQ(w.AtConsole(1, stop)->TrailStopPrice(es), 5998.00);

  w.Quote(6003.00, 6003.25, 6003.00);  // a new high: the stop follows to 6001
  ASSERT_EQ(w.AtConsole(1, stop)->TrailStopPrice(es), 6001.00);
  w.Report(1, entry, "Filled", 2, 0, 6000.00, 6000.00);
  EXPECT_EQ(w.AtConsole(1, stop)->request.quantity, 2);
  EXPECT_EQ(w.AtConsole(1, stop)->request.aux_price, 2.0);
  EXPECT_EQ(w.AtConsole(1, stop)->TrailStopPrice(es), 6001.00);
  EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
}

}  // namespace
}  // namespace kestrun
