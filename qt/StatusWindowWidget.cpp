#include "qt/StatusWindowWidget.h"

#include <QHeaderView>
#include <QPushButton>

#include "qt/ReportListView.h"
#include "status/CDlgInfo.h"

namespace kestrun::qt {

namespace {
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }
}  // namespace

StatusWindowWidget::StatusWindowWidget(CDlgInfo& info, QWidget* parent)
    : ModelDialog(info, parent), info_(info) {
  // A tool window that stays above the others and is not owned by the main window.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setMinimumSize(CDlgInfo::kButtonWidth_px + 80, 3 * 35 + 10);
  list_ = qobject_cast<ReportListView*>(binder().WidgetFor(CDlgInfo::kStatusListId));
  pinned_ = qobject_cast<ReportListView*>(binder().WidgetFor(CDlgInfo::kPinnedListId));
  clear_ = binder().WidgetFor(CDlgInfo::kClearId);
  hide_ = binder().WidgetFor(CDlgInfo::kHideId);
  close_ = binder().WidgetFor(CDlgInfo::kCloseId);
  for (QWidget* w :
       {static_cast<QWidget*>(list_), static_cast<QWidget*>(pinned_), clear_, hide_, close_}) {
    if (w != nullptr) w->setParent(this);
  }
  if (pinned_ != nullptr) {
    pinned_->horizontalHeader()->hide();
    pinned_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinned_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinned_->verticalHeader()->setDefaultSectionSize(CDlgInfo::kPinnedRowHeight_px);
  }
  if (list_ != nullptr) {
    // Full-row lines: the one column fills the list, no sideways scrolling.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  binder().SyncNow();
  resize(CDlgInfo::kInitialWidth_px, CDlgInfo::kInitialHeight_px);
  Place();
}

void StatusWindowWidget::DefaultCommand() {
  if (!detached()) info_.OnHide();
}

void StatusWindowWidget::CancelCommand() {
  if (!detached()) info_.OnHide();
}

void StatusWindowWidget::GeometryChanged() {
  info_.OnWindowPosChanged(CoreGeometry());
  Place();
}

void StatusWindowWidget::showEvent(QShowEvent* event) {
  ModelDialog::showEvent(event);
  GeometryChanged();
}

void StatusWindowWidget::Place() {
  const InfoLayout& layout = info_.layout();
  if (layout.list.width <= 0 || layout.list.height <= 0) return;
  if (list_ != nullptr) {
    list_->setGeometry(ToQRect(layout.list));
    // The time leads each line.
    QHeaderView* header = list_->horizontalHeader();
    if (header->count() > CDlgInfo::kTimeColumn &&
        header->visualIndex(CDlgInfo::kTimeColumn) != 0) {
      header->moveSection(header->visualIndex(CDlgInfo::kTimeColumn), 0);
    }
  }
  if (pinned_ != nullptr) {
    pinned_->setGeometry(ToQRect(layout.pinned));
    pinned_->setVisible(layout.pinned.height > 0);
  }
  if (clear_ != nullptr) clear_->setGeometry(ToQRect(layout.clear));
  if (hide_ != nullptr) hide_->setGeometry(ToQRect(layout.hide));
  if (close_ != nullptr) close_->setGeometry(ToQRect(layout.close));
}

}  // namespace kestrun::qt
