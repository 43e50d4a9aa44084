/*
 * Converts between civil dates and day or millisecond counts with integer arithmetic alone, and
 * reads the system's clocks. The two civil conversions are inverses built on the same 400-year
 * eras of 146097 days, and both know nothing of time zones. Only SystemClock::Local applies the
 * zone, through localtime_r, and it keeps the result for the rest of that second.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace kestrun {

// Years are counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era 4,
// yoe 369, mp 10 and doy 306, so doe is 135080; 4 * 146097 + 135080 - 719468 gives 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

LocalTime CivilFromLocalMs(std::int64_t local_ms_since_epoch) {
  std::int64_t ms = local_ms_since_epoch;
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Division truncates toward zero, so times before 1970 need a borrowed day: -1 ms becomes day -1
  // with 86399999 ms left, 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    days -= 1;
  }
  LocalTime t;
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  // The added 11 keeps the sum positive for negative days: day 0 gives 4, and day -1 gives 10 % 7
  // = 3, a Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they get the one back.
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// The weekday is ignored; the date alone decides the day.
std::int64_t LocalMsFromCivil(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400000 + t.hour * 3600000LL +
         t.minute * 60000LL + t.second * 1000LL + t.millisecond;
}

LocalTime SystemClock::Local() const {
  const auto now = std::chrono::system_clock::now();
  const auto since_epoch_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Every tick reads the clock; the local zone's rules only matter once a
  // second, since the date, the hour and the minute can only change when the
  // second does. Kept per thread, so no reading waits for another.
  const std::int64_t second =
      since_epoch_ms >= 0 ? since_epoch_ms / 1000 : (since_epoch_ms - 999) / 1000;
  thread_local std::int64_t cached_second = INT64_MIN;
  thread_local LocalTime cached;
  if (second != cached_second) {
    const auto secs = static_cast<std::time_t>(second);
    std::tm tm{};
    localtime_r(&secs, &tm);
    cached = LocalTime{};
    cached.year = tm.tm_year + 1900;
    cached.month = tm.tm_mon + 1;
    cached.day = tm.tm_mday;
    cached.hour = tm.tm_hour;
    cached.minute = tm.tm_min;
    cached.second = tm.tm_sec;
    cached.weekday = tm.tm_wday;
    cached_second = second;
  }
  LocalTime t = cached;
  // The milliseconds are never cached. As second is rounded down, the difference stays within
  // 0..999 even before 1970.
  t.millisecond = static_cast<int>(since_epoch_ms - second * 1000);
  return t;
}

std::int64_t SystemClock::MonotonicMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kestrun
