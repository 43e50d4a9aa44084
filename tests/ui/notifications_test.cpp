// A tone and a desktop notification for a fill, a stop-out, a refusal and a
// lost link, through the main window against the simulated consoles in
// memory and a notifier that records: on by default for refusals and lost
// links, each switched in the menu and kept in the session's settings, each
// naming the account and the order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ConsolesDay.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "platform/testing/RecordingNotifier.h"
#include "sim/SimulatedConsoles.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/TradeNotifications.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class Notifications : public testing::ConsolesDay {
 protected:
  Notifications() { world.services.notifier = &notifier; }
  CKestrunDlg& OpenOne() {
    CKestrunDlg& w = Open(1);
    w.applied_settings().trailingStop = false;
    return w;
  }
  bool Beeped(TradeEvent event) {
    const TradeNotifications::Tone tone = TradeNotifications::ToneOf(event);
    return std::count(world.speaker.beeps.begin(), world.speaker.beeps.end(),
                      std::pair(tone.hz, tone.ms)) > 0;
  }
  testing::RecordingNotifier notifier;
};

TEST_F(Notifications, ByDefaultARefusalAndALostLinkAreToldAndAFillIsNot) {
  OpenOne();
  Press(mw::kLongEntry);
  Run(2000);
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_FALSE(Beeped(TradeEvent::Fill));

  Console(1).engine().RejectNextOrder("no trading permissions");
  Press(mw::kLongExit);
  Run(1000);
  ASSERT_EQ(notifier.shown.size(), 1u) << Dump();
  EXPECT_EQ(notifier.shown[0].title, "Kestrun: order refused on TWS1 DU1000001");
  EXPECT_EQ(notifier.shown[0].body,
            "TWS1 DU1000001: order 4 SELL 2 MKT refused (201): Order rejected - reason:no trading "
            "permissions");
  EXPECT_EQ(notifier.shown[0].urgency, NotificationUrgency::Critical);
  EXPECT_TRUE(Beeped(TradeEvent::Refusal));

  Console(1).DropConnections();
  Run(250);
  ASSERT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(notifier.shown[1].title, "Kestrun: link lost on TWS1 DU1000001");
  EXPECT_TRUE(Beeped(TradeEvent::LinkLost));
}

// Fills and stop-outs switched on in the menu: the entry's fill is told,
// the stop's fill is a stop-out; the executions asked for again are not
// told twice; refusals switched off tell nothing. The switches are stored.
TEST_F(Notifications, TheMenuSwitchesEachAndTheSessionKeepsThem) {
  CKestrunDlg& w = OpenOne();
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kNotifyFills));
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kNotifyStopOuts));
  ASSERT_TRUE(w.system_menu().Invoke(mw::menu::kNotifyRefusals));
  EXPECT_TRUE(w.system_menu().Checked(mw::menu::kNotifyFills));
  EXPECT_FALSE(w.system_menu().Checked(mw::menu::kNotifyRefusals));

  Press(mw::kLongEntry);
  Run(2000);
  ASSERT_EQ(notifier.shown.size(), 1u) << Dump();
  EXPECT_EQ(notifier.shown[0].title, "Kestrun: fill on TWS1 DU1000001");
  EXPECT_EQ(notifier.shown[0].body.substr(0, 32), "TWS1 DU1000001: bought 2 ES at 6");
  EXPECT_NE(notifier.shown[0].body.find("(order 1 BUY 2 MKT)"), std::string::npos)
      << notifier.shown[0].body;
  EXPECT_EQ(notifier.shown[0].urgency, NotificationUrgency::Normal);
  EXPECT_TRUE(Beeped(TradeEvent::Fill));

  // The day's executions again (a click in the status list): no new fill.
  ASSERT_TRUE(w.controls().Act(ControlEvent{mw::kStatusList, ControlAction::CellClick, 0, 0}));
  Run(1000);
  EXPECT_EQ(notifier.shown.size(), 1u);

  const int stop = w.trade_loop()->account(TwsIndex::Tws1).stopOrderId[1];
  const double stop_price =
      w.trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Stop1).auxPrice;
  ASSERT_GT(stop, 0);
  MarketTo(stop_price - 1.0);
  Run(1000);
  ASSERT_EQ(notifier.shown.size(), 2u) << Dump();
  EXPECT_EQ(notifier.shown[1].title, "Kestrun: stopped out on TWS1 DU1000001");
  EXPECT_NE(notifier.shown[1].body.find(Format("(order %i SELL 2 STP", stop)), std::string::npos)
      << notifier.shown[1].body;
  EXPECT_TRUE(Beeped(TradeEvent::StopOut));

  Console(1).engine().RejectNextOrder("no trading permissions");
  Press(mw::kShortEntry);
  Run(1000);
  EXPECT_EQ(notifier.shown.size(), 2u);
  EXPECT_FALSE(Beeped(TradeEvent::Refusal));

  // The next window of the session starts with the same switches.
  dlg.reset();
  Open(1);
  EXPECT_TRUE(dlg->notifications().enabled(TradeEvent::Fill));
  EXPECT_TRUE(dlg->notifications().enabled(TradeEvent::StopOut));
  EXPECT_FALSE(dlg->notifications().enabled(TradeEvent::Refusal));
  EXPECT_TRUE(dlg->notifications().enabled(TradeEvent::LinkLost));
  EXPECT_TRUE(dlg->system_menu().Checked(mw::menu::kNotifyStopOuts));
}

}  // namespace
}  // namespace kestrun
