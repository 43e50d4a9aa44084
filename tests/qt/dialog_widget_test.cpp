#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "kit/Controls.h"
#include "qt/DialogWidget.h"
#include "qt/QtWindowHost.h"
#include "qt/ReportListView.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun::qt {
namespace {

using kestrun::testing::TestApplication;

Control Make(int id, ControlKind kind, std::string caption = {}) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.caption = std::move(caption);
  return c;
}

// A small dialog of every kind of control; OK and Cancel end it.
class SampleDialog final : public DialogModel {
 public:
  static constexpr int kName = 10;
  static constexpr int kKind = 11;
  static constexpr int kFlag = 12;
  static constexpr int kCount = 13;
  static constexpr int kApply = 14;
  static constexpr int kRows = 15;

  SampleDialog() {
    SetCaption("Sample");
    ControlSet& c = controls();
    c.Add(Make(100, ControlKind::Group, "Order"));
    c.Add(Make(kName, ControlKind::Edit, "Name"));
    Control kind = Make(kKind, ControlKind::Combo, "Kind");
    kind.items = {"MKT", "LMT", "STP"};
    kind.selected = 0;
    kind.text = "MKT";
    c.Add(kind);
    c.Add(Make(kFlag, ControlKind::CheckBox, "Paper trade"));
    Control count = Make(kCount, ControlKind::Spin, "Count");
    count.minimum = 0;
    count.maximum = 10;
    c.Add(count);
    c.Add(Make(kApply, ControlKind::Button, "Apply"));
    rows.AddColumn("Row", 80);
    rows.AppendRow("first");
    Control list = Make(kRows, ControlKind::List);
    list.list = &rows;
    c.Add(list);
    c.Add(Make(1, ControlKind::Button, "OK"));
    c.Add(Make(2, ControlKind::Button, "Cancel"));
    c.on_event = [this](const ControlEvent& e) {
      events.push_back(e);
      if (e.action == ControlAction::Click && e.id == 1) EndDialog(DialogResult::Ok);
      if (e.action == ControlAction::Click && e.id == 2) EndDialog(DialogResult::Cancel);
    };
  }
  std::string_view Kind() const override { return "SampleDialog"; }

  ReportList rows;
  std::vector<ControlEvent> events;
};

class DialogWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  template <typename T>
  T* Widget(DialogWidget& w, int id) {
    return qobject_cast<T*>(w.binder().WidgetFor(id));
  }
  SampleDialog model;
};

TEST_F(DialogWidgetTest, TraderActionsReachTheModel) {
  DialogWidget widget(model);
  EXPECT_EQ(widget.windowTitle(), "Sample");

  auto* name = Widget<QLineEdit>(widget, SampleDialog::kName);
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->insert("ES");  // what typing does: textEdited
  ASSERT_EQ(name->text(), "ES");
  EXPECT_EQ(model.controls().Text(SampleDialog::kName), "ES");
  ASSERT_FALSE(model.events.empty());
  EXPECT_EQ(model.events.back().action, ControlAction::TextEdited);

  auto* kind = Widget<QComboBox>(widget, SampleDialog::kKind);
  ASSERT_NE(kind, nullptr);
  ASSERT_EQ(kind->count(), 3);
  emit kind->activated(2);
  EXPECT_EQ(model.controls().Selected(SampleDialog::kKind), 2);
  EXPECT_EQ(model.controls().Text(SampleDialog::kKind), "STP");

  Widget<QCheckBox>(widget, SampleDialog::kFlag)->click();
  EXPECT_TRUE(model.controls().Checked(SampleDialog::kFlag));

  Widget<QSpinBox>(widget, SampleDialog::kCount)->setValue(4);
  EXPECT_EQ(model.controls().Value(SampleDialog::kCount), 4);
  EXPECT_EQ(model.events.back().action, ControlAction::ValueChanged);

  Widget<QPushButton>(widget, SampleDialog::kApply)->click();
  EXPECT_EQ(model.events.back().id, SampleDialog::kApply);
  EXPECT_EQ(model.events.back().action, ControlAction::Click);
}

