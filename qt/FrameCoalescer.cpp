#include "qt/FrameCoalescer.h"

namespace kestrun::qt {

FrameCoalescer::FrameCoalescer(std::function<void()> redraw, QObject* parent)
    : QObject(parent), redraw_(std::move(redraw)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a frame, not a frame give or take 5 %
  connect(&timer_, &QTimer::timeout, this, &FrameCoalescer::Flush);
}

void FrameCoalescer::MarkDirty() {
  dirty_ = true;
  if (timer_.isActive()) return;
  const qint64 since_ms = since_redraw_.isValid() ? since_redraw_.elapsed() : kFramePeriodMs;
  timer_.start(since_ms >= kFramePeriodMs ? 0 : static_cast<int>(kFramePeriodMs - since_ms));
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
