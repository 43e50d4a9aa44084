#include "qt/FrameCoalescer.h"

namespace kestrun::qt {

FrameCoalescer::FrameCoalescer(std::function<void()> redraw, QObject* parent)
    : QObject(parent), redraw_(std::move(redraw)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kFramePeriodMs);
  connect(&timer_, &QTimer::timeout, this, &FrameCoalescer::Flush);
}

void FrameCoalescer::MarkDirty() {
  dirty_ = true;
  if (!timer_.isActive()) timer_.start();
}

void FrameCoalescer::Flush() {
  timer_.stop();
  if (!dirty_) return;
  dirty_ = false;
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
