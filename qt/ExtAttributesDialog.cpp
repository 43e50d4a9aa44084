/*
 * Places the controls of the CDlgExtAttributes dialog: a grid of labelled fields, the trigger
 * texts below it, and a button row. The widgets come from the binder and are used without null
 * tests, so the ids named here must exist in the dialog's ControlSet.
 */
#include "qt/ExtAttributesDialog.h"

#include <iterator>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/CDlgExtAttributes.h"

namespace kestrun::qt {

ExtAttributesDialog::ExtAttributesDialog(CDlgExtAttributes& dialog, QWidget* parent)
    : ModelDialog(dialog, parent) {
  using E = CDlgExtAttributes;
  ControlBinder& b = binder();
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  for (const int id : {E::kIdTimeInForce, E::kIdIgnoreRTH, E::kIdRTHonly, E::kIdTriggerMethod}) {
    grid->addWidget(b.LabelFor(id), row, 0);
    QWidget* field = b.WidgetFor(id);
    field->setMaximumWidth(id == E::kIdTimeInForce ? 80 : 40);
    grid->addWidget(field, row, 1);
    ++row;
  }
  // The empty third column takes the spare width, keeping the narrow fields next to their labels.
  grid->setColumnStretch(2, 1);
  outer->addLayout(grid);
  // Text ids run consecutively from kIdTriggerText, one more than kTriggerTexts has entries. With
  // 4 entries i runs from 0 to 4, and text 4 is set apart by the gap.
  const int texts = static_cast<int>(std::size(E::kTriggerTexts)) + 1;
  for (int i = 0; i < texts; ++i) {
    if (i == texts - 1) outer->addSpacing(6);
    outer->addWidget(b.WidgetFor(E::kIdTriggerText + i));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(b.WidgetFor(E::kIdApiWebHelp));
  buttons->addStretch();
  QWidget* ok = b.WidgetFor(E::kIdOk);
  if (auto* button = qobject_cast<QPushButton*>(ok)) button->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(b.WidgetFor(E::kIdCancel));
  outer->addLayout(buttons);
  setFixedWidth(380);
  b.SyncNow();
  // Comes after the sync, so the height is worked out with the model's texts in place.
  adjustSize();
}

}  // namespace kestrun::qt
