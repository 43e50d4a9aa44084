/*
 * Reads and sets the realtime clock, converting between timespec and whole milliseconds.
 */
#include "platform/ClockSetter.h"

#include <ctime>

namespace kestrun {

std::int64_t SystemClockSetter::NowUtcMs() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool SystemClockSetter::SetUtcMs(std::int64_t ms_since_1970) {
  std::int64_t seconds = ms_since_1970 / 1000;
  std::int64_t ms = ms_since_1970 % 1000;
  // tv_nsec may not be negative, so -1 ms is passed as second -1 plus 999 ms.
  if (ms < 0) {
    ms += 1000;
    seconds -= 1;
  }
  timespec to{};
  to.tv_sec = static_cast<time_t>(seconds);
  to.tv_nsec = static_cast<long>(ms * 1'000'000);
  return clock_settime(CLOCK_REALTIME, &to) == 0;
}

}  // namespace kestrun
