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
    // Keys without a character (arrows, Home, ...) are the box's own.
    for (const QChar ch : key->text()) {
      if (!field_.AcceptsKey(ch.unicode())) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrun::qt
