// Exits held by the console: every entry goes out with its exit pairs
// attached, so a fill while the program runs, is dead or has lost its link
// is covered at the console at once; against the simulated consoles under
// both readings of a partly filled parent.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

// The console's working orders of account n, "id action qty type price parent".
std::vector<std::string> Working(ExitsWorld& w, int n) {
  std::vector<std::string> out;
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
    const sim::OrderRequest& r = o->request;
    const double price = r.order_type == "LMT" ? r.limit_price : r.aux_price;
    out.push_back(Format("%i %s %g %s %.2f %i", r.order_id, r.action.c_str(), r.quantity,
                         r.order_type.c_str(), price, r.parent_id));
  }
  return out;
}

struct HeldWorld : ExitsWorld {
  explicit HeldWorld(int accounts, sim::ChildRelease release = sim::ChildRelease::WhenParentFilled,
                     bool partial_fills = false)
      : ExitsWorld(accounts, partial_fills) {
    settings.heldExits = true;
    for (int n = 1; n <= accounts; ++n) console(n).engine().set_child_release(release);
    controls.SetText(mw::kOrderSize, "2");
  }
  // Time passes (the protection check looks a moment after a change).
  void Run(int ms) {
    for (int done = 0; done < ms; done += 250) {
      timers.AdvanceMs(250);
      Pump();
    }
  }
  // A buy limit below the market: it rests until the market comes to it.
  void RestingLongEntry(const char* price) {
    shared.entryLimitPriceText = price;
    entry.SelectOrderType(mw::kTypeLimit);
    entry.OnActionButton(ActionButton::LongEntry);
    Pump();
  }
};

void ExpectFlatWithNothingWorking(HeldWorld& w, int accounts) {
  for (int n = 1; n <= accounts; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), 0.0);
    EXPECT_TRUE(Working(w, n).empty());
  }
}

enum class Program { Running, Killed, LinkDown };

struct FillCase {
  const char* name;
  int accounts;
  Program program;
  sim::ChildRelease release;
};

class HeldExitsFill : public ::testing::TestWithParam<FillCase> {};

// The entry rests with its stop and target held; it fills while the program
// runs, is dead (nothing hears the consoles) or has lost its link; the
// market then falls through the stop, which the console works by itself.
TEST_P(HeldExitsFill, TheConsoleWorksTheExitsAtOnce) {
  const FillCase& p = GetParam();
  HeldWorld w(p.accounts, p.release);
  w.RestingLongEntry("5999");
  for (int n = 1; n <= p.accounts; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    const int entry = a.entryOrderId;
    ASSERT_NE(entry, 0);
    // One commit before any frame: the store holds the family's ids.
    EXPECT_EQ(w.StoredInt(catalogue::LastOrderId(TwsIndex(n))), entry);
    EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex(n))), entry + 1);
    EXPECT_EQ(w.StoredInt(catalogue::LastLimitOrderId(1, TwsIndex(n))), entry + 2);
    EXPECT_EQ(a.stopOrderId[1], entry + 1);
    EXPECT_EQ(a.limitOrderId[1], entry + 2);
    EXPECT_EQ(Working(w, n), (std::vector<std::string>{
                                 Format("%i BUY 2 LMT 5999.00 0", entry),
                                 Format("%i SELL 2 STP 5997.00 %i", entry + 1, entry),
                                 Format("%i SELL 2 LMT 6003.00 %i", entry + 2, entry),
                             }));
    const sim::SimOrder* stop = w.AtConsole(n, entry + 1);
    EXPECT_EQ(stop->request.oca_group, ExitPairGroupName(entry, 1));
    EXPECT_EQ(stop->request.oca_type, 2);
    EXPECT_EQ(w.AtConsole(n, entry + 2)->request.oca_group, stop->request.oca_group);
    EXPECT_FALSE(stop->released);
  }
  if (p.program == Program::Killed) w.events.loop = nullptr;
  if (p.program == Program::LinkDown) {
    for (int n = 1; n <= p.accounts; ++n) w.console(n).DropConnections();
    w.Pump();
  }
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  for (int n = 1; n <= p.accounts; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), 2.0);
    const int entry = w.slot(n).entryOrderId;
    EXPECT_TRUE(w.AtConsole(n, entry + 1)->released);
    // Nothing more at the console: the program placed no second set.
    EXPECT_EQ(Working(w, n).size(), 2u);
  }
  if (p.program == Program::Running) {
    for (int n = 1; n <= p.accounts; ++n) {
      EXPECT_TRUE(w.HasLine(Format("TWS%i: SELL 2 ES 5997.000 STP", n)));
      EXPECT_FALSE(w.HasLine(Format("Stop Order Id1 TWS%i: %i", n, w.slot(n).entryOrderId + 3)));
    }
  }
  // The stop fills at the console, program or not.
  w.Quote(5996.50, 5996.75, 5996.75);
  w.Quote(5996.50, 5996.75, 5996.50);
  ExpectFlatWithNothingWorking(w, p.accounts);
}

