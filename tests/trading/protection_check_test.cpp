// The protection check against the simulated consoles: what it says about
// an uncovered position, orders that would add to a position and orders
// working while flat; that it says it once and only within a second; and
// its two mends, each after a question.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/Palette.h"
#include "tests/trading/exits_world.h"
#include "trading/PriceGrid.h"
#include "trading/ProtectionCheck.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

struct ProtectedWorld : ExitsWorld {
  explicit ProtectedWorld(int accounts) : ExitsWorld(accounts, /*partial_fills=*/true) {
    settings.contract.symbol = "ES";
    settings.useStopExit = true;
    settings.useLimitExits = true;
  }
  // Long Entry at market, every entry filled and its exits working.
  void GoLong(const char* size) {
    controls.SetText(mw::kOrderSize, size);
    entry.OnActionButton(ActionButton::LongEntry);
    for (int i = 0; i < 4; ++i) Quote(6000.00, 6000.25, 6000.25);
    Settle();
  }
  // Time for the check to run twice after the last report.
  void Settle() {
    for (int i = 0; i < 4; ++i) {
      timers.AdvanceMs(ProtectionCheck::kSettle_ms);
      Pump();
    }
  }
  int Alerts() const {
    int count = 0;
    for (const auto& [line, kind] : status.lines) count += kind == StatusKind::Alert ? 1 : 0;
    return count;
  }
  std::vector<std::string> AlertTexts() const {
    std::vector<std::string> out;
    for (const auto& [line, kind] : status.lines) {
      if (kind == StatusKind::Alert) out.push_back(line);
    }
    return out;
  }
  AccountBook& book(int n) { return books[static_cast<std::size_t>(n - 1)]; }
  bool Marked(int n) const {
    return orders_list.BackgroundAt(n - 1, mw::orders::kColTws) == palette::kDarkRed;
  }
  // An order of ours the program does not track, as another session of it
  // (or a script on the same client id) would leave it.
  int PlaceUntracked(int n, const std::string& action, int quantity, const std::string& type,
                     double price) {
    const int id = slot(n).nextOrderId++;
    const ContractDescription& c = settings.contract;
    const std::string group = link(n).ocaGroup();
    link(n).set_ocaGroup("");  // in no group of the program's
    link(n).placeOrder(id, c,
                       Order{*SideFromText(action), quantity, *TypeFromText(type),
                             type == "LMT" ? price : 0.0, type == "STP" ? price : 0.0, 0.0});
    link(n).set_ocaGroup(group);
    Pump();
    return id;
  }

  ProtectionCheck& check = loop.protection();
};

struct LineCase {
  const char* name;
  std::function<void(ProtectedWorld&)> make;
  std::function<std::string(ProtectedWorld&)> line;
};

