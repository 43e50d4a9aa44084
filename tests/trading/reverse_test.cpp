// Reversing and closing against the simulated consoles with partial fills
// on: no exit of the old position stays working, and a working entry that a
// new one replaces is cancelled, not forgotten.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

std::vector<const sim::SimOrder*> WorkingOn(ExitsWorld& w, int n, const std::string& action) {
  std::vector<const sim::SimOrder*> out;
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
    if (o->request.action == action) out.push_back(o);
  }
  return out;
}

// The portfolio handling keeps each account's position; here the test does.
void TakePositions(ExitsWorld& w, int accounts) {
  for (int n = 1; n <= accounts; ++n) w.slot(n).position = static_cast<int>(w.Position(n));
}

struct ReverseCase {
  const char* name;
  int accounts;
  bool fractional;
  int order_type;  // main_window::kType...
};

TEST(Reverse, NoExitOfTheOldPositionStaysWorking) {
  const ReverseCase cases[] = {
      {"three pairs, one account, at market", 1, true, mw::kTypeMarket},
      {"three pairs, three accounts, at market", 3, true, mw::kTypeMarket},
      {"one pair, two accounts, at market", 2, false, mw::kTypeMarket},
      {"three pairs, two accounts, 1 tick limit", 2, true, mw::kTypeOneTickLimit},
  };
  for (const ReverseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(c.accounts, /*partial_fills=*/true);
    w.settings.fractionalExits = c.fractional;
    for (int& size : w.market.limitSize) size = 1;
    w.controls.SetText(mw::kOrderSize, "3");
    w.entry.OnActionButton(ActionButton::LongEntry);
    for (int i = 0; i < 4; ++i) w.Quote(6000.00, 6000.25, 6000.25);
    TakePositions(w, c.accounts);
    for (int n = 1; n <= c.accounts; ++n)
      ASSERT_EQ(WorkingOn(w, n, "SELL").size(), c.fractional ? 6u : 2u) << n;

    w.entry.SelectOrderType(c.order_type);
    w.entry.OnActionButton(ActionButton::ReverseShort);
    // A limit one tick beyond the ask fills once the bid rises to it.
    for (int i = 0; i < 6; ++i)
      w.Quote(i % 2 == 0 ? 6000.50 : 6000.75, i % 2 == 0 ? 6000.75 : 6001.00);
    for (int n = 1; n <= c.accounts; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(w.Position(n), -3.0);
      EXPECT_TRUE(WorkingOn(w, n, "SELL").empty())
          << WorkingOn(w, n, "SELL").front()->request.order_id;
      // The new short's exits are all the account records, and all work.
      const AccountSlot& a = w.slot(n);
      int buy_stops = 0;
      for (const sim::SimOrder* o : WorkingOn(w, n, "BUY")) {
        const int id = o->request.order_id;
        bool recorded = false;
        for (int k = 1; k <= 3; ++k)
          recorded = recorded || a.stopOrderId[k] == id || a.limitOrderId[k] == id;
        EXPECT_TRUE(recorded) << id;
        if (o->request.order_type == "STP") buy_stops += static_cast<int>(o->Remaining());
      }
      EXPECT_EQ(buy_stops, 3);
    }
    // Each pair takes a close of its own into its group, whose fill ends
    // it: no exit is cancelled first.
    EXPECT_FALSE(w.HasLine("TWS1: Stop Order 1 being cancelled"));
    for (const std::string& e : w.events.errors) EXPECT_NE(e.find(" 202 "), std::string::npos) << e;
  }
}

TEST(Reverse, AWorkingEntryIsCancelledBeforeANewOneReplacesIt) {
  ExitsWorld w(2, /*partial_fills=*/true);
  w.shared.entryLimitPriceText = "5950.00";  // rests far below the market
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  const int resting1 = w.slot(1).entryOrderId;
  const int resting2 = w.slot(2).entryOrderId;
  ASSERT_TRUE(w.WorkingAtConsole(1, resting1));
  ASSERT_TRUE(w.WorkingAtConsole(2, resting2));

  w.entry.SelectOrderType(mw::kTypeMarket);
  w.entry.OnActionButton(ActionButton::ReverseShort);
  for (int i = 0; i < 4; ++i) w.Quote(6000.00, 6000.25, 6000.00);
  EXPECT_FALSE(w.WorkingAtConsole(1, resting1));
  EXPECT_FALSE(w.WorkingAtConsole(2, resting2));
  EXPECT_TRUE(w.HasLine(Format("TWS1: Canceling Order %i", resting1)));
  EXPECT_TRUE(w.HasLine(Format("TWS2: Canceling Order %i", resting2)));
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), -2.0);
    EXPECT_TRUE(WorkingOn(w, n, "BUY").size() == 2u);  // the short's stop and target
  }
}

TEST(Reverse, ClosingWhilePartOfTheEntryStillRestsCancelsThatPart) {
  ExitsWorld w(1, /*partial_fills=*/true);
  w.controls.SetText(mw::kOrderSize, "3");
  w.shared.entryLimitPriceText = "6000.25";  // at the ask: part fills on arrival, the rest waits
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  const int entry = w.slot(1).entryOrderId;
  ASSERT_EQ(w.Position(1), 2.0);
  ASSERT_TRUE(w.WorkingAtConsole(1, entry));
  TakePositions(w, 1);

  w.entry.SelectOrderType(mw::kTypeMarket);
  w.entry.OnActionButton(ActionButton::LongExit);
  for (int i = 0; i < 4; ++i)
    w.Quote(i % 2 == 0 ? 6000.25 : 6000.00, i % 2 == 0 ? 6000.50 : 6000.25, 6000.25);
  EXPECT_FALSE(w.WorkingAtConsole(1, entry));
  EXPECT_TRUE(w.HasLine(Format("TWS1: Canceling Order %i", entry)));
  EXPECT_EQ(w.Position(1), 0.0);
  EXPECT_TRUE(w.console(1).engine().WorkingOrders(std::nullopt).empty());
}

// A priced close in the pair's group fills in part: the console reduces
// the pair by that part, and a move of the stop afterwards keeps the size
// the console holds (at the ticket's older size it covered more than the
// position).
TEST(Reverse, AStopMovedAfterPartOfTheCloseFilledKeepsTheReducedSize) {
  ExitsWorld w(1, /*partial_fills=*/true);
  w.controls.SetText(mw::kOrderSize, "4");
  w.entry.OnActionButton(ActionButton::LongEntry);
  for (int i = 0; i < 4; ++i) w.Quote(6000.00, 6000.25, 6000.25);
  ASSERT_EQ(w.Position(1), 4.0);
  TakePositions(w, 1);
  const int stop = w.slot(1).stopOrderId[1];
  w.shared.entryLimitPriceText = "6000.00";  // at the bid: half fills on arrival
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongExit);
  w.Pump();
  ASSERT_EQ(w.Position(1), 2.0);
  ASSERT_EQ(w.AtConsole(1, stop)->Remaining(), 2.0);

  w.shared.newStopPrice = 5997.00;
  w.exits.RepriceStops();
  w.Pump();
  EXPECT_EQ(w.AtConsole(1, stop)->request.aux_price, 5997.00);
  EXPECT_EQ(w.AtConsole(1, stop)->Remaining(), 2.0);
}

}  // namespace
}  // namespace kestrun
