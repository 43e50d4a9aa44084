/*
 * Runs one attempt at a time to set the PC clock from a time server, and words its outcome for
 * display. Start hands a detached thread a shared record, SyncClockWorker fills it in, and the
 * owner polls that record through ClockSync. The offset is published before the clock is set and
 * the result before running turns false, so readers check the flag first and then the value.
 */
#include "ui/ClockSync.h"

#include <cmath>
#include <system_error>
#include <thread>

#include "kit/Format.h"

namespace kestrun {

namespace clock_sync {

std::string_view OutcomeText(int code) {
  switch (code) {
    case kNoResult:
      return "Thread returned nothing!";
    case kMemoryError:
      return "Memory allocation error!";
    case kClockSet:
      return "";
    case kCannotInitialize:
      return "Can't initialize socket";
    case kCannotCreateSocket:
      return "Can't create socket";
    case kCannotConnect:
      return "Socket can't connect";
    case kCannotReceive:
      return "Socket can't receive";
    case kCannotSetClock:
      return "Can't set system time";
    default:
      return "Thread returned nothing!";
  }
}

// Once a larger unit is shown, the smaller ones follow even when zero: 3605 gives "1 h 0 min 5 s
// slow", and -5 gives "5 s fast".
std::string OffsetText(std::int64_t offset_s, bool clock_set) {
  std::string out = clock_set ? "The PC clock was " : "The PC clock is ";
  if (offset_s == 0) return out + "right to the second";
  std::int64_t s = offset_s < 0 ? -offset_s : offset_s;
  const std::int64_t days = s / 86400;
  const std::int64_t hours = s / 3600 % 24;
  const std::int64_t minutes = s / 60 % 60;
  s %= 60;
  if (days > 0) out += Format("%lld d ", static_cast<long long>(days));
  if (days > 0 || hours > 0) out += Format("%lld h ", static_cast<long long>(hours));
  if (days > 0 || hours > 0 || minutes > 0)
    out += Format("%lld min ", static_cast<long long>(minutes));
  out += Format("%lld s ", static_cast<long long>(s));
  return out + (offset_s > 0 ? "slow" : "fast");
}

}  // namespace clock_sync

std::optional<std::int64_t> ClockSyncRecord::offset_s() const {
  // The acquire load pairs with the worker's release store, so a true flag guarantees that the
  // offset is already visible.
  if (!time_received_.load(std::memory_order_acquire)) return std::nullopt;
  return offset_s_.load(std::memory_order_relaxed);
}

bool ClockSyncRecord::WaitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(finished_mutex_);
  return finished_.wait_for(lock, timeout, [this] { return !running(); });
}

void ClockSyncRecord::Finish(int result) {
  // The result goes first: whoever sees the attempt ended sees its result.
  result_.store(result, std::memory_order_release);
  {
    // Without this lock the change could fall between a waiter's check and its sleep, and the
    // notification would be lost.
    const std::lock_guard lock(finished_mutex_);
    running_.store(false, std::memory_order_release);
  }
  finished_.notify_all();
}

int SyncClockWorker(const std::string& host, const TimeServerLimits& limits, ClockSetter* setter,
                    ClockSyncRecord& record) {
  using Outcome = TimeServerAnswer::Outcome;
  const TimeServerAnswer answer = AskTimeServer(host, limits);
  int result = clock_sync::kCannotConnect;
  switch (answer.outcome) {
    case Outcome::CannotCreateSocket:
      result = clock_sync::kCannotCreateSocket;
      break;
    case Outcome::CannotConnect:
      result = clock_sync::kCannotConnect;
      break;
    case Outcome::CannotReceive:
      result = clock_sync::kCannotReceive;
      break;
    case Outcome::Received: {
      const std::int64_t server_s = UnixSecondsFromTimeProtocol(answer.seconds_since_1900);
      // Held until the clock has been set, so Abandon either comes first and prevents the setting
      // or waits for it to end.
      const std::lock_guard lock(record.setting_);
      if (record.abandoned_) break;  // no one is waiting for it: leave the clock alone
      // Stands for both a null setter and a failed SetUtcMs; only success replaces it.
      result = clock_sync::kCannotSetClock;
      if (setter == nullptr) break;
      // The server counts whole seconds: its time lies half a second past
      // the count, on average.
      const double offset_ms = static_cast<double>(server_s * 1000 + 500 - setter->NowUtcMs());
      // With a server count of 100 s and a PC at 98200 ms, the offset is 100500 - 98200 = 2300 ms,
      // stored as 2 s slow.
      record.offset_s_.store(std::llround(offset_ms / 1000.0), std::memory_order_relaxed);
      record.time_received_.store(true, std::memory_order_release);
      if (setter->SetUtcMs(server_s * 1000)) result = clock_sync::kClockSet;
      break;
    }
  }
  record.Finish(result);
  return result;
}

ClockSync::ClockSync(std::shared_ptr<ClockSetter> setter, TimeServerLimits limits)
    : setter_(std::move(setter)), limits_(limits) {}

ClockSync::~ClockSync() { Abandon(); }

bool ClockSync::Start(const std::string& host) {
  if (running()) return false;
  auto record = std::make_shared<ClockSyncRecord>();
  record_ = record;
  try {
    // The thread holds the record and the setter itself: neither depends on
    // the dialog still being there.
    std::thread([record, host, limits = limits_, setter = setter_] {
      SyncClockWorker(host, limits, setter.get(), *record);
    }).detach();
  } catch (const std::system_error&) {
    // No worker exists to end the attempt, so it is finished here; Start still returns true and
    // the failure shows up as the result.
    record->Finish(clock_sync::kMemoryError);
  }
  return true;
}

void ClockSync::Abandon() {
  if (!record_) return;
  {
    const std::lock_guard lock(record_->setting_);
    record_->abandoned_ = true;
  }
  // Reset only after the lock is released, since this may be the last owner and would destroy a
  // held mutex.
  record_.reset();
}

}  // namespace kestrun
