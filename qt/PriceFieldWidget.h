#pragma once

#include <QObject>
#include <QWidget>

class QLineEdit;
class QSlider;

namespace kestrun {
class PriceField;
}

namespace kestrun::qt {

class ControlBinder;

// A price field as the trader sees it: its edit box with the trackbar
// beside it (both the binder's widgets, so clicks and typing reach the
// model as every control's do). Each key typed into the box is first put to
// the field, which refuses, with a beep, what a price cannot hold; the
// arrow and page keys in the box step the price by ticks.
class PriceFieldWidget : public QWidget {
  Q_OBJECT
 public:
  PriceFieldWidget(ControlBinder& binder, PriceField& field, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QSlider* trackbar() const { return trackbar_; }

  static constexpr int kEditWidth_px = 90;
  static constexpr int kTrackbarWidth_px = 260;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ControlBinder& binder_;
  PriceField& field_;
  QLineEdit* edit_ = nullptr;
  QSlider* trackbar_ = nullptr;
};

}  // namespace kestrun::qt
