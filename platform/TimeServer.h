#pragma once

#include <cstdint>
#include <string>

namespace kestrun {

// One exchange of the Time protocol (RFC 868) over TCP: the server sends
// the time as a 32-bit big-endian count of seconds since 1900-01-01 00:00
// UTC and closes the connection. Blocking; meant for a worker thread.
struct TimeServerAnswer {
  enum class Outcome {
    Received,  // all four bytes arrived
    CannotCreateSocket,
    CannotConnect,  // no such host, refused, unreachable, or no answer in time
    CannotReceive,  // closed, failed or silent before four bytes came
  };
  Outcome outcome = Outcome::CannotConnect;
  std::uint32_t seconds_since_1900 = 0;
};

struct TimeServerLimits {
  static constexpr int kPort = 37;
  int port = kPort;
  // A server that never accepts or never sends must not hold the attempt
  // for the operating system's minutes-long time-outs.
  int connect_timeout_ms = 10'000;
  int receive_timeout_ms = 10'000;
};

TimeServerAnswer AskTimeServer(const std::string& host, const TimeServerLimits& limits);

// Seconds since 1900 as the protocol counts them, as seconds since 1970.
// The 32-bit count wraps on 2036-02-07 06:28:16 UTC; a count whose top bit
// is clear belongs to the era after the wrap, so 1968 to 2104 read right.
inline constexpr std::int64_t kSecondsFrom1900To1970 = 2'208'988'800;
constexpr std::int64_t UnixSecondsFromTimeProtocol(std::uint32_t seconds_since_1900) {
  constexpr std::int64_t kEra_s = std::int64_t{1} << 32;
  const std::int64_t era = (seconds_since_1900 & 0x80000000u) != 0 ? 0 : kEra_s;
  return era + static_cast<std::int64_t>(seconds_since_1900) - kSecondsFrom1900To1970;
}

}  // namespace kestrun