constexpr auto kWhole = sim::ChildRelease::WhenParentFilled;
constexpr auto kParts = sim::ChildRelease::WithParentFills;
INSTANTIATE_TEST_SUITE_P(Table, HeldExitsFill,
                         ::testing::Values(FillCase{"Running1", 1, Program::Running, kWhole},
                                           FillCase{"Running3", 3, Program::Running, kParts},
                                           FillCase{"Killed1", 1, Program::Killed, kWhole},
                                           FillCase{"Killed3", 3, Program::Killed, kParts},
                                           FillCase{"LinkDown2", 2, Program::LinkDown, kWhole},
                                           FillCase{"LinkDown3", 3, Program::LinkDown, kParts}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PartCase {
  const char* name;
  sim::ChildRelease release;
  bool rest_fills;  // the entry's rest fills (else the trader cancels it)
};

class HeldExitsPartialFill : public ::testing::TestWithParam<PartCase> {};

// Half of the entry fills, then the rest fills or is cancelled. The program
// covers the part itself until the console's children work (a console may
// hold them until the entry has filled completely), and never for more
// than the position: the own stop sits in the pair's reducing group.
TEST_P(HeldExitsPartialFill, EveryPartIsCoveredAndNeverOverClosed) {
  const PartCase& p = GetParam();
  HeldWorld w(2, p.release, /*partial_fills=*/true);
  w.RestingLongEntry("5999");
  w.Quote(5998.75, 5999.00);  // one market event: half of the entry fills
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    const int entry = a.entryOrderId;
    ASSERT_EQ(w.Position(n), 1.0);
    const int own = w.loop.held_exits().CoverId(TwsIndex(n), 1);
    ASSERT_NE(own, 0);
    EXPECT_EQ(w.StoredInt(HeldExits::CoverIdName(1, TwsIndex(n))), own);
    const sim::SimOrder* cover = w.AtConsole(n, own);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->request.quantity, 1);
    EXPECT_EQ(cover->request.parent_id, 0);
    EXPECT_EQ(cover->request.aux_price, 5997.00);
    EXPECT_EQ(cover->request.oca_group, ExitPairGroupName(entry, 1));
    EXPECT_EQ(cover->request.oca_type, 2);
    // The slot's exits are still the console's children.
    EXPECT_EQ(a.stopOrderId[1], entry + 1);
    w.Run(1000);
    EXPECT_TRUE(w.loop.protection().Assess(TwsIndex(n)).empty());
  }
  if (p.rest_fills) {
    w.Quote(5998.50, 5998.75);
  } else {
    w.loop.cancel_orders().CancelEntryOrders();
    w.Pump();
  }
  const bool children_kept = p.rest_fills || p.release == sim::ChildRelease::WithParentFills;
  const double held = p.rest_fills ? 2.0 : 1.0;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    EXPECT_EQ(w.Position(n), held);
    if (p.rest_fills) {
      // The children cover it all: the own stop is gone.
      EXPECT_EQ(w.loop.held_exits().CoverId(TwsIndex(n), 1), 0);
      EXPECT_EQ(Working(w, n).size(), 2u);
    } else if (!children_kept) {
      // The console took the children with the entry: the own stop is Stop 1.
      ASSERT_NE(a.stopOrderId[1], 0);
      EXPECT_EQ(w.AtConsole(n, a.stopOrderId[1])->request.parent_id, 0);
      EXPECT_EQ(w.AtConsole(n, a.stopOrderId[1])->request.quantity, 1);
      EXPECT_EQ(a.limitOrderId[1], 0);
      EXPECT_EQ(Working(w, n).size(), 1u);
      EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex(n))), a.stopOrderId[1]);
    }
    w.Run(1000);
    EXPECT_TRUE(w.loop.protection().Assess(TwsIndex(n)).empty());
  }
  // The market falls through every stop: each account ends flat, not short.
  w.Quote(5996.50, 5996.75, 5996.75);
  w.Quote(5996.50, 5996.75, 5996.50);
  w.Quote(5996.50, 5996.75, 5996.50);
  ExpectFlatWithNothingWorking(w, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldExitsPartialFill,
                         ::testing::Values(PartCase{"WholeThenRest", kWhole, true},
                                           PartCase{"PartsThenRest", kParts, true},
                                           PartCase{"WholeThenCancel", kWhole, false},
                                           PartCase{"PartsThenCancel", kParts, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A market entry takes its exits from the quote the program has; once it
// fills elsewhere each child is moved to its distance from the average
// fill, under its own id and still naming its entry.
TEST(HeldExits, ChildrenFollowTheAverageFill) {
  HeldWorld w(1);
  // The program's quote lags the console's ask (6000.25) by a point.
  w.market.bid = 6001.00;
  w.market.ask = 6001.25;
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  const int entry = w.slot(1).entryOrderId;
  ASSERT_EQ(w.Position(1), 2.0);
  ASSERT_DOUBLE_EQ(w.slot(1).avgFillPrice, 6000.25);
  EXPECT_EQ(Working(w, 1), (std::vector<std::string>{
                               Format("%i SELL 2 STP 5998.25 %i", entry + 1, entry),
                               Format("%i SELL 2 LMT 6004.25 %i", entry + 2, entry),
                           }));
  EXPECT_TRUE(w.HasLine("TWS1: Stop 1 moved to 5998.25 (2.00 from the average fill)"));
  EXPECT_DOUBLE_EQ(w.StoredDouble(catalogue::OrigStopPrice1(TwsIndex::Tws1)), 5998.25);
  EXPECT_EQ(w.slot(1).stopOrderId[1], entry + 1);
  EXPECT_EQ(w.AtConsole(1, entry + 1)->request.oca_type, 2);
}

// With the setting off nothing is attached: the entry goes alone.
TEST(HeldExits, OffSendsTheEntryAlone) {
  HeldWorld w(1);
  w.settings.heldExits = false;
  w.RestingLongEntry("5999");
  const int entry = w.slot(1).entryOrderId;
  EXPECT_EQ(Working(w, 1), (std::vector<std::string>{Format("%i BUY 2 LMT 5999.00 0", entry)}));
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
}

// Filled at 5999 with its stop and target working at the console.
void LongWithLiveExits(HeldWorld& w) {
  w.RestingLongEntry("5999");
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Run(1000);
}

// A stop moved before the entry fills stays held, still naming its entry,
// and keeps the trader's price when the entry fills.
TEST(HeldExitsPaths, AChildMovedBeforeTheFillStaysHeldWhereItWasPut) {
  HeldWorld w(2);
  w.RestingLongEntry("5999");
  w.shared.newStopPrice = 5995.00;
  w.exits.RepriceStops();
  w.Pump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const int entry = w.slot(n).entryOrderId;
    const sim::SimOrder* stop = w.AtConsole(n, entry + 1);
    EXPECT_EQ(stop->request.aux_price, 5995.00);
    EXPECT_EQ(stop->request.parent_id, entry);
    EXPECT_FALSE(stop->released);
  }
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const int entry = w.slot(n).entryOrderId;
    EXPECT_EQ(w.Position(n), 2.0);
    EXPECT_TRUE(w.AtConsole(n, entry + 1)->released);
    EXPECT_EQ(w.AtConsole(n, entry + 1)->request.aux_price, 5995.00);
  }
}

// A cancelled entry takes its children with it at the console; their ids
// are freed in memory and in the store.
TEST(HeldExitsPaths, ACancelledEntryTakesItsChildrenAndFreesTheirIds) {
  HeldWorld w(3);
  w.RestingLongEntry("5999");
  w.loop.cancel_orders().CancelEntryOrders();
  w.Pump();
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(Working(w, n).empty());
    EXPECT_EQ(w.slot(n).entryOrderId, 0);
    EXPECT_EQ(w.slot(n).stopOrderId[1], 0);
    EXPECT_EQ(w.slot(n).limitOrderId[1], 0);
    EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex(n))), 0);
    EXPECT_EQ(w.StoredInt(catalogue::LastLimitOrderId(1, TwsIndex(n))), 0);
  }
}

