// The shell as a person uses it: mouse and keys go through the window system
// (QTest's QWindow overloads, where modal blocking applies) while the main
// window's run is under way, as it is in the program.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <string>

#include "broker/CDlgConnect.h"
#include "broker/ConnectionManager.h"
#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/MarketFeed.h"
#include "platform/testing/FakeClockSetter.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "qt/DepthWidgets.h"
#include "qt/FinancialAdvisorDialog.h"
#include "qt/MainWindowWidget.h"
#include "qt/PriceFieldWidget.h"
#include "qt/PriceWindows.h"
#include "qt/QtPrompter.h"
#include "qt/QtWindowHost.h"
#include "qt/ReportListView.h"
#include "qt/SessionDialogWidget.h"
#include "qt/ShellWindows.h"
#include "qt/StatusWindowWidget.h"
#include "sim/SimulatedConsoles.h"
#include "status/CDlgInfo.h"
#include "status/StatusLog.h"
#include "tests/qt/DesktopShell.h"
#include "tests/qt/QtTestApp.h"
#include "tests/ui/TimeServerDouble.h"
#include "trading/CDlgSLExits.h"
#include "trading/FlattenAll.h"
#include "trading/PriceAdjustment.h"
#include "trading/TradeLoop.h"
#include "ui/CDlgFinancialAdvisor.h"
#include "ui/CDlgJournal.h"
#include "ui/CDlgSession.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"
#include "ui/TradingDesk.h"

namespace kestrun::qt {
namespace {

namespace mw = main_window;

TEST_F(DesktopShellTest, TheStatusWindowTakesClicksAndKeysWhileTheMainWindowRuns) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Click(Control(main, mw::kInfo));
    StatusWindowWidget* status = StatusWidget(dlg);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
    dlg.status_log().AddStatusLine("first line", StatusKind::Info);
    CDlgInfo& info = *dlg.status_log().status_window();
    ASSERT_GT(info.list().RowCount(), 0);

    Click(Control(*status, CDlgInfo::kClearId));
    EXPECT_EQ(info.list().RowCount(), 0) << "Clear";

    Click(Control(*status, CDlgInfo::kHideId));
    EXPECT_FALSE(status->isVisible()) << "Hide";

    Click(Control(main, mw::kInfo));
    ASSERT_TRUE(status->isVisible());
    Key(status, Qt::Key_Escape);
    EXPECT_FALSE(status->isVisible()) << "Esc";

