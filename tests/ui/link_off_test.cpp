// The trader's OFF against the simulated consoles: after it, nothing is sent
// on the closed links, so no "Not connected" alert follows.
#include <gtest/gtest.h>

#include "ConsolesDay.h"
#include "kit/MainWindowIds.h"
#include "marketdata/CDlgMktDepth.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"

namespace kestrun {
namespace {

class LinkOff : public testing::ConsolesDay {
 protected:
  // Opens one account with the ladder or the plain depth window showing,
  // presses OFF and lets every window timer run at least twice.
  void OffWithDepthShown(bool advanced) {
    Open(1);
    if (dlg->advanced_depth() != advanced) dlg->ToggleAdvancedDepth();
    Run(3000);  // the ticker's quotes are in
    Press(main_window::kMarketDepth);
    Run(1000);
    ASSERT_TRUE(advanced ? dlg->depth_windows()->ladder() != nullptr
                         : dlg->depth_windows()->depthWindow() != nullptr)
        << Dump();
    Press(main_window::kOff);
    Run(12000);
    // Closed after OFF: its subscription went with the link.
    if (advanced) {
      dlg->depth_windows()->ladder()->controls().Act({CDoM::kCloseId, ControlAction::Click});
    } else {
      dlg->depth_windows()->depthWindow()->controls().Act(
          {CDlgMktDepth::kCloseId, ControlAction::Click});
    }
    Run(2000);
    EXPECT_EQ(Count("TWS1 Id: -1 Code:504"), 0) << Dump();
    EXPECT_FALSE(Shown("Not connected")) << Dump();
    EXPECT_TRUE(advanced ? dlg->depth_windows()->ladder() == nullptr
                         : dlg->depth_windows()->depthWindow() == nullptr);
  }
};

TEST_F(LinkOff, ThePriceLadderSendsNothingAfterOff) { OffWithDepthShown(true); }
TEST_F(LinkOff, TheDepthWindowSendsNothingAfterOff) { OffWithDepthShown(false); }

}  // namespace
}  // namespace kestrun
