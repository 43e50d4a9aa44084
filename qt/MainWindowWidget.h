#pragma once

#include "qt/ModelDialog.h"

class QLabel;
class QFrame;

namespace kestrun {
class CKestrunDlg;
}

namespace kestrun::qt {

// The main window: buttons, order boxes, the four lists, the system menu and
// the link panel below, which the collapsed window keeps out of view.
class MainWindowWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit MainWindowWidget(CKestrunDlg& dlg, QWidget* parent = nullptr);

  QWidget* linkPanel();

  void DefaultCommand() override;
  // With the link panel shown, as the window is whenever a position is open.
  QRect ReservedFrameGeometry() const override;
  // The buttons, the order boxes and the four lists: what the trader watches
  // and clicks (the Financial Advisor group and the link panel may be covered).
  std::vector<QRect> KeepClearRects() const override;
  void CancelCommand() override;

 protected:
  void ModelChanged() override;
  // A click on the window's background takes the focus out of a box, as the
  // trader expects, so the order keys act again.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* Take(int id);
  QWidget* MakeButtonRow();
  QWidget* MakeOrderBox();
  void ApplyWindowState();

  CKestrunDlg& dlg_;
  QFrame* link_panel_ = nullptr;
  bool collapsed_shown_ = false;
  bool on_top_shown_ = false;
  bool state_applied_ = false;
};

}  // namespace kestrun::qt
