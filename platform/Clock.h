#pragma once

#include <cstdint>

namespace kestrun {

// A broken-down local wall-clock time, as the trader's desk clock shows it.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int millisecond = 0;
  int weekday = 4;  // 0 = Sunday .. 6 = Saturday
};

// The only source of "now" in the core, so that every rule that depends on
// the date or the time of day can be tested on any day.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Local() const = 0;
  // Milliseconds on a clock that never jumps; only differences mean anything.
  virtual std::int64_t MonotonicMs() const = 0;
};

// Days since 1970-01-01 for a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(int year, int month, int day);
LocalTime CivilFromLocalMs(std::int64_t local_ms_since_epoch);
std::int64_t LocalMsFromCivil(const LocalTime& t);

// The machine's clock in the local zone.
class SystemClock final : public Clock {
 public:
  LocalTime Local() const override;
  std::int64_t MonotonicMs() const override;
};

}  // namespace kestrun