// Fractional exits: each pair is attached in its own group for its share;
// a target's fill ends its pair only.
TEST(HeldExitsPaths, FractionalPairsEachInTheirOwnGroup) {
  HeldWorld w(1);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = w.market.limitSize[1] = w.market.limitSize[2] = 1;
  w.market.limitDistance[0] = 1.0;
  w.market.limitDistance[1] = 2.0;
  w.market.limitDistance[2] = 3.0;
  w.controls.SetText(mw::kOrderSize, "3");
  w.RestingLongEntry("5999");
  const int e = w.slot(1).entryOrderId;
  EXPECT_EQ(Working(w, 1), (std::vector<std::string>{
                               Format("%i BUY 3 LMT 5999.00 0", e),
                               Format("%i SELL 1 STP 5997.00 %i", e + 1, e),
                               Format("%i SELL 1 LMT 6000.00 %i", e + 2, e),
                               Format("%i SELL 1 STP 5997.00 %i", e + 3, e),
                               Format("%i SELL 1 LMT 6001.00 %i", e + 4, e),
                               Format("%i SELL 1 STP 5997.00 %i", e + 5, e),
                               Format("%i SELL 1 LMT 6002.00 %i", e + 6, e),
                           }));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(w.AtConsole(1, e + 2 * k - 1)->request.oca_group, ExitPairGroupName(e, k));
    EXPECT_EQ(w.AtConsole(1, e + 2 * k)->request.oca_group, ExitPairGroupName(e, k));
  }
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  ASSERT_EQ(w.Position(1), 3.0);
  // Target 1 fills: pair 1 ends, pairs 2 and 3 cover the 2 left.
  w.Quote(6000.00, 6000.25, 6000.25);
  w.Quote(6000.00, 6000.25, 6000.25);
  EXPECT_EQ(w.Position(1), 2.0);
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).stopOrderId[2], e + 3);
  EXPECT_EQ(w.slot(1).stopOrderId[3], e + 5);
  EXPECT_EQ(Working(w, 1).size(), 4u);
  w.Run(1000);
  EXPECT_TRUE(w.loop.protection().Assess(TwsIndex::Tws1).empty());
}

