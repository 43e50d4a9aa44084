/*
 * Drives the status log with a hand-set clock, a speaker that records beeps, a scripted window
 * host and a position store in memory. A line passes from StatusLog to the top row of its CDlgInfo
 * window, with the colour and sound of its kind, and is echoed through on_status_line; alerts are
 * also pinned above the list and call on_alert. ShowStatusWindow has to come first, since lines
 * posted without a window are lost. The log holds back a repeat of the last alert and reports that
 * bring nothing new about their subject.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "kit/Palette.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "status/StatusLog.h"

namespace kestrun {
namespace {

// Plays the saved settings: with available off, Load finds nothing and Save leaves the stored
// position alone, though both calls are still counted.
class MemoryPositions final : public InfoPositionStore {
 public:
  std::optional<std::pair<int, int>> Load() override {
    ++loads;
    if (!available) return std::nullopt;
    return stored;
  }
  void Save(int left, int top) override {
    if (available) stored = {left, top};
    ++saves;
  }
  bool available = true;
  std::pair<int, int> stored{50, 50};
  int loads = 0;
  int saves = 0;
};

using Beeps = std::vector<std::pair<int, int>>;

class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() : log(clock, speaker, host, positions) {
    log.on_alert = [this] { ++alerts_enabled; };
    log.on_status_line = [this](std::string_view text, StatusKind kind) {
      echoed.push_back(std::string(StatusKindName(kind)) + ":" + std::string(text));
    };
  }

  // Opens the window and forgets its two opening notices.
  CDlgInfo& Open() {
    // The reference returned is good until the window is closed or destroyed. The alert count
    // needs no reset, since opening posts notices only.
    log.ShowStatusWindow();
    speaker.beeps.clear();
    echoed.clear();
    return *log.status_window();
  }

  testing::FakeClock clock;
  testing::RecordingSpeaker speaker;
  testing::ScriptedWindowHost host;
  MemoryPositions positions;
  StatusLog log;
  int alerts_enabled = 0;
  std::vector<std::string> echoed;
};

TEST_F(StatusLineTest, NothingIsShownOrHeardWithoutAStatusWindow) {
  log.AddStatusLine("lost", StatusKind::Alert);
  log.AddStatusLine("lost", StatusKind::Notice);
  EXPECT_EQ(log.status_window(), nullptr);
  EXPECT_TRUE(speaker.beeps.empty());
  EXPECT_EQ(alerts_enabled, 0);
  EXPECT_TRUE(echoed.empty());
  // The lost alert does not count as the last one shown.
  CDlgInfo& w = Open();
  // Had the first post been remembered, this one would be dropped as a repeat.
  log.AddStatusLine("lost", StatusKind::Alert);
  EXPECT_EQ(w.list().Text(0, 0), "lost");
}

TEST_F(StatusLineTest, OpeningShowsTheTwoNoticesOnTopOfAnEmptyRow) {
  log.ShowStatusWindow();
  CDlgInfo* w = log.status_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->caption(), "IB Status / Info");
  EXPECT_EQ(w->Kind(), "CDlgInfo");
  EXPECT_TRUE(host.IsVisible(*w));
  // Rows go in at the top, so the notice posted last is row 0 and the empty row ends up at the
  // bottom.
  ASSERT_EQ(w->list().RowCount(), 3);
  EXPECT_EQ(w->list().Text(0, 0), StatusLog::kPaperTradingNotice);
  EXPECT_EQ(w->list().Text(1, 0), StatusLog::kTrappedErrorsNotice);
  EXPECT_EQ(w->list().Text(2, 0), "");
  EXPECT_EQ(w->list().Column(0).header, "Status");
  EXPECT_EQ(w->list().ListBackground(), palette::kSilver);
  EXPECT_EQ(speaker.beeps, (Beeps{{250, 150}, {250, 150}}));
  // A second "Info" shows and raises the same window; no new lines.
  log.ShowStatusWindow();
  EXPECT_EQ(log.status_window(), w);
  EXPECT_EQ(w->list().RowCount(), 3);
}

TEST_F(StatusLineTest, EachKindHasItsColoursAndSound) {
  CDlgInfo& w = Open();
  struct Case {
    StatusKind kind;
    Color background;
    Beeps beeps;
  };
  // A kind outside the enum, here 7, is treated as Info: navy, silent and echoed under that name.
  const Case cases[] = {
      {StatusKind::Alert, palette::kDarkRed, {{100, 250}}},
      {StatusKind::Notice, palette::kGreen, {{250, 150}}},
      {StatusKind::Info, palette::kNavy, {}},
      {static_cast<StatusKind>(7), palette::kNavy, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    speaker.beeps.clear();
    const std::string text = "line " + std::to_string(n++);
    log.AddStatusLine(text, c.kind);
    EXPECT_EQ(w.list().Text(0, 0), text);
    EXPECT_EQ(w.list().TextColorAt(0, 0), palette::kWhite) << text;
    EXPECT_EQ(w.list().BackgroundAt(0, 0), c.background) << text;
    EXPECT_EQ(speaker.beeps, c.beeps) << text;
  }
  EXPECT_EQ(alerts_enabled, 1);
  EXPECT_EQ(echoed, (std::vector<std::string>{"Alert:line 0", "Notice:line 1", "Info:line 2",
                                              "Info:line 3"}));
}

// Only the text of the last alert is remembered. After the first pair there is 1 new row, the note
// makes 2, the two alerts that differ in case make 4 and the last four lines make 8;
// alerts_enabled counts just the 3 alerts shown.
TEST_F(StatusLineTest, AnImmediatelyRepeatedAlertIsDroppedEntirely) {
  CDlgInfo& w = Open();
  const int rows = w.list().RowCount();
  log.AddStatusLine("Order rejected", StatusKind::Alert);
  log.AddStatusLine("Order rejected", StatusKind::Alert);
  EXPECT_EQ(w.list().RowCount(), rows + 1);
  EXPECT_EQ(speaker.beeps.size(), 1u);
  EXPECT_EQ(alerts_enabled, 1);
  // Notices and infos in between do not reset the memory ...
  log.AddStatusLine("note", StatusKind::Notice);
  log.AddStatusLine("Order rejected", StatusKind::Alert);
  EXPECT_EQ(w.list().RowCount(), rows + 2);
  // ... another alert does; comparison is case-sensitive.
  log.AddStatusLine("order rejected", StatusKind::Alert);
  log.AddStatusLine("Order rejected", StatusKind::Alert);
  EXPECT_EQ(w.list().RowCount(), rows + 4);
  EXPECT_EQ(alerts_enabled, 3);
  // Notices and infos are never suppressed: each may be another event.
  log.AddStatusLine("same", StatusKind::Notice);
  log.AddStatusLine("same", StatusKind::Notice);
  log.AddStatusLine("same", StatusKind::Info);
  log.AddStatusLine("same", StatusKind::Info);
  EXPECT_EQ(w.list().RowCount(), rows + 8);
}

TEST_F(StatusLineTest, EveryLineShowsTheTimeItWasPosted) {
  CDlgInfo& w = Open();
  // Set before each post: the time is taken when the line is added, so the older row keeps
  // 09:05:07 after the clock moves on.
  clock.Set(2026, 12, 17, 9, 5, 7);
  log.AddStatusLine("Tws1 connected", StatusKind::Info);
  clock.Set(2026, 12, 17, 14, 30, 0);
  log.AddStatusLine("Order rejected", StatusKind::Alert);
  EXPECT_EQ(w.list().Column(CDlgInfo::kTimeColumn).header, "Time");
  EXPECT_EQ(w.list().Text(1, CDlgInfo::kTimeColumn), "09:05:07");
  EXPECT_EQ(w.list().Text(0, CDlgInfo::kTimeColumn), "14:30:00");
  // The text stays whole in its own column.
  EXPECT_EQ(w.list().Text(0, 0), "Order rejected");
}

// A console repeats every working order with each open-orders answer: the
// window shows a report only when it says something new about its subject.
TEST_F(StatusLineTest, AReportIsShownAgainOnlyWhenItsSubjectChanged) {
  CDlgInfo& w = Open();
  const int rows = w.list().RowCount();
  struct Step {
    const char* subject;
    const char* text;
    bool shown;
  };
  // Each subject is compared with its latest text only. Order 5 goes from 6056.250 to 6057.000 and
  // back, and the return is shown because it differs from 6057.000, although the same text came
  // before.
  const Step steps[] = {
      {"TWS1 order 5", "TWS1:DU1 Id: 5 SELL 2 STP 6056.250", true},
      {"TWS1 order 6", "TWS1:DU1 Id: 6 SELL 2 LMT 6070.000", true},
      {"TWS1 order 5", "TWS1:DU1 Id: 5 SELL 2 STP 6056.250", false},  // again: nothing new
      {"TWS1 order 6", "TWS1:DU1 Id: 6 SELL 2 LMT 6070.000", false},
      {"TWS2 order 5", "TWS2: DU2 5SELL 2STP 6056.250", true},       // another console's order 5
      {"TWS1 order 5", "TWS1:DU1 Id: 5 SELL 2 STP 6057.000", true},  // moved
      {"TWS1 order 5", "TWS1:DU1 Id: 5 SELL 2 STP 6056.250", true},  // and back
  };
  int shown = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    log.AddReport(step.subject, step.text, StatusKind::Info);
    if (step.shown) ++shown;
    EXPECT_EQ(w.list().RowCount(), rows + shown);
    if (step.shown) {
      EXPECT_EQ(w.list().Text(0, 0), step.text);
    }
  }
  // A cleared list shows the next report of each subject again.
  ASSERT_TRUE(w.controls().Act(ControlEvent{CDlgInfo::kClearId, ControlAction::Click}));
  // The same text as the last report of this subject: it shows only because Clear dropped the
  // memory along with the rows.
  log.AddReport("TWS1 order 6", "TWS1:DU1 Id: 6 SELL 2 LMT 6070.000", StatusKind::Info);
  EXPECT_EQ(w.list().RowCount(), 1);
}

// Alerts stay in sight above the scrolling lines until the trader has seen
// them: a click on one, or Clear.
TEST_F(StatusLineTest, AlertsStayPinnedAboveTheListUntilSeen) {
  CDlgInfo& w = Open();
  EXPECT_EQ(w.layout().pinned.height, 0);
  const Rect list_alone = w.layout().list;
  clock.Set(2026, 12, 17, 10, 0, 1);
  log.AddStatusLine("TWS2: LONG 3 ES: 3 not covered by a working stop", StatusKind::Alert);
  for (int i = 0; i < 30; ++i)
    log.AddStatusLine("commentary " + std::to_string(i), StatusKind::Info);
  ASSERT_EQ(w.pinned().RowCount(), 1);
  EXPECT_EQ(w.pinned().Text(0, 0), "10:00:01 TWS2: LONG 3 ES: 3 not covered by a working stop");
  // The pinned row takes its room above the list.
  EXPECT_EQ(w.layout().pinned.height, CDlgInfo::kPinnedRowHeight_px);
  EXPECT_EQ(w.layout().list.top, w.layout().pinned.height + 2);
  // The bottom edge stays put: the list starts lower by one pinned row plus a gap of 2 and is
  // shorter by the same amount.
  EXPECT_EQ(w.layout().list.top + w.layout().list.height, list_alone.top + list_alone.height);
  // The newest few are kept, newest on top.
  for (const char* alert : {"Order rejected 1", "Order rejected 2", "Order rejected 3"})
    log.AddStatusLine(alert, StatusKind::Alert);
  // Four alerts have come in and the limit is 3, so the oldest, the uncovered position, is the one
  // gone.
  ASSERT_EQ(w.pinned().RowCount(), CDlgInfo::kMaxPinned);
  EXPECT_EQ(w.pinned().Text(0, 0), "10:00:01 Order rejected 3");
  // Seen: a click takes it away.
  ASSERT_TRUE(
      w.controls().Act(ControlEvent{CDlgInfo::kPinnedListId, ControlAction::CellClick, 0, 0}));
  ASSERT_EQ(w.pinned().RowCount(), 2);
  EXPECT_EQ(w.pinned().Text(0, 0), "10:00:01 Order rejected 2");
  ASSERT_TRUE(w.controls().Act(ControlEvent{CDlgInfo::kClearId, ControlAction::Click}));
  EXPECT_EQ(w.pinned().RowCount(), 0);
  EXPECT_EQ(w.layout().list, list_alone);
}

TEST_F(StatusLineTest, PopupFlagShowsTheHiddenWindowEvenForADroppedAlert) {
  CDlgInfo& w = Open();
  log.AddStatusLine("boom", StatusKind::Alert);
  ASSERT_TRUE(w.controls().Act(ControlEvent{CDlgInfo::kHideId, ControlAction::Click}));
  EXPECT_FALSE(host.IsVisible(w));
  log.AddStatusLine("while hidden", StatusKind::Info);
  EXPECT_FALSE(host.IsVisible(w)) << "without the popup flag the window stays hidden";
  EXPECT_EQ(w.list().Text(0, 0), "while hidden");
  log.SetPopup(true);
  // The info line in between does not make the log forget "boom". Showing the window does not
  // depend on the repeat check, so it appears though no row is added.
  log.AddStatusLine("boom", StatusKind::Alert);  // dropped as a repeat
  EXPECT_TRUE(host.IsVisible(w));
  EXPECT_EQ(w.list().Text(0, 0), "while hidden");
}

TEST_F(StatusLineTest, ColumnNarrowsForTheScrollBarPastThirteenRows) {
  CDlgInfo& w = Open();
  const int client = w.layout().list.width;
  // The text's column is what the time's column leaves.
  const int time = CDlgInfo::kTimeColumnWidth_px;
  while (w.list().RowCount() < 13) log.AddStatusLine("x", StatusKind::Info);
  // The loop above ends because equal infos are not held back: 3 opening rows and 10 more make 13.
  // The text column then gets the list's width less 3 and less the time column.
  EXPECT_EQ(w.list().Column(0).width_px, client - 3 - time);
  log.AddStatusLine("14th", StatusKind::Info);
  EXPECT_EQ(w.list().RowCount(), 14);
  // With 14 rows the text column gives up 3 more pixels.
  EXPECT_EQ(w.list().Column(0).width_px, client - 6 - time);
}

TEST_F(StatusLineTest, LayoutRuleFollowsTheWindowSize) {
  // For a width of 500 the list gets 440 and its columns 437, 3 less; the buttons start 2 past the
  // list, at 442, and follow each other 35 apart. ComputeLayout works from the size alone, without
  // a window.
  const InfoLayout l = CDlgInfo::ComputeLayout(500, 300);
  EXPECT_EQ(l.list, (Rect{0, 0, 440, 280}));
  EXPECT_EQ(l.pinned.height, 0);
  EXPECT_EQ(l.column_width_px, 437);
  EXPECT_EQ(l.clear.left, 442);
  EXPECT_EQ(l.clear.top, 0);
  EXPECT_EQ(l.hide.top, 35);
  EXPECT_EQ(l.close.top, 70);
  EXPECT_EQ(l.clear.width, l.hide.width);
  CDlgInfo& w = Open();
  // The test reports the new rectangle itself. The layout depends on its size; the position shows
  // up in remembered_rect.
  w.OnWindowPosChanged(Rect{10, 20, 500, 300});
  EXPECT_EQ(w.layout(), l);
  EXPECT_EQ(w.list().Column(0).width_px, 437 - CDlgInfo::kTimeColumnWidth_px);
  EXPECT_EQ(w.remembered_rect(), (Rect{10, 20, 500, 300}));
}

TEST_F(StatusLineTest, ClearDoubleClickEnterAndEscape) {
  CDlgInfo& w = Open();
  log.AddStatusLine("a", StatusKind::Alert);
  ASSERT_TRUE(w.controls().Act(ControlEvent{CDlgInfo::kClearId, ControlAction::Click}));
  EXPECT_EQ(w.list().RowCount(), 0);
  EXPECT_EQ(w.list().ListBackground(), palette::kRose);
  log.AddStatusLine("b", StatusKind::Notice);
  EXPECT_EQ(w.list().BackgroundAt(0, 0), palette::kGreen) << "rows keep their kind's colour";
  ASSERT_TRUE(w.controls().Act(
      ControlEvent{CDlgInfo::kStatusListId, ControlAction::CellDoubleClick, 0, 0}));
  EXPECT_EQ(w.list().RowCount(), 0);
  for (ControlAction key : {ControlAction::KeyEnter, ControlAction::KeyEscape}) {
    log.ShowStatusWindow();
    ASSERT_TRUE(host.IsVisible(w));
    // The key arrives at the Clear button and still hides the window.
    w.controls().Act(ControlEvent{CDlgInfo::kClearId, key});
    EXPECT_FALSE(host.IsVisible(w));
    EXPECT_EQ(log.status_window(), &w) << "Enter and Esc only hide";
  }
}

TEST_F(StatusLineTest, CloseForgetsTheRowsAndReopeningRestoresThePosition) {
  CDlgInfo& w = Open();
  EXPECT_EQ(host.Geometry(w).left, 50);
  EXPECT_EQ(host.Geometry(w).top, 50);
  host.Move(w, 321, 123);
  // The window is told of the move here; 321, 123 is what gets saved on close.
  w.OnWindowPosChanged(host.Geometry(w));
  log.AddStatusLine("gone after close", StatusKind::Info);
  // After this the log has no window and w must not be used. The notice below is lost, which is
  // why reopening shows just the 3 opening rows.
  ASSERT_TRUE(w.controls().Act(ControlEvent{CDlgInfo::kCloseId, ControlAction::Click}));
  EXPECT_EQ(log.status_window(), nullptr);
  EXPECT_EQ(positions.stored, (std::pair<int, int>{321, 123}));
  log.AddStatusLine("lost", StatusKind::Notice);

  log.ShowStatusWindow();
  CDlgInfo* again = log.status_window();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(host.Geometry(*again).left, 321);
  EXPECT_EQ(host.Geometry(*again).top, 123);
  EXPECT_EQ(again->list().RowCount(), 3);
  EXPECT_EQ(again->list().Text(0, 0), StatusLog::kPaperTradingNotice);
}

TEST_F(StatusLineTest, WithoutASettingsKeyTheWindowStaysWhereTheHostPutsIt) {
  // With nothing to load, the host's own position of 0 stands instead of the stored 50, and
  // destroying the window does not overwrite the stored pair.
  positions.available = false;
  log.ShowStatusWindow();
  CDlgInfo& w = *log.status_window();
  EXPECT_EQ(host.Geometry(w).left, 0);
  log.DestroyStatusWindow();
  EXPECT_EQ(log.status_window(), nullptr);
  EXPECT_EQ(positions.stored, (std::pair<int, int>{50, 50}));
}

TEST_F(StatusLineTest, NewsBulletinIsANotice) {
  CDlgInfo& w = Open();
  log.OnNewsBulletin("Exchange closed early");
  // The log puts the prefix on; from there the bulletin goes the way of other notices, green with
  // one beep.
  EXPECT_EQ(w.list().Text(0, 0), "IB_MSG:Exchange closed early");
  EXPECT_EQ(w.list().BackgroundAt(0, 0), palette::kGreen);
  EXPECT_EQ(speaker.beeps, (Beeps{{250, 150}}));
}

}  // namespace
}  // namespace kestrun
