#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>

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
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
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
  // The row the window marks as selected (-1: none); the trader's clicks go
  // to the window, which decides what is selected.
  void SetSelectedRow(int row);
  // Keeps the height at exactly `rows` rows below the header (kAllRows:
  // as many as the list has, at least one), whatever the list does later.
  static constexpr int kAllRows = -1;
  void FitRows(int rows);
  // Keeps the width at the sum of the column widths.
  void FitColumns();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ApplyLook();
  std::uint64_t LookFingerprint() const;
  void Send(ControlAction action, int row, int column);

  void ApplyFit();
  // A column's width as drawn: the list's width, widened to its fit text.
  int ShownWidth(int column) const;

  ReportTableModel* model_ = nullptr;
  bool fit_columns_ = false;
  // The look last applied (LookFingerprint), so a catch-up of cells alone
  // does not measure every text again.
  std::uint64_t applied_look_ = 0;
  bool look_applied_ = false;
  int selected_row_ = -1;
  std::optional<int> fit_rows_;
  ControlSet* controls_ = nullptr;
  int control_id_ = 0;
};

}  // namespace kestrun::qt
