#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/ClockSetter.h"

namespace kestrun::testing {

// A machine clock that stands still and records what it was set to; it may
// refuse, as a process without the right to change the time is refused.
// Safe to use from the clock synchronisation's worker thread.
class FakeClockSetter final : public ClockSetter {
 public:
  explicit FakeClockSetter(std::int64_t now_utc_ms, bool may_set = true)
      : now_ms_(now_utc_ms), may_set_(may_set) {}

  std::int64_t NowUtcMs() const override {
    const std::lock_guard lock(mutex_);
    return now_ms_;
  }
  bool SetUtcMs(std::int64_t ms_since_1970) override {
    const std::lock_guard lock(mutex_);
    requests_.push_back(ms_since_1970);
    if (!may_set_) return false;
    now_ms_ = ms_since_1970;
    return true;
  }

  // Every time the clock was asked to be set, refused or not.
  std::vector<std::int64_t> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t now_ms_ = 0;
  bool may_set_ = true;
  std::vector<std::int64_t> requests_;
};

}  // namespace kestrun::testing
