/*
 * Places the controls of the CDlgFractExits dialog in a grid, with OK and Cancel stacked to its
 * right. The binder's widgets are used without null tests, so the ids must exist in the dialog's
 * ControlSet.
 */
#include "qt/FractExitsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/CDlgFractExits.h"

namespace kestrun::qt {

FractExitsDialog::FractExitsDialog(CDlgFractExits& dialog, QWidget* parent)
    : ModelDialog(dialog, parent) {
  using F = CDlgFractExits;
  ControlBinder& b = binder();
  auto* outer = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  // Column 0 holds the row labels, so the heading spans the two field columns.
  grid->addWidget(b.WidgetFor(F::kIdHeading), 0, 1, 1, 2);
  // Exit i sits in row i + 1, below the heading: rows 1 to 3, which leaves row 4 for the total.
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(b.LabelFor(F::ContractsId(i)), i + 1, 0);
    QWidget* contracts = b.WidgetFor(F::ContractsId(i));
    QWidget* points = b.WidgetFor(F::PointsId(i));
    contracts->setMaximumWidth(60);
    points->setMaximumWidth(60);
    grid->addWidget(contracts, i + 1, 1);
    grid->addWidget(points, i + 1, 2);
  }
  grid->addWidget(b.LabelFor(F::kIdTotal), 4, 0);
  QWidget* total = b.WidgetFor(F::kIdTotal);
  total->setMaximumWidth(60);
  // In column 1, under the contracts fields.
  grid->addWidget(total, 4, 1);
  outer->addLayout(grid);
  auto* buttons = new QVBoxLayout;
  QWidget* ok = b.WidgetFor(F::kIdOk);
  if (auto* button = qobject_cast<QPushButton*>(ok)) button->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(b.WidgetFor(F::kIdCancel));
  buttons->addStretch();
  outer->addLayout(buttons);
  b.SyncNow();
  adjustSize();
}

}  // namespace kestrun::qt
