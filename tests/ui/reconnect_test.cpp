// A lost console link tried again by itself, through the main window against
// the simulated consoles in memory: a drop, a console restarted in a
// position, a console gone for minutes, and the trader's OFF during the
// pauses. The pauses grow from 1 s to 30 s; the link panel shows the tries
// and how long the link has been down.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ConsolesDay.h"
#include "broker/ConnectionManager.h"
#include "broker/Reconnect.h"
#include "kit/MainWindowIds.h"
#include "marketdata/MarketFeed.h"
#include "trading/AccountPanel.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

namespace mw = main_window;

TEST(ReconnectPauses, DoubleFromOneSecondUpToThirty) {
  const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(Reconnect::PauseBefore_s(n), expected[n - 1]) << n;
  EXPECT_EQ(Reconnect::PauseBefore_s(1000), 30);
  EXPECT_EQ(Reconnect::Duration(42'900), "0:42");
  EXPECT_EQ(Reconnect::Duration(12 * 60'000 + 5'000), "12:05");
  EXPECT_EQ(Reconnect::Duration(3'723'000), "1:02:03");
}

class ReconnectDay : public testing::ConsolesDay {
 protected:
  int Port(int n) const { return 7495 + n; }
  // The console goes away (its process ends): its clients are cut off and
  // nothing listens on its port until it comes back.
  void ConsoleGone(int n) {
    Console(n).DropConnections();
    world.network.StopListening(Port(n));
  }
  void ConsoleBack(int n) { world.network.Listen(Port(n), Console(n)); }
  LinkPanelRow Row(int n) { return dlg->LinkRow(static_cast<TwsIndex>(n)); }
  bool TickerActive() { return dlg->market_data()->market().tickerActive; }
  double WorkingStops(int n) {
    double covered = 0.0;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(0)) {
      if (o->request.order_type == "STP" || o->request.order_type == "TRAIL")
        covered += o->request.quantity;
    }
    return covered;
  }
  int Requests(int n, const std::string& message_id) {
    int count = 0;
    for (const sim::RecordedRequest& r : Console(n).recorded())
      count += !r.fields.empty() && r.fields[0] == message_id;
    return count;
  }
};

// A drop: tried again after 1 s, connected, quotes asked for again; the
// panel shows the outage while it lasts and nothing after.
TEST_F(ReconnectDay, ADroppedLinkIsTriedAgainAfterASecondAndItsQuotesComeBack) {
  Open(1);
  Run(2000);
  ASSERT_TRUE(TickerActive());
  Console(1).set_recording(true);
  Console(1).DropConnections();
  Run(250);
  EXPECT_TRUE(Shown("TWS1: the link is down; trying again in 1 s")) << Dump();
  EXPECT_EQ(Row(1).state, LinkState::Disconnected);
  EXPECT_EQ(Row(1).outage, "down 0:00");
  EXPECT_NE(Row(1).Summary().find("  - down 0:00"), std::string::npos);
  // Where the trader looks while the window is collapsed: the account panel.
  EXPECT_EQ(dlg->account_panel_list().Text(0, AccountPanel::kColLink), "Not connected, down 0:00");
  Run(1000);
  EXPECT_TRUE(Shown("TWS1: reconnecting, try 1 (down 0:01)")) << Dump();
  Run(2000);
  EXPECT_EQ(Count("TWS1: connected again after 1 try (down 0:01)"), 1) << Dump();
  EXPECT_EQ(Row(1).state, LinkState::Connected);
  EXPECT_EQ(Row(1).outage, "");
  EXPECT_TRUE(dlg->linked(TwsIndex::Tws1));
  EXPECT_TRUE(TickerActive());
  EXPECT_GE(Requests(1, "1"), 1);  // market data asked for again
  Run(60000);
  EXPECT_EQ(Count("TWS1: reconnecting"), 1) << Dump();
}

// The console restarts while the trader is long on two accounts: the pauses
// grow while it is away, the count shows on its row, the restore check runs
// on the reconnect, and the account is covered as before with nothing doubled.
TEST_F(ReconnectDay, AConsoleRestartedInAPositionReconnectsCoveredAfterGrowingPauses) {
  Open(2);
  dlg->applied_settings().trailingStop = false;
  Press(mw::kLongEntry);
  Run(3000);
  ASSERT_EQ(ConsolePosition(2), 2.0);
  ASSERT_EQ(WorkingStops(2), 2.0);
  const std::size_t working_before = Console(2).engine().WorkingOrders(0).size();

  ConsoleGone(2);
  Run(250);
  Run(1000);  // try 1 at 1 s: refused
  EXPECT_TRUE(Shown("TWS2: try 1 failed; trying again in 2 s")) << Dump();
  Run(2000);  // try 2 at 3 s
  EXPECT_TRUE(Shown("TWS2: try 2 failed; trying again in 4 s")) << Dump();
  EXPECT_EQ(Row(2).outage, "down 0:03, try 2");
  ConsoleBack(2);
  Run(4000);  // try 3 at 7 s reaches it
  EXPECT_EQ(Count("TWS2: connected again after 3 tries (down 0:07)"), 1) << Dump();
  Run(3000);
  EXPECT_EQ(Row(2).state, LinkState::Connected);
  EXPECT_EQ(Row(2).outage, "");
  EXPECT_EQ(Count("TWS1: reconnecting"), 0) << "TWS1 never went down\n" << Dump();
  EXPECT_EQ(dlg->trade_loop()->account(TwsIndex::Tws2).position, 2);
  EXPECT_EQ(ConsolePosition(2), 2.0);
  EXPECT_EQ(WorkingStops(2), 2.0);
  EXPECT_EQ(Console(2).engine().WorkingOrders(0).size(), working_before);
  // No try failure reached the trader as the console's alert.
  EXPECT_EQ(Count("TWS2 Id: -1 Code:502"), 0) << Dump();
}

// Gone for minutes: the pauses stop growing at 30 s, every try has a line,
// the row shows how long; it comes back within one pause of the console.
TEST_F(ReconnectDay, AConsoleGoneForMinutesIsTriedEveryThirtySecondsUntilItIsBack) {
  Open(1);
  ConsoleGone(1);
  Run(5 * 60'000);
  // Tries at 1, 3, 7, 15 and 31 s, then every 30 s: 13 by five minutes.
  EXPECT_EQ(Count("TWS1: reconnecting, try "), 13) << Dump();
  EXPECT_TRUE(Shown("TWS1: reconnecting, try 13 (down 4:31)")) << Dump();
  EXPECT_EQ(Count("TWS1: try 5 failed; trying again in 30 s"), 1) << Dump();
  EXPECT_EQ(Count("TWS1: try 13 failed; trying again in 30 s"), 1) << Dump();
  EXPECT_EQ(Row(1).outage, "down 5:00, try 13");
  EXPECT_EQ(dlg->account_panel_list().Text(0, AccountPanel::kColLink),
            "Not connected, down 5:00, try 13");
  ConsoleBack(1);
  Run(31'000);
  EXPECT_EQ(Count("TWS1: connected again after 14 tries (down 5:01)"), 1) << Dump();
  EXPECT_EQ(Row(1).state, LinkState::Connected);
  EXPECT_TRUE(TickerActive());
}

// OFF during a pause, and OFF while a try waits for a silent console: no
// further try, the row shows no outage, and the next ON connects as usual.
TEST_F(ReconnectDay, OffDuringThePausesStopsTheTries) {
  for (const bool during_a_try : {false, true}) {
    SCOPED_TRACE(during_a_try);
    Open(1);
    if (during_a_try) Console(1).SetStalled(true);
    Console(1).DropConnections();
    Run(during_a_try ? 1500 : 500);
    // A stalled console takes the socket but never answers the version.
    ASSERT_EQ(Row(1).state, during_a_try ? LinkState::Handshaking : LinkState::Disconnected)
        << Dump();
    Press(mw::kOff);
    EXPECT_TRUE(Shown("TWS1: no more tries to reconnect")) << Dump();
    Console(1).SetStalled(false);
    Run(120'000);
    EXPECT_EQ(Count("TWS1: reconnecting"), during_a_try ? 1 : 0) << Dump();
    EXPECT_EQ(Row(1).state, LinkState::Disconnected);
    EXPECT_EQ(Row(1).outage, "");
    Press(mw::kOn);
    Run(2000);
    EXPECT_EQ(Row(1).state, LinkState::Connected) << Dump();
    dlg.reset();
  }
}

// ON during a pause is the next try at once; a console that never answered
// the trader's ON is not tried again by itself.
TEST_F(ReconnectDay, OnDuringAPauseTriesAtOnceAndANeverConnectedConsoleIsLeftAsOnLeftIt) {
  world.network.StopListening(Port(2));
  Open(2);
  Run(60'000);
  EXPECT_EQ(Row(2).state, LinkState::Disconnected);
  EXPECT_EQ(Count("TWS2: reconnecting"), 0) << Dump();
  EXPECT_EQ(Row(2).outage, "");

  ConsoleGone(1);
  Run(250);
  ConsoleBack(1);
  Press(mw::kOn);
  Run(500);
  EXPECT_EQ(Count("TWS1: connected again after 1 try (down 0:00)"), 1) << Dump();
  Run(5000);
  EXPECT_EQ(Count("TWS1: reconnecting"), 0) << Dump();
}

}  // namespace
}  // namespace kestrun

namespace kestrun {
namespace {

// TWS1 drops and comes back while the settings dialog is open (the first
// connect of a run opens it until a ticker is described): the reconnect's
// ticker start does not open the dialog a second time over itself.
TEST_F(ReconnectDay, AReconnectWhileTheSettingsDialogIsOpenDoesNotOpenItAgain) {
  Open(1);
  dlg->applied_settings().contract.symbol.clear();
  world.windows.OnModal("CDlgSettings", [this](Window&) {
    Console(1).DropConnections();
    Run(3000);
  });
  dlg->RunSettingsCommand();
  EXPECT_EQ(Count("TWS1: connected again after 1 try"), 1) << Dump();
  EXPECT_EQ(std::count(world.windows.modal_runs().begin(), world.windows.modal_runs().end(),
                       "CDlgSettings"),
            1);
}

}  // namespace
}  // namespace kestrun
