#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/Clock.h"
#include "platform/Timers.h"

namespace kestrun::testing {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
 public:
  FakeClock();
  explicit FakeClock(const LocalTime& start);
  LocalTime Local() const override { return CivilFromLocalMs(local_ms_); }
  std::int64_t MonotonicMs() const override { return monotonic_ms_; }

  void Set(const LocalTime& t) { local_ms_ = LocalMsFromCivil(t); }
  void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Moves wall clock and monotonic clock together; timers do not fire (see FakeTimers).
  void AdvanceMs(std::int64_t ms) {
    local_ms_ += ms;
    monotonic_ms_ += ms;
  }

 private:
  std::int64_t local_ms_ = 0;
  std::int64_t monotonic_ms_ = 1'000'000;
};

// Timers driven by a FakeClock: AdvanceMs moves the clock step by step and
// fires every timer that falls due, in time order.
class FakeTimers final : public Timers {
 public:
  explicit FakeTimers(FakeClock& clock) : clock_(clock) {}
  void Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) override;
  void Stop(const TimerKey& key) override;
  bool IsRunning(const TimerKey& key) const override;

  void AdvanceMs(std::int64_t ms);
  int PeriodMs(const TimerKey& key) const;
  std::size_t RunningCount() const { return timers_.size(); }

 private:
  struct Entry {
    int period_ms = 0;
    std::int64_t due_ms = 0;
    std::uint64_t generation = 0;
    std::function<void()> on_timeout;
  };
  FakeClock& clock_;
  std::map<TimerKey, Entry> timers_;
  std::uint64_t generation_ = 0;
};

}  // namespace kestrun::testing
