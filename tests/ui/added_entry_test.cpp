// An entry added to a position through the main window against the
// simulated consoles: it gets an exit pair of its own, and the earlier
// pair goes on covering the contracts it was placed for.

#include <gtest/gtest.h>

#include "ConsolesDay.h"
#include "trading/AccountReports.h"
#include "trading/OrderEntry.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class AddedEntry : public testing::ConsolesDay {};

// The quantity check counts every pair the console works for the position:
// short 4 in two pairs of 2 is no discrepancy (it was told at every
// portfolio report, the slot naming only the added entry's pair).
TEST_F(AddedEntry, EveryPairCountsInTheQuantityCheck) {
  CKestrunDlg& w = Open(1);
  Press(mw::kShortEntry);
  Run(3000);
  // The order entry adds to a position whatever the buttons show.
  w.trade_loop()->order_entry().OnActionButton(ActionButton::ShortEntry);
  Run(7000);
  ASSERT_EQ(ConsolePosition(1), -4.0) << Dump();
  ASSERT_EQ(Console(1).engine().WorkingOrders(std::nullopt).size(), 4u) << Dump();
  EXPECT_EQ(Count(AccountReports::kQuantityCaution), 0) << Dump();
  // Less than the position is still told.
  Console(1).engine().Cancel(sim::OrderKey{0, w.trade_loop()->accounts()[0].stopOrderId[1]});
  Run(4000);
  EXPECT_GT(Count(AccountReports::kQuantityCaution), 0) << Dump();
}

}  // namespace
}  // namespace kestrun