// What the live stops at account n's console cover: in each group the
// stops reduce one another, so a group covers as much as its largest live
// stop; a stop its console still holds covers nothing.
double LiveCover(HeldWorld& w, int n) {
  std::map<std::string, double> groups;
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
    const sim::OrderRequest& r = o->request;
    if (r.order_type != "STP" || (r.parent_id != 0 && !o->released)) continue;
    const std::string group = r.oca_group.empty() ? Format("#%i", r.order_id) : r.oca_group;
    groups[group] = std::max(groups[group], o->Remaining());
  }
  double cover = 0.0;
  for (const auto& [group, quantity] : groups) cover += quantity;
  return cover;
}

struct FractionalPartCase {
  const char* name;
  int accounts;
  sim::ChildRelease release;
  bool rest_fills;  // else the trader cancels the entry's rest after its first part
};

class HeldExitsFractionalParts : public ::testing::TestWithParam<FractionalPartCase> {};

// Fractional pairs 2/1/1 on an entry of 4 that fills in parts: after every
// part each account's live stops cover its position exactly, whichever way
// its console releases the children, and the market falling through the
// stops leaves every account flat, never short.
TEST_P(HeldExitsFractionalParts, EveryPartIsCoveredExactly) {
  const FractionalPartCase& p = GetParam();
  HeldWorld w(p.accounts, p.release, /*partial_fills=*/true);
  w.settings.fractionalExits = true;
  w.market.limitSize[0] = 2;
  w.market.limitSize[1] = w.market.limitSize[2] = 1;
  w.controls.SetText(mw::kOrderSize, "4");
  w.RestingLongEntry("5999");
  const auto expect_covered = [&](double position) {
    w.Run(1000);
    for (int n = 1; n <= p.accounts; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(w.Position(n), position);
      EXPECT_EQ(LiveCover(w, n), position);
      EXPECT_TRUE(w.loop.protection().Assess(TwsIndex(n)).empty());
    }
  };
  w.Quote(5998.75, 5999.00);  // the first part fills: 2 of 4
  expect_covered(2.0);
  if (p.rest_fills) {
    w.Quote(5998.75, 5999.00);
    expect_covered(3.0);
    w.Quote(5998.75, 5999.00);
    expect_covered(4.0);
  } else {
    w.loop.cancel_orders().CancelEntryOrders();
    w.Pump();
    expect_covered(2.0);
  }
  for (int i = 0; i < 4; ++i) {
    w.Quote(5996.50, 5996.75, 5996.75);
    w.Quote(5996.50, 5996.75, 5996.50);
  }
  w.Run(1000);
  ExpectFlatWithNothingWorking(w, p.accounts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldExitsFractionalParts,
    ::testing::Values(FractionalPartCase{"WholeRestFills1", 1, kWhole, true},
                      FractionalPartCase{"PartsRestFills1", 1, kParts, true},
                      FractionalPartCase{"PartsRestFills3", 3, kParts, true},
                      FractionalPartCase{"WholeRestCancelled2", 2, kWhole, false},
                      FractionalPartCase{"PartsRestCancelled2", 2, kParts, false},
                      FractionalPartCase{"PartsRestCancelled3", 3, kParts, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A reverse closes the long (its exits go as the paths do today) and the
// new short entry brings its own children; the end-of-day close leaves the
// accounts flat with nothing working.
TEST(HeldExitsPaths, ReverseThenEndOfDay) {
  HeldWorld w(2);
  LongWithLiveExits(w);
  w.entry.SelectOrderType(mw::kTypeMarket);
  w.entry.OnActionButton(ActionButton::ReverseShort);
  w.Pump();
  w.Run(1000);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const AccountSlot& a = w.slot(n);
    EXPECT_EQ(w.Position(n), -2.0);
    const int e = a.entryOrderId;
    EXPECT_EQ(Working(w, n), (std::vector<std::string>{
                                 Format("%i BUY 2 STP %.2f %i", e + 1, 5998.75 + 2.0, e),
                                 Format("%i BUY 2 LMT %.2f %i", e + 2, 5998.75 - 4.0, e),
                             }));
    EXPECT_TRUE(w.loop.protection().Assess(TwsIndex(n)).empty());
  }
  w.entry.CloseAccountsOnSide(ActionButton::ShortExit);
  w.Pump();
  w.Run(1000);
  ExpectFlatWithNothingWorking(w, 2);
}

// The program dies with a resting entry and its held exits; a new one on
// the same store and consoles restores the children as the account's exits,
// still naming their entry, so a move keeps them held; the console then
// works them as the entry fills.
TEST(HeldExitsPaths, TheRestoreTakesTheChildrenTheConsoleHolds) {
  HeldWorld w(2);
  w.RestingLongEntry("5999");
  std::array<int, 3> entries{};
  for (int n = 1; n <= 2; ++n) entries[static_cast<std::size_t>(n)] = w.slot(n).entryOrderId;

  // Killed: nothing of the first program is shut down or heard again.
  TradeLoop second(w.Setup(), w.Seams());
  w.events.loop = &second;
  for (int n = 1; n <= 2; ++n) w.console(n).DropConnections();
  w.Pump();
  w.prompter.Answer(PromptAnswer::No);
  w.prompter.Answer(PromptAnswer::No);
  for (int n = 1; n <= 2; ++n) w.link(n).connect("", 7495 + n, 0);
  w.Pump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const int e = entries[static_cast<std::size_t>(n)];
    AccountSlot& a = second.account(TwsIndex(n));
    a.enabled = true;
    EXPECT_EQ(a.entryOrderId, e);
    EXPECT_EQ(a.stopOrderId[1], e + 1);
    EXPECT_EQ(a.limitOrderId[1], e + 2);
    EXPECT_EQ(a.ticket(OrderKind::Stop1).parentId, e);
    EXPECT_FALSE(
        w.HasLine(Format("TWS%i: the console works order id:%i SELL 2 STP, not in the "
                         "settings store",
                         n, e + 1)));
  }
  second.shared().newStopPrice = 5995.00;
  second.exits().RepriceStops();
  w.Pump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const int e = entries[static_cast<std::size_t>(n)];
    const sim::SimOrder* stop = w.AtConsole(n, e + 1);
    EXPECT_EQ(stop->request.aux_price, 5995.00);
    EXPECT_EQ(stop->request.parent_id, e);
    EXPECT_FALSE(stop->released);
  }
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5994.75, 5995.00, 5995.00);
  w.Quote(5994.75, 5995.00, 5994.75);
  ExpectFlatWithNothingWorking(w, 2);
}

