#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <map>

#include "kit/Controls.h"
#include "qt/FrameCoalescer.h"

class QWidget;
class QLabel;

namespace kestrun::qt {

// A push button that also reports double clicks (the OFF button's second
// use): a double click is one click and then one double click.
class IconButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A line edit that reports when the keyboard focus leaves it (to another
// control or another window), so the window can check what was typed there.
// A menu or popup opened over it does not count: the focus comes back.
class EditBox : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
 signals:
  void focusLost();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// Makes one Qt widget per control of a ControlSet and keeps them in step:
// model changes are drawn once per frame; the trader's clicks, typing and
// picks go back through ControlSet::Act/Type/Pick, so the handlers see the
// same calls a script makes. The binder decides nothing itself.
class ControlBinder : public QObject {
  Q_OBJECT
 public:
  ControlBinder(ControlSet& controls, QObject* parent);
  ~ControlBinder() override;

  ControlSet& controls() { return controls_; }

  // The widget of a control, made on first use (unparented until placed).
  // Null for an unknown id.
  QWidget* WidgetFor(int id);
  // The caption label of an edit, combo, spin or time picker (null for others).
  QLabel* LabelFor(int id);
  bool IsBound(int id) const { return widgets_.count(id) != 0; }

  // Whether the model gained controls the binder has not made yet.
  bool HasUnboundControls() const;

  void Flush() { coalescer_.Flush(); }
  // Stops following the model and forwarding actions: the core window is
  // gone while its widget waits to be freed.
  void Detach();
  bool detached() const { return detached_; }
  // Sets every bound widget from the model at once.
  void SyncNow();

 signals:
  // After each catch-up with the model.
  void synced();

 private:
  QWidget* Make(const Control& control);
  void SyncOne(const Control& control, QWidget* widget);
  void ApplyFocusRequest();

  ControlSet& controls_;
  Observable::Token token_ = 0;
  FrameCoalescer coalescer_;
  std::map<int, QWidget*> widgets_;
  std::map<int, QLabel*> labels_;
  bool syncing_ = false;
  bool detached_ = false;
  std::uint64_t focus_serial_applied_ = 0;
};

}  // namespace kestrun::qt