TEST_F(DialogWidgetTest, ModelChangesReachTheWidgetsAtTheNextFrame) {
  DialogWidget widget(model);
  auto* name = Widget<QLineEdit>(widget, SampleDialog::kName);
  auto* apply = Widget<QPushButton>(widget, SampleDialog::kApply);
  model.controls().SetText(SampleDialog::kName, "NQ");
  model.controls().SetEnabled(SampleDialog::kApply, false);
  model.controls().SetCaption(SampleDialog::kApply, "Apply now");
  model.controls().SetItems(SampleDialog::kKind, {"MKT", "LIT"});
  model.controls().Select(SampleDialog::kKind, 1);
  model.controls().SetChecked(SampleDialog::kFlag, true);
  model.SetCaption("Sample 2");
  widget.FlushPending();

  EXPECT_EQ(name->text(), "NQ");
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(apply->text(), "Apply now");
  auto* kind = Widget<QComboBox>(widget, SampleDialog::kKind);
  EXPECT_EQ(kind->count(), 2);
  EXPECT_EQ(kind->currentText(), "LIT");
  EXPECT_TRUE(Widget<QCheckBox>(widget, SampleDialog::kFlag)->isChecked());
  EXPECT_EQ(widget.windowTitle(), "Sample 2");
  // Programmatic changes are not the trader's: no handler ran.
  EXPECT_TRUE(model.events.empty());

  // A disabled button refuses the trader, as a greyed-out one does.
  model.controls().Act({SampleDialog::kApply, ControlAction::Click});
  EXPECT_TRUE(model.events.empty());
}

TEST_F(DialogWidgetTest, DoubleClickOnAButtonIsOneClickThenADoubleClick) {
  DialogWidget widget(model);
  auto* apply = Widget<QPushButton>(widget, SampleDialog::kApply);
  apply->resize(80, 30);
  kestrun::testing::DoubleClick(apply, QPoint(10, 10));
  ASSERT_EQ(model.events.size(), 2u);
  EXPECT_EQ(model.events[0].action, ControlAction::Click);
  EXPECT_EQ(model.events[1].action, ControlAction::DoubleClick);
  EXPECT_EQ(model.events[1].id, SampleDialog::kApply);
}

TEST_F(DialogWidgetTest, ControlsAddedLaterAppear) {
  DialogWidget widget(model);
  model.controls().Add(Make(77, ControlKind::Label, "Added later"));
  widget.FlushPending();
  QWidget* added = widget.binder().WidgetFor(77);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(widget.isAncestorOf(added));
}

TEST_F(DialogWidgetTest, EnterEscAndTheCloseButtonAreTheDialogCommands) {
  DialogWidget widget(model);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  ASSERT_FALSE(model.events.empty());
  EXPECT_EQ(model.events.back().id, 1);

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&widget, &esc);
  EXPECT_EQ(model.events.back().id, 2);

  model.events.clear();
  QCloseEvent close;
  QApplication::sendEvent(&widget, &close);
  EXPECT_FALSE(close.isAccepted());  // the model decides, not the title bar
  ASSERT_EQ(model.events.size(), 1u);
  EXPECT_EQ(model.events.back().id, 2);
}

TEST_F(DialogWidgetTest, HostRunsModalUntilTheModelEndsIt) {
  QtWindowHost host;
  // The trader presses OK once the dialog is up.
  QTimer::singleShot(0, [&] {
    QWidget* w = host.WidgetOf(model);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    auto* dialog = qobject_cast<DialogWidget*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->binder().Flush();
    qobject_cast<QPushButton*>(dialog->binder().WidgetFor(1))->click();
  });
  EXPECT_EQ(host.RunModal(model), DialogResult::Ok);
  EXPECT_EQ(host.WidgetOf(model), nullptr);  // made for the run, gone after it
}

TEST_F(DialogWidgetTest, HostTracksModelessWindows) {
  QtWindowHost host;
  host.Create(model);
  EXPECT_FALSE(host.IsVisible(model));
  host.Move(model, 40, 30);
  host.Show(model);
  EXPECT_TRUE(host.IsVisible(model));
  const Rect r = host.Geometry(model);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_GT(r.width, 0);
  ASSERT_EQ(host.Windows().size(), 1u);
  EXPECT_EQ(host.Windows()[0], &model);
  host.Hide(model);
  EXPECT_FALSE(host.IsVisible(model));
  host.Destroy(model);
  EXPECT_EQ(host.WidgetOf(model), nullptr);
  // The widget waits for the event loop to be freed; it no longer follows the model.
  model.controls().SetText(SampleDialog::kName, "after");
  QApplication::processEvents();
  EXPECT_TRUE(host.Windows().empty());
}

}  // namespace
}  // namespace kestrun::qt