// With "Trail" the held stop is a trailing stop: it trails by the stop
// distance from the stop price, and starts trailing only once released.
TEST(HeldExitsPaths, ATrailingChildTrailsOnceReleased) {
  HeldWorld w(1);
  w.settings.trailingStop = true;
  w.RestingLongEntry("5999");
  const int e = w.slot(1).entryOrderId;
  const sim::SimOrder* stop = w.AtConsole(1, e + 1);
  EXPECT_EQ(stop->request.order_type, "TRAIL");
  EXPECT_EQ(stop->request.aux_price, 2.0);
  EXPECT_EQ(stop->request.trail_stop_price, 5997.00);
  EXPECT_EQ(stop->request.parent_id, e);
  w.Quote(5998.75, 5999.00, 5999.00);
  w.Quote(5998.75, 5999.00, 5999.00);
  ASSERT_EQ(w.Position(1), 2.0);
  // The market rises and falls back by more than the trail: the stop fills.
  w.Quote(6002.50, 6002.75, 6002.50);
  w.Quote(6000.25, 6000.50, 6000.25);
  w.Quote(6000.25, 6000.50, 6000.25);
  EXPECT_EQ(w.Position(1), 0.0);
  EXPECT_FALSE(w.WorkingAtConsole(1, e + 1));
  EXPECT_EQ(w.AtConsole(1, e + 1)->filled, 2.0);
  EXPECT_TRUE(Working(w, 1).empty());
}

