// The price windows as a person uses them, beside the running main window:
// the trackbar dragged, prices typed and pasted into the boxes, the tick
// keys, Enter and Esc.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "kit/MainWindowIds.h"
#include "marketdata/MarketFeed.h"
#include "qt/PriceFieldWidget.h"
#include "qt/PriceWindows.h"
#include "tests/qt/DesktopShell.h"
#include "trading/CDlgSLEntry.h"
#include "trading/CDlgSLExits.h"
#include "trading/PriceAdjustment.h"
#include "trading/TradeLoop.h"

namespace kestrun::qt {
namespace {

namespace mw = main_window;

// A market the price windows can open on: ticker on, last 100, tick 0.25,
// span 10.
void QuoteForPriceWindows(CKestrunDlg& dlg) {
  MarketState& market = dlg.market_data()->market();
  market.tickerActive = true;
  market.last = 100.0;
  market.tickSize = 0.25;
  market.adjustmentSpan = 10.0;
}

TEST_F(DesktopShellTest, TheEntryPriceWindowTakesTheTrackbarTypingEnterAndEsc) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  QuoteForPriceWindows(dlg);
  dlg.controls().Select(mw::kOrderType, mw::kTypeLimit);
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Click(Control(main, mw::kInfo));  // the status lines are shown from here on
    Click(Control(main, mw::kEntryPrices));
    CDlgSLEntry* model = dlg.trade_loop()->price_adjustment().entry_window();
    ASSERT_NE(model, nullptr);
    auto* window = qobject_cast<EntryPriceWindow*>(host.WidgetOf(*model));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    QLineEdit* limit = window->limit_field()->edit();
    EXPECT_EQ(limit->text(), "100.00");

    // The trackbar: a price on the tick grid, below the middle after a drag left.
    Drag(window->limit_field()->trackbar(), -60);
    host.FlushAll();
    const double dragged = limit->text().toDouble();
    EXPECT_LT(dragged, 100.0);
    EXPECT_GE(dragged, 90.0);
    EXPECT_EQ(dragged * 4, static_cast<int>(dragged * 4)) << dragged;
    EXPECT_EQ(limit->text().toStdString(), model->limit_field().Text());
    // The dragged trackbar has the keyboard: an arrow key is about a tick.
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);
    host.FlushAll();
    const double stepped = limit->text().toDouble() - dragged;
    EXPECT_GE(stepped, 0.25);
    EXPECT_LE(stepped, 0.50);

    // Typing: a letter beeps and stays out.
    Click(limit);
    QWindow* keys = window->windowHandle();
    QTest::keyClick(keys, Qt::Key_End);
    const std::size_t beeps_before = speaker.beeps.size();
    const QString before_x = limit->text();
    QTest::keyClick(keys, 'x');
    host.FlushAll();
    EXPECT_EQ(limit->text(), before_x);
    EXPECT_EQ(speaker.beeps.size(), beeps_before + 1);
    // Select all and type a price: it stays as typed, key by key.
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    for (char ch : std::string("105.25")) QTest::keyClick(keys, ch);
    host.FlushAll();
    EXPECT_EQ(limit->text(), "105.25");
    EXPECT_EQ(speaker.beeps.size(), beeps_before + 1);
    // The tick keys on the box: a tick up, then down again.
    QTest::keyClick(keys, Qt::Key_Up);
    host.FlushAll();
    EXPECT_EQ(limit->text(), "105.50");
    QTest::keyClick(keys, Qt::Key_Down);
    host.FlushAll();
    EXPECT_EQ(limit->text(), "105.25");
    // Pasted over the selection: a price off the tick grid is refused on
    // Enter with a beep; the box keeps it and the window stays open on it.
    QGuiApplication::clipboard()->setText(QStringLiteral("95.30"));
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    host.FlushAll();
    EXPECT_EQ(limit->text(), "95.30");
    Key(window, Qt::Key_Return);
    QApplication::processEvents();
    host.FlushAll();
    EXPECT_EQ(dlg.trade_loop()->price_adjustment().entry_window(), model);
    EXPECT_EQ(limit->text(), "95.30");
    EXPECT_EQ(speaker.beeps.size(), beeps_before + 2);
    EXPECT_TRUE(limit->hasFocus());
    EXPECT_NE(dlg.trade_loop()->shared().entryLimitPriceText, "95.30");
    // Mended by pasting a price on the grid, Enter applies it as typed.
    QGuiApplication::clipboard()->setText(QStringLiteral("95.25"));
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    Key(window, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(dlg.trade_loop()->price_adjustment().entry_window(), nullptr);
    EXPECT_EQ(dlg.trade_loop()->shared().entryLimitPriceText, "95.25");

    // Esc: "Cancel Open Order", which tells there is none, then closes.
    Click(Control(main, mw::kEntryPrices));
    model = dlg.trade_loop()->price_adjustment().entry_window();
    ASSERT_NE(model, nullptr);
    window = qobject_cast<EntryPriceWindow*>(host.WidgetOf(*model));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    // Opened again, the limit starts from the preset price.
    EXPECT_EQ(window->limit_field()->edit()->text(), "100.00");
    Key(window, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(dlg.trade_loop()->price_adjustment().entry_window(), nullptr);
    const CDlgInfo* info = dlg.status_log().status_window();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->list().Text(0, 0), "TWS1: No order to cancel");
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

TEST_F(DesktopShellTest, TheExitPriceWindowHidesOnEnterAndEscAndKeepsItsFields) {
  CKestrunDlg dlg(services, 1, 1);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  QuoteForPriceWindows(dlg);
  dlg.trade_loop()->account(TwsIndex::Tws1).position = 2;
  dlg.market_data()->market().stopDistance = 2.0;
  dlg.market_data()->market().limitDistance[0] = 4.0;
  EXPECT_TRUE(RunMain(dlg, [&](MainWindowWidget& main) {
    Click(Control(main, mw::kExitPrices));
    CDlgSLExits* model = dlg.trade_loop()->price_adjustment().exit_window();
    ASSERT_NE(model, nullptr);
    auto* window = qobject_cast<ExitPriceWindow*>(host.WidgetOf(*model));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    EXPECT_EQ(window->field(0)->edit()->text(), "98.000");
    EXPECT_EQ(window->field(1)->edit()->text(), "104.000");
    EXPECT_FALSE(window->field(2)->edit()->isVisible());

    Drag(window->field(0)->trackbar(), -40);
    host.FlushAll();
    const QString moved = window->field(0)->edit()->text();
    EXPECT_NE(moved, "98.000");
    Key(window, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    Click(Control(main, mw::kExitPrices));
    EXPECT_EQ(dlg.trade_loop()->price_adjustment().exit_window(), model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    EXPECT_EQ(window->field(0)->edit()->text(), moved);

    // Unticking a row hides its field and its cancel button.
    Click(Control(*window, CDlgSLExits::kCheck[1]));
    host.FlushAll();
    EXPECT_FALSE(window->field(1)->edit()->isVisible());
    EXPECT_FALSE(Control(*window, CDlgSLExits::kCancel[1])->isVisible());
    Key(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dlg.trade_loop()->price_adjustment().exit_window(), model);
  }));
  dlg.OnDestroy();
  host.Destroy(dlg);
}

}  // namespace
}  // namespace kestrun::qt
