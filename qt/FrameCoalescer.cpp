#include "qt/FrameCoalescer.h"

#include <QEvent>
#include <QWidget>

namespace kestrun::qt {

FrameCoalescer::FrameCoalescer(std::function<void()> redraw, QObject* parent)
    : QObject(parent), redraw_(std::move(redraw)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a frame, not a frame give or take 5 %
  connect(&timer_, &QTimer::timeout, this, &FrameCoalescer::Flush);
}

QWidget* FrameCoalescer::Window() const {
  for (QObject* o = parent(); o != nullptr; o = o->parent()) {
    if (o->isWidgetType()) return static_cast<QWidget*>(o)->window();
  }
  return nullptr;
}

void FrameCoalescer::MarkDirty() {
  dirty_ = true;
  if (timer_.isActive()) return;
  if (QWidget* window = Window(); window != nullptr && !window->isVisible()) {
    // Nobody sees it: drawn when it is shown. The window is looked up at
    // each change, as a widget may be placed in another one after its birth.
    if (waiting_for_ != window) {
      if (waiting_for_ != nullptr) waiting_for_->removeEventFilter(this);
      waiting_for_ = window;
      window->installEventFilter(this);
    }
    return;
  }
  const qint64 since_ms = since_redraw_.isValid() ? since_redraw_.elapsed() : kFramePeriodMs;
  timer_.start(since_ms >= kFramePeriodMs ? 0 : static_cast<int>(kFramePeriodMs - since_ms));
}

bool FrameCoalescer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == waiting_for_ && event->type() == QEvent::Show) {
    waiting_for_->removeEventFilter(this);
    waiting_for_ = nullptr;
    Flush();
  }
  return false;
}

void FrameCoalescer::Flush() {
  timer_.stop();
  if (!dirty_) return;
  dirty_ = false;
  since_redraw_.start();
  if (redraw_) redraw_();
}

void FrameCoalescer::FlushAll(QObject* root) {
  if (root == nullptr) return;
  // Twice: a redraw may create widgets (a new list) whose own state is pending.
  for (int pass = 0; pass < 2; ++pass) {
    if (auto* own = qobject_cast<FrameCoalescer*>(root)) own->Flush();
    const auto all = root->findChildren<FrameCoalescer*>();
    for (FrameCoalescer* c : all) c->Flush();
  }
}

}  // namespace kestrun::qt
