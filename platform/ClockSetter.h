#pragma once

#include <cstdint>

namespace kestrun {

// The machine's wall clock as a count of UTC time, and the means to set it.
// Called from the clock synchronisation's worker thread: implementations
// must be safe to call from any thread.
class ClockSetter {
 public:
  virtual ~ClockSetter() = default;
  // Milliseconds since 1970-01-01 00:00 UTC, as the machine's clock reads.
  virtual std::int64_t NowUtcMs() const = 0;
  // Sets the machine's clock; false when that fails (most often: the
  // process lacks the right to change the system time).
  virtual bool SetUtcMs(std::int64_t ms_since_1970) = 0;
};

// The real clock, through clock_settime, which needs CAP_SYS_TIME.
class SystemClockSetter final : public ClockSetter {
 public:
  std::int64_t NowUtcMs() const override;
  bool SetUtcMs(std::int64_t ms_since_1970) override;
};

}  // namespace kestrun
