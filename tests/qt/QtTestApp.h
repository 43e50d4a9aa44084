#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QDir>
#include <QString>
#include <clocale>

namespace kestrun::testing {

// The widget tests' QApplication, made on first use and kept for the whole
// test run (Qt allows one per process).
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "test_qt";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  return app;
}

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
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void DoubleClick(QWidget* w, QPoint at) {
  Press(w, at);
  const QPointF local(at);
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &dbl);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

}  // namespace kestrun::testing
