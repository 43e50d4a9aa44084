// The price ladder's double click on a price, decided for each account from
// its own book: an entry on a flat account, the working entry moved, a
// position on the other side closed at the price, nothing for a position on
// the click's side. One account's state never decides for another's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace mw = main_window;

// How each account stands before the click.
enum class Start { Flat, Long, Short, RestingBuy };

constexpr double kBidRow = 5999.00;  // under the bid: a buy rests there
constexpr double kAskRow = 6001.25;  // over the ask: a sell rests there
constexpr double kResting = 5990.00;

void Bring(TradingWorld& w, int n, Start start) {
  switch (start) {
    case Start::Flat:
      return;
    case Start::Long:
      w.OnAccountOnly(n, ActionButton::LongEntry);
      return;
    case Start::Short:
      w.OnAccountOnly(n, ActionButton::ShortEntry);
      return;
    case Start::RestingBuy:
      w.shared.entryLimitPriceText = Format("%.2f", kResting);
      w.entry.SelectOrderType(mw::kTypeLimit);
      w.OnAccountOnly(n, ActionButton::LongEntry);
      w.entry.SelectOrderType(mw::kTypeMarket);
      return;
  }
}

// What the ladder does on a double click of a price row.
bool LadderClick(TradingWorld& w, double price, bool bid_side) {
  w.loop.ApplyLimitOrderType();
  w.loop.SetEntryPriceTexts(Format("%.3f", price), "0");
  return w.loop.TradeAtPrice(price, bid_side);
}

// The account's working orders that are not its exits: "BUY 2 LMT 5999.00".
std::vector<std::string> Trades(TradingWorld& w, int n) {
  std::vector<std::string> out;
  const std::set<int> exits = [&] {
    std::set<int> ids;
    const AccountSlot& a = w.slot(n);
    for (int k = 1; k <= 3; ++k) {
      ids.insert(a.stopOrderId[static_cast<std::size_t>(k)]);
      ids.insert(a.limitOrderId[static_cast<std::size_t>(k)]);
    }
    return ids;
  }();
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
    if (exits.contains(o->request.order_id)) continue;
    out.push_back(Format("%s %g %s %.2f", o->request.action.c_str(), o->request.quantity,
                         o->request.order_type.c_str(), o->request.limit_price));
  }
  return out;
}

