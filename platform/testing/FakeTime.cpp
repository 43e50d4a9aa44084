#include "platform/testing/FakeTime.h"

#include <limits>

namespace kestrun::testing {

FakeClock::FakeClock() { Set(2026, 12, 17, 9, 30, 0); }

FakeClock::FakeClock(const LocalTime& start) { Set(start); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  Set(t);
}

void FakeTimers::Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) {
  Entry e;
  e.period_ms = period_ms < 1 ? 1 : period_ms;
  e.due_ms = clock_.MonotonicMs() + e.period_ms;
  e.generation = ++generation_;
  e.on_timeout = std::move(on_timeout);
  timers_[key] = std::move(e);
}

void FakeTimers::Stop(const TimerKey& key) { timers_.erase(key); }

bool FakeTimers::IsRunning(const TimerKey& key) const { return timers_.count(key) != 0; }

int FakeTimers::PeriodMs(const TimerKey& key) const {
  auto it = timers_.find(key);
  return it == timers_.end() ? 0 : it->second.period_ms;
}

void FakeTimers::AdvanceMs(std::int64_t ms) {
  const std::int64_t end = clock_.MonotonicMs() + ms;
  for (;;) {
    // The earliest due timer at or before the end; ties go by start order.
    const TimerKey* next = nullptr;
    std::int64_t best_due = std::numeric_limits<std::int64_t>::max();
    std::uint64_t best_gen = 0;
    for (const auto& [key, e] : timers_) {
      if (e.due_ms <= end &&
          (e.due_ms < best_due || (e.due_ms == best_due && e.generation < best_gen))) {
        next = &key;
        best_due = e.due_ms;
        best_gen = e.generation;
      }
    }
    if (next == nullptr) break;
    const TimerKey key = *next;
    clock_.AdvanceMs(best_due - clock_.MonotonicMs());
    Entry& e = timers_[key];
    e.due_ms += e.period_ms;
    const std::uint64_t gen = e.generation;
    auto callback = e.on_timeout;  // the handler may stop or restart its own timer
    if (callback) callback();
    (void)gen;
  }
  clock_.AdvanceMs(end - clock_.MonotonicMs());
}

}  // namespace kestrun::testing
