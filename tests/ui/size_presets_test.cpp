// The order size presets beside Order Size, through the main window against
// the simulated consoles in memory: a click fills the box as typing does and
// the next entry takes that size; in a position a click is refused as a
// typed size is; a right click keeps the typed size; the presets are the
// session's.

#include <gtest/gtest.h>

#include "ConsolesDay.h"
#include "config/Catalogue.h"
#include "kit/MainWindowIds.h"
#include "trading/OrderEntry.h"
#include "trading/TradeLoop.h"
#include "ui/CKestrunDlg.h"
#include "ui/SizePresets.h"

namespace kestrun {
namespace {

namespace mw = main_window;

class SizePresetsDay : public testing::ConsolesDay {
 protected:
  const Control& Preset(int n) { return *dlg->controls().Find(SizePresets::kButtonIds[n - 1]); }
  void RightClick(int n) {
    EXPECT_TRUE(dlg->controls().Act({SizePresets::kButtonIds[n - 1], ControlAction::RightClick}));
  }
};

TEST_F(SizePresetsDay, AClickSizesTheNextEntryAndIsRefusedInAPosition) {
  CKestrunDlg& w = Open(2);
  EXPECT_EQ(Preset(1).caption, "1");
  EXPECT_EQ(Preset(2).caption, "2");
  EXPECT_EQ(Preset(3).caption, "5");
  EXPECT_TRUE(Preset(3).visible);
  Press(SizePresets::kButtonIds[2]);
  EXPECT_EQ(w.controls().Text(mw::kOrderSize), "5");
  Press(mw::kLongEntry);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 5.0) << Dump();
  EXPECT_EQ(ConsolePosition(2), 5.0) << Dump();

  Press(SizePresets::kButtonIds[0]);
  EXPECT_EQ(w.controls().Text(mw::kOrderSize), "5");
  EXPECT_TRUE(Shown(std::string(OrderEntry::kSizeInPosition))) << Dump();
  Press(mw::kLongExit);
  Run(3000);
  EXPECT_EQ(ConsolePosition(1), 0.0) << Dump();
}

TEST_F(SizePresetsDay, ARightClickKeepsTheTypedSizeForTheSession) {
  Open(1);
  dlg->controls().SetText(mw::kOrderSize, "");
  RightClick(2);
  EXPECT_TRUE(Shown(std::string(SizePresets::kNoSizeTyped))) << Dump();
  EXPECT_EQ(Preset(2).caption, "2");
  dlg->controls().SetText(mw::kOrderSize, "3");
  RightClick(2);
  EXPECT_TRUE(Shown("Order size preset 2 is now 3")) << Dump();
  EXPECT_EQ(Preset(2).caption, "3");
  EXPECT_EQ(Preset(2).tooltip, SizePresets::Tooltip(3));
  {
    CRegistry reg = world.Key(1, catalogue::Key::DefaultSettings);
    EXPECT_EQ(catalogue::ReadSetting(reg, catalogue::kSizePreset2), 3);
    // A preset of 0 has no button.
    catalogue::WriteSetting(reg, catalogue::kSizePreset3, 0);
  }
  dlg.reset();
  Open(1);
  EXPECT_EQ(Preset(2).caption, "3");
  EXPECT_FALSE(Preset(3).visible);
  EXPECT_TRUE(Preset(1).visible);
}

}  // namespace
}  // namespace kestrun
