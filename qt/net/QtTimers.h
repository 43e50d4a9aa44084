#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Timers.h"

namespace kestrun {

// The Timers service on QTimer, on the thread that owns it (the UI thread).
// A handler may stop or restart its own timer, or any other one.
//
// With KESTRUN_TIMER_COUNTS=FILE in the environment, every timer's firings
// are counted and the table is written to FILE every few seconds and at the
// end (window, id, period, starts, firings): what wakes the program at rest.
class QtTimers final : public Timers {
 public:
  QtTimers();
  ~QtTimers() override;
  QtTimers(const QtTimers&) = delete;
  QtTimers& operator=(const QtTimers&) = delete;

  void Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) override;
  void Stop(const TimerKey& key) override;
  bool IsRunning(const TimerKey& key) const override;

 private:
  struct Entry {
    QTimer* timer = nullptr;  // owned; deleted later, as it may be firing
    std::function<void()> on_timeout;
  };
  struct Count {
    int period_ms = 0;
    long starts = 0;
    long firings = 0;
  };
  void Counted(const TimerKey& key);
  void WriteCounts() const;

  std::map<TimerKey, Entry> timers_;
  std::string counts_path_;  // empty: nothing counted
  std::map<TimerKey, Count> counts_;
  std::chrono::steady_clock::time_point counts_since_{};
  std::chrono::steady_clock::time_point counts_written_{};
};

}  // namespace kestrun
