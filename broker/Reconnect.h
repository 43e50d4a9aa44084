#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/TwsIndex.h"
#include "platform/Timers.h"

namespace kestrun {

class Clock;
class StatusReporter;

// Trying a lost console link again by itself. Only a link that was up (its
// console handed out order ids) and was lost is tried again: a console that
// never answered the trader's ON stays as the ON left it, with the failure
// the link reported. The pauses between tries grow (1 s, 2 s, 4 s ... up to
// 30 s) and the tries go on until the link is up again or the trader's OFF
// stops them. Every try gets a status line; the link panel shows the count
// and how long the link has been down.
class Reconnect {
 public:
  // `connect` starts one try of the link with its parameters; `changed`
  // tells the link panel (on every try, and once a second while down).
  Reconnect(Timers& timers, const Clock& clock, StatusReporter& status,
            std::function<void(TwsIndex)> connect, std::function<void()> changed);
  ~Reconnect();
  Reconnect(const Reconnect&) = delete;
  Reconnect& operator=(const Reconnect&) = delete;

  // The console handed out order ids: the link is up.
  void OnLinkUp(TwsIndex tws);
  // The link was lost after it had connected (a drop, a console that
  // closed, or a try that reached the console and was closed again).
  void OnLinkLost(TwsIndex tws);
  // A try did not reach a working link; true when it was one of ours (the
  // caller then leaves the failure to this line instead of its own).
  bool OnTryFailed(TwsIndex tws, std::string_view why);
  // The trader's ON: during a pause it is the next try, at once. False when
  // a try is already under way (the caller then does not connect again).
  bool OnTraderConnect(TwsIndex tws);
  // The trader's OFF: no more tries.
  void Stop(TwsIndex tws);

  // Whether the link is being tried again, how many tries it took so far,
  // and how long it has been down (0 when it is not being tried again).
  bool retrying(TwsIndex tws) const;
  int tries(TwsIndex tws) const;
  std::int64_t down_ms(TwsIndex tws) const;
  // "down 0:42, try 3" for the link panel; empty when not retrying.
  std::string OutageText(TwsIndex tws) const;

  // The pause before try `number` (1, 2, ...): doubling, at most kMaxPause_s.
  static int PauseBefore_s(int number);
  static constexpr int kMaxPause_s = 30;
  // "0:42", "12:05", "1:02:03".
  static std::string Duration(std::int64_t ms);

 private:
  enum class Phase { Idle, Up, Pausing, Trying };
  struct Link {
    Phase phase = Phase::Idle;
    int tries = 0;
    std::int64_t down_since_ms = 0;
  };

  Link& link(TwsIndex tws) { return links_[static_cast<std::size_t>(Slot(tws))]; }
  const Link& link(TwsIndex tws) const { return links_[static_cast<std::size_t>(Slot(tws))]; }
  // Waits before the next try and says how long.
  void Pause(TwsIndex tws, std::string_view reason);
  void Try(TwsIndex tws);
  void UpdateTick();
  void Line(TwsIndex tws, const std::string& text);

  Timers& timers_;
  const Clock& clock_;
  StatusReporter& status_;
  std::function<void(TwsIndex)> connect_;
  std::function<void()> changed_;
  std::array<Link, 3> links_{};
};

}  // namespace kestrun