// A part fills while the link is down: once the link is back, the console's
// report of the entry brings the own stop for the part.
TEST(HeldExitsPaths, APartFilledWhileTheLinkWasDownIsCoveredOnReconnect) {
  HeldWorld w(1, sim::ChildRelease::WhenParentFilled, /*partial_fills=*/true);
  w.RestingLongEntry("5999");
  w.console(1).DropConnections();
  w.Pump();
  w.Quote(5998.75, 5999.00);
  ASSERT_EQ(w.Position(1), 1.0);
  w.prompter.Answer(PromptAnswer::No);  // keep the stored ids
  w.link(1).connect("", 7496, 0);
  w.Pump();
  w.Run(1000);
  const int own = w.loop.held_exits().CoverId(TwsIndex::Tws1, 1);
  ASSERT_NE(own, 0);
  EXPECT_EQ(w.AtConsole(1, own)->request.quantity, 1);
  EXPECT_TRUE(w.loop.protection().Assess(TwsIndex::Tws1).empty());
}

// A part fills while the program is dead; the program started again
// restores the children, places no second set of exits, and covers the part.
TEST(HeldExitsPaths, APartFilledWhileTheProgramWasDeadIsCoveredAfterTheRestart) {
  HeldWorld w(1, sim::ChildRelease::WhenParentFilled, /*partial_fills=*/true);
  w.RestingLongEntry("5999");
  const int e = w.slot(1).entryOrderId;
  TradeLoop second(w.Setup(), w.Seams());
  w.events.loop = &second;
  w.console(1).DropConnections();
  w.Pump();
  w.Quote(5998.75, 5999.00);
  ASSERT_EQ(w.Position(1), 1.0);
  w.prompter.Answer(PromptAnswer::No);
  w.link(1).connect("", 7496, 0);
  w.Pump();
  w.Run(1000);
  const AccountSlot& a = second.account(TwsIndex::Tws1);
  EXPECT_EQ(a.stopOrderId[1], e + 1);
  EXPECT_EQ(a.limitOrderId[1], e + 2);
  // The entry, its two children and at most one stop of the program's own.
  const std::vector<std::string> working = Working(w, 1);
  EXPECT_LE(working.size(), 4u);
  EXPECT_NE(second.held_exits().CoverId(TwsIndex::Tws1, 1), 0);
  EXPECT_TRUE(second.protection().Assess(TwsIndex::Tws1).empty());
}