TEST(ProtectionCheck, SaysWhatIsWrongOnceAndWhenItIsInOrderAgain) {
  const LineCase cases[] = {
      {"a stop cancelled at the console",
       [](ProtectedWorld& w) {
         w.console(2).engine().Cancel(sim::OrderKey{0, w.slot(2).stopOrderId[1]});
       },
       [](ProtectedWorld&) {
         return std::string("TWS2: LONG 3 ES: 3 not covered by a working stop");
       }},
      {"a buy stop while long",
       [](ProtectedWorld& w) { w.PlaceUntracked(1, "BUY", 1, "STP", 6010.00); },
       [](ProtectedWorld& w) {
         return Format("TWS1: LONG 3 ES: orders %i would add to the position",
                       w.slot(1).nextOrderId - 1);
       }},
      {"a sell limit beside the exits",
       [](ProtectedWorld& w) { w.PlaceUntracked(1, "SELL", 2, "LMT", 6010.00); },
       [](ProtectedWorld& w) {
         const AccountSlot& a = w.slot(1);
         return Format("TWS1: LONG 3 ES: orders %i, %i, %i could close 2 more than the position",
                       a.stopOrderId[1], a.limitOrderId[1], a.nextOrderId - 1);
       }},
      {"flat with the exits still working",
       [](ProtectedWorld& w) {
         // The position is closed by an order of its own; the exits stay.
         w.PlaceUntracked(1, "SELL", 3, "MKT", 0.0);
         for (int i = 0; i < 3; ++i) w.Quote(6000.00, 6000.25, 6000.00);
       },
       [](ProtectedWorld& w) {
         return Format("TWS1: flat with working orders %i, %i", w.slot(1).stopOrderId[1],
                       w.slot(1).limitOrderId[1]);
       }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProtectedWorld w(2);
    w.GoLong("3");
    ASSERT_EQ(w.Alerts(), 0) << w.AlertTexts().front();
    ASSERT_FALSE(w.Marked(1));

    c.make(w);
    const std::string expected = c.line(w);
    w.Pump();
    for (int i = 0; i < 4; ++i) {  // flagged within a second of the report
      w.timers.AdvanceMs(250);
      w.Pump();
    }
    EXPECT_EQ(w.AlertTexts(), std::vector<std::string>{expected});
    EXPECT_EQ(w.status.trade_log.back(), expected);
    const int flagged = expected[3] - '0';
    EXPECT_TRUE(w.Marked(flagged));
    EXPECT_FALSE(w.Marked(3 - flagged));

    // More reports that change nothing about it say nothing more.
    w.Quote(6000.25, 6000.50, 6000.25);
    w.Settle();
    EXPECT_EQ(w.Alerts(), 1);
  }
}

TEST(ProtectionCheck, ReportsInFlightRaiseNothing) {
  // Partial fills grow the exits one report at a time: the check never
  // sees a moment worth flagging, with fractional pairs and in mode 2 too.
  ProtectedWorld w(3);
  w.settings.fractionalExits = true;
  for (int& size : w.market.limitSize) size = 1;
  w.shared.tradingMode = 2;
  w.controls.SetText(mw::kOrderSize, "3");
  w.entry.OnActionButton(ActionButton::LongEntry);
  for (int i = 0; i < 6; ++i) {
    w.timers.AdvanceMs(100);
    w.Quote(6000.00, 6000.25, 6000.25);
  }
  w.Settle();
  for (int n = 1; n <= 3; ++n) {
    w.slot(n).position = static_cast<int>(w.Position(n));
    ASSERT_EQ(w.slot(n).position, 6);
  }
  w.entry.OnActionButton(ActionButton::ReverseShort);
  for (int i = 0; i < 6; ++i) {
    w.timers.AdvanceMs(100);
    w.Quote(6000.00, 6000.25, 6000.00);
  }
  w.Settle();
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(w.Position(n), -6.0);
  EXPECT_EQ(w.Alerts(), 0) << w.AlertTexts().front();
}

TEST(ProtectionCheck, PlacingTheMissingStopsAfterYes) {
  ProtectedWorld w(2);
  w.GoLong("3");
  const int cancelled = w.slot(2).stopOrderId[1];
  w.console(2).engine().Cancel(sim::OrderKey{0, cancelled});
  w.Settle();
  ASSERT_TRUE(w.Marked(2));

  // No (the default) places nothing.
  w.prompter.Answer(PromptAnswer::No);
  w.check.PlaceMissingStops();
  const double average = w.book(2).Find(w.slot(2).entryOrderId)->average_fill_price;
  const double stop_price = OnTickGrid(average - 2.0, 0.25);
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, std::string(ProtectionCheck::kAskPlaceStops) +
                                            Format("\nTWS2: SELL 3 ES STP %.2f", stop_price));
  EXPECT_EQ(w.prompter.shown()[0].buttons, PromptButtons::YesNo);
  w.Settle();
  EXPECT_TRUE(w.Marked(2));

  w.prompter.Answer(PromptAnswer::Yes);
  w.check.PlaceMissingStops();
  w.Settle();
  const int placed = w.slot(2).stopOrderId[1];
  ASSERT_NE(placed, cancelled);
  const sim::SimOrder* stop = w.AtConsole(2, placed);
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(stop->IsWorking());
  EXPECT_EQ(stop->request.action, "SELL");
  EXPECT_EQ(stop->request.quantity, 3);
  EXPECT_EQ(stop->request.aux_price, stop_price);
  // It joins its pair's group: the target's fill still takes it away.
  EXPECT_EQ(stop->request.oca_group, ExitPairGroupName(w.slot(2).entryOrderId, 1));
  EXPECT_FALSE(w.Marked(2));
  EXPECT_TRUE(w.HasLine("TWS2: protection in order again"));
  EXPECT_EQ(w.status.trade_log.back(), "TWS2: protection in order again");

  w.prompter.Clear();
  w.check.PlaceMissingStops();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, ProtectionCheck::kNothingMissing);
}

