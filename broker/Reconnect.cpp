#include "broker/Reconnect.h"

#include <utility>

#include "kit/Format.h"
#include "platform/Clock.h"
#include "status/StatusReporter.h"

namespace kestrun {
namespace {

constexpr std::string_view kTimerWindow = "reconnect";
// The pause timers are 1..3 (one a link); the panel's down time is timer 10.
constexpr int kTickTimerId = 10;
constexpr int kTick_ms = 1000;

TimerKey PauseTimer(TwsIndex tws) { return TimerKey{std::string(kTimerWindow), Number(tws)}; }
TimerKey TickTimer() { return TimerKey{std::string(kTimerWindow), kTickTimerId}; }

}  // namespace

Reconnect::Reconnect(Timers& timers, const Clock& clock, StatusReporter& status,
                     std::function<void(TwsIndex)> connect, std::function<void()> changed)
    : timers_(timers),
      clock_(clock),
      status_(status),
      connect_(std::move(connect)),
      changed_(std::move(changed)) {}

Reconnect::~Reconnect() {
  for (TwsIndex tws : kAllTws) timers_.Stop(PauseTimer(tws));
  timers_.Stop(TickTimer());
}

int Reconnect::PauseBefore_s(int number) {
  int pause_s = 1;
  for (int i = 1; i < number && pause_s < kMaxPause_s; ++i) pause_s *= 2;
  return pause_s < kMaxPause_s ? pause_s : kMaxPause_s;
}

std::string Reconnect::Duration(std::int64_t ms) {
  const std::int64_t total_s = ms < 0 ? 0 : ms / 1000;
  const int hours = static_cast<int>(total_s / 3600);
  const int minutes = static_cast<int>(total_s / 60 % 60);
  const int seconds = static_cast<int>(total_s % 60);
  if (hours > 0) return Format("%i:%02i:%02i", hours, minutes, seconds);
  return Format("%i:%02i", minutes, seconds);
}

void Reconnect::Line(TwsIndex tws, const std::string& text) {
  const std::string line = Format("TWS%i: ", Number(tws)) + text;
  status_.AddStatusLine(line, StatusKind::Notice);
  status_.WriteLog(line);
}

bool Reconnect::retrying(TwsIndex tws) const {
  const Phase phase = link(tws).phase;
  return phase == Phase::Pausing || phase == Phase::Trying;
}

int Reconnect::tries(TwsIndex tws) const { return retrying(tws) ? link(tws).tries : 0; }

std::int64_t Reconnect::down_ms(TwsIndex tws) const {
  return retrying(tws) ? clock_.MonotonicMs() - link(tws).down_since_ms : 0;
}

std::string Reconnect::OutageText(TwsIndex tws) const {
  if (!retrying(tws)) return {};
  std::string text = "down " + Duration(down_ms(tws));
  if (link(tws).tries > 0) text += Format(", try %i", link(tws).tries);
  return text;
}

void Reconnect::OnLinkUp(TwsIndex tws) {
  Link& l = link(tws);
  if (retrying(tws)) {
    timers_.Stop(PauseTimer(tws));
    Line(tws, Format(l.tries == 1 ? "connected again after %i try (down %s)"
                                  : "connected again after %i tries (down %s)",
                     l.tries, Duration(down_ms(tws)).c_str()));
  }
  l = Link{Phase::Up, 0, 0};
  UpdateTick();
  if (changed_) changed_();
}

void Reconnect::OnLinkLost(TwsIndex tws) {
  Link& l = link(tws);
  if (l.phase == Phase::Up) {
    l.phase = Phase::Pausing;
    l.tries = 0;
    l.down_since_ms = clock_.MonotonicMs();
    Pause(tws, "the link is down");
  } else if (l.phase == Phase::Trying) {
    Pause(tws, Format("try %i was closed", l.tries));
  }
}

bool Reconnect::OnTryFailed(TwsIndex tws, std::string_view why) {
  Link& l = link(tws);
  if (l.phase != Phase::Trying) return false;
  status_.WriteLog(Format("TWS%i: try %i: ", Number(tws), l.tries) + std::string(why));
  Pause(tws, Format("try %i failed", l.tries));
  return true;
}

bool Reconnect::OnTraderConnect(TwsIndex tws) {
  Link& l = link(tws);
  if (l.phase == Phase::Trying) {
    Line(tws, Format("try %i to reconnect is under way", l.tries));
    return false;
  }
  if (l.phase == Phase::Pausing) {
    // The trader's ON is the next try, at once; the count goes on.
    timers_.Stop(PauseTimer(tws));
    l.phase = Phase::Trying;
    ++l.tries;
    if (changed_) changed_();
  }
  return true;
}

void Reconnect::Stop(TwsIndex tws) {
  Link& l = link(tws);
  const bool was_retrying = retrying(tws);
  timers_.Stop(PauseTimer(tws));
  l = Link{};
  if (was_retrying) Line(tws, "no more tries to reconnect");
  UpdateTick();
  if (changed_) changed_();
}

void Reconnect::Pause(TwsIndex tws, std::string_view reason) {
  Link& l = link(tws);
  l.phase = Phase::Pausing;
  const int pause_s = PauseBefore_s(l.tries + 1);
  Line(tws, std::string(reason) + Format("; trying again in %i s", pause_s));
  timers_.Start(PauseTimer(tws), pause_s * 1000, [this, tws] {
    timers_.Stop(PauseTimer(tws));
    Try(tws);
  });
  UpdateTick();
  if (changed_) changed_();
}

void Reconnect::Try(TwsIndex tws) {
  Link& l = link(tws);
  if (l.phase != Phase::Pausing) return;
  l.phase = Phase::Trying;
  ++l.tries;
  Line(tws, Format("reconnecting, try %i (down %s)", l.tries, Duration(down_ms(tws)).c_str()));
  if (changed_) changed_();
  if (connect_) connect_(tws);
}

void Reconnect::UpdateTick() {
  bool any = false;
  for (TwsIndex tws : kAllTws) any = any || retrying(tws);
  if (!any) {
    timers_.Stop(TickTimer());
    return;
  }
  if (timers_.IsRunning(TickTimer())) return;
  timers_.Start(TickTimer(), kTick_ms, [this] {
    if (changed_) changed_();
  });
}

}  // namespace kestrun
