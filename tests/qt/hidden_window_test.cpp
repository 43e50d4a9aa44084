#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "qt/ControlBinder.h"
#include "qt/FrameCoalescer.h"
#include "qt/ReportListView.h"
#include "qt/ReportTableModel.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun::qt {
namespace {

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A window that is not shown (a ladder recording in the background) draws
// nothing while its models change; it shows their latest state as it
// appears, and a screenshot's explicit flush still draws it hidden.
class HiddenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrun::testing::TestApplication();
    Control total;
    total.id = 1;
    total.kind = ControlKind::Edit;
    total.text = "0";
    controls.Add(total);
    list.AddColumn("Price", 60, Align::Left);
    list.AppendRow("6000.00");
    window = std::make_unique<QWidget>();
    binder = new ControlBinder(controls, window.get());
    edit = qobject_cast<QLineEdit*>(binder->WidgetFor(1));
    ASSERT_NE(edit, nullptr);
    view = new ReportListView(list, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(edit);
    layout->addWidget(view);
    Pump(30);  // what the birth left pending is drawn
  }
  ReportTableModel& model() { return view->reportModel(); }
  QString Cell() { return model().data(model().index(0, 0), Qt::DisplayRole).toString(); }

  ControlSet controls;
  ReportList list;
  std::unique_ptr<QWidget> window;  // made once the application is
  ControlBinder* binder = nullptr;
  QLineEdit* edit = nullptr;
  ReportListView* view = nullptr;
};

TEST_F(HiddenWindowTest, ChangesWaitWhileHiddenAndShowBeforeTheFirstPaint) {
  const int syncs = model().SyncCount();
  controls.SetText(1, "17");
  list.SetText(0, 0, "6000.25");
  Pump(60);
  EXPECT_EQ(edit->text(), "0");
  EXPECT_EQ(model().SyncCount(), syncs);

  window->show();  // no turn of the event loop between the show and its first paint
  EXPECT_EQ(edit->text(), "17");
  EXPECT_EQ(Cell(), "6000.25");

  // Shown, changes follow at the loop's next turns as before.
  controls.SetText(1, "18");
  list.SetText(0, 0, "6000.50");
  Pump(60);
  EXPECT_EQ(edit->text(), "18");
  EXPECT_EQ(Cell(), "6000.50");

  // Hidden again: waits again; shown again: caught up again.
  window->hide();
  controls.SetText(1, "19");
  Pump(60);
  EXPECT_EQ(edit->text(), "18");
  window->show();
  EXPECT_EQ(edit->text(), "19");
}

TEST_F(HiddenWindowTest, AnExplicitFlushDrawsAHiddenWindow) {
  controls.SetText(1, "42");
  list.SetText(0, 0, "5999.75");
  FrameCoalescer::FlushAll(window.get());
  EXPECT_EQ(edit->text(), "42");
  EXPECT_EQ(Cell(), "5999.75");
}

}  // namespace
}  // namespace kestrun::qt
