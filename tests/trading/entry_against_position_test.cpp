// An entry against an account's own position, and the buttons that follow
// what the accounts hold: an entry that would net a position is not sent on
// that account, and every re-set of the buttons (an alert, a cancel with
// nothing to cancel) shows the buttons that fit the accounts.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace mw = main_window;

// Each account brought to its position from flat (+2, -2 or 0).
void Hold(TradingWorld& w, const std::vector<int>& positions) {
  for (int n = 1; n <= static_cast<int>(positions.size()); ++n) {
    if (positions[static_cast<std::size_t>(n - 1)] != 0)
      w.OnAccountOnly(n, positions[static_cast<std::size_t>(n - 1)] > 0 ? ActionButton::LongEntry
                                                                        : ActionButton::ShortEntry);
    ASSERT_EQ(w.Position(n), positions[static_cast<std::size_t>(n - 1)]) << n;
  }
}

std::string Buttons(TradingWorld& w) {
  std::string on;
  for (int id = mw::kLongEntry; id <= mw::kReverseLong; ++id)
    on += w.controls.Find(id)->enabled ? '1' : '0';
  return on;
}

TEST(ButtonsFollowTheAccounts, WhateverReSetsThem) {
  // Long Entry, Long Exit, Reverse Short, Short Entry, Short Exit, Reverse Long.
  struct Case {
    const char* name;
    std::vector<int> positions;
    std::string buttons;
  };
  const Case cases[] = {
      {"all flat", {0, 0}, "100100"},      {"all long", {2, 2}, "011000"},
      {"all short", {-2, -2}, "000011"},   {"long and short", {2, -2}, "111111"},
      {"long and flat", {2, 0}, "111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingWorld w(2);
    w.OpenForTrading();
    Hold(w, c.positions);
    // A re-set as an alert, a cancel with nothing to cancel or data loss runs it.
    w.entry.EnableActionButtons();
    EXPECT_EQ(Buttons(w), c.buttons);
  }
  // An entry the console has not answered yet: its outcome decides, so
  // every button stays at hand meanwhile.
  TradingWorld w(1);
  w.OpenForTrading();
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.entry.EnableActionButtons();
  EXPECT_EQ(Buttons(w), "111111");
  w.Run(1000);
  w.entry.EnableActionButtons();
  EXPECT_EQ(Buttons(w), "011000");
}

TEST(AnEntryAgainstThePosition, IsNotSentOnThatAccountAndTheOthersGoOn) {
  struct Case {
    int held;  // account 1's position; account 2 is flat
    ActionButton entry;
    const char* line;
  };
  const Case cases[] = {
      {2, ActionButton::ShortEntry,
       "TWS1: LONG 2 ES: a SELL entry is not sent against the position (Long Exit or Reverse "
       "Short closes it)"},
      {-2, ActionButton::LongEntry,
       "TWS1: SHORT 2 ES: a BUY entry is not sent against the position (Short Exit or Reverse "
       "Long closes it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TradingWorld w(2);
    w.OpenForTrading();
    Hold(w, {c.held, 0});
    const std::vector<std::string> exits = w.Orders(1);
    ASSERT_EQ(exits.size(), 2u);  // the stop and the target
    const std::optional<OrderSide> side = w.slot(1).ticket(OrderKind::Main).action;
    w.status.Clear();

    w.entry.OnActionButton(c.entry);
    EXPECT_TRUE(w.HasLine(c.line));
    EXPECT_EQ(w.status.trade_log.front(), c.line);
    // Account 1 is as it was: its position, its exits, the side its exits
    // are priced from.
    EXPECT_EQ(w.slot(1).ticket(OrderKind::Main).action, side);
    w.Run(1000);
    EXPECT_EQ(w.Position(1), c.held);
    EXPECT_EQ(w.Orders(1), exits);
    // Account 2 entered, and the buttons fit both.
    EXPECT_EQ(w.Position(2), -c.held);
    EXPECT_EQ(w.Orders(2).size(), 2u);
    EXPECT_EQ(Buttons(w), "111111");
  }
}

// A click that sends nothing on an account (nothing to close, no price)
// leaves the account's side as it was: the resting entry's exits are sided
// from it when it fills.
TEST(AClickThatSendsNothing, LeavesTheRestingEntrysExitsOnItsSide) {
  struct Case {
    const char* name;
    ActionButton button;
    const char* limit_text;  // the entry price text at the click
    std::string_view line;
  };
  const Case cases[] = {
      {"nothing to close", ActionButton::ShortExit, "6001.00",
       "TWS1: Num contracts/shares is incorrect."},
      {"no price", ActionButton::LongEntry, "", OrderEntry::kNoPrice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingWorld w(1);
    w.OpenForTrading();
    w.shared.returnToMarket = false;
    w.shared.entryLimitPriceText = "6001.00";
    w.entry.SelectOrderType(mw::kTypeLimit);
    w.entry.OnActionButton(ActionButton::ShortEntry);  // rests above the market
    w.Run(1000);
    ASSERT_EQ(w.Position(1), 0.0);
    w.shared.entryLimitPriceText = c.limit_text;
    w.status.Clear();
    w.entry.OnActionButton(c.button);
    EXPECT_TRUE(w.HasLine(c.line));
    // The market comes up to the entry.
    const int es = w.consoles.catalogue().FindUnique(w.EsQuery());
    w.consoles.market().SetQuote(es, 6001.00, 6001.25);
    w.consoles.market().Trade(es, 6001.25, 5);
    w.Run(1000);
    ASSERT_EQ(w.Position(1), -2.0);
    std::vector<std::string> exits = w.Orders(1);
    ASSERT_EQ(exits.size(), 2u);
    for (const std::string& exit : exits)
      EXPECT_NE(exit.find(" BUY 2 "), std::string::npos) << exit;
  }
}

// Long Entry twice: each entry has its own pair, and the slot holds the
// second's only. A priced Long Exit then closes in each pair's group, so
// each stop keeps covering its contracts until its own close fills; the
// close used to go out whole in no pair, and with the stops it could close
// more than the position.
TEST(AnExitAfterAdding, ClosesInEveryPairTheConsoleHolds) {
  TradingWorld w(1);
  w.OpenForTrading();
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  ASSERT_EQ(w.Position(1), 4.0);
  std::multiset<std::string> stops;
  for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt)) {
    if (o->request.order_type == "STP" || o->request.order_type == "TRAIL")
      stops.insert(Format("%g %s", o->request.quantity, o->request.oca_group.c_str()));
  }
  ASSERT_EQ(stops.size(), 2u);
  w.shared.entryLimitPriceText = "6005.00";  // over the market: the close rests
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongExit);
  w.Run(1000);
  std::multiset<std::string> closes;
  for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt)) {
    if (o->request.order_type == "LMT" && o->request.limit_price == 6005.00)
      closes.insert(Format("%g %s", o->request.quantity, o->request.oca_group.c_str()));
  }
  EXPECT_EQ(closes, stops);
  EXPECT_EQ(w.Position(1), 4.0);
}

}  // namespace
}  // namespace kestrun
