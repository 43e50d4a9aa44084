#pragma once

#include <functional>
#include <string>

namespace kestrun {

// Window timers: each window numbers its own timers, as the trader's windows
// always have (the main window's timers 1..3, 10 and 11, the ladder's 1 and 2).
// A timer repeats every period until it is stopped; a one-shot timer is one
// whose handler stops it. Starting a running timer again restarts its period.
struct TimerKey {
  std::string window;  // "main", "session", "depth", "ladder", "sim", ...
  int id = 0;
  friend bool operator==(const TimerKey&, const TimerKey&) = default;
  friend auto operator<=>(const TimerKey&, const TimerKey&) = default;
};

class Timers {
 public:
  virtual ~Timers() = default;
  virtual void Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) = 0;
  virtual void Stop(const TimerKey& key) = 0;
  virtual bool IsRunning(const TimerKey& key) const = 0;
};

}  // namespace kestrun
