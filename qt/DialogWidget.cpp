#include "qt/DialogWidget.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/ReportListView.h"

namespace kestrun::qt {

DialogWidget::DialogWidget(DialogModel& model, QWidget* parent)
    : ModelDialog(model, parent) {
  outer_ = new QVBoxLayout(this);
  if (QMenuBar* bar = MakeMenuBar()) outer_->setMenuBar(bar);
  // Controls added later (a dialog that grows) get their place at the next frame.
  connect(&binder(), &ControlBinder::synced, this, &DialogWidget::RebuildIfNeeded);
  Build();
}

void DialogWidget::RebuildIfNeeded() {
  if (detached() || !binder().HasUnboundControls()) return;
  Build();
}

void DialogWidget::Build() {
  if (body_ != nullptr) {
    // Rebuilt from scratch: the widgets move into the new layout.
    for (const Control& c : model().controls().all()) {
      if (QWidget* w = binder().WidgetFor(c.id)) w->setParent(nullptr);
      if (QLabel* l = binder().LabelFor(c.id)) l->setParent(nullptr);
    }
    delete body_;
  }
  body_ = new QWidget(this);
  outer_->insertWidget(0, body_);
  auto* body_layout = new QVBoxLayout(body_);
  body_layout->setContentsMargins(0, 0, 0, 0);

  QFormLayout* form = nullptr;
  QHBoxLayout* button_row = nullptr;
  QWidget* section = body_;
  QVBoxLayout* section_layout = body_layout;
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);

  for (const Control& c : model().controls().all()) {
    QWidget* w = binder().WidgetFor(c.id);
    if (w == nullptr) continue;
    if (c.kind == ControlKind::Button && (c.id == kOkId || c.id == kCancelId)) {
      bottom->addWidget(w);
      if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && c.id == kOkId) b->setDefault(true);
      continue;
    }
    if (c.kind == ControlKind::Group) {
      auto* group = qobject_cast<QGroupBox*>(w);
      delete group->layout();  // left from an earlier build
      body_layout->addWidget(w);
      section = w;
      section_layout = new QVBoxLayout(group);
      form = nullptr;
      button_row = nullptr;
      continue;
    }
    if (c.kind == ControlKind::Button) {
      if (button_row == nullptr) {
        button_row = new QHBoxLayout;
        section_layout->addLayout(button_row);
        form = nullptr;
      }
      button_row->addWidget(w);
      continue;
    }
    button_row = nullptr;
    if (c.kind == ControlKind::List) {
      section_layout->addWidget(w, 1);
      form = nullptr;
      continue;
    }
    if (form == nullptr) {
      form = new QFormLayout;
      form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      section_layout->addLayout(form);
    }
    if (QLabel* label = binder().LabelFor(c.id)) {
      form->addRow(label, w);
    } else {
      form->addRow(w);
    }
  }
  (void)section;
  body_layout->addStretch(0);
  auto* bottom_holder = new QWidget(body_);
  bottom_holder->setLayout(bottom);
  body_layout->addWidget(bottom_holder);
  binder().SyncNow();
}

}  // namespace kestrun::qt