// The same on every linked account, when the consoles list their orders
// before the restarted program knows its contract (its settings are taken
// when the settings dialog closes, the tick size when the contract is
// described): nothing goes out for a contract the consoles do not know, and
// each account's part is covered once the contract is described.
TEST(HeldExitsPaths, APartFilledWhileTheProgramWasDeadIsCoveredOnEveryAccount) {
  for (const int accounts : {2, 3}) {
    SCOPED_TRACE(accounts);
    HeldWorld w(accounts, sim::ChildRelease::WhenParentFilled, /*partial_fills=*/true);
    w.controls.SetText(mw::kOrderSize, "8");
    w.RestingLongEntry("5999");
    TradeLoop second(w.Setup(), w.Seams());
    w.events.loop = &second;
    for (int n = 1; n <= accounts; ++n) w.console(n).DropConnections();
    w.Pump();
    w.Quote(5998.75, 5999.00);
    for (int n = 1; n <= accounts; ++n) ASSERT_EQ(w.Position(n), 4.0);
    // A program just started: no contract month, no tick size yet.
    const ContractDescription contract = w.settings.contract;
    const double tick = w.market.tickSize;
    w.settings.contract.expiry.clear();
    w.market.tickSize = 0.0;
    for (int n = 1; n <= accounts; ++n) w.prompter.Answer(PromptAnswer::No);
    for (int n = 1; n <= accounts; ++n) w.link(n).connect("", 7495 + n, 0);
    w.Pump();
    w.Run(1000);
    w.settings.contract = contract;
    w.market.tickSize = tick;
    second.OnContractDescribed();
    w.Pump();
    w.Run(1000);
    EXPECT_FALSE(w.HasLine("No security definition has been found for the request"));
    for (int n = 1; n <= accounts; ++n) {
      SCOPED_TRACE(n);
      EXPECT_NE(second.held_exits().CoverId(TwsIndex(n), 1), 0);
      EXPECT_EQ(LiveCover(w, n), 4.0);
      EXPECT_TRUE(second.protection().Assess(TwsIndex(n)).empty());
    }
    EXPECT_FALSE(w.HasLine("Duplicate order id"));
  }
}

// A part fills while the program runs (its own stop covers it), then the
// rest while it is dead: after the restart the console's children cover the
// whole position, so the own stop restored with them goes (stops for 3 on a
// position of 2 before).
TEST(HeldExitsPaths, AnEntryCompletedWhileTheProgramWasDeadLeavesNoOwnStopBeside) {
  HeldWorld w(1, sim::ChildRelease::WhenParentFilled, /*partial_fills=*/true);
  w.RestingLongEntry("5999");
  w.Quote(5998.75, 5999.00);  // half of the entry fills: the own stop covers it
  ASSERT_EQ(w.Position(1), 1.0);
  const int own = w.loop.held_exits().CoverId(TwsIndex::Tws1, 1);
  ASSERT_NE(own, 0);
  TradeLoop second(w.Setup(), w.Seams());
  w.events.loop = &second;
  w.console(1).DropConnections();
  w.Pump();
  w.Quote(5998.50, 5998.75);  // the rest fills while nothing hears it
  ASSERT_EQ(w.Position(1), 2.0);
  w.prompter.Answer(PromptAnswer::No);
  w.link(1).connect("", 7496, 0);
  w.Pump();
  w.Run(1000);
  double stops = 0;
  for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt)) {
    if (o->request.order_type == "STP" || o->request.order_type == "TRAIL")
      stops += o->request.quantity;
  }
  EXPECT_EQ(stops, 2.0) << "the stops cover the position, never more";
  EXPECT_FALSE(w.WorkingAtConsole(1, own)) << "the own stop was not cancelled";
  EXPECT_EQ(second.held_exits().CoverId(TwsIndex::Tws1, 1), 0);
}

// Long Exit at market while half of the entry has filled and the rest
// rests: the account ends flat with nothing working, under either reading.
TEST(HeldExitsPaths, LongExitDuringAPartialFillLeavesNothing) {
  for (const sim::ChildRelease release : {kWhole, kParts}) {
    SCOPED_TRACE(release == kWhole ? "whole" : "parts");
    HeldWorld w(2, release, /*partial_fills=*/true);
    w.RestingLongEntry("5999");
    w.Quote(5998.75, 5999.00);
    ASSERT_EQ(w.Position(1), 1.0);
    w.entry.SelectOrderType(mw::kTypeMarket);
    w.entry.OnActionButton(ActionButton::LongExit);
    w.Pump();
    w.Run(1000);
    w.Quote(5998.50, 5998.75);
    w.Run(1000);
    ExpectFlatWithNothingWorking(w, 2);
  }
}

