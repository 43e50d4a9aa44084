// An edit tells its window when the keyboard focus leaves it: the main
// window checks the Order Size then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include "config/RegistryStore.h"
#include "kit/Controls.h"
#include "kit/MainWindowIds.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "qt/DialogWidget.h"
#include "qt/MainWindowWidget.h"
#include "qt/QtWindowHost.h"
#include "qt/ShellWindows.h"
#include "tests/qt/QtTestApp.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"

namespace kestrun::qt {
namespace {

namespace mw = main_window;
using kestrun::testing::TestApplication;

Control Make(int id, ControlKind kind, std::string caption) {
  Control c;
  c.id = id;
  c.kind = kind;
  c.caption = std::move(caption);
  return c;
}

// Two edits and a button; every event is kept.
class TwoEdits final : public DialogModel {
 public:
  static constexpr int kSize = 10;
  static constexpr int kLimit = 11;
  static constexpr int kApply = 12;

  TwoEdits() {
    SetCaption("Two edits");
    controls().Add(Make(kSize, ControlKind::Edit, "Size"));
    controls().Add(Make(kLimit, ControlKind::Edit, "Limit"));
    controls().Add(Make(kApply, ControlKind::Button, "Apply"));
    controls().on_event = [this](const ControlEvent& e) {
      if (e.action == ControlAction::FocusLost) lost.push_back(e.id);
    };
  }
  std::string_view Kind() const override { return "TwoEdits"; }

  std::vector<int> lost;
};

// Shows the window and makes it the active one, so that focus changes send
// focus events as they do on screen.
void ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  QApplication::processEvents();
}

class FocusLostTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  template <typename T>
  T* Widget(ModelDialog& w, int id) {
    return qobject_cast<T*>(w.binder().WidgetFor(id));
  }
};

TEST_F(FocusLostTest, LeavingAnEditReachesTheModel) {
  TwoEdits model;
  DialogWidget widget(model);
  ShowActive(widget);
  ASSERT_TRUE(widget.isActiveWindow());
  auto* size = Widget<QLineEdit>(widget, TwoEdits::kSize);
  auto* limit = Widget<QLineEdit>(widget, TwoEdits::kLimit);
  auto* apply = Widget<QPushButton>(widget, TwoEdits::kApply);
  ASSERT_NE(size, nullptr);
  ASSERT_NE(limit, nullptr);
  ASSERT_NE(apply, nullptr);

  size->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(size->hasFocus());
  EXPECT_TRUE(model.lost.empty());  // gaining the focus is not losing it
  limit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(model.lost, std::vector<int>{TwoEdits::kSize});
  apply->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(model.lost, (std::vector<int>{TwoEdits::kSize, TwoEdits::kLimit}));
}

// A menu or popup over the edit gives the focus back; another window takes it.
TEST_F(FocusLostTest, PopupsDoNotCountOtherWindowsDo) {
  TwoEdits model;
  DialogWidget widget(model);
  ShowActive(widget);
  auto* size = Widget<QLineEdit>(widget, TwoEdits::kSize);
  size->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(size->hasFocus());

  for (Qt::FocusReason transient : {Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
    QFocusEvent out(QEvent::FocusOut, transient);
    QApplication::sendEvent(size, &out);
  }
  EXPECT_TRUE(model.lost.empty());
  QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(size, &deactivated);
  EXPECT_EQ(model.lost, std::vector<int>{TwoEdits::kSize});
}

// A disabled edit, or one whose window has let go of its model, reports nothing.
TEST_F(FocusLostTest, DisabledOrDetachedEditsStaySilent) {
  TwoEdits model;
  DialogWidget widget(model);
  ShowActive(widget);
  auto* size = Widget<QLineEdit>(widget, TwoEdits::kSize);
  auto* limit = Widget<QLineEdit>(widget, TwoEdits::kLimit);

  size->setFocus(Qt::MouseFocusReason);
  model.controls().SetEnabled(TwoEdits::kSize, false);
  widget.binder().Flush();  // Qt moves the focus off the greyed-out edit
  EXPECT_FALSE(size->hasFocus());
  EXPECT_TRUE(model.lost.empty());

  limit->setFocus(Qt::MouseFocusReason);
  widget.Detach();
  size->setEnabled(true);
  size->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(model.lost.empty());
}

// The real main window over the real core: leaving Order Size reaches the
// order code as FocusLost on that box.
TEST_F(FocusLostTest, MainWindowOrderSize) {
  kestrun::testing::FakeClock clock(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5});
  kestrun::testing::FakeTimers timers(clock);
  kestrun::testing::ScriptedPrompter prompter;
  kestrun::testing::RecordingSpeaker speaker;
  kestrun::testing::RecordingBrowser browser;
  kestrun::testing::InMemoryNetwork network;
  QtWindowHost host;
  RegisterShellWindows(host);
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  Services services{
      clock,    timers,
      prompter, speaker,
      browser,  host,
      *store,   [&network]() -> std::unique_ptr<Transport> { return network.MakeTransport(); },
      {},       {}};

  CKestrunDlg dlg(services, 1, 2);
  ASSERT_EQ(dlg.OnInitDialog(), CKestrunDlg::InitOutcome::Ready);
  std::vector<ControlEvent> seen;
  auto handler = dlg.controls().on_event;
  dlg.controls().on_event = [&seen, handler](const ControlEvent& e) {
    seen.push_back(e);
    if (handler) handler(e);
  };
  host.Create(dlg);
  auto* widget = qobject_cast<MainWindowWidget*>(host.WidgetOf(dlg));
  ASSERT_NE(widget, nullptr);
  host.Show(dlg);
  host.FlushAll();
  widget->activateWindow();
  QApplication::processEvents();

  auto* order_size = Widget<QLineEdit>(*widget, mw::kOrderSize);
  auto* mode_number = Widget<QLineEdit>(*widget, mw::kTradingModeNumber);
  ASSERT_NE(order_size, nullptr);
  ASSERT_NE(mode_number, nullptr);
  order_size->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(order_size->hasFocus());
  seen.clear();
  mode_number->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, mw::kOrderSize);
  EXPECT_EQ(seen[0].action, ControlAction::FocusLost);

  dlg.OnDestroy();
  host.Destroy(dlg);
}

}  // namespace
}  // namespace kestrun::qt
