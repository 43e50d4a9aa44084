/*
 * Lays out the market depth window and the price ladder from widgets made by each window's
 * ControlBinder, and registers both with the QtWindowHost. The constructors fetch widgets by id,
 * place them in layouts and end with SyncNow, which fills them from the model. The ladder also
 * calls its CDoM directly: rows are held while the pointer is over the list and released when it
 * leaves or the window hides, and Home re-centres them. Those calls test detached() first, because
 * the widget can outlive its model.
 */
#include "qt/DepthWidgets.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "marketdata/CDlgMktDepth.h"
#include "marketdata/CDoM.h"
#include "qt/QtWindowHost.h"
#include "qt/ReportListView.h"

namespace kestrun::qt {

namespace {

constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Null when the id is unknown or its widget is not a ReportListView, so callers test the result
// before placing it.
ReportListView* FittedList(ControlBinder& binder, int id, int rows) {
  auto* view = qobject_cast<ReportListView*>(binder.WidgetFor(id));
  if (view == nullptr) return nullptr;
  view->FitColumns();
  view->FitRows(rows);
  return view;
}

// A field with the label the binder made for it.
void AddField(QFormLayout* form, ControlBinder& binder, int id) {
  QWidget* field = binder.WidgetFor(id);
  if (field == nullptr) return;
  // A control without a caption label gets a row of its own across both columns.
  if (QLabel* label = binder.LabelFor(id)) {
    form->addRow(label, field);
  } else {
    form->addRow(field);
  }
}

// Members become children of the box, top to bottom in the order given; ids without a widget are
// skipped. Call it once per group, since a widget that has a layout does not take a second one.
QGroupBox* GroupOf(ControlBinder& binder, int group_id, std::initializer_list<int> members) {
  auto* group = qobject_cast<QGroupBox*>(binder.WidgetFor(group_id));
  if (group == nullptr) return nullptr;
  auto* layout = new QVBoxLayout(group);
  for (int id : members) {
    if (QWidget* w = binder.WidgetFor(id)) layout->addWidget(w);
  }
  return group;
}

}  // namespace

MarketDepthWidget::MarketDepthWidget(CDlgMktDepth& window, QWidget* parent)
    : ModelDialog(window, parent) {
  // setWindowFlags hides a widget that is already shown, so it belongs here, before the first
  // show.
  setWindowFlags(kToolWindowFlags);
  auto* outer = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  for (int id : {CDlgMktDepth::kBidListId, CDlgMktDepth::kAskListId}) {
    auto* column = new QVBoxLayout;
    // "Bid" over the left list, "Ask" over the right one.
    const Control* list = window.controls().Find(id);
    // The caption is read once, at construction; this label does not follow later changes to it.
    if (list != nullptr) column->addWidget(new QLabel(QString::fromStdString(list->caption), this));
    if (ReportListView* view = FittedList(binder(), id, CDlgMktDepth::kShownLevels))
      column->addWidget(view);
    lists->addLayout(column);
  }
  outer->addLayout(lists);
  auto* bottom = new QHBoxLayout;
  auto* form = new QFormLayout;
  AddField(form, binder(), CDlgMktDepth::kThresholdId);
  bottom->addLayout(form, 1);
  for (int id : {CDlgMktDepth::kHideId, CDlgMktDepth::kCloseId}) {
    if (QWidget* w = binder().WidgetFor(id)) bottom->addWidget(w);
  }
  outer->addLayout(bottom);
  binder().SyncNow();
}

LadderWidget::LadderWidget(CDoM& ladder, QWidget* parent)
    : ModelDialog(ladder, parent), ladder_(ladder) {
  setWindowFlags(kToolWindowFlags);
  // The controls go under the ladder, so the window is no wider than its
  // list and fits beside the main window on a small screen.
  auto* outer = new QVBoxLayout(this);
  list_ = FittedList(binder(), CDoM::kListId, CDoM::kRowCount);
  if (list_ != nullptr) {
    outer->addWidget(list_, 0, Qt::AlignHCenter);
    // The rows are drawn in the viewport, a child of the list, so the filter has to sit there and
    // not on the list.
    list_->viewport()->installEventFilter(this);
    list_->setToolTip(
        tr("Prices stay put while the mouse is over the ladder; "
           "Home centres them on the market"));
  }
  // The re-centre key: the rows priced around the market at once.
  auto* recentre = new QShortcut(QKeySequence(Qt::Key_Home), this);
  recentre->setContext(Qt::WindowShortcut);
  connect(recentre, &QShortcut::activated, this, [this] {
    // The shortcut lives as long as the widget, and after Detach ladder_ no longer refers to a
    // live model.
    if (!detached()) ladder_.RecentreRows();
  });

  auto* controls = new QHBoxLayout;
  if (QGroupBox* count =
          GroupOf(binder(), CDoM::kCountGroupId, {CDoM::kTickRadioId, CDoM::kVolumeRadioId})) {
    controls->addWidget(count);
  }
  auto* form = new QFormLayout;
  for (int id : {CDoM::kRecordingId, CDoM::kTotalBidId, CDoM::kTotalAskId})
    AddField(form, binder(), id);
  controls->addLayout(form, 1);
  if (QGroupBox* defaults =
          GroupOf(binder(), CDoM::kDefaultGroupId, {CDoM::kStopRadioId, CDoM::kLimitRadioId})) {
    controls->addWidget(defaults);
  }
  auto* buttons = new QVBoxLayout;
  for (int id : {CDoM::kClearId, CDoM::kHideId, CDoM::kCloseId}) {
    if (QWidget* w = binder().WidgetFor(id)) buttons->addWidget(w);
  }
  buttons->addStretch(1);
  controls->addLayout(buttons);
  outer->addLayout(controls);
  if (QWidget* info = binder().WidgetFor(CDoM::kInfoId)) outer->addWidget(info);
  binder().SyncNow();
}

// Watches without consuming: the event goes on to the base class whether or not it changed the
// hold.
bool LadderWidget::eventFilter(QObject* watched, QEvent* event) {
  if (list_ != nullptr && watched == list_->viewport() && !detached()) {
    if (event->type() == QEvent::Enter) ladder_.HoldRows(true);
    if (event->type() == QEvent::Leave) ladder_.HoldRows(false);
  }
  return ModelDialog::eventFilter(watched, event);
}

// Releases the hold here as well, so that it does not depend on a Leave event arriving when the
// window is hidden.
void LadderWidget::hideEvent(QHideEvent* event) {
  // A hidden ladder has no mouse over it.
  if (!detached()) ladder_.HoldRows(false);
  ModelDialog::hideEvent(event);
}

void RegisterDepthWindows(QtWindowHost& host) {
  host.Register("CDlgMktDepth", [](Window& window) -> QWidget* {
    // A window of another type under this name yields null instead of a widget.
    auto* model = dynamic_cast<CDlgMktDepth*>(&window);
    return model == nullptr ? nullptr : new MarketDepthWidget(*model);
  });
  host.Register("CDoM", [](Window& window) -> QWidget* {
    auto* model = dynamic_cast<CDoM*>(&window);
    return model == nullptr ? nullptr : new LadderWidget(*model);
  });
}

}  // namespace kestrun::qt