// While an account's link is down its book cannot tell what is bare: the
// mend says so instead of telling every position covered, places nothing
// for it, and still offers what the accounts it can see need.
TEST(ProtectionCheck, PlacingTheMissingStopsSaysWhichAccountsItCannotSee) {
  ProtectedWorld w(2);
  w.GoLong("3");
  for (int n = 1; n <= 2; ++n)
    w.console(n).engine().Cancel(sim::OrderKey{0, w.slot(n).stopOrderId[1]});
  w.Settle();
  w.console(2).DropConnections();
  w.Pump();
  const std::string unseen = "TWS2" + std::string(ProtectionCheck::kCannotSeeSuffix);

  w.prompter.Answer(PromptAnswer::No);
  w.check.PlaceMissingStops();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  const std::string& asked = w.prompter.shown()[0].text;
  EXPECT_TRUE(asked.starts_with(std::string(ProtectionCheck::kAskPlaceStops) + "\nTWS1: SELL 3"))
      << asked;
  EXPECT_TRUE(asked.ends_with("\n" + unseen)) << asked;

  // TWS1 mended, only the unseen account is left: no claim that all is covered.
  w.prompter.Answer(PromptAnswer::Yes);
  w.check.PlaceMissingStops();
  w.Settle();
  EXPECT_TRUE(w.check.Assess(TwsIndex::Tws1).empty());
  const int orders_at_2 = static_cast<int>(w.console(2).engine().orders().size());
  w.prompter.Clear();
  w.check.PlaceMissingStops();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, unseen);
  EXPECT_EQ(w.prompter.shown()[0].buttons, PromptButtons::Ok);
  EXPECT_EQ(static_cast<int>(w.console(2).engine().orders().size()), orders_at_2);
}

// A stop the console refuses, new or grown, while the entry still fills in
// parts: tried once more a moment later, sized from the book as it then
// stands, so the position ends covered exactly; refused again, it is an
// alarm that says what is left without a stop.
TEST(ProtectionCheck, ARefusedStopIsTriedOnceMoreFromTheBook) {
  struct Case {
    const char* name;
    sim::RefusedRequest request;
    int code;
    bool twice;
  };
  const Case cases[] = {
      {"new stop", sim::RefusedRequest::NewOrder, 434, false},
      {"growth", sim::RefusedRequest::Modify, 201, false},
      {"new stop, twice", sim::RefusedRequest::NewOrder, 110, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProtectedWorld w(1);
    // An entry resting below the market, filled one contract a trade.
    w.controls.SetText(mw::kOrderSize, "3");
    w.entry.SelectOrderType(mw::kTypeLimit);
    w.shared.entryLimitPriceText = "5990";
    w.entry.OnActionButton(ActionButton::LongEntry);
    w.Pump();
    // The first modification is the stop's growth for the second part.
    w.console(1).engine().RefuseNext(c.request, c.code);
    for (int i = 0; i < 4; ++i) w.Quote(5989.75, 5990.00, 5990.00);
    ASSERT_EQ(w.console(1).engine().refusal_count(), 1u);
    if (c.twice) w.console(1).engine().RefuseNext(sim::RefusedRequest::NewOrder, c.code);
    w.Settle();
    ASSERT_EQ(w.Position(1), 3.0);
    double cover = 0.0;
    for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt)) {
      if (o->request.order_type == "STP" && o->request.action == "SELL")
        cover += o->request.quantity - o->filled;
    }
    const std::string given_up = Format(
        "TWS1: LONG 3 ES: the console refused the stop for 3 (code %i): 3 are not covered", c.code);
    if (c.twice) {
      EXPECT_EQ(cover, 0.0);
      EXPECT_EQ(w.console(1).engine().refusal_count(), 2u);
      EXPECT_TRUE(w.HasLine(given_up));
    } else {
      EXPECT_EQ(cover, 3.0);
      EXPECT_FALSE(w.HasLine(given_up));
      EXPECT_EQ(w.console(1).engine().refusal_count(), 1u);
    }
  }
}

