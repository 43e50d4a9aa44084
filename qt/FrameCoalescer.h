#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace kestrun::qt {

// Turns any number of "the model changed" calls into at most one redraw per
// display frame. The observer only marks the widget dirty; the redraw reads
// the model's latest state when the timer fires, so nothing queues up
// however fast the model changes. A change that finds the widget idle (its
// last redraw a frame ago or more) is drawn at the next turn of the event
// loop; only changes that follow a redraw closely wait, until one frame
// after it.
class FrameCoalescer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFramePeriodMs = 16;

  FrameCoalescer(std::function<void()> redraw, QObject* parent);

  void MarkDirty();
  bool IsDirty() const { return dirty_; }
  // Redraws now when something is pending (before a screenshot, in tests).
  void Flush();

  // Flushes every coalescer below `root` (including the widget's own).
  static void FlushAll(QObject* root);

 private:
  std::function<void()> redraw_;
  QTimer timer_;
  QElapsedTimer since_redraw_;  // invalid until the first redraw
  bool dirty_ = false;
};

}  // namespace kestrun::qt