    Click(Control(main, mw::kInfo));
    status = StatusWidget(dlg);
    ASSERT_NE(status, nullptr);
    status->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(status->windowHandle()));
    Click(Control(*status, CDlgInfo::kCloseId));
    EXPECT_EQ(dlg.status_log().status_window(), nullptr) << "Close";
    // Close hands the keyboard back to the main window, as the ladder's does.
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.windowHandle(), 1000));
    EXPECT_EQ(QApplication::activeWindow(), &main);
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// The order buttons' keys work while the main window has the focus, never
// while the trader types in a box; the journal window beside it takes clicks.
TEST_F(DesktopShellTest, AnAlertStaysPinnedAboveTheLinesUntilClickedAndEachLineShowsItsTime) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Click(Control(main, mw::kInfo));
    StatusWindowWidget* status = StatusWidget(dlg);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
    dlg.status_log().AddStatusLine("TWS1: Order rejected", StatusKind::Alert);
    for (int i = 0; i < 40; ++i)
      dlg.status_log().AddStatusLine("line " + std::to_string(i), StatusKind::Info);
    host.FlushAll();
    ReportListView* pinned = status->pinnedView();
    ASSERT_NE(pinned, nullptr);
    EXPECT_TRUE(pinned->isVisible());
    EXPECT_LE(pinned->geometry().bottom(), status->listView()->geometry().top());
    // The time column leads each line.
    EXPECT_EQ(status->listView()->horizontalHeader()->logicalIndexAt(2), CDlgInfo::kTimeColumn);
    // Seen: a click on it.
    QTest::mouseClick(status->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      pinned->mapTo(status, QPoint(40, CDlgInfo::kPinnedRowHeight_px / 2)));
    host.FlushAll();
    EXPECT_EQ(dlg.status_log().status_window()->pinned().RowCount(), 0);
    EXPECT_FALSE(pinned->isVisible());
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, HotkeysActUnlessTheTraderTypesAndTheJournalWindowTakesClicks) {
  std::vector<std::string> lines;
  services.on_status_line = [&lines](std::string_view text, StatusKind) {
    lines.emplace_back(text);
  };
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    ASSERT_TRUE(dlg.collapsed());
    EXPECT_EQ(Control<QPushButton>(main, mw::kRefresh)->toolTip(),
              QStringLiteral("Request open order status (F9)"));
    Click(Control(main, mw::kOrderSize));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control(main, mw::kOrderSize)->hasFocus(); }, 1000));
    Key(&main, Qt::Key_F9);
    EXPECT_TRUE(dlg.collapsed()) << "F9 while typing in Order Size";
    // A click on the window's background takes the focus out of the box.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(main.width() - 3, main.height() - 3));
    ASSERT_FALSE(Control(main, mw::kOrderSize)->hasFocus());
    // A held key's repeats do nothing: one press, one order.
    QTest::simulateEvent(main.windowHandle(), true, Qt::Key_F9, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(main.windowHandle(), false, Qt::Key_F9, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(dlg.collapsed()) << "an auto-repeated F9";
    Key(&main, Qt::Key_F9);
    EXPECT_FALSE(dlg.collapsed()) << "F9 is Refresh, which enlarges the window";
    // F12 is the menu's Flatten all (here with no contract described yet).
    Key(&main, Qt::Key_F12);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(FlattenAll::kNoSymbol)),
              lines.end());

    dlg.OnMenuCommand(mw::menu::kJournal);
    ASSERT_NE(dlg.desk(), nullptr);
    ASSERT_NE(dlg.desk()->journal_window(), nullptr);
    auto* journal = qobject_cast<ModelDialog*>(host.WidgetOf(*dlg.desk()->journal_window()));
    ASSERT_NE(journal, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(journal->windowHandle()));
    Click(Control(*journal, CDlgJournal::kCloseId));
    EXPECT_FALSE(journal->isVisible());
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// Keys as a trader types them with kestrun-reg: case and spaces do not
// matter, and a key the shell cannot read is not promised in a tooltip.
TEST_F(DesktopShellTest, KeysAreReadAsTheTraderWritesThem) {
  {
    CRegistry reg(*store);
    reg.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(catalogue::SessionKey(1, catalogue::Key::DefaultSettings), true));
    ASSERT_TRUE(reg.WriteString("KeyRefresh", "ctrl + r"));
    ASSERT_TRUE(reg.WriteString("KeyCancel", "F99"));
  }
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    EXPECT_EQ(Control<QPushButton>(main, mw::kRefresh)->toolTip(),
              QStringLiteral("Request open order status (Ctrl+R)"));
    EXPECT_EQ(Control<QPushButton>(main, mw::kCancel)->toolTip().indexOf(QStringLiteral("F99")), -1)
        << Control<QPushButton>(main, mw::kCancel)->toolTip().toStdString();
    ASSERT_TRUE(dlg.collapsed());
    QTest::keyClick(main.windowHandle(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(dlg.collapsed()) << "Ctrl+R is Refresh, which enlarges the window";
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// A window opened while the main window is collapsed keeps clear of the
// room it grows into and of the account lines, which are always in view.
TEST_F(DesktopShellTest, TheStatusWindowLeavesTheAccountPanelInView) {
  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    ASSERT_TRUE(dlg.collapsed());
    // One line per account, in view while collapsed and flat.
    QWidget* panel = Control(main, mw::kAccountPanelList);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    Click(Control(main, mw::kInfo));
    StatusWindowWidget* status = StatusWidget(dlg);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
    for (bool enlarged : {false, true}) {
      if (enlarged) {
        Click(Control(main, mw::kRefresh));  // enlarges, as an open position does
        ASSERT_FALSE(dlg.collapsed());
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 1000));
      const QRect on_screen(panel->mapToGlobal(QPoint(0, 0)), panel->size());
      EXPECT_FALSE(status->frameGeometry().intersects(on_screen)) << enlarged;
    }
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, TheOnTopToggleKeepsTheProgramRunningWhereItWas) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    auto* bar = main.findChild<QMenuBar*>();
    auto* menu = main.findChild<QMenu*>(QStringLiteral("systemMenu"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(menu, nullptr);
    const QPoint where = main.pos();
    for (const bool on_top : {true, false}) {
      QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        bar->mapTo(&main, bar->actionGeometry(menu->menuAction()).center()));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->windowHandle()));
      QAction* toggle = nullptr;
      for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("&Window stays on Top")) toggle = a;
      }
      ASSERT_NE(toggle, nullptr);
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        menu->actionGeometry(toggle).center());
      EXPECT_EQ(dlg.stays_on_top(), on_top);
      // The window follows at its next frame.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) == on_top; },
          1000));
      EXPECT_EQ(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on_top);
      EXPECT_TRUE(main.isVisible());
      EXPECT_EQ(main.pos(), where);
      EXPECT_FALSE(dlg.HasEnded());
    }
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, EnterTwiceInAPositionLeavesTheProgramRunning) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  dlg.trade_loop()->account(TwsIndex::Tws1).position = 2;
  QString asked;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    // The second Enter goes to the question the first one opens.
    QTimer::singleShot(0, [&] {
      QMessageBox* box = OpenBox();
      ASSERT_NE(box, nullptr);
      asked = box->text();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box->windowHandle()));
      Key(box, Qt::Key_Return);
    });
    Key(&main, Qt::Key_Return);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_FALSE(dlg.HasEnded());
  }));
  EXPECT_EQ(asked.toStdString(), "Leaving program with open positions... Continue?");
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, AMessageBoxBlocksTheMainWindowButNotTheStatusWindow) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  dlg.trade_loop()->account(TwsIndex::Tws1).position = 2;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    dlg.ShowStatusWindow();
    StatusWindowWidget* status = StatusWidget(dlg);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
    bool box_seen = false;
    QTimer::singleShot(0, [&] {
      QMessageBox* box = OpenBox();
      ASSERT_NE(box, nullptr);
      box_seen = true;
      EXPECT_EQ(box->parentWidget(), &main);
      // The main window's Info is blocked; the status window's Hide is not.
      status->hide();
      Click(Control(main, mw::kInfo));
      EXPECT_FALSE(status->isVisible());
      status->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
      Click(Control(*status, CDlgInfo::kHideId));
      EXPECT_FALSE(status->isVisible());
      box->button(QMessageBox::No)->click();
    });
    Click(Control(main, mw::kClose));
    EXPECT_TRUE(box_seen);
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, TheTickerRadiosShowOnlyTheLastClick) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    auto* on = Control<QRadioButton>(main, mw::kTickerOnRadio);
    auto* off = Control<QRadioButton>(main, mw::kTickerOffRadio);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    struct Step {
      QRadioButton* click;
      bool on_checked;
    };
    for (const Step& step :
         {Step{on, true}, Step{off, false}, Step{off, false}, Step{on, true}, Step{on, true}}) {
      Click(step.click);
      // One of the pair, never both or neither, once the window has drawn the click.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return on->isChecked() == step.on_checked && off->isChecked() == !step.on_checked;
          },
          1000));
    }
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, TheAccountColumnsShowTheWholeAccountCode) {
  CKestrunDlg dlg(services, 1, 3);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  for (int row = 0; row < 3; ++row) {
    dlg.orders_list().SetText(row, mw::orders::kColTws, "DU100000" + std::to_string(row + 1));
    dlg.status_list().SetText(row, mw::status::kColTws, "DU100000" + std::to_string(row + 1));
  }
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    host.FlushAll();
    for (const int id : {mw::kOrdersList, mw::kStatusList}) {
      auto* list = Control<ReportListView>(main, id);
      ASSERT_NE(list, nullptr);
      for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(list->CutOffText(row, 0).isEmpty())
            << id << " row " << row << ": " << list->CutOffText(row, 0).toStdString();
      }
    }
    main.grab().save(kestrun::testing::TestOutputPath(QStringLiteral("main-window-accounts.png")));
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// The trader's round trip through the windows: the account number picked
// in the list, "FA", the documents edited in the window (Enter is a line
// break there, not OK), OK; the console then holds the edit.
TEST_F(DesktopShellTest, TheFinancialAdvisorWindowEditsTheConsolesDocuments) {
  sim::SimConfig config;
  config.ports = {7496};
  config.bulletin_period_ms = 0;
  config.fa_account = "DU1000001";
  sim::SimulatedConsoles consoles(config, clock, timers);
  network.Listen(7496, consoles.console(0));
  consoles.Start();
  const std::string before = consoles.console(0).advisor_xml(1);

  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  dlg.applied_settings().contract = ContractDescription{};
  dlg.applied_settings().contract.expiry = "202703";
  dlg.connection_manager()->SetParameters(TwsIndex::Tws1, ConnectionParameters{"", 7496, 0, 0});
  const auto run = [&](int ms) {
    for (int done = 0; done <= ms; done += 250) {
      network.Pump();
      timers.AdvanceMs(250);
    }
  };
  int blocks_shown = 0;
  bool window_seen = false;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Click(Control(main, mw::kOn));
    run(1000);
    ASSERT_TRUE(dlg.linked(TwsIndex::Tws1));

    auto* accounts = Control<ReportListView>(main, mw::kFaAccountList);
    ASSERT_NE(accounts, nullptr);
    const QRect first = accounts->visualRect(accounts->model()->index(0, 0));
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      accounts->viewport()->mapTo(&main, first.center()));
    EXPECT_EQ(dlg.controls().Selected(mw::kFaAccountList), 0);

    Click(Control(main, mw::kFa));
    // The window opens inside the handling of the third answer.
    QTimer::singleShot(0, [&] {
      auto* fa = qobject_cast<FinancialAdvisorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(fa, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(fa->windowHandle()));
      window_seen = true;
      EXPECT_EQ(fa->windowTitle(), "Financial Advisor");
      auto* groups =
          qobject_cast<QPlainTextEdit*>(fa->binder().WidgetFor(CDlgFinancialAdvisor::kGroupsId));
      ASSERT_NE(groups, nullptr);
      EXPECT_FALSE(groups->toPlainText().contains(QLatin1Char('\r')));
      blocks_shown = groups->blockCount();
      QTest::mouseClick(fa->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        groups->viewport()->mapTo(fa, groups->viewport()->rect().center()));
      QTest::keyClick(fa->windowHandle(), Qt::Key_End, Qt::ControlModifier);
      QTest::keyClick(fa->windowHandle(), Qt::Key_Return);
      EXPECT_TRUE(fa->isVisible()) << "Enter in a document ended the window";
      for (char c : std::string("<!-- desk -->")) QTest::keyClick(fa->windowHandle(), c);
      Click(fa->binder().WidgetFor(CDlgFinancialAdvisor::kOkId));
    });
    run(1000);
  }));
  EXPECT_TRUE(window_seen);
  // Every line of the document was a line of the box.
  EXPECT_EQ(blocks_shown, static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1);
  EXPECT_EQ(consoles.console(0).advisor_xml(1), before + "\n<!-- desk -->");
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// "Time Sync" clicked in the session dialog: the waiting line, then the
// time and how far the PC clock was off; a second dialog with no server
// shows the failure.
TEST_F(DesktopShellTest, TimeSyncShowsTheDotsThenTheOutcome) {
  constexpr std::int64_t kServerUnix_s = 1'800'000'000;
  kestrun::testing::TimeServerDouble server(
      kestrun::testing::TimeServerDouble::Reply::Silent,
      static_cast<std::uint32_t>(kServerUnix_s + kSecondsFrom1900To1970));
  for (const bool with_server : {true, false}) {
    SCOPED_TRACE(with_server ? "server" : "no server");
    CRegistry reg(*store);
    reg.SetRoot(RegRoot::LocalMachine);
    reg.OpenKey(catalogue::SessionKey(1, catalogue::Key::DefaultSettings), true);
    reg.WriteString("ITS", "127.0.0.1");
    auto setter =
        std::make_shared<kestrun::testing::FakeClockSetter>((kServerUnix_s - 3) * 1000 + 200);
    TimeServerLimits limits;
    limits.port = with_server ? server.port() : kestrun::testing::TimeServerDouble::ClosedPort();
    CDlgSession session(*store, timers, prompter, clock, setter, limits);
    session.OnInitDialog();
    std::vector<std::string> seen;
    QTimer::singleShot(0, [&] {
      auto* widget = qobject_cast<SessionDialogWidget*>(host.WidgetOf(session));
      ASSERT_NE(widget, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->windowHandle()));
      auto* list = Control<ReportListView>(*widget, CDlgSession::kStatusListId);
      ASSERT_NE(list, nullptr);
      const auto shown = [&] {
        host.FlushAll();
        std::string lines;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
          lines += list->model()->index(r, 0).data().toString().toStdString() + "|";
        }
        return lines;
      };
      Click(Control(*widget, CDlgSession::kTimeSyncId));
      seen.push_back(shown());
      if (with_server) {
        timers.AdvanceMs(2000);
        seen.push_back(shown());
        server.Release();
      }
      ASSERT_TRUE(session.clock_sync().record()->WaitFinished(std::chrono::seconds(5)));
      timers.AdvanceMs(1000);
      seen.push_back(shown());
      Click(Control(*widget, CDlgSession::kCloseId));
    });
    EXPECT_EQ(host.RunModal(session), DialogResult::Cancel);
    const LocalTime now = clock.Local();
    if (with_server) {
      EXPECT_EQ(seen, (std::vector<std::string>{
                          "Wait|", "Wait..|",
                          Format("%02d:%02d:%02d", now.hour, now.minute, now.second) +
                              "|The PC clock was 3 s slow|"}));
      EXPECT_EQ(setter->requests(), std::vector<std::int64_t>{kServerUnix_s * 1000});
    } else {
      EXPECT_EQ(seen, (std::vector<std::string>{"Wait|", "Socket can't connect|"}));
      EXPECT_TRUE(setter->requests().empty());
    }
  }
}

