#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "qt/ReportTableModel.h"

namespace kestrun::qt {

// Draws a cell's background, progress bar, check box and text in the core
// list's colours.
class ReportCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the check box of a cell sits inside its rectangle.
  static QRect CheckBoxRect(const QRect& cell, const QWidget* widget);
  // The text's room in a cell, after the check box and the padding.
  static QRect TextRect(const QRect& cell, bool has_check, const QWidget* widget);
};

// The extended list control: a grid of a core ReportList with coloured
// cells, check boxes, progress bars, tooltips for cut-off text and an
// empty-list text. The trader's clicks go to the window's ControlSet as
// list events of the list's control id.
class ReportListView : public QTableView {
  Q_OBJECT
 public:
  ReportListView(ReportList& list, QWidget* parent = nullptr);

  ReportTableModel& reportModel() { return *model_; }
  // Where the trader's clicks go; without it the view only toggles check boxes.
  void SetEventTarget(ControlSet* controls, int control_id);

  // For tests: what the view would show in a tooltip at a cell (empty when the
  // text fits).
  QString CutOffText(int row, int column) const;

  QSize sizeHint() const override;
  // Fixes the height to show exactly `rows` rows below the header.
  void FitRows(int rows);
  // Fixes the width to the sum of the column widths.
  void FitColumns();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ApplyLook();
  void Send(ControlAction action, int row, int column);

  ReportTableModel* model_ = nullptr;
  ControlSet* controls_ = nullptr;
  int control_id_ = 0;
};

}  // namespace kestrun::qt
