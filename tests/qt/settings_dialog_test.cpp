// The settings dialogs' widgets on the offscreen platform: the settings
// form shows its model, a click reaches the model's handler, Esc does not
// close it, and screenshots of the three dialogs are saved for a look.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "config/CDlgSettings.h"
#include "config/CRegistry.h"
#include "config/RegistryStore.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"
#include "qt/ExtAttributesDialog.h"
#include "qt/FractExitsDialog.h"
#include "qt/SettingsDialog.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun {
namespace {

using S = CDlgSettings;

TEST(SettingsDialogWidget, ShowsTheModelAndForwardsTheTradersActions) {
  testing::TestApplication();
  auto store = RegistryStore::InMemory();
  CRegistry registry(*store);
  testing::ScriptedPrompter prompter;
  testing::ScriptedWindowHost host;
  testing::RecordingBrowser browser;
  testing::FakeClock clock;
  clock.Set(2026, 12, 18, 9, 30);
  CDlgSettings model(registry, prompter, host, browser, clock, {});
  model.SetLogFilePath("/home/trader/Jts/KESTRUN_Log/IB_Log_1_181226.txt");
  model.BeginModal(nullptr);
  model.OnInitDialog();

  qt::SettingsDialog widget(model);
  widget.show();
  widget.FlushPending();
  EXPECT_EQ(widget.windowTitle().toStdString(), "Ticker Settings, Order Defaults & Other settings");
  auto* symbol = qobject_cast<QLineEdit*>(widget.binder().WidgetFor(S::kIdSymbol));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->text().toStdString(), "ES");
  auto* oca = qobject_cast<QComboBox*>(widget.binder().WidgetFor(S::kIdOcaType));
  ASSERT_NE(oca, nullptr);
  EXPECT_EQ(oca->currentText().toStdString(), "Reduce on Fill w/ Block");
  QWidget* update = widget.binder().WidgetFor(S::kIdUpdateFractExits);
  EXPECT_FALSE(update->isVisible());

  auto* fract = qobject_cast<QCheckBox*>(widget.binder().WidgetFor(S::kIdUseFractExits));
  ASSERT_NE(fract, nullptr);
  fract->click();
  widget.FlushPending();
  EXPECT_TRUE(update->isVisible());
  EXPECT_TRUE(widget.binder().WidgetFor(S::kIdSetFractExits)->isVisible());

  // Esc is the extended attributes command; the form stays.
  widget.CancelCommand();
  EXPECT_EQ(host.modal_runs(), (std::vector<std::string>{"CDlgExtAttributes"}));
  EXPECT_FALSE(model.HasEnded());

  widget.grab().save(testing::TestOutputPath(QStringLiteral("settings_dialog.png")));
}

TEST(SettingsDialogWidget, ExtendedAttributesAndFractionalExitsRender) {
  testing::TestApplication();
  testing::ScriptedPrompter prompter;
  testing::RecordingBrowser browser;
  CDlgExtAttributes ext(prompter, browser);
  ext.OnInitDialog();
  qt::ExtAttributesDialog ext_widget(ext);
  ext_widget.show();
  ext_widget.FlushPending();
  auto* tif =
      qobject_cast<QLineEdit*>(ext_widget.binder().WidgetFor(CDlgExtAttributes::kIdTimeInForce));
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(tif->text().toStdString(), "DAY");
  ext_widget.grab().save(testing::TestOutputPath(QStringLiteral("settings_ext_attributes.png")));

  CDlgFractExits fract(prompter);
  fract.SetValues({3, {2, 1, 0}, {2.0, 4.0, 0.0}});
  fract.OnInitDialog();
  qt::FractExitsDialog fract_widget(fract);
  fract_widget.show();
  fract_widget.FlushPending();
  auto* c1 =
      qobject_cast<QLineEdit*>(fract_widget.binder().WidgetFor(CDlgFractExits::kIdContracts1));
  ASSERT_NE(c1, nullptr);
  c1->setText("3");
  emit c1->textEdited("3");
  fract_widget.FlushPending();
  EXPECT_EQ(fract.controls().Text(CDlgFractExits::kIdContracts2), "0");
  fract_widget.grab().save(testing::TestOutputPath(QStringLiteral("settings_fract_exits.png")));
}

// The end-of-day time typed as traders type a price: select all, type. The
// whole time takes, not only its minutes ("21:00" over 16:10 had given 16:00).
TEST(SettingsDialogWidget, AnEndOfDayTimeTypedOverTheOldOneTakesWhole) {
  testing::TestApplication();
  auto store = RegistryStore::InMemory();
  CRegistry registry(*store);
  testing::ScriptedPrompter prompter;
  testing::ScriptedWindowHost host;
  testing::RecordingBrowser browser;
  testing::FakeClock clock;
  clock.Set(2026, 12, 18, 9, 30);
  CDlgSettings model(registry, prompter, host, browser, clock, {});
  model.BeginModal(nullptr);
  model.OnInitDialog();
  qt::SettingsDialog widget(model);
  widget.show();
  widget.FlushPending();
  auto* eod = qobject_cast<QTimeEdit*>(widget.binder().WidgetFor(S::kIdEodTime));
  ASSERT_NE(eod, nullptr);
  ASSERT_EQ(eod->time().toString("HH:mm").toStdString(), "16:10");
  struct Case {
    const char* where;  // which part of the box the trader clicks
    int x_per_cent;
  };
  for (const Case& c : {Case{"on the hours", 15}, Case{"on the minutes", 60}}) {
    SCOPED_TRACE(c.where);
    eod->setTime(QTime(16, 10));
    QTest::mouseClick(eod, Qt::LeftButton, {},
                      QPoint(eod->width() * c.x_per_cent / 100, eod->height() / 2));
    QTest::keyClick(eod, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(eod, "21:00");
    EXPECT_EQ(eod->time().toString("HH:mm").toStdString(), "21:00");
    EXPECT_EQ(model.controls().Value(S::kIdEodTime), 21 * 60);
  }
}

}  // namespace
}  // namespace kestrun
