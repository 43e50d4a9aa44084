#pragma once

#include <QDialog>
#include <QRect>

#include <vector>

class QMenuBar;

#include "kit/Controls.h"
#include "platform/WindowHost.h"
#include "qt/ControlBinder.h"

namespace kestrun::qt {

// Base of every window widget: follows a core DialogModel (caption and
// controls) and hands the trader's keys and the title-bar close button to
// the model the way a dialog box does: Enter is the default command (the
// control with id 1), Esc and the close button the cancel command (id 2).
// A window without such a control gets the key as a KeyEnter / KeyEscape
// event of id 0.
class SystemMenuBinder;

class ModelDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;

  explicit ModelDialog(DialogModel& model, QWidget* parent = nullptr);
  ~ModelDialog() override;

  DialogModel& model() { return model_; }
  ControlBinder& binder() { return binder_; }

  // The core window is going away: stop reading it and forwarding to it.
  void Detach();
  bool detached() const { return detached_; }
  // Draws every pending change now (before a screenshot, in tests).
  void FlushPending();

  // Screen position of the frame with the client size: what Move() takes and
  // what the core remembers.
  Rect CoreGeometry() const;

  // Whether the host closes the window (then the close event is not a command).
  void SetClosingByHost(bool closing) { closing_by_host_ = closing; }

  // A menu bar with the window's system menu, or null when the model has none.
  QMenuBar* MakeMenuBar();

  virtual void DefaultCommand();
  virtual void CancelCommand();

  // The screen area the window takes at its largest (a window that grows
  // keeps the room it grows into), for placing other windows beside it.
  virtual QRect ReservedFrameGeometry() const { return frameGeometry(); }
  // The parts of the window that others must never cover when placed beside
  // it (screen coordinates); the whole window unless it says otherwise.
  virtual std::vector<QRect> KeepClearRects() const { return {frameGeometry()}; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;
  void accept() override;
  // After every move or resize; the status window lays itself out here.
  virtual void GeometryChanged() {}
  // After the caption or the control set changed.
  virtual void ModelChanged() {}

 private:
  void SyncCaption();

  DialogModel& model_;
  ControlBinder binder_;
  FrameCoalescer caption_sync_;
  Observable::Token token_ = 0;
  SystemMenuBinder* menu_binder_ = nullptr;
  bool detached_ = false;
  bool closing_by_host_ = false;
};

}  // namespace kestrun::qt
