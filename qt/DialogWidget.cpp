/*
 * Builds a dialog's layout from the order and kind of the controls in its model. Build walks the
 * controls once, sorting them into sections, one for those before the first group and one per
 * group, then spreads the sections over one or two columns with OK and Cancel below. The binder's
 * synced signal leads to RebuildIfNeeded, which runs Build again when the model has gained
 * controls. All that Build lays out hangs under body_, so a rebuild replaces that one widget and
 * reuses the control widgets.
 */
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

DialogWidget::DialogWidget(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  outer_ = new QVBoxLayout(this);
  if (QMenuBar* bar = MakeMenuBar()) outer_->setMenuBar(bar);
  // Controls added later (a dialog that grows) get their place at the next frame.
  connect(&binder(), &ControlBinder::synced, this, &DialogWidget::RebuildIfNeeded);
  Build();
}

void DialogWidget::RebuildIfNeeded() {
  // synced comes after each catch-up with the model, so without the second test every one of them
  // would lay the dialog out again.
  if (detached() || !binder().HasUnboundControls()) return;
  Build();
}

void DialogWidget::Build() {
  if (body_ != nullptr) {
    // Rebuilt from scratch: the widgets move into the new layout.
    for (const Control& c : model().controls().all()) {
      // Taken out of body_ first, because deleting a QWidget deletes its children and the binder
      // still holds plain pointers to these.
      if (QWidget* w = binder().WidgetFor(c.id)) w->setParent(nullptr);
      if (QLabel* l = binder().LabelFor(c.id)) l->setParent(nullptr);
    }
    delete body_;
  }
  body_ = new QWidget(this);
  outer_->insertWidget(0, body_);
  auto* body_layout = new QVBoxLayout(body_);
  body_layout->setContentsMargins(0, 0, 0, 0);

  // Sections: what comes before the first group, then one per group.
  struct Section {
    QWidget* widget = nullptr;
    int controls = 0;
  };
  std::vector<Section> sections;
  auto* loose = new QWidget;
  auto* loose_layout = new QVBoxLayout(loose);
  loose_layout->setContentsMargins(0, 0, 0, 0);
  sections.push_back(Section{loose, 0});
  QVBoxLayout* section_layout = loose_layout;
  // form and button_row are the open runs in the current section. Null means the next field or
  // button starts a new one, which keeps the model's order on screen.
  QFormLayout* form = nullptr;
  QHBoxLayout* button_row = nullptr;
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);

  for (const Control& c : model().controls().all()) {
    QWidget* w = binder().WidgetFor(c.id);
    if (w == nullptr) continue;
    if (c.kind == ControlKind::Button && (c.id == kOkId || c.id == kCancelId)) {
      bottom->addWidget(w);
      if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && c.id == kOkId)
        b->setDefault(true);
      continue;
    }
    if (c.kind == ControlKind::Group) {
      auto* group = qobject_cast<QGroupBox*>(w);
      // A widget takes a new layout only once the old one is gone; on the first build this deletes
      // null, which does nothing.
      delete group->layout();  // left from an earlier build
      sections.push_back(Section{w, 0});
      section_layout = new QVBoxLayout(group);
      form = nullptr;
      button_row = nullptr;
      continue;
    }
    // Groups, OK and Cancel never get here, so they do not count towards the column split.
    ++sections.back().controls;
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

  // A long dialog goes into two columns so it fits on a screen.
  int total = 0;
  for (const Section& s : sections) total += s.controls;
  // The loose section is always in the list, even when empty, so three sections mean at least two
  // groups.
  const bool two_columns = total > kControlsPerColumn && sections.size() >= 3;
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  if (two_columns) columns->addLayout(right, 1);
  int placed = 0;
  for (const Section& s : sections) {
    // An empty loose section is dropped, while a group without controls still shows its frame.
    if (s.controls == 0 && s.widget == loose) {
      delete loose;
      continue;
    }
    // A section goes right once half the controls are placed. With sections of 4, 6 and 8, total
    // is 18: the first two see 0 and 4 placed and go left, the third sees 10, and 20 >= 18 sends
    // it right.
    QVBoxLayout* column = two_columns && placed * 2 >= total ? right : left;
    column->addWidget(s.widget);
    placed += s.controls;
  }
  left->addStretch(1);
  if (two_columns) {
    right->addStretch(1);
  } else {
    delete right;  // never placed in the layout
  }
  body_layout->addLayout(columns);
  auto* bottom_holder = new QWidget(body_);
  bottom_holder->setLayout(bottom);
  body_layout->addWidget(bottom_holder);
  binder().SyncNow();
}

}  // namespace kestrun::qt