// The same Long Exit, but the console refuses to cancel the rest of the
// entry (161) and it fills: the children the console holds for it cover
// that fill, and no close of the program's own is added beside them.
TEST(HeldExitsPaths, ARestFilledAfterARefusedCancelIsLeftToItsChildren) {
  for (const sim::ChildRelease release : {kWhole, kParts}) {
    SCOPED_TRACE(release == kWhole ? "whole" : "parts");
    HeldWorld w(1, release, /*partial_fills=*/true);
    w.RestingLongEntry("5999");
    w.Quote(5998.75, 5999.00);
    ASSERT_EQ(w.Position(1), 1.0);
    w.console(1).engine().RefuseNext(sim::RefusedRequest::Cancel, 161);
    w.entry.SelectOrderType(mw::kTypeMarket);
    w.entry.OnActionButton(ActionButton::LongExit);
    w.Pump();
    w.Quote(5998.50, 5998.75);
    w.Run(1000);
    std::string lines;
    for (const auto& [line, kind] : w.status.lines) lines += line + "\n";
    ASSERT_NE(lines.find("refused to cancel order 1 (code 161)"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("after the close that replaced it"), std::string::npos) << lines;
    EXPECT_GE(w.Position(1), 0.0) << "never turned short";
  }
}

// The exit price window and the ladder's marks show the held stop and
// target from the click on, before the entry fills; a move from the window
// or the ladder moves the children, which stay held.
TEST(HeldExitsWindows, TheExitWindowAndTheLadderShowAndMoveTheHeldChildren) {
  HeldWorld w(2);
  w.market.adjustmentSpan = 10.0;
  w.RestingLongEntry("5999");
  w.loop.price_adjustment().OpenExitPriceWindow();
  ASSERT_NE(w.loop.price_adjustment().exit_window(), nullptr)
      << "the window did not open on the held exits";
  CDlgSLExits& window = *w.loop.price_adjustment().exit_window();
  EXPECT_EQ(window.start().direction, 1);
  EXPECT_EQ(w.ExitField(0), "5997.000");
  EXPECT_EQ(w.ExitField(1), "6003.000");
  EXPECT_TRUE(window.controls().Checked(CDlgSLExits::kCheck[0]));
  EXPECT_TRUE(window.controls().Checked(CDlgSLExits::kCheck[1]));
  LadderOrderState marks = w.loop.OrderState();
  EXPECT_TRUE(marks.exitsHeld);
  EXPECT_DOUBLE_EQ(marks.stopPrice, 5997.00);
  EXPECT_DOUBLE_EQ(marks.limitPrice[0], 6003.00);

  // "S" with a new stop, then the ladder moves target 1.
  window.field(0).SetPrice(5996.00);
  EXPECT_TRUE(window.controls().Act({CDlgSLExits::kApply[0], ControlAction::Click}));
  w.loop.RepriceLimit(1, 6004.00);
  w.Pump();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const int e = w.slot(n).entryOrderId;
    EXPECT_EQ(Working(w, n), (std::vector<std::string>{
                                 Format("%i BUY 2 LMT 5999.00 0", e),
                                 Format("%i SELL 2 STP 5996.00 %i", e + 1, e),
                                 Format("%i SELL 2 LMT 6004.00 %i", e + 2, e),
                             }));
    EXPECT_FALSE(w.AtConsole(n, e + 1)->released);
    EXPECT_FALSE(w.AtConsole(n, e + 2)->released);
  }
  marks = w.loop.OrderState();
  EXPECT_DOUBLE_EQ(marks.stopPrice, 5996.00);
  EXPECT_DOUBLE_EQ(marks.limitPrice[0], 6004.00);
}

// A window left open shows each new entry's children as they are sent,
// and their move to the average fill.
TEST(HeldExitsWindows, AnOpenExitWindowShowsTheChildrenAsTheyAreSentAndMoved) {
  HeldWorld w(1);
  w.market.adjustmentSpan = 10.0;
  w.OpenBlankExitWindow();
  w.RestingLongEntry("5999");
  EXPECT_EQ(w.ExitField(0), "5997.00");
  EXPECT_EQ(w.ExitField(1), "6003.00");
  // A market entry priced from a quote a point above the console's fills
  // lower: the window follows the children to the fill.
  w.loop.cancel_orders().CancelEntryOrders();
  w.Pump();
  w.market.bid = 6001.00;
  w.market.ask = 6001.25;
  w.entry.SelectOrderType(mw::kTypeMarket);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  ASSERT_EQ(w.Position(1), 2.0);
  EXPECT_FALSE(w.loop.OrderState().exitsHeld);
  EXPECT_EQ(w.ExitField(0), "5998.25");
  EXPECT_EQ(w.ExitField(1), "6004.25");
}

}  // namespace
}  // namespace kestrun
