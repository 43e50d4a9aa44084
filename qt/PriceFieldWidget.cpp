#include "qt/PriceFieldWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include "kit/PriceField.h"
#include "qt/ControlBinder.h"

namespace kestrun::qt {

PriceFieldWidget::PriceFieldWidget(ControlBinder& binder, PriceField& field, QWidget* parent)
    : QWidget(parent), binder_(binder), field_(field) {
  edit_ = qobject_cast<QLineEdit*>(binder.WidgetFor(field.edit_id()));
  trackbar_ = qobject_cast<QSlider*>(binder.WidgetFor(field.trackbar_id()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (edit_ != nullptr) {
    edit_->setFixedWidth(kEditWidth_px);
    edit_->installEventFilter(this);
    row->addWidget(edit_);
  }
  if (trackbar_ != nullptr) {
    trackbar_->setMinimumWidth(kTrackbarWidth_px);
    // An arrow key moves the price by a tick at least, Page Up/Down by ten.
    trackbar_->setSingleStep(field.StepsPerTick());
    trackbar_->setPageStep(10 * field.StepsPerTick());
    row->addWidget(trackbar_, 1);
  }
}

bool PriceFieldWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress && !binder_.detached()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The tick keys: up and down a tick, Page Up/Down ten.
    int ticks = 0;
    switch (key->key()) {
      case Qt::Key_Up:
        ticks = 1;
        break;
      case Qt::Key_Down:
        ticks = -1;
        break;
      case Qt::Key_PageUp:
        ticks = 10;
        break;
      case Qt::Key_PageDown:
        ticks = -10;
        break;
      default:
        break;
    }
    if (ticks != 0) {
      field_.StepTicks(ticks);
      binder_.SyncNow();
      return true;
    }
    // Keys without a character (arrows, Home, ...) and shortcuts (select
    // all, paste: a paste is checked as a whole when committed) are the
    // box's own.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
      return QWidget::eventFilter(watched, event);
    }
    for (const QChar ch : key->text()) {
      if (!field_.AcceptsKey(ch.unicode())) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrun::qt
