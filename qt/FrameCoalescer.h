#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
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
//
// While the window the coalescer's owner sits in is hidden (a ladder that
// records in the background), nothing is redrawn: the change waits, and the
// latest state is drawn as the window is shown, before its first paint.
class FrameCoalescer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFramePeriodMs = 16;

  FrameCoalescer(std::function<void()> redraw, QObject* parent);

  void MarkDirty();
  bool IsDirty() const { return dirty_; }
  // Redraws now when something is pending (before a screenshot, in tests),
  // shown or not.
  void Flush();

  // Flushes every coalescer below `root` (including the widget's own).
  static void FlushAll(QObject* root);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The top-level window of the nearest widget above this coalescer, or null.
  QWidget* Window() const;

  std::function<void()> redraw_;
  QTimer timer_;
  QElapsedTimer since_redraw_;  // invalid until the first redraw
  bool dirty_ = false;
  QPointer<QWidget> waiting_for_;  // the hidden window whose showing redraws
};

}  // namespace kestrun::qt