TEST(LadderTrading, EachAccountFromItsOwnBook) {
  struct Case {
    const char* name;
    Start start[2];
    bool bid_side;
    bool acts;
    std::vector<std::string> after[2];
    int position[2];
  };
  const std::string buy_at_bid = Format("BUY 2 LMT %.2f", kBidRow);
  const std::string sell_at_ask = Format("SELL 2 LMT %.2f", kAskRow);
  const Case cases[] = {
      // The first account's position used to decide for both: the flat
      // one got a close of nothing, or nothing at all.
      {"long and flat, ask",
       {Start::Long, Start::Flat},
       false,
       true,
       {{sell_at_ask}, {sell_at_ask}},
       {2, 0}},
      {"long and flat, bid", {Start::Long, Start::Flat}, true, true, {{}, {buy_at_bid}}, {2, 0}},
      // A flat first account made the short one buy an entry into its short.
      {"flat and short, bid",
       {Start::Flat, Start::Short},
       true,
       true,
       {{buy_at_bid}, {buy_at_bid}},
       {0, -2}},
      // The working entry moves; the flat account beside it enters.
      {"resting and flat, bid",
       {Start::RestingBuy, Start::Flat},
       true,
       true,
       {{buy_at_bid}, {buy_at_bid}},
       {0, 0}},
      {"flat and resting, bid",
       {Start::Flat, Start::RestingBuy},
       true,
       true,
       {{buy_at_bid}, {buy_at_bid}},
       {0, 0}},
      {"both short, ask", {Start::Short, Start::Short}, false, false, {{}, {}}, {-2, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingWorld w(2);
    w.OpenForTrading();
    for (int n = 1; n <= 2; ++n) Bring(w, n, c.start[n - 1]);
    const std::array<int, 2> entries{w.slot(1).entryOrderId, w.slot(2).entryOrderId};
    w.status.Clear();

    EXPECT_EQ(LadderClick(w, c.bid_side ? kBidRow : kAskRow, c.bid_side), c.acts);
    w.Run(1000);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(Trades(w, n), c.after[n - 1]) << n;
      EXPECT_EQ(w.Position(n), c.position[n - 1]) << n;
      // A moved entry keeps its id.
      if (c.start[n - 1] == Start::RestingBuy) {
        EXPECT_EQ(w.slot(n).entryOrderId, entries[n - 1]);
      }
    }
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

// A close from the ladder sent while the console holds its answers: the
// stop had filled before the close reached the console, which took the
// close into a group already over. The close would open a new position on
// the flat account: the stop's fill cancels it.
TEST(LadderTrading, ARestingCloseGoesWhenTheStopsCloseThePosition) {
  TradingWorld w(1);
  w.OpenForTrading();
  Bring(w, 1, Start::Short);
  ASSERT_EQ(w.Orders(1).size(), 2u);
  w.console(1).SetStalled(true);
  // The market runs through the stop; the program hears nothing of it.
  w.consoles.market().SetQuote(w.consoles.catalogue().FindUnique(w.EsQuery()), 6003.00, 6003.25);
  w.consoles.market().Trade(w.consoles.catalogue().FindUnique(w.EsQuery()), 6003.25, 5);
  w.Run(250);
  ASSERT_TRUE(LadderClick(w, kBidRow, true));
  const int close = w.slot(1).closingOrderId;
  ASSERT_NE(close, 0);
  w.console(1).SetStalled(false);
  w.Run(1000);
  EXPECT_EQ(w.Position(1), 0.0);
  EXPECT_TRUE(w.Orders(1).empty()) << w.Orders(1).front();
  EXPECT_TRUE(w.HasLine(Format("TWS1: the account is flat: closing order %i is cancelled", close)));
}

// An entry its console has not answered yet is not moved under its id: the
// console may be refusing it, and the move would come back a duplicate
// (103).
TEST(LadderTrading, AnEntryNotAnsweredYetIsNotMoved) {
  TradingWorld w(1);
  w.OpenForTrading();
  w.console(1).SetStalled(true);
  ASSERT_TRUE(LadderClick(w, kBidRow, true));
  const int entry = w.slot(1).entryOrderId;
  EXPECT_FALSE(LadderClick(w, kBidRow - 0.25, true));
  const std::string held = Format(
      "TWS1: the console has not answered order %i yet: nothing was sent (press again once it has)",
      entry);
  EXPECT_TRUE(w.HasLine(held));
  // A click that sent nothing is in the trade log too: the trader looking
  // back for a missing order finds why.
  EXPECT_NE(std::find(w.status.trade_log.begin(), w.status.trade_log.end(), held),
            w.status.trade_log.end());
  w.console(1).SetStalled(false);
  w.Run(1000);
  EXPECT_EQ(Trades(w, 1), std::vector<std::string>{Format("BUY 2 LMT %.2f", kBidRow)});
  // Answered, it moves.
  EXPECT_TRUE(LadderClick(w, kBidRow - 0.25, true));
  w.Run(1000);
  EXPECT_EQ(Trades(w, 1), std::vector<std::string>{Format("BUY 2 LMT %.2f", kBidRow - 0.25)});
  EXPECT_EQ(w.slot(1).entryOrderId, entry);
}

// An entry while a close rests replaces it: the close does not stay working
// untracked (once the exits had closed the position it opened a new one).
TEST(LadderTrading, AnEntryWhileACloseRestsCancelsTheClose) {
  TradingWorld w(1);
  w.OpenForTrading();
  Bring(w, 1, Start::Short);
  ASSERT_TRUE(LadderClick(w, kBidRow, true));
  w.Run(1000);
  const int close = w.slot(1).closingOrderId;
  ASSERT_NE(close, 0);
  w.entry.OnActionButton(ActionButton::ShortEntry);
  EXPECT_TRUE(w.HasLine(Format("TWS1: Canceling Order %i", close)));
  w.Run(1000);
  EXPECT_EQ(w.Position(1), -4.0);
  for (const sim::SimOrder* o : w.console(1).engine().WorkingOrders(std::nullopt))
    EXPECT_NE(o->request.order_id, close);
}

}  // namespace
}  // namespace kestrun
