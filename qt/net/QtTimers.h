#pragma once

#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "platform/Timers.h"

namespace kestrun {

// The Timers service on QTimer, on the thread that owns it (the UI thread).
// A handler may stop or restart its own timer, or any other one.
class QtTimers final : public Timers {
 public:
  QtTimers() = default;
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
  std::map<TimerKey, Entry> timers_;
};

}  // namespace kestrun