// A resting priced close is the program's own: the mend leaves it, and
// an order the mend cancels has its id kept from being sent again.
TEST(ProtectionCheck, TheMendLeavesARestingCloseAndRecordsItsCancels) {
  ProtectedWorld w(1);
  w.GoLong("2");
  const int stray = w.PlaceUntracked(1, "BUY", 1, "STP", 6010.00);
  const int close = w.PlaceUntracked(1, "SELL", 2, "LMT", 6100.00);
  w.slot(1).closingOrderId = close;  // as a priced Long Exit leaves it
  w.prompter.Answer(PromptAnswer::Yes);
  w.check.CancelUntrackedOrders();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, std::string(ProtectionCheck::kAskCancelUntracked) +
                                            Format("\nTWS1: order %i BUY 1 ES STP 6010.00", stray));
  EXPECT_TRUE(w.slot(1).cancelSent.contains(stray));
  w.Settle();
  EXPECT_FALSE(w.WorkingAtConsole(1, stray));
  EXPECT_TRUE(w.WorkingAtConsole(1, close));
}

// An exit pair of an earlier entry covers part of the position though no
// slot names it: the mend leaves it while the account holds a position.
TEST(ProtectionCheck, TheMendLeavesAnEarlierPairWhileInPosition) {
  ProtectedWorld w(1);
  w.GoLong("2");
  const int earlier = w.slot(1).nextOrderId++;
  w.link(1).set_ocaGroup(ExitPairGroupName(earlier - 10, 1));
  w.link(1).placeOrder(earlier, w.settings.contract,
                       Order{OrderSide::Sell, 1, OrderType::Stop, 0.0, 5990.0, 0.0});
  w.Pump();
  ASSERT_TRUE(w.WorkingAtConsole(1, earlier));
  w.prompter.Answer(PromptAnswer::Yes);
  w.check.CancelUntrackedOrders();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(w.prompter.shown()[0].text, ProtectionCheck::kNothingUntracked);
  w.Settle();
  EXPECT_TRUE(w.WorkingAtConsole(1, earlier));
}

// The console cancelled the first entry's stop, then an entry added to the
// position with a pair of its own: the missing stop joins the first pair's
// group, where its target works alone, so the two pairs together close no
// more than the position.
TEST(ProtectionCheck, TheMissingStopJoinsTheEarlierPairWhoseTargetWorksAlone) {
  ProtectedWorld w(1);
  w.GoLong("2");
  const int first_entry = w.slot(1).entryOrderId;
  const int first_target = w.slot(1).limitOrderId[1];
  w.console(1).engine().Cancel(sim::OrderKey{0, w.slot(1).stopOrderId[1]});
  w.Settle();
  w.GoLong("2");
  ASSERT_NE(w.slot(1).entryOrderId, first_entry);
  ASSERT_EQ(w.Position(1), 4.0);
  ASSERT_TRUE(w.WorkingAtConsole(1, first_target));
  ASSERT_EQ(w.check.Assess(TwsIndex::Tws1).uncovered, 2);

  w.prompter.Answer(PromptAnswer::Yes);
  w.check.PlaceMissingStops();
  w.Settle();
  const ProtectionFinding f = w.check.Assess(TwsIndex::Tws1);
  EXPECT_TRUE(f.empty()) << w.check.Describe(TwsIndex::Tws1, f);
  int in_first_group = 0;
  for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt)) {
    if (o->request.order_type == "STP" && o->request.oca_group == ExitPairGroupName(first_entry, 1))
      in_first_group += static_cast<int>(o->request.quantity);
  }
  EXPECT_EQ(in_first_group, 2);
}

