// A console that comes back without the account's position (a simulated
// console restarted empty, or a position closed while the link was down):
// its account download leaves the traded contract out, so the program counts
// the account flat again, and nothing it sends afterwards is sized from the
// position it had before.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ConsolesDay.h"
#include "kit/MainWindowIds.h"
#include "sim/Console.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/Hotkeys.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class ConsoleRestartedEmpty : public testing::ConsolesDay {
 protected:
  int Port(int n) const { return 7495 + n; }
  // The console's process ends and another starts on its port with the same
  // account and no orders or positions.
  void RestartEmpty(int n) {
    Console(n).DropConnections();
    world.network.StopListening(Port(n));
    fresh = std::make_unique<sim::Console>(consoles.market(), world.clock, world.timers,
                                           Console(n).config());
    world.network.Listen(Port(n), *fresh);
  }
  double FreshPosition() {
    double total = 0.0;
    for (const auto& [i, p] : fresh->engine().positions()) total += p.quantity;
    return total;
  }
  void CloseAfterTheRestart(const std::function<void()>& close);
  std::unique_ptr<sim::Console> fresh;
};

// Long on two accounts; TWS2's console comes back empty; the trader then
// closes with `close` (Long Exit or Flatten all).
void ConsoleRestartedEmpty::CloseAfterTheRestart(const std::function<void()>& close) {
  Open(2);
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(ConsolePosition(2), 2.0);
  RestartEmpty(2);
  Run(20000);  // reconnects by itself
  ASSERT_TRUE(dlg->linked(TwsIndex::Tws2)) << Dump();
  EXPECT_EQ(
      dlg->trade_loop()->book(TwsIndex::Tws2).PositionIn(dlg->applied_settings().contract).quantity,
      0)
      << "the console holds nothing: the book must say flat";
  EXPECT_EQ(dlg->trade_loop()->account(TwsIndex::Tws2).position, 0) << Dump();
  close();
  Run(5000);
  EXPECT_EQ(FreshPosition(), 0.0) << "a close sized from the old position opens a short\n"
                                  << Dump();
  EXPECT_TRUE(fresh->engine().WorkingOrders(0).empty()) << Dump();
  EXPECT_EQ(ConsolePosition(1), 0.0) << "the account that kept its position is closed\n" << Dump();
}

TEST_F(ConsoleRestartedEmpty, LongExitSendsNothingFromTheOldPosition) {
  CloseAfterTheRestart([this] { Press(mw::kLongExit); });
}

TEST_F(ConsoleRestartedEmpty, FlattenAllSendsNothingFromTheOldPosition) {
  CloseAfterTheRestart([this] { EXPECT_TRUE(dlg->OnHotkey("F12", HotkeyFocus::Elsewhere)); });
}

}  // namespace
}  // namespace kestrun