// Wholly on one of today's screens, as far as its size allows.
bool OnScreen(const QWidget& w) {
  const QRect frame = w.frameGeometry();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect room = screen->availableGeometry();
    const bool across = frame.left() >= room.left() &&
                        (frame.right() <= room.right() || frame.width() > room.width());
    const bool down = frame.top() >= room.top() &&
                      (frame.bottom() <= room.bottom() || frame.height() > room.height());
    if (across && down) return true;
  }
  return false;
}

TEST_F(DesktopShellTest, WindowsOpenWhereTheTraderCanSeeThem) {
  {
    CKestrunDlg dlg(services, 1, 1);
    ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
    EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
      // A first run: the status window opens beside the main window, not over it.
      Click(Control(main, mw::kInfo));
      StatusWindowWidget* status = StatusWidget(dlg);
      ASSERT_NE(status, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(status->windowHandle()));
      EXPECT_FALSE(status->frameGeometry().intersects(main.frameGeometry()));
      EXPECT_TRUE(OnScreen(*status));

      // Enter hides it, as Esc does, wherever the keyboard focus is in it.
      Key(status, Qt::Key_Return);
      EXPECT_FALSE(status->isVisible()) << "Enter";

      // Closed far off the screen, it comes back onto it.
      Click(Control(main, mw::kInfo));
      status->move(-4000, 2500);
      Click(Control(*status, CDlgInfo::kCloseId));
      ASSERT_EQ(dlg.status_log().status_window(), nullptr);
      Click(Control(main, mw::kInfo));
      status = StatusWidget(dlg);
      ASSERT_NE(status, nullptr);
      EXPECT_TRUE(OnScreen(*status)) << status->x() << "," << status->y();
    }));
    dlg.OnDestroy();
    host.Destroy(dlg);
  }
  {
    // The main window's place, stored while a monitor that is gone today was there.
    CRegistry reg(*store);
    reg.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(catalogue::SessionKey(1, catalogue::Key::DefaultSettings), true));
    ASSERT_TRUE(reg.WriteDword("WLeft", 5000));
    ASSERT_TRUE(reg.WriteDword("WTop", 3000));
  }
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    EXPECT_TRUE(OnScreen(main)) << main.x() << "," << main.y();
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// The price ladder beside the running main window, against the simulated
// consoles: the trader opens it with the depth button and double-clicks a
// bid price while flat; every linked account gets a Long Entry at that price.
class LadderShellTest : public DesktopShellTest {
 protected:
  LadderShellTest() : consoles(Config(), clock, timers) {
    for (int i = 0; i < consoles.count(); ++i)
      network.Listen(consoles.console(i).config().port, consoles.console(i));
    consoles.Start();
  }
  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.bulletin_period_ms = 0;
    return config;
  }
  // Market time passes; the windows draw what it brought.
  void Run(int ms) {
    for (int done = 0; done < ms; done += 250) {
      timers.AdvanceMs(250);
      network.Pump();
      QApplication::processEvents();
    }
  }
  // Connected, ticker running, contract details in: what "ON" and the
  // settings dialog bring about.
  void Connect(CKestrunDlg& dlg, MainWindowWidget& main) {
    AppliedSettings& s = dlg.applied_settings();
    s.contract = ContractDescription{};
    s.contract.expiry = "202703";
    dlg.controls().SetText(mw::kOrderSize, "1");
    for (TwsIndex t : kAllTws) {
      dlg.connection_manager()->SetParameters(t, ConnectionParameters{"", 7495 + Number(t), 0, 0});
    }
    Click(Control(main, mw::kOn));
    Run(1000);
    const ContractDescription& c = s.contract;
    dlg.tws(TwsIndex::Tws1)
        ->requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right,
                                 c.multiplier, c.exchange, c.currency);
    Run(2000);
  }
  std::vector<const sim::SimOrder*> Working(int console) {
    return consoles.console(console).engine().WorkingOrders(std::nullopt);
  }

  sim::SimulatedConsoles consoles;
};

