/*
 * Runs the real Qt widgets against the real dialog models and checks both sides: what a widget
 * shows and what its model then holds. A model is handed to the host, which creates the widget;
 * the test fetches it back with WidgetOf and flushes the host before reading widget state. Input
 * arrives as button clicks, Qt events or control events given to the model. The whole-run test
 * differs: CKestrunApp opens the windows itself, and a real QTimer acts from inside its modal
 * loops. Store, host and services are shared by all the windows of one test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "kit/MainWindowIds.h"
#include "kit/Version.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "qt/MainWindowWidget.h"
#include "qt/QtWindowHost.h"
#include "qt/ReportListView.h"
#include "qt/SessionDialogWidget.h"
#include "qt/ShellWindows.h"
#include "qt/StatusWindowWidget.h"
#include "status/CDlgInfo.h"
#include "status/StatusLog.h"
#include "tests/qt/QtTestApp.h"
#include "ui/CDlgAbout.h"
#include "ui/CDlgSession.h"
#include "ui/CKestrunApp.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"

namespace kestrun::qt {
namespace {

namespace mw = main_window;
using kestrun::testing::TestApplication;
using kestrun::testing::TestOutputPath;

// The real windows over the real core, with fake time, boxes and network.
class ShellWindowsTest : public ::testing::Test {
 protected:
  // The services are put together from the other members, and the transport lambda captures this,
  // so each transport comes from this fixture's own network. Registration happens in the body so
  // that it precedes each host.Create in the tests.
  ShellWindowsTest()
      : clock(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5}),
        timers(clock),
        store(RegistryStore::InMemory()),
        services{
            clock,    timers,
            prompter, speaker,
            browser,  host,
            *store,   [this]() -> std::unique_ptr<Transport> { return network.MakeTransport(); },
            {},       {}} {
    TestApplication();
    RegisterShellWindows(host);
  }

  // Yields null when the id has no widget or the widget is of another class than T. Callers use
  // the result directly, so id and T have to match the control.
  template <typename T>
  T* Control(ModelDialog& w, int id) {
    return qobject_cast<T*>(w.binder().WidgetFor(id));
  }
  // Renders the widget into an image in the test output directory, for looking at by eye; no
  // expectation depends on it.
  static void Save(QWidget* w, const char* name) {
    w->grab().save(TestOutputPath(QString::fromLatin1(name)));
  }

  // Declaration order matters: timers takes the clock, and services is initialised from everything
  // above it, including a dereference of store, so it stays last.
  kestrun::testing::FakeClock clock;
  kestrun::testing::FakeTimers timers;
  kestrun::testing::ScriptedPrompter prompter;
  kestrun::testing::RecordingSpeaker speaker;
  kestrun::testing::RecordingBrowser browser;
  kestrun::testing::InMemoryNetwork network;
  QtWindowHost host;
  std::unique_ptr<RegistryStore> store;
  Services services;
};

TEST_F(ShellWindowsTest, MainWindowShowsItsControlsListsMenuAndCollapses) {
  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  host.Create(dlg);
  auto* widget = qobject_cast<MainWindowWidget*>(host.WidgetOf(dlg));
  ASSERT_NE(widget, nullptr);
  host.Show(dlg);
  host.FlushAll();

  EXPECT_EQ(widget->windowTitle().toStdString(), dlg.caption());
  // Every control of the model has a place in the window.
  for (const kestrun::Control& c : dlg.controls().all()) {
    QWidget* w = widget->binder().WidgetFor(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    // A bound widget could still lack a parent or sit in another window, so finding it by id is
    // not enough.
    EXPECT_TRUE(widget->isAncestorOf(w)) << c.id;
  }
  EXPECT_EQ(Control<QPushButton>(*widget, mw::kOn)->text(), "ON");
  EXPECT_EQ(Control<QPushButton>(*widget, mw::kLongEntry)->toolTip(), "Long Entry (F2)");
  auto* orders = Control<ReportListView>(*widget, mw::kOrdersList);
  ASSERT_EQ(orders->model()->rowCount(), 2);  // two linked accounts
  EXPECT_EQ(orders->model()->index(1, 0).data().toString(), "Acc2");
  EXPECT_EQ(orders->palette().color(QPalette::Base), QColor(210, 140, 140));

  // The menu: the core's entries in order, separators and marks included.
  auto* menu = widget->findChild<QMenu*>(QStringLiteral("systemMenu"));
  ASSERT_NE(menu, nullptr);
  const auto actions = menu->actions();
  // This has to be an ASSERT: the loop indexes the model's entries by the action's position, and a
  // longer menu would read past their end.
  ASSERT_EQ(static_cast<std::size_t>(actions.size()), dlg.system_menu().entries().size());
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const MenuEntry& e = dlg.system_menu().entries()[static_cast<std::size_t>(i)];
    EXPECT_EQ(actions[i]->isSeparator(), e.separator) << i;
    if (!e.separator) {
      EXPECT_EQ(actions[i]->text().toStdString(), e.text);
      EXPECT_EQ(actions[i]->isChecked(), e.checked) << e.text;
    }
  }

  // Collapsed at start; Refresh shows the link panel, the collapse timer hides it.
  EXPECT_TRUE(widget->linkPanel()->isHidden());
  // Kept for comparison, so the enlarged window is only required to be taller and no pixel height
  // is fixed here.
  const int collapsed_px = widget->height();
  Save(widget, "main-window-collapsed.png");
  Control<QPushButton>(*widget, mw::kRefresh)->click();
  host.FlushAll();
  EXPECT_FALSE(widget->linkPanel()->isHidden());
  EXPECT_GT(widget->height(), collapsed_px);
  Save(widget, "main-window-enlarged.png");
  // Two seconds of fake time pass at once and fire the collapse timer; the flush then carries the
  // model's new state to the widget.
  timers.AdvanceMs(2000);
  host.FlushAll();
  EXPECT_TRUE(widget->linkPanel()->isHidden());

  // The title-bar close button is Refresh, never the end of the program.
  QCloseEvent close;
  // sendEvent returns after the handler has run, so the flag can be read straight away. Qt events
  // start out accepted, so a false here means the window refused the close. The timer had
  // collapsed the window before this, so collapsed() being false shows that the close acted as
  // Refresh.
  QApplication::sendEvent(widget, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(dlg.collapsed());
  EXPECT_FALSE(dlg.HasEnded());
  // Enter is "Close": flat, the window ends with OK.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(dlg.HasEnded());
  EXPECT_EQ(dlg.Result(), DialogResult::Ok);

  // The model is wound up first, while its widget still exists; the host removes the widget
  // afterwards.
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(ShellWindowsTest, InfoOpensTheStatusWindowWhichReopensWhereItWas) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  host.Create(dlg);
  auto* main_widget = qobject_cast<MainWindowWidget*>(host.WidgetOf(dlg));
  host.Show(dlg);
  host.FlushAll();

  Control<QPushButton>(*main_widget, mw::kInfo)->click();
  CDlgInfo* info = dlg.status_log().status_window();
  ASSERT_NE(info, nullptr);
  auto* status = qobject_cast<StatusWindowWidget*>(host.WidgetOf(*info));
  ASSERT_NE(status, nullptr);
  host.FlushAll();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->windowTitle(), "IB Status / Info");
  // The two notices on top, above the empty first row.
  QAbstractItemModel* rows = status->listView()->model();
  // At least two rows, because only the order of the notices at the top is checked and further
  // rows may follow.
  ASSERT_GE(rows->rowCount(), 2);
  EXPECT_EQ(rows->index(0, 0).data().toString().toStdString(), StatusLog::kPaperTradingNotice);
  EXPECT_EQ(rows->index(1, 0).data().toString().toStdString(), StatusLog::kTrappedErrorsNotice);
  EXPECT_EQ(rows->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 128, 0));
  // The buttons stand at the right as the window's layout rule puts them.
  QWidget* hide = status->binder().WidgetFor(CDlgInfo::kHideId);
  EXPECT_EQ(hide->x(), status->width() - 58);
  EXPECT_EQ(hide->y(), 35);
  EXPECT_EQ(status->listView()->width(), status->width() - 60);
  Save(status, "status-window.png");

  // A visible widget handles its resize before resize() returns, so no flush is needed. At 500 by
  // 300 the button moves to x = 442, and the model's own layout gives the list a height of 280,
  // which shows that the new size reached the model too.
  status->resize(500, 300);
  EXPECT_EQ(hide->x(), 500 - 58);
  EXPECT_EQ(info->layout().list.height, 300 - 20);

  // Esc hides the status window; it keeps its rows.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(status, &esc);
  EXPECT_FALSE(status->isVisible());
  // The same pointer as before: hiding keeps the window object, while the Close button below makes
  // status_window() null.
  EXPECT_EQ(dlg.status_log().status_window(), info);
  host.Show(*info);

  status->move(130, 90);
  qobject_cast<QPushButton*>(status->binder().WidgetFor(CDlgInfo::kCloseId))->click();
  // The event loop gets a turn so that work queued by the click is done before the check. From
  // here on info must not be used, since the log no longer has that window.
  QApplication::processEvents();
  EXPECT_EQ(dlg.status_log().status_window(), nullptr);

  Control<QPushButton>(*main_widget, mw::kInfo)->click();
  CDlgInfo* reopened = dlg.status_log().status_window();
  ASSERT_NE(reopened, nullptr);
  // This is a new window, so the position set before the close must have been kept outside the old
  // one.
  const Rect where = host.Geometry(*reopened);
  EXPECT_EQ(where.left, 130);
  EXPECT_EQ(where.top, 90);

  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(ShellWindowsTest, TheWholeRunStoresTheMainWindowWhereTheTraderLeftIt) {
  CKestrunApp app(services, BrokerApiReport{});
  // Plays the trader inside the modal loops: Proceed, move the main window,
  // then Close. A run that goes wrong is ended rather than left hanging.
  QTimer trader;
  trader.setInterval(1);
  bool moved = false;
  int turns = 0;
  // InitInstance blocks until the run is over, so these ticks come only from the event loops
  // running inside it. Past 2000 ticks, each tick rejects the active modal dialog, so nested
  // dialogs unwind one by one.
  QObject::connect(&trader, &QTimer::timeout, [&] {
    if (++turns > 2000) {
      if (auto* stuck = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        stuck->done(QDialog::Rejected);
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Qt also lists hidden top-level widgets, which a trader could not act on.
      if (!w->isVisible()) continue;
      if (auto* session = qobject_cast<SessionDialogWidget*>(w)) {
        session->model().controls().Act(
            ControlEvent{CDlgSession::kProceedId, ControlAction::Click});
        // One action per tick: acting can close windows that the list being walked still names.
        return;
      }
      if (auto* main_widget = qobject_cast<MainWindowWidget*>(w)) {
        // Moving and closing take separate ticks, so the event loop runs in between and the move
        // is handled before the window ends.
        if (!moved) {
          main_widget->move(210, 130);
          moved = true;
        } else {
          main_widget->model().controls().Act(ControlEvent{mw::kClose, ControlAction::Click});
        }
        return;
      }
    }
  });
  trader.start();
  EXPECT_EQ(app.InitInstance(), 0);
  trader.stop();
  // Without a move the stored position would prove nothing, so the test stops here.
  ASSERT_TRUE(moved);
  ASSERT_LE(turns, 2000) << "the run did not end by itself";

  CRegistry reg(*store);
  reg.SetRoot(RegRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey(catalogue::SessionKey(1, catalogue::Key::DefaultSettings), false));
  // The -1 default differs from both expected coordinates, so a value that was not stored fails
  // the check.
  EXPECT_EQ(reg.ReadInt("WLeft", -1), 210);
  EXPECT_EQ(reg.ReadInt("WTop", -1), 130);
}

TEST_F(ShellWindowsTest, SessionDialogAndAboutBox) {
  CDlgSession session(*store, timers, prompter, clock, nullptr);
  session.OnInitDialog();
  host.Create(session);
  // The base class is enough here, because Control needs only the binder.
  auto* widget = qobject_cast<ModelDialog*>(host.WidgetOf(session));
  ASSERT_NE(widget, nullptr);
  host.FlushAll();
  EXPECT_EQ(widget->windowTitle().toStdString(), session.caption());
  EXPECT_EQ(Control<QPushButton>(*widget, CDlgSession::kProceedId)->text(), "Proceed");
  Save(widget, "session-dialog.png");
  host.Destroy(session);

  CDlgAbout about;
  host.Create(about);
  auto* box = qobject_cast<ModelDialog*>(host.WidgetOf(about));
  ASSERT_NE(box, nullptr);
  host.FlushAll();
  EXPECT_EQ(box->windowTitle().toStdString(), CDlgAbout::kCaption);
  EXPECT_EQ(Control<QPushButton>(*box, CDlgAbout::kOkId)->toolTip().toStdString(),
            CDlgAbout::kOkTooltip);
  // Compared with ProgramVersion() instead of a literal, so a new version number needs no change
  // here.
  EXPECT_EQ(Control<QLabel>(*box, CDlgAbout::kVersionId)->text().toStdString(),
            "Version " + std::string(ProgramVersion()));
  Save(box, "about-box.png");
  host.Destroy(about);
}

}  // namespace
}  // namespace kestrun::qt
