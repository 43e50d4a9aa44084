#pragma once

// The shell as a person uses it: the real windows and message boxes over the
// real core, with fake time and network, the main window running as the
// program runs it, and mouse and keys sent through the window system
// (QTest's QWindow overloads, where modal blocking applies).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "config/RegistryStore.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "qt/MainWindowWidget.h"
#include "qt/QtPrompter.h"
#include "qt/QtWindowHost.h"
#include "qt/ShellWindows.h"
#include "qt/StatusWindowWidget.h"
#include "status/CDlgInfo.h"
#include "tests/qt/QtTestApp.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"

namespace kestrun::qt {

// A click in the middle of a widget, delivered to its top-level window.
inline void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QWidget* top = w->window();
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    w->mapTo(top, w->rect().center()));
}

inline void Key(QWidget* top, Qt::Key key) {
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::keyClick(top->windowHandle(), key);
}

// Drags a trackbar's handle sideways by `dx` pixels, as the mouse does.
inline void Drag(QSlider* slider, int dx) {
  ASSERT_NE(slider, nullptr);
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QRect handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  QWidget* top = slider->window();
  const QPoint from = slider->mapTo(top, handle.center());
  QTest::mousePress(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    QTest::mouseMove(top->windowHandle(), from + QPoint(dx * step / 4, 0));
  }
  QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
}

// The message box that is up, or null.
inline QMessageBox* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// The real windows and message boxes over the real core, with fake time and
// network; the main window runs as the program runs it.
class DesktopShellTest : public ::testing::Test {
 protected:
  DesktopShellTest()
      : clock(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5}),
        timers(clock),
        store(RegistryStore::InMemory()),
        services{
            clock,    timers,
            prompter, speaker,
            browser,  host,
            *store,   [this]() -> std::unique_ptr<Transport> { return network.MakeTransport(); },
            {},       {}} {
    kestrun::testing::TestApplication();
    RegisterShellWindows(host);
    prompter.owner = [this] { return host.ModalOwner(); };
  }

  // Runs the main window and plays `trader` inside its run; the run ends
  // when the trader is done (as the scripted user's quit ends it). A box or
  // dialog left open is cancelled and the run ended, so a fault fails the
  // test instead of hanging it. True when the trader's turn ran to its end.
  bool RunMain(CKestrunDlg& dlg, const std::function<void(MainWindowWidget&)>& trader) {
    bool done = false;
    bool ended_before = false;
    host.Create(dlg);
    QTimer::singleShot(0, [&] {
      auto* main = qobject_cast<MainWindowWidget*>(host.WidgetOf(dlg));
      if (main != nullptr && QTest::qWaitForWindowExposed(main->windowHandle())) trader(*main);
      done = true;
      ended_before = dlg.HasEnded();
      if (!dlg.HasEnded()) dlg.EndDialog(DialogResult::Ok);
    });
    QTimer watchdog;
    watchdog.setInterval(5000);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (auto* stuck = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        stuck->done(QDialog::Rejected);
      } else {
        dlg.EndDialog(DialogResult::Cancel);
      }
    });
    watchdog.start();
    host.RunMain(dlg);
    EXPECT_TRUE(done) << "the trader was stopped by the watchdog";
    EXPECT_FALSE(ended_before) << "the program ended while the trader was using it";
    return done && !ended_before;
  }

  template <typename T = QWidget>
  T* Control(ModelDialog& w, int id) {
    return qobject_cast<T*>(w.binder().WidgetFor(id));
  }

  StatusWindowWidget* StatusWidget(CKestrunDlg& dlg) {
    CDlgInfo* info = dlg.status_log().status_window();
    return info == nullptr ? nullptr : qobject_cast<StatusWindowWidget*>(host.WidgetOf(*info));
  }

  kestrun::testing::FakeClock clock;
  kestrun::testing::FakeTimers timers;
  QtPrompter prompter;
  kestrun::testing::RecordingSpeaker speaker;
  kestrun::testing::RecordingBrowser browser;
  kestrun::testing::InMemoryNetwork network;
  QtWindowHost host;
  std::unique_ptr<RegistryStore> store;
  Services services;
};

}  // namespace kestrun::qt
