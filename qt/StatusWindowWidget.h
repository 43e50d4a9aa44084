#pragma once

#include "qt/ModelDialog.h"

class QPushButton;

namespace kestrun {
class CDlgInfo;
}

namespace kestrun::qt {

class ReportListView;

// "IB Status / Info": the status list (the time of each line first), the
// alerts not seen yet pinned above it, Clear, Hide and Close stacked at its
// right. Where each control goes is the core window's layout rule; this
// widget only tells it every move and resize and places the controls.
class StatusWindowWidget : public ModelDialog {
  Q_OBJECT
 public:
  explicit StatusWindowWidget(CDlgInfo& info, QWidget* parent = nullptr);

  ReportListView* listView() { return list_; }
  ReportListView* pinnedView() { return pinned_; }

  void DefaultCommand() override;
  void CancelCommand() override;

 protected:
  void GeometryChanged() override;
  void showEvent(QShowEvent* event) override;
  // An alert pinned or seen moves the list.
  void ModelChanged() override { Place(); }

 private:
  void Place();

  CDlgInfo& info_;
  ReportListView* list_ = nullptr;
  ReportListView* pinned_ = nullptr;
  QWidget* clear_ = nullptr;
  QWidget* hide_ = nullptr;
  QWidget* close_ = nullptr;
};

}  // namespace kestrun::qt