TEST(ProtectionCheck, CancellingTheUntrackedOrdersAfterYes) {
  ProtectedWorld w(2);
  w.GoLong("2");
  const int wrong_side = w.PlaceUntracked(1, "BUY", 1, "STP", 6010.00);
  const int far_target = w.PlaceUntracked(2, "SELL", 1, "LMT", 6100.00);
  w.Settle();
  ASSERT_TRUE(w.Marked(1));

  w.prompter.Answer(PromptAnswer::Yes);
  w.check.CancelUntrackedOrders();
  ASSERT_EQ(w.prompter.shown().size(), 1u);
  EXPECT_EQ(
      w.prompter.shown()[0].text,
      std::string(ProtectionCheck::kAskCancelUntracked) +
          Format("\nTWS1: order %i BUY 1 ES STP 6010.00\nTWS2: order %i SELL 1 ES LMT 6100.00",
                 wrong_side, far_target));
  w.Settle();
  EXPECT_FALSE(w.WorkingAtConsole(1, wrong_side));
  EXPECT_FALSE(w.WorkingAtConsole(2, far_target));
  EXPECT_TRUE(w.HasLine(Format("TWS1: Canceling Order %i", wrong_side)));
  // The tracked exits stay.
  for (int n = 1; n <= 2; ++n) {
    EXPECT_TRUE(w.WorkingAtConsole(n, w.slot(n).stopOrderId[1])) << n;
    EXPECT_TRUE(w.WorkingAtConsole(n, w.slot(n).limitOrderId[1])) << n;
  }
  EXPECT_FALSE(w.Marked(1));
  EXPECT_TRUE(w.HasLine("TWS1: protection in order again"));
}

// On a flat account, an exit that nothing else will end is cancelled once
// the check has seen the account flat twice: one of an earlier pair no slot
// names, and one whose partner is gone. An order in no exit group of the
// program's (another session's, a script's) and a pair whose both orders
// work are left as they are.
TEST(ProtectionCheck, AFlatAccountsLeftExitsAreCancelledByTheCheck) {
  ProtectedWorld w(1);
  w.GoLong("2");
  AccountSlot& a = w.slot(1);
  const int pair_stop = a.stopOrderId[1];
  const int pair_limit = a.limitOrderId[1];
  const int earlier = a.nextOrderId++;
  w.link(1).set_ocaGroup(ExitPairGroupName(earlier - 10, 1));
  w.link(1).placeOrder(earlier, w.settings.contract,
                       Order{OrderSide::Sell, 1, OrderType::Limit, 6100.0, 0.0, 0.0});
  w.Pump();
  const int foreign = w.PlaceUntracked(1, "SELL", 1, "LMT", 6200.00);
  ASSERT_TRUE(w.WorkingAtConsole(1, earlier));
  w.PlaceUntracked(1, "SELL", 2, "MKT", 0.0);
  for (int i = 0; i < 3; ++i) w.Quote(6000.00, 6000.25, 6000.00);
  w.Settle();
  EXPECT_FALSE(w.WorkingAtConsole(1, earlier));
  EXPECT_TRUE(w.HasLine(Format(
      "TWS1: LMT order %i of an earlier exit pair works on the flat account: being cancelled",
      earlier)));
  EXPECT_TRUE(w.WorkingAtConsole(1, foreign));
  EXPECT_TRUE(w.WorkingAtConsole(1, pair_stop));
  EXPECT_TRUE(w.WorkingAtConsole(1, pair_limit));

  // The pair's stop goes at the console: its target has nothing to close.
  w.console(1).engine().Cancel(sim::OrderKey{0, pair_stop});
  w.Pump();
  w.Settle();
  EXPECT_FALSE(w.WorkingAtConsole(1, pair_limit));
  EXPECT_TRUE(
      w.HasLine(Format("TWS1: LMT order %i of an exit pair whose partner is gone works on "
                       "the flat account: being cancelled",
                       pair_limit)));
  EXPECT_TRUE(w.WorkingAtConsole(1, foreign));
}

}  // namespace
}  // namespace kestrun