TEST_F(LadderShellTest, DoubleClickOnABidWhileFlatEntersLongAtThatPriceOnEveryAccount) {
  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  double clicked_price = 0.0;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Connect(dlg, main);
    ASSERT_TRUE(dlg.linked(TwsIndex::Tws2));
    Click(Control(main, mw::kMarketDepth));
    CDoM* ladder = dlg.depth_windows()->ladder();
    ASSERT_NE(ladder, nullptr);
    auto* widget = qobject_cast<LadderWidget*>(host.WidgetOf(*ladder));
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->windowHandle()));
    EXPECT_NE(widget->windowHandle(), main.windowHandle());
    // Its own window, wholly on the screen and over none of the main
    // window's buttons (this screen is too small to keep its lists clear too).
    EXPECT_TRUE(main.screen()->availableGeometry().contains(widget->frameGeometry()));
    for (int id : {mw::kOn, mw::kClose, mw::kLongEntry, mw::kShortEntry, mw::kCancel}) {
      const QWidget* button = Control(main, id);
      ASSERT_NE(button, nullptr);
      const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
      EXPECT_FALSE(widget->frameGeometry().intersects(at)) << id;
    }
    widget->FlushPending();

    ReportListView* view = widget->listView();
    const int row = CDoM::kRowIdn1 + 2;
    clicked_price = ladder->row(row).price;
    const QRect cell = view->visualRect(view->model()->index(row, CDoM::kColPrice));
    QTest::mouseDClick(widget->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       view->viewport()->mapTo(widget, cell.center()));
    Run(500);
  }));
  ASSERT_GT(clicked_price, 0.0);
  for (int console = 0; console < 2; ++console) {
    const auto orders = Working(console);
    ASSERT_EQ(orders.size(), 1u) << "console " << console;
    EXPECT_EQ(orders[0]->request.action, "BUY");
    EXPECT_EQ(orders[0]->request.order_type, "LMT");
    EXPECT_DOUBLE_EQ(orders[0]->request.limit_price, clicked_price);
  }
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// A double click on Long Entry is one click: one order per account, never
// its market order and then another at the bid.
TEST_F(LadderShellTest, ADoubleClickOnLongEntrySendsOneOrderPerAccount) {
  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Connect(dlg, main);
    ASSERT_TRUE(dlg.linked(TwsIndex::Tws2));
    QWidget* long_entry = Control(main, mw::kLongEntry);
    ASSERT_NE(long_entry, nullptr);
    QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       long_entry->mapTo(&main, long_entry->rect().center()));
    Run(1500);
  }));
  for (int console = 0; console < 2; ++console) {
    std::set<int> buys;
    for (const sim::Execution* e : consoles.console(console).engine().Executions({})) {
      if (e->side == "BOT") buys.insert(e->order_id);
    }
    for (const sim::SimOrder* o : Working(console)) {
      if (o->request.action == "BUY") buys.insert(o->request.order_id);
    }
    EXPECT_EQ(buys.size(), 1u) << "console " << console;
  }
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// "Please enter an integer.": once the box is answered, the keyboard focus
// is in the field that was refused, its text selected, not where it was.
TEST_F(DesktopShellTest, ARefusedFieldTakesTheFocusWithItsTextSelected) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  CRegistry registry(*store);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget&) {
    CDlgConnect connect(registry, prompter, "1", TwsIndex::Tws1);
    connect.OnInitDialog();
    QString asked;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<ModelDialog*>(host.WidgetOf(connect));
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
      auto* port = Control<QLineEdit>(*dialog, CDlgConnect::kIdPort);
      auto* client = Control<QLineEdit>(*dialog, CDlgConnect::kIdClientId);
      ASSERT_NE(port, nullptr);
      ASSERT_NE(client, nullptr);
      // The port mistyped, then on to the client id and OK.
      Click(port);
      QTest::keyClick(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
      for (const char c : std::string("74x6")) QTest::keyClick(dialog->windowHandle(), c);
      Click(client);
      QTimer::singleShot(0, [&] {
        QMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        asked = box->text();
        Key(box, Qt::Key_Return);
      });
      Click(Control(*dialog, CDlgConnect::kIdOk));
      EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->focusWidget() == port; }, 1000));
      EXPECT_EQ(port->selectedText(), QStringLiteral("74x6"));
      connect.EndDialog(DialogResult::Cancel);
    });
    host.RunModal(connect);
    EXPECT_EQ(asked, QStringLiteral("Please enter an integer."));
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(LadderShellTest, ARightClickOnTheStopThenADoubleClickOnAnotherRowsOrdCellMovesIt) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  double moved_to = 0.0;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Connect(dlg, main);
    dlg.applied_settings().trailingStop = false;  // a fixed stop stays where it is put
    Click(Control(main, mw::kMarketDepth));
    CDoM* ladder = dlg.depth_windows()->ladder();
    ASSERT_NE(ladder, nullptr);
    auto* widget = qobject_cast<LadderWidget*>(host.WidgetOf(*ladder));
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->windowHandle()));
    Click(Control(main, mw::kLongEntry));  // at market
    Run(3000);
    ASSERT_EQ(dlg.trade_loop()->account(TwsIndex::Tws1).position, 1);
    widget->FlushPending();

    int stop_row = -1;
    for (int r = CDoM::kRowIdn1; r < CDoM::kRowCount; ++r) {
      if (ladder->list().Text(r, CDoM::kColBidOrd) == "S") stop_row = r;
    }
    ASSERT_GT(stop_row, 0) << "no stop mark on the ladder";
    const int target_row = stop_row + 1 < CDoM::kRowCount ? stop_row + 1 : stop_row - 1;
    moved_to = ladder->row(target_row).price;
    ReportListView* view = widget->listView();
    const auto at = [&](int row, int column) {
      return view->viewport()->mapTo(widget,
                                     view->visualRect(view->model()->index(row, column)).center());
    };
    QTest::mouseClick(widget->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      at(stop_row, CDoM::kColPrice));
    QTest::mouseDClick(widget->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       at(target_row, CDoM::kColBidOrd));
    Run(1000);
  }));
  double stop = 0.0;
  for (const sim::SimOrder* o : Working(0)) {
    if (o->request.order_type == "STP") stop = o->request.aux_price;
  }
  EXPECT_DOUBLE_EQ(stop, moved_to);
  dlg.OnDestroy();
  host.Destroy(dlg);
}

