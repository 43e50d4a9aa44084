/*
 * Drives the main window in a simulated world with no screen or console: a test opens the dialog,
 * sends control events and menu commands to it, and reads back its controls, lists, stored
 * settings, prompts and timers. Settings written to the registry before the dialog opens stand for
 * an earlier run, because OnInitDialog is where they take effect. Positions and working orders are
 * put straight into the trade loop's accounts and books, so the guards on closing, collapsing and
 * changing mode can be tested without trading. Timers move only when a test advances them, and
 * answers to questions and modal dialogs are queued before the action that needs them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "UiWorld.h"
#include "broker/ConnectionManager.h"
#include "kit/Palette.h"
#include "marketdata/MarketFeed.h"
#include "trading/TradeLoop.h"
#include "ui/CDlgLogConfig.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {
namespace {

using catalogue::Key;
namespace mw = main_window;

class MainWindowTest : public ::testing::Test {
 protected:
  // Builds the dialog and runs its start-up, which a test needs before it touches any control. The
  // outcome check is an EXPECT, so after a failed start the dialog is still returned and the test
  // goes on to report its own failures too.
  std::unique_ptr<CKestrunDlg> Open(int session = 1, int accounts = 1) {
    auto dlg = std::make_unique<CKestrunDlg>(world.services, session, accounts);
    EXPECT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
    return dlg;
  }
  // Reads a value back from the registry, for session 1 whatever session was opened. The default
  // of -99 is a value these tests never store, so it means "not written" and stays distinct from a
  // stored 0 or 1.
  int Stored(std::string_view name) {
    return world.Key(1, Key::DefaultSettings).ReadInt(name, -99);
  }
  // A fixture member, so it outlives the dialog each test holds in a local variable; the dialog is
  // built on its services and must be destroyed first.
  testing::UiWorld world;
};

TEST_F(MainWindowTest, FirstStartOfASession) {
  auto dlg = Open(1, 1);
  EXPECT_EQ(dlg->caption(), "(Session:1) Multiple IB Order Entry System.  Num linked accounts=1");
  // The key path carries the session number, so two sessions keep separate settings.
  EXPECT_EQ(dlg->settings_key_path(), "Software\\Kestrun1\\DefaultSettings");
  EXPECT_TRUE(dlg->collapsed());
  EXPECT_EQ(dlg->ShownHeight_px(), CKestrunDlg::kFullHeight_px - 172);
  EXPECT_EQ(world.windows.Geometry(*dlg).left, 0);
  EXPECT_FALSE(dlg->stays_on_top());
  // No stored depth value: the advanced display is on, and 0 is written back.
  EXPECT_TRUE(dlg->advanced_depth());
  // The button's caption follows the depth mode: "AdvMktDepth" while the advanced display is on,
  // "MktDepth" while it is off.
  EXPECT_EQ(dlg->controls().Find(mw::kMarketDepth)->caption, "AdvMktDepth");
  EXPECT_EQ(Stored("AdvMktDepth"), 0);
  EXPECT_EQ(dlg->controls().Text(mw::kTradingModeNumber), "1");
  EXPECT_EQ(dlg->controls().Text(mw::kOrderType), "MKT");
  // The whole menu is compared as one text, so a changed id, caption, order, separator or check
  // mark fails here. The marks shown are the defaults of a session with nothing stored.
  EXPECT_EQ(dlg->system_menu().Dump(),
            "---\n"
            "102 \"&Settings\"\n"
            "106 \"&Reset buttons status\"\n"
            "115 \"Place &missing stops\"\n"
            "116 \"Cancel &untracked orders\"\n"
            "118 \"&Flatten all\"\n"
            "---\n"
            "112 \"Enable/disable order button control\"\n"
            "---\n"
            "108 \"&Clear Order Ids in Registry\"\n"
            "107 \"&Clear Connect Ports\"\n"
            "---\n"
            "111 \"Clear All Registry Settings\"\n"
            "---\n"
            "113 \"Return to MKT order type\" [x]\n"
            "---\n"
            "114 \"Advanced Mkt Depth display\" [x]\n"
            "---\n"
            "103 \"&Connect\"\n"
            "104 \"&Disconnect\"\n"
            "---\n"
            "109 \"Request IB News &Bulletins\"\n"
            "110 \"Set TWS &Log Level\"\n"
            "117 \"Trade &Journal\"\n"
            "---\n"
            "119 \"Notify &fills\"\n"
            "120 \"Notify &stop-outs\"\n"
            "121 \"Notify &refusals\" [x]\n"
            "122 \"Notify lost &links\" [x]\n"
            "123 \"Record &market data\"\n"
            "---\n"
            "105 \"&Window stays on Top\"\n"
            "16 \"&About Kestrun\"\n");
  // Nothing runs until the trader acts, and the program's name is logged.
  EXPECT_EQ(world.timers.RunningCount(), 0u);
  // Opened in binary so that the "\r\n" line ends reach the comparison unchanged on every
  // platform. The dialog is still alive at this point, so the lines must already be in the file
  // and not wait for the log to be closed.
  std::ifstream log(world.jts / "KESTRUN_Log" / "IB_Log_1_050327.txt", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "09:05:07 Log file: IB_Log_1_050327.txt\r\n09:05:07 Kestrun\r\n");
}

TEST_F(MainWindowTest, StoredSettingsMarkTheMenuAndPlaceTheWindow) {
  {
    // The inner scope releases this key before the dialog opens and reads the same settings.
    CRegistry reg = world.Key(1, Key::DefaultSettings);
    reg.WriteInt("WinOnTop", 1);
    reg.WriteInt("AutoRetMKT", 0);
    // This setting is stored the other way round from the others: 1 means the plain depth display
    // and 0 the advanced one. That is why the checks below expect the menu mark to be off.
    reg.WriteInt("AdvMktDepth", 1);
    reg.WriteInt("WLeft", 120);
    reg.WriteDword("WTop", 80);  // a hand-set DWORD reads as well
  }
  auto dlg = Open();
  const SystemMenu& menu = dlg->system_menu();
  EXPECT_TRUE(menu.Checked(mw::menu::kStayOnTop));
  EXPECT_TRUE(dlg->stays_on_top());
  EXPECT_FALSE(menu.Checked(mw::menu::kReturnToMarket));
  EXPECT_FALSE(menu.Checked(mw::menu::kAdvancedDepth));
  EXPECT_FALSE(dlg->advanced_depth());
  EXPECT_EQ(dlg->controls().Find(mw::kMarketDepth)->caption, "MktDepth");
  EXPECT_EQ(Stored("AdvMktDepth"), 1) << "the toggle at start rewrites the same value";
  EXPECT_EQ(world.windows.Geometry(*dlg).left, 120);
  EXPECT_EQ(world.windows.Geometry(*dlg).top, 80);

  // A move alone is not expected to store anything here; the place is checked after OnDestroy,
  // which has to read the window's geometry while the window still has one.
  world.windows.Move(*dlg, 300, 200);
  dlg->OnDestroy();
  EXPECT_EQ(Stored("WLeft"), 300);
  EXPECT_EQ(Stored("WTop"), 200);
}

TEST_F(MainWindowTest, MenuTogglesFlipTheirMarksAndAreStoredAtOnce) {
  auto dlg = Open();
  SystemMenu& menu = dlg->system_menu();
  ASSERT_TRUE(menu.Invoke(mw::menu::kStayOnTop));
  EXPECT_TRUE(dlg->stays_on_top());
  EXPECT_TRUE(menu.Checked(mw::menu::kStayOnTop));
  EXPECT_EQ(Stored("WinOnTop"), 1);
  menu.Invoke(mw::menu::kReturnToMarket);
  EXPECT_FALSE(dlg->return_to_market());
  EXPECT_EQ(Stored("AutoRetMKT"), 0);
  // The first invocation turns the advanced display off and stores 1, the second turns it on again
  // and stores 0. A reader of this value must keep the inversion, or each restart would open the
  // other display.
  menu.Invoke(mw::menu::kAdvancedDepth);
  EXPECT_FALSE(dlg->advanced_depth());
  EXPECT_FALSE(menu.Checked(mw::menu::kAdvancedDepth));
  EXPECT_EQ(dlg->controls().Find(mw::kMarketDepth)->caption, "MktDepth");
  EXPECT_EQ(Stored("AdvMktDepth"), 1);
  menu.Invoke(mw::menu::kAdvancedDepth);
  EXPECT_EQ(Stored("AdvMktDepth"), 0);
  // The news subscription is a mark only; nothing is stored.
  menu.Invoke(mw::menu::kNewsBulletins);
  EXPECT_TRUE(menu.Checked(mw::menu::kNewsBulletins));
  menu.Invoke(mw::menu::kNewsBulletins);
  EXPECT_FALSE(menu.Checked(mw::menu::kNewsBulletins));
  // This command only shows a message. Comparing the full list of prompts also proves that none of
  // the toggles above asked the trader anything.
  menu.Invoke(mw::menu::kOrderButtonControl);
  EXPECT_EQ(world.prompter.Texts(), std::vector<std::string>{"feature to be activated soon..."});
}

TEST_F(MainWindowTest, ListsForTwoLinkedAccounts) {
  auto dlg = Open(1, 2);
  ReportList& orders = dlg->orders_list();
  ASSERT_EQ(orders.ColumnCount(), 9);
  ASSERT_EQ(orders.RowCount(), 2);
  EXPECT_EQ(orders.Text(1, 0), "Acc2");
  EXPECT_TRUE(orders.Checked(0, 0));
  EXPECT_TRUE(orders.Checked(1, 0));
  const int w = CKestrunDlg::kOrdersListWidth_px;
  EXPECT_EQ(orders.Column(0).width_px, w / 8);
  EXPECT_EQ(orders.Column(8).header, "LmtP3");
  // The nine columns are one of w/8, three of w/12, one of w/6 and four that share the rest. With
  // w = 480 that is 60, 3 * 40 and 80, which leaves 220, or 55 for each of the last four. Each
  // division truncates on its own, so the terms must not be merged into one fraction.
  EXPECT_EQ(orders.Column(8).width_px, (w - w / 8 - 3 * (w / 12) - w / 6) / 4);
  EXPECT_EQ(orders.ListBackground(), palette::kRose);

  ReportList& status = dlg->status_list();
  ASSERT_EQ(status.ColumnCount(), 7);
  EXPECT_EQ(status.RowCount(), 2);
  EXPECT_EQ(status.Column(1).header, "Id/Pos");
  EXPECT_EQ(status.Column(6).align, Align::Right);
  const int sw = CKestrunDlg::kStatusListWidth_px;
  // The last of the seven columns takes what the others leave. With sw = 480 the first has 40,
  // four have 60 each and one has 160, so 40 remain.
  EXPECT_EQ(status.Column(6).width_px, sw - sw / 12 - 4 * (sw / 8) - sw / 3);

  ReportList& quote = dlg->quote_list();
  ASSERT_EQ(quote.ColumnCount(), 6);
  // Column 0 has no width but still holds text, as the "S" in its second row shows, so the visible
  // quote columns start at index 1.
  EXPECT_EQ(quote.Column(0).width_px, 0);
  EXPECT_EQ(quote.Column(2).header, "Bid");
  EXPECT_EQ(quote.Text(1, 0), "S");
  EXPECT_EQ(quote.TextColorAt(0, 3), palette::kBlue);
  EXPECT_EQ(quote.BackgroundAt(0, 3), palette::kRose);

  ReportList& modes = dlg->trading_mode_list();
  ASSERT_EQ(modes.RowCount(), 4);
  EXPECT_EQ(modes.Text(3, 0), "Very aggressive");
  // List rows count from 0 and trading modes from 1: the selected row 0 is the mode the number box
  // shows as "1".
  EXPECT_EQ(dlg->controls().Find(mw::kTradingModeList)->selected, 0);
  // Three rows although two accounts are linked: this list does not follow the linked count as the
  // orders and status lists do.
  EXPECT_EQ(dlg->fa_account_list().RowCount(), 3);
  EXPECT_EQ(dlg->controls().Find(mw::kOrderType)->items.size(), 6u);
}

TEST_F(MainWindowTest, EveryControlIsThereWithItsCaptionAndTooltip) {
  auto dlg = Open();
  const ControlSet& c = dlg->controls();
  struct Expect {
    int id;
    const char* caption;
    const char* tooltip;
  };
  // The ids are written as plain numbers and not through the named constants, so renumbering a
  // constant makes this test fail.
  const Expect table[] = {
      {1001, "ON", "Connect to IB WorkStation"},
      {1006, "OFF", "Disconnect from IB WorkStation"},
      {1009, "", "Ticker & Order settings"},
      {1062, "Info", "Status"},
      {1010, "S/L Entry", "Adjust Stop/Limit Entry prices"},
      {1011, "S/L Exit", "Adjust Stop/Limit Exit prices"},
      {2, "Refresh", "Request open order status"},
      {1005, "Cancel", "Cancel pending stop/limit primary order"},
      {1, "Close", "Shutdown system"},
      {1043, "", "Long Entry"},
      {1044, "", "Long Exit"},
      {1045, "", "Reverse Short"},
      {1046, "", "Short Entry"},
      {1047, "", "Short Exit"},
      {1048, "", "Reverse Long"},
      {1070, "On", ""},
      {1071, "Off", ""},
      {1075, "Order Type", ""},
      {1055, "Order Size", ""},
      {1012, "x", ""},
      {1107, "FA", "Financial Advisor Info"},
      {1124, "Accts", "Financial Advisor Info"},
      {1125, "Alloc", "Allocation across FA sub-accounts"},
  };
  for (const Expect& e : table) {
    const Control* control = c.Find(e.id);
    // Fatal, because the lines below dereference the pointer; the streamed id tells which table
    // row failed.
    ASSERT_NE(control, nullptr) << e.id;
    EXPECT_EQ(control->caption, e.caption) << e.id;
    EXPECT_EQ(control->tooltip, e.tooltip) << e.id;
    // "Alloc" has no function: it is greyed out.
    EXPECT_EQ(control->enabled, e.id != 1125) << e.id;
  }
  for (int id : {1122, 1061, 1008, 1013, 1137})
    EXPECT_EQ(c.Find(id)->kind, ControlKind::List) << id;
  EXPECT_TRUE(c.Find(1012)->read_only);
  for (int id :
       {CKestrunDlg::kLinkPanelTws1, CKestrunDlg::kLinkPanelTws2, CKestrunDlg::kLinkPanelTws3}) {
    EXPECT_NE(c.Find(id), nullptr);
  }
  // Only one account is linked here, yet the row of the second console exists and reads as
  // disconnected.
  EXPECT_EQ(dlg->LinkRow(TwsIndex::Tws2).Summary(), "TWS2  -  client 0  server 0  Disconnected");
}

TEST_F(MainWindowTest, InfoOpensTheStatusWindowAndItsPositionSurvivesClosing) {
  auto dlg = Open();
  ASSERT_TRUE(dlg->controls().Act(ControlEvent{mw::kInfo, ControlAction::Click}));
  CDlgInfo* info = dlg->status_log().status_window();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->list().Text(0, 0), StatusLog::kPaperTradingNotice);
  // Never stored: the window stays where the host puts new windows.
  EXPECT_EQ(world.windows.Geometry(*info).left, 0);
  world.windows.Move(*info, 640, 10);
  info->controls().Act(ControlEvent{CDlgInfo::kCloseId, ControlAction::Click});
  EXPECT_EQ(dlg->status_log().status_window(), nullptr);
  // The position is checked in the registry after the window has gone, so it must be stored on the
  // way out. The type matters as well: these values are written as DWORDs.
  CRegistry reg = world.Key(1, Key::DefaultSettings);
  EXPECT_EQ(reg.ValueType("INFOleft"), RegType::Dword);
  EXPECT_EQ(reg.ReadInt("INFOleft", 0), 640);
  EXPECT_EQ(reg.ReadInt("INFOtop", 0), 10);

  dlg->ShowStatusWindow();
  // The pointer has to be fetched again. Closing destroyed the first window's entry in the status
  // log, and the old pointer must not be used after that.
  info = dlg->status_log().status_window();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(world.windows.Geometry(*info).left, 640);
  EXPECT_EQ(world.windows.Geometry(*info).top, 10);
  // The main window's destruction closes it and keeps its place too.
  world.windows.Move(*info, 5, 6);
  // The status window is still open here, so this is the second way its place gets stored: by the
  // owner's destruction and not by its own Close button.
  dlg->OnDestroy();
  EXPECT_EQ(dlg->status_log().status_window(), nullptr);
  EXPECT_EQ(world.Key(1, Key::DefaultSettings).ReadInt("INFOleft", 0), 5);
}

TEST_F(MainWindowTest, AlertsEnableTheActionButtonsAndBulletinsAreNotices) {
  auto dlg = Open();
  dlg->ShowStatusWindow();
  // Disabled by hand so that the alert has something to undo; a button that was enabled from the
  // start would prove nothing.
  dlg->controls().SetEnabled(mw::kLongEntry, false);
  dlg->status_log().AddStatusLine("rejected", StatusKind::Alert);
  EXPECT_TRUE(dlg->controls().Find(mw::kLongEntry)->enabled);
  dlg->newsBulletin(TwsIndex::Tws1, 1, 1, "Halted", "CME");
  // New lines go in at row 0, so the bulletin is on top of the alert added before it.
  EXPECT_EQ(dlg->status_log().status_window()->list().Text(0, 0), "IB_MSG:Halted");
}

TEST_F(MainWindowTest, TradingModeClick) {
  auto dlg = Open();
  dlg->ShowStatusWindow();
  ReportList& lines = dlg->status_log().status_window()->list();
  const int rows = lines.RowCount();
  // Row 2 is mode 3, since rows count from 0.
  dlg->controls().Act(ControlEvent{mw::kTradingModeList, ControlAction::CellClick, 2, 0});
  EXPECT_EQ(dlg->trading_mode(), 3);
  EXPECT_EQ(lines.Text(0, 0), "Trading Mode set to: Aggressive");
  EXPECT_EQ(lines.BackgroundAt(0, 0), palette::kNavy);
  EXPECT_EQ(dlg->controls().Text(mw::kTradingModeNumber), "3");
  // A click on the mode already set and a click outside the rows (row -1) are both ignored. The
  // row count below therefore grows by one for three clicks.
  dlg->controls().Act(ControlEvent{mw::kTradingModeList, ControlAction::CellClick, 2, 0});
  dlg->controls().Act(ControlEvent{mw::kTradingModeList, ControlAction::CellClick, -1, 0});
  EXPECT_EQ(lines.RowCount(), rows + 1);
}

TEST_F(MainWindowTest, QuoteListClickPicksTheOrderType) {
  auto dlg = Open();
  // The order of the cases matters, because one dialog runs through them all. Each expected type
  // differs from the one before it, starting from "MKT" at opening, so a click that did nothing
  // would leave the old text and fail.
  const std::pair<int, const char*> cases[] = {
      {mw::quote::kColBid, "Bid/Ask LMT"},   {mw::quote::kColLast, "MKT"},
      {mw::quote::kColTickUp, "1 Tick LMT"}, {mw::quote::kColAsk, "Bid/Ask LMT"},
      {mw::quote::kColHidden, "MKT"},
  };
  for (const auto& [column, type] : cases) {
    dlg->controls().Act(ControlEvent{mw::kQuoteList, ControlAction::CellClick, 0, column});
    EXPECT_EQ(dlg->controls().Text(mw::kOrderType), type) << column;
  }
}

// The order controls reach order entry: a double click on the quote list's
// "Bid" cell buys at the bid (a double click on Long Entry is its one click),
// a pick in the Order Type box and a size typed are taken.
TEST_F(MainWindowTest, TheOrderControlsReachOrderEntry) {
  auto dlg = Open();
  dlg->controls().Act(ControlEvent{mw::kLongEntry, ControlAction::DoubleClick});
  EXPECT_EQ(dlg->controls().Text(mw::kOrderType), "MKT") << "nothing more than its click";
  // The ticker is marked active just for the double click on the Bid cell and is switched off
  // again before the other controls are tried.
  dlg->market_data()->market().tickerActive = true;
  dlg->controls().Act(
      ControlEvent{mw::kQuoteList, ControlAction::CellDoubleClick, 0, mw::quote::kColBid});
  EXPECT_EQ(dlg->controls().Text(mw::kOrderType), "Bid/Ask LMT");
  EXPECT_TRUE(dlg->trade_loop()->shared().orderTypeMode.bidAskLimit);
  dlg->market_data()->market().tickerActive = false;
  // The test sets the control's content first and then sends the event the trader's action would
  // raise, since the handler reads the new value from the control. The size box below works the
  // same way.
  dlg->controls().Select(mw::kOrderType, mw::kTypeMarket);
  dlg->controls().Act(ControlEvent{mw::kOrderType, ControlAction::SelectionChanged});
  EXPECT_TRUE(dlg->trade_loop()->shared().orderTypeMode.market);
  dlg->controls().SetText(mw::kOrderSize, "3");
  dlg->controls().Act(ControlEvent{mw::kOrderSize, ControlAction::TextEdited});
  // A typed size ends up in the main order's ticket of the account, which is where this test looks
  // for it.
  EXPECT_EQ(dlg->trade_loop()->account(TwsIndex::Tws1).ticket(OrderKind::Main).quantity, 3);
}

TEST_F(MainWindowTest, RefreshEnlargesUntilTheCollapseTimerFindsNoPosition) {
  auto dlg = Open(1, 2);
  // Stale texts and a disabled button are planted first, so the checks below can tell what Refresh
  // clears at once from what changes only when the collapse timer fires.
  dlg->orders_list().SetText(1, mw::orders::kColId, "17");
  dlg->status_list().SetText(0, mw::status::kColStatus, "Filled");
  dlg->controls().SetEnabled(mw::kShortExit, false);
  // Esc and the title-bar close are Refresh.
  dlg->OnCancel();
  EXPECT_FALSE(dlg->collapsed());
  EXPECT_EQ(dlg->ShownHeight_px(), CKestrunDlg::kFullHeight_px);
  EXPECT_EQ(dlg->orders_list().Text(1, mw::orders::kColId), "");
  // Blanking spares column 0, which holds the account's name.
  EXPECT_EQ(dlg->orders_list().Text(1, 0), "Acc2");
  EXPECT_EQ(dlg->status_list().Text(0, mw::status::kColStatus), "");
  EXPECT_EQ(world.timers.PeriodMs(TimerKey{"main", mw::kTimerCollapse}), 2000);
  EXPECT_FALSE(dlg->HasEnded());
  // One tick is enough: with no open position the timer collapses the window, enables the action
  // buttons and stops itself.
  world.timers.AdvanceMs(2000);
  EXPECT_TRUE(dlg->collapsed());
  EXPECT_TRUE(dlg->controls().Find(mw::kShortExit)->enabled);
  EXPECT_FALSE(world.timers.IsRunning(TimerKey{"main", mw::kTimerCollapse}));
}

TEST_F(MainWindowTest, DoubleClickInTheOrdersListBlanksBothLists) {
  auto dlg = Open();
  dlg->orders_list().SetText(0, mw::orders::kColType, "LMT");
  dlg->status_list().SetText(0, mw::status::kColFilled, "2");
  // The double click is sent to the status list, and the cells of both lists go blank.
  dlg->controls().Act(ControlEvent{mw::kStatusList, ControlAction::CellDoubleClick, 0, 3});
  EXPECT_EQ(dlg->orders_list().Text(0, mw::orders::kColType), "");
  EXPECT_EQ(dlg->status_list().Text(0, mw::status::kColFilled), "");
  EXPECT_EQ(dlg->status_list().Text(0, 0), "Acc1");
}

TEST_F(MainWindowTest, ListClicksBelowTheRowsAreListClicksAndOnlyTheOrdersHeaderReadsTheBoxes) {
  struct Case {
    const char* name;
    int list;
    int row;
    int column;
    bool blanks;  // the refresh of open orders or executions blanks the rows first
  };
  // Row and column together tell the place of a click: row -1 with column -1 is the empty area
  // below the rows, while row -1 with a real column is that column's header. Only the header
  // clicks leave the rows as they are.
  const Case cases[] = {
      {"orders cell", mw::kOrdersList, 0, 3, true},
      {"orders below the rows", mw::kOrdersList, -1, -1, true},
      {"orders header", mw::kOrdersList, -1, 3, false},
      {"status cell", mw::kStatusList, 0, 2, true},
      {"status below the rows", mw::kStatusList, -1, -1, true},
      {"status header", mw::kStatusList, -1, 2, false},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case, so blanked cells or an enabled flag cannot carry over from the
    // case before.
    auto dlg = Open();
    dlg->orders_list().SetText(0, mw::orders::kColType, "LMT");
    dlg->status_list().SetText(0, mw::status::kColStatus, "Submitted");
    dlg->orders_list().SetCheck(0, mw::orders::kColTws, true);
    dlg->controls().Act(ControlEvent{c.list, ControlAction::CellClick, c.row, c.column});
    EXPECT_EQ(dlg->orders_list().Text(0, mw::orders::kColType), c.blanks ? "" : "LMT") << c.name;
    EXPECT_EQ(dlg->status_list().Text(0, mw::status::kColStatus), c.blanks ? "" : "Submitted")
        << c.name;
    // Only the orders list reads its check boxes into the enabled flags.
    EXPECT_EQ(dlg->enabled(TwsIndex::Tws1), c.list == mw::kOrdersList || c.blanks) << c.name;
  }
}

// With no position and no working order, Enter in the size box ends the run with Ok and without a
// question.
TEST_F(MainWindowTest, EnterAndCloseEndTheRunWhenFlat) {
  auto dlg = Open();
  dlg->controls().Act(ControlEvent{mw::kOrderSize, ControlAction::KeyEnter});
  EXPECT_TRUE(dlg->HasEnded());
  EXPECT_EQ(dlg->Result(), DialogResult::Ok);
  EXPECT_TRUE(world.prompter.shown().empty());
}

TEST_F(MainWindowTest, EnterAndCloseAskFirstWhileOrdersWork) {
  auto dlg = Open(1, 3);
  // A limit entry resting on two of the three accounts, no position.
  for (TwsIndex tws : {TwsIndex::Tws1, TwsIndex::Tws3}) {
    // The order goes into the book as a console's report would, with the book's own client id, so
    // it counts as one this program placed.
    AccountBook& book = dlg->trade_loop()->book(tws);
    OpenOrderEvent order;
    order.order_id = 7;
    order.symbol = "ES";
    order.action = "BUY";
    order.quantity = 2;
    order.order_type = "LMT";
    order.limit_price = 6040.0;
    order.status = "Submitted";
    order.client_id = book.clientId();
    book.OnOpenOrder(order);
  }
  // The question lists each account with its number of working orders and leaves out those with
  // none, so TWS2 is missing here.
  const std::string question =
      "Leaving program with orders working (TWS1: 1, TWS3: 1)... Their fills will get no exits "
      "while Kestrun is closed. Continue?";
  // Enter (the default button) and the Close button both ask; No keeps
  // the program running.
  for (const ControlEvent& close : {ControlEvent{mw::kOrderSize, ControlAction::KeyEnter},
                                    ControlEvent{mw::kClose, ControlAction::Click}}) {
    // The answer is queued before each close, since the question is asked while the event is being
    // handled.
    world.prompter.Answer(PromptAnswer::No);
    dlg->controls().Act(close);
    ASSERT_FALSE(world.prompter.shown().empty());
    EXPECT_EQ(world.prompter.shown().back().text, question);
    EXPECT_EQ(world.prompter.shown().back().buttons, PromptButtons::YesNo);
    EXPECT_FALSE(dlg->HasEnded());
  }
  // Two attempts, two questions: one close never asks twice.
  EXPECT_EQ(world.prompter.shown().size(), 2u);
  // An entry sent but not yet reported works too.
  dlg->trade_loop()->account(TwsIndex::Tws2).entryOrderId = 9;
  // TWS2's book holds no open order, so its count of 1 comes from the entry order id alone.
  // Without it, a close just after sending an entry would go through unasked.
  EXPECT_EQ(dlg->WorkingOrdersText(), "TWS1: 1, TWS2: 1, TWS3: 1");
  world.prompter.Answer(PromptAnswer::Yes);
  dlg->controls().Act(ControlEvent{mw::kClose, ControlAction::Click});
  EXPECT_TRUE(dlg->HasEnded());
}

TEST_F(MainWindowTest, AnOpenPositionGuardsCloseTheTradingModeAndTheCollapse) {
  auto dlg = Open(1, 2);
  dlg->ShowStatusWindow();
  ReportList& lines = dlg->status_log().status_window()->list();
  // A short position on the second account: the guards must look at every linked account and treat
  // any value other than 0 as open, not just a positive one.
  dlg->trade_loop()->account(TwsIndex::Tws2).position = -1;

  // Enter is "Close", which asks first; No keeps the program running.
  world.prompter.Answer(PromptAnswer::No);
  dlg->controls().Act(ControlEvent{mw::kOrderSize, ControlAction::KeyEnter});
  ASSERT_EQ(world.prompter.shown().size(), 1u);
  EXPECT_EQ(world.prompter.shown()[0].text, "Leaving program with open positions... Continue?");
  EXPECT_EQ(world.prompter.shown()[0].caption, "Caution!");
  EXPECT_EQ(world.prompter.shown()[0].buttons, PromptButtons::YesNo);
  EXPECT_FALSE(dlg->HasEnded());

  dlg->controls().Act(ControlEvent{mw::kTradingModeList, ControlAction::CellClick, 3, 0});
  // Row 3 would have been mode 4; the mode and the number box both stay at 1, and the trader is
  // told why.
  EXPECT_EQ(dlg->trading_mode(), 1);
  EXPECT_EQ(dlg->controls().Text(mw::kTradingModeNumber), "1");
  EXPECT_EQ(lines.Text(0, 0), "Cannot change trading mode while in position");
  EXPECT_EQ(lines.BackgroundAt(0, 0), palette::kGreen);

  // Refresh stays enlarged while the position is open, asking every 2 s.
  dlg->controls().Act(ControlEvent{mw::kRefresh, ControlAction::Click});
  // Two periods of the 2 s timer. Both ticks find the position, so the timer has to keep running
  // and not give up after the first.
  world.timers.AdvanceMs(4000);
  EXPECT_FALSE(dlg->collapsed());
  EXPECT_TRUE(world.timers.IsRunning(TimerKey{"main", mw::kTimerCollapse}));
  dlg->trade_loop()->account(TwsIndex::Tws2).position = 0;
  // The next tick after the position closes is the one that collapses the window and stops the
  // timer.
  world.timers.AdvanceMs(2000);
  EXPECT_TRUE(dlg->collapsed());
  EXPECT_FALSE(world.timers.IsRunning(TimerKey{"main", mw::kTimerCollapse}));

  dlg->trade_loop()->account(TwsIndex::Tws1).position = 1;
  world.prompter.Answer(PromptAnswer::Yes);
  dlg->controls().Act(ControlEvent{mw::kClose, ControlAction::Click});
  EXPECT_TRUE(dlg->HasEnded());
  EXPECT_EQ(dlg->Result(), DialogResult::Ok);
}

TEST_F(MainWindowTest, ClearCommandsWaitForTws1ToBeDisconnectedAndLeaveTheStoredPortsAlone) {
  // Stored before the dialog opens, so the last check on this port can show that clearing the
  // ports in memory does not reach the registry.
  world.Key(1, Key::Connect).WriteInt("Port0", 7497);
  auto dlg = Open();
  dlg->ShowStatusWindow();
  ReportList& lines = dlg->status_log().status_window()->list();
  const int rows = lines.RowCount();
  ConnectionParameters p;
  p.port = 7497;
  p.clientId = 4;
  p.accountOrderSize = 3;
  for (TwsIndex t : kAllTws) dlg->connection_manager()->SetParameters(t, p);

  // Only the flag is set; no connection is made. The commands are expected to go by this flag.
  dlg->set_linked(TwsIndex::Tws1, true);
  dlg->system_menu().Invoke(mw::menu::kClearConnectPorts);
  dlg->system_menu().Invoke(mw::menu::kClearAllRegistry);
  // While linked, both commands do nothing at all: no status line, no prompt, parameters unchanged
  // and no clear flag stored.
  EXPECT_EQ(lines.RowCount(), rows);
  EXPECT_EQ(dlg->connection_manager()->parameters(TwsIndex::Tws1), p);
  EXPECT_TRUE(world.prompter.shown().empty());
  EXPECT_EQ(Stored("ClearAll"), -99);

  dlg->set_linked(TwsIndex::Tws1, false);
  dlg->system_menu().Invoke(mw::menu::kClearConnectPorts);
  EXPECT_EQ(lines.Text(0, 0), "Connect Info has been cleared");
  for (TwsIndex t : kAllTws)
    EXPECT_EQ(dlg->connection_manager()->parameters(t), ConnectionParameters{});
  // The order size of an account belongs to the connection parameters too, so it must be 0 after
  // the clear, here on the third account although one is linked.
  EXPECT_EQ(dlg->trade_loop()->account(TwsIndex::Tws3).accountOrderSize, 0);
  EXPECT_EQ(world.Key(1, Key::Connect).ReadInt("Port0", 0), 7497)
      << "only the ports in memory are cleared";
  // This stores a flag and tells the trader; the message puts the clearing itself off until the
  // next start.
  dlg->system_menu().Invoke(mw::menu::kClearAllRegistry);
  EXPECT_EQ(Stored("ClearAll"), 1);
  EXPECT_EQ(world.prompter.Texts(),
            std::vector<std::string>{"Clear Flag now set. Registry will be cleared on restart"});
}

TEST_F(MainWindowTest, ClearConnectPortsAndLogLevel) {
  auto dlg = Open();
  dlg->ShowStatusWindow();
  dlg->system_menu().Invoke(mw::menu::kClearConnectPorts);
  EXPECT_EQ(dlg->status_log().status_window()->list().Text(0, 0), "Connect Info has been cleared");

  // Modal handlers are queued before the menu commands because a modal dialog runs to its end
  // inside Invoke. They are used in order, one for each run of the dialog.
  world.windows.OnModal("CDlgLogConfig", [](Window& w) {
    // A cast to a reference throws if the window is of another class, so a wrong dialog fails at
    // once.
    auto& d = dynamic_cast<CDlgLogConfig&>(w);
    EXPECT_EQ(d.controls().Text(CDlgLogConfig::kLevelId), "Error");
    d.controls().Pick(CDlgLogConfig::kLevelId, std::string_view("Warning"));
    d.controls().Act(ControlEvent{CDlgLogConfig::kOkId, ControlAction::Click});
  });
  // The second run must open at "Warning", which shows that OK kept the first choice. It then
  // picks "Detail" and cancels, and that pick must be dropped.
  world.windows.OnModal("CDlgLogConfig", [](Window& w) {
    auto& d = dynamic_cast<CDlgLogConfig&>(w);
    EXPECT_EQ(d.controls().Text(CDlgLogConfig::kLevelId), "Warning");
    d.controls().Pick(CDlgLogConfig::kLevelId, std::string_view("Detail"));
    d.controls().Act(ControlEvent{CDlgLogConfig::kCancelId, ControlAction::Click});
  });
  dlg->system_menu().Invoke(mw::menu::kLogLevel);
  dlg->system_menu().Invoke(mw::menu::kLogLevel);
  // 3 is the level of "Warning" from the first run; the cancelled "Detail" has not replaced it.
  EXPECT_EQ(dlg->log_config().remembered_level(), 3);
  dlg->system_menu().Invoke(mw::menu::kAbout);
  EXPECT_EQ(world.windows.modal_runs(),
            (std::vector<std::string>{"CDlgLogConfig", "CDlgLogConfig", "CDlgAbout"}));
}

}  // namespace
}  // namespace kestrun

namespace kestrun {
namespace {

// The shell reports a double click on OFF as a click followed by a double
// click; the disconnect (and its question) runs once, then the parameters go.
TEST(OffButton, DoubleClickDisconnectsOnceThenClearsTheParameters) {
  testing::UiWorld world;
  // Declared before the dialog so that it is destroyed after it: the callback holds a reference to
  // this vector, and the dialog may report lines until it is gone.
  std::vector<std::string> lines;
  world.services.on_status_line = [&](std::string_view text, StatusKind) {
    lines.emplace_back(text);
  };
  auto dlg = std::make_unique<CKestrunDlg>(world.services, 1, 1);
  ASSERT_EQ(dlg->OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  dlg->ShowStatusWindow();
  // Drops the lines reported during start-up, so the comparisons below see only what the OFF
  // button causes.
  lines.clear();
  ControlSet& c = dlg->controls();
  ASSERT_TRUE(c.Act(ControlEvent{main_window::kOff, ControlAction::Click}));
  ASSERT_TRUE(c.Act(ControlEvent{main_window::kOff, ControlAction::DoubleClick}));
  // The click gives the first line and the double click the second. A double click that
  // disconnected again would add a third.
  EXPECT_EQ(lines, (std::vector<std::string>{"Disconnected from IB TWS",
                                             "Connection Info has been cleared"}));
  // A double click on its own (a script's) still disconnects first.
  lines.clear();
  // The click remembered from the pair above must have been used up by its double click. If it
  // were still remembered, this one would skip the disconnect and report only the cleared
  // parameters.
  ASSERT_TRUE(c.Act(ControlEvent{main_window::kOff, ControlAction::DoubleClick}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Disconnected from IB TWS",
                                             "Connection Info has been cleared"}));
}

}  // namespace
}  // namespace kestrun
