// Exits that cover what each account holds, against the simulated consoles
// with partial fills on: per-account sizes, trading modes and fractional
// sizes that add up to less than the fill; and a target that fills in parts.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/trading/exits_world.h"

namespace kestrun {
namespace {

using testing::ExitsWorld;
namespace mw = main_window;

// What the console holds working for account n on the side that closes a
// long position: quantity of the stops and of the targets still to fill.
struct Cover {
  int stops = 0;
  int targets = 0;
};
Cover SellCover(ExitsWorld& w, int n) {
  Cover c;
  for (const sim::SimOrder* o : w.console(n).engine().WorkingOrders(std::nullopt)) {
    if (o->request.action != "SELL") continue;
    const int open = static_cast<int>(o->Remaining());
    (o->request.order_type == "LMT" ? c.targets : c.stops) += open;
  }
  return c;
}

struct SizeCase {
  const char* name;
  int accounts;
  int mode;
  const char* order_size;
  std::array<int, 3> account_sizes;  // 0: the Order Size box
  std::array<int, 3> exit_sizes;
  bool fractional;
  std::array<int, 3> positions;
};

TEST(ExitCover, EveryAccountsExitsCoverItsWholeFill) {
  const SizeCase cases[] = {
      {"account 3 with its own size 3", 3, 1, "2", {0, 0, 3}, {2, 0, 0}, false, {2, 2, 3}},
      {"Balanced, size 3, exit size 1", 1, 2, "3", {0, 0, 0}, {1, 0, 0}, false, {6, 0, 0}},
      {"fractional 1/1/1 under an entry of 4", 1, 1, "4", {0, 0, 0}, {1, 1, 1}, true, {4, 0, 0}},
      {"fractional 1/1/1, Balanced, accounts of 2 and 5",
       2,
       2,
       "2",
       {0, 5, 0},
       {1, 1, 1},
       true,
       {4, 10, 0}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExitsWorld w(c.accounts, /*partial_fills=*/true);
    w.shared.tradingMode = c.mode;
    w.settings.fractionalExits = c.fractional;
    for (int i = 0; i < 3; ++i) {
      w.market.limitSize[i] = c.exit_sizes[static_cast<std::size_t>(i)];
      w.slots[static_cast<std::size_t>(i)].accountOrderSize =
          c.account_sizes[static_cast<std::size_t>(i)];
    }
    w.controls.SetText(mw::kOrderSize, c.order_size);
    w.entry.OnActionButton(ActionButton::LongEntry);
    w.Pump();
    for (int i = 0; i < 4; ++i) w.Quote(6000.00, 6000.25, 6000.25);  // the rest of each entry fills
    for (int n = 1; n <= c.accounts; ++n) {
      SCOPED_TRACE(n);
      const int held = c.positions[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(w.Position(n), held);
      const Cover cover = SellCover(w, n);
      EXPECT_EQ(cover.stops, held);
      EXPECT_EQ(cover.targets, held);
    }
    EXPECT_TRUE(w.events.errors.empty()) << w.events.errors.front();
  }
}

// The target of a long 6 fills 3, then the rest; the link's one-cancels-all
// type reduces the partner stop at the console as the target fills.
TEST(ExitCover, ATargetFillingInPartsReducesThePairAndOnlyItsLastFillEndsIt) {
  ExitsWorld w(1, /*partial_fills=*/true);
  w.link(1).set_ocaType(2);
  w.market.limitSize[0] = 6;
  w.controls.SetText(mw::kOrderSize, "6");
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Pump();
  w.Quote(6000.00, 6000.25, 6000.25);
  ASSERT_EQ(w.Position(1), 6.0);
  const AccountSlot trade = w.slot(1);
  ASSERT_EQ(w.AtConsole(1, trade.stopOrderId[1])->request.quantity, 6);
  w.entry.SetActionButtons(1);  // long

  const double target = w.ticket(1, OrderKind::Limit1).limitPrice;
  w.Quote(target, target + 0.25);
  ASSERT_EQ(w.Position(1), 3.0);
  EXPECT_EQ(w.slot(1).stopOrderId[1], trade.stopOrderId[1]);
  EXPECT_EQ(w.slot(1).limitOrderId[1], trade.limitOrderId[1]);
  EXPECT_EQ(w.slot(1).entryOrderId, trade.entryOrderId);
  EXPECT_EQ(w.ticket(1, OrderKind::Stop1).quantity, 3);
  EXPECT_EQ(SellCover(w, 1).stops, 3);
  EXPECT_TRUE(w.ButtonEnabled(mw::kLongExit));  // still long
  EXPECT_FALSE(w.ButtonEnabled(mw::kLongEntry));
  EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex::Tws1)), trade.stopOrderId[1]);

  for (int i = 0; i < 4; ++i) w.Quote(i % 2 == 0 ? target + 0.25 : target, target + 0.50);
  ASSERT_EQ(w.Position(1), 0.0);
  EXPECT_EQ(w.slot(1).stopOrderId[1], 0);
  EXPECT_EQ(w.slot(1).limitOrderId[1], 0);
  EXPECT_EQ(w.slot(1).entryOrderId, 0);
  EXPECT_FALSE(w.WorkingAtConsole(1, trade.stopOrderId[1]));
  EXPECT_TRUE(w.ButtonEnabled(mw::kLongEntry));
  EXPECT_EQ(w.StoredInt(catalogue::LastStopOrderId(1, TwsIndex::Tws1)), 0);
  bool ended = false;
  for (const std::string& line : w.status.log)
    ended = ended || line.ends_with(" (LIMIT TARGET EXIT 1)");
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace kestrun