// Exits held by the console, as the trader sees and moves them before the
// entry fills: a Long Entry rests below the market with its stop and target
// attached; the ladder marks them, the exit price window opens on them, and
// a stop typed there and applied moves each account's held stop, which the
// console keeps holding.
TEST_F(LadderShellTest, HeldExitsShowInTheLadderAndTheExitWindowAndMoveFromIt) {
  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Connect(dlg, main);
    ASSERT_TRUE(dlg.linked(TwsIndex::Tws2));
    consoles.Stop();  // the market stands still: the entry rests
    AppliedSettings& s = dlg.applied_settings();
    s.heldExits = true;
    s.trailingStop = false;
    MarketState& market = dlg.market_data()->market();
    market.stopDistance = 1.0;
    market.limitDistance[0] = 1.0;
    const double entry_price = market.bid - 0.75;
    dlg.trade_loop()->order_entry().SelectOrderType(mw::kTypeLimit);
    dlg.trade_loop()->shared().entryLimitPriceText = Format("%.2f", entry_price);
    Click(Control(main, mw::kMarketDepth));
    CDoM* ladder = dlg.depth_windows()->ladder();
    ASSERT_NE(ladder, nullptr);
    auto* widget = qobject_cast<LadderWidget*>(host.WidgetOf(*ladder));
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->windowHandle()));
    Click(Control(main, mw::kLongEntry));
    Run(1500);
    widget->FlushPending();
    const double stop = entry_price - 1.0;
    const double target = entry_price + 1.0;
    const auto marked = [&](std::string_view mark) {
      for (int r = 0; r < CDoM::kRowCount; ++r) {
        for (int column : {CDoM::kColBidOrd, CDoM::kColAskOrd}) {
          if (ladder->list().Text(r, column) == mark) return ladder->row(r).price;
        }
      }
      return 0.0;
    };
    EXPECT_DOUBLE_EQ(marked("S"), stop);
    EXPECT_DOUBLE_EQ(marked("L1"), target);

    Click(Control(main, mw::kExitPrices));
    CDlgSLExits* model = dlg.trade_loop()->price_adjustment().exit_window();
    ASSERT_NE(model, nullptr) << "the exit price window did not open on the held exits";
    auto* window = qobject_cast<ExitPriceWindow*>(host.WidgetOf(*model));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    QLineEdit* stop_edit = window->field(0)->edit();
    EXPECT_EQ(stop_edit->text().toStdString(), Format("%.3f", stop));
    EXPECT_EQ(window->field(1)->edit()->text().toStdString(), Format("%.3f", target));

    // The trader types a lower stop and presses "S".
    const double moved = stop - 0.50;
    Click(stop_edit);
    QWindow* keys = window->windowHandle();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    for (char ch : Format("%.2f", moved)) QTest::keyClick(keys, ch);
    Click(Control(*window, CDlgSLExits::kApply[0]));
    Run(1500);
    widget->FlushPending();
    EXPECT_DOUBLE_EQ(marked("S"), moved);
    for (int console = 0; console < 2; ++console) {
      SCOPED_TRACE(console);
      const int entry = dlg.trade_loop()->account(TwsIndex(console + 1)).entryOrderId;
      int stops = 0;
      for (const sim::SimOrder* o : Working(console)) {
        if (o->request.order_type != "STP") continue;
        ++stops;
        EXPECT_DOUBLE_EQ(o->request.aux_price, moved);
        EXPECT_EQ(o->request.parent_id, entry);
        EXPECT_FALSE(o->released);
      }
      EXPECT_EQ(stops, 1);
    }
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

}  // namespace
}  // namespace kestrun::qt
