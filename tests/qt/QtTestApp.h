#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QString>
#include <QWidget>
#include <clocale>

namespace kestrun::testing {

// Owns the widget tests' QApplication (Qt allows one per process): made on
// first use, freed when the test run ends, before the process's own exit
// handlers tear down what Qt still needs.
class QtTestEnvironment final : public ::testing::Environment {
 public:
  QApplication& App() {
    if (app_ == nullptr) {
      app_ = new QApplication(argc_, argv_);
      std::setlocale(LC_NUMERIC, "C");
    }
    return *app_;
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  char name_[8] = "test_qt";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};

// Registered once for the whole test executable; gtest owns it.
inline QtTestEnvironment* const kQtTestEnvironment =
    static_cast<QtTestEnvironment*>(::testing::AddGlobalTestEnvironment(new QtTestEnvironment));

inline QApplication& TestApplication() { return kQtTestEnvironment->App(); }

inline QString TestOutputPath(const QString& file) {
  const QString dir = QStringLiteral(KESTRUN_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + file;
}

// The trader's mouse, delivered straight to a widget.
inline void Press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(at);
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void DoubleClick(QWidget* w, QPoint at) {
  Press(w, at);
  const QPointF local(at);
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(w, &dbl);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

}  // namespace kestrun::testing
