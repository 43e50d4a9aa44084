/*
 * Stacks the three edits of the CDlgFinancialAdvisor dialog under their labels, with the buttons
 * at the bottom right, and registers the widget with the QtWindowHost. Controls the binder cannot
 * supply are left out.
 */
#include "qt/FinancialAdvisorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/QtWindowHost.h"
#include "ui/CDlgFinancialAdvisor.h"

namespace kestrun::qt {

FinancialAdvisorDialog::FinancialAdvisorDialog(CDlgFinancialAdvisor& dialog, QWidget* parent)
    : ModelDialog(dialog, parent) {
  auto* outer = new QVBoxLayout(this);
  for (int id : {CDlgFinancialAdvisor::kGroupsId, CDlgFinancialAdvisor::kProfilesId,
                 CDlgFinancialAdvisor::kAliasesId}) {
    QWidget* edit = binder().WidgetFor(id);
    if (edit == nullptr) continue;
    if (QLabel* label = binder().LabelFor(id)) outer->addWidget(label);
    // Equal stretch shares the spare height among the edits; the labels have none and keep their
    // own height.
    outer->addWidget(edit, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (int id : {CDlgFinancialAdvisor::kOkId, CDlgFinancialAdvisor::kCancelId}) {
    if (auto* b = qobject_cast<QPushButton*>(binder().WidgetFor(id))) buttons->addWidget(b);
  }
  outer->addLayout(buttons);
  // The box's size in dialog units: a quarter of the average character
  // width across, an eighth of the line height down.
  const QFontMetrics m = fontMetrics();
  // Multiplying first keeps the precision: 200 units at a character width of 6 give 200 * 6 / 4 =
  // 300, whereas 6 / 4 alone would be cut to 1.
  resize(CDlgFinancialAdvisor::kWidth_dlu * m.averageCharWidth() / 4,
         CDlgFinancialAdvisor::kHeight_dlu * m.height() / 8);
  binder().SyncNow();
}

void RegisterFinancialAdvisorDialog(QtWindowHost& host) {
  host.Register("CDlgFinancialAdvisor", [](Window& window) -> QWidget* {
    // The host gets null if the window registered under this name is of another type.
    auto* dialog = dynamic_cast<CDlgFinancialAdvisor*>(&window);
    return dialog == nullptr ? nullptr : new FinancialAdvisorDialog(*dialog);
  });
}

}  // namespace kestrun::qt
