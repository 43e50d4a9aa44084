#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ClockSetter.h"
#include "platform/TimeServer.h"

namespace kestrun {

// Outcome codes of one attempt to set the PC clock from a time server.
namespace clock_sync {
inline constexpr int kNoResult = -1;
inline constexpr int kMemoryError = -2;
inline constexpr int kClockSet = 0;
inline constexpr int kCannotInitialize = 1000;
inline constexpr int kCannotCreateSocket = 1001;
inline constexpr int kCannotConnect = 1002;
inline constexpr int kCannotReceive = 1003;
inline constexpr int kCannotSetClock = 1005;

// The status line for an outcome; empty for kClockSet, whose line is the
// current local time.
std::string_view OutcomeText(int code);
// How far the PC clock was (after a set) or is (when it could not be set)
// from the server's time, in whole seconds (positive: the PC is behind).
std::string OffsetText(std::int64_t offset_s, bool clock_set);
}  // namespace clock_sync

// What one attempt reports. Shared by the dialog and the worker thread, so
// it lives as long as the longer of them: a dialog that closes during an
// attempt leaves the worker a record to write into, never the dialog.
class ClockSyncRecord {
 public:
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Read after running() turned false.
  int result() const { return result_.load(std::memory_order_acquire); }
  // How far the PC clock was off, once the server's time has arrived.
  std::optional<std::int64_t> offset_s() const;
  // Blocks until the worker has finished or the time is up; true when finished.
  bool WaitFinished(std::chrono::milliseconds timeout) const;

 private:
  friend class ClockSync;
  friend int SyncClockWorker(const std::string& host, const TimeServerLimits& limits,
                             ClockSetter* setter, ClockSyncRecord& record);
  void Finish(int result);

  std::atomic<int> result_{clock_sync::kNoResult};
  std::atomic<bool> running_{true};
  std::atomic<bool> time_received_{false};
  std::atomic<std::int64_t> offset_s_{0};
  // Held while the clock is being set and when the attempt is abandoned, so
  // an abandoned attempt never sets the clock afterwards.
  std::mutex setting_;
  bool abandoned_ = false;
  mutable std::mutex finished_mutex_;
  mutable std::condition_variable finished_;
};

// The worker thread's whole attempt: ask the server, set the clock, store
// the outcome in the record. Returns the outcome code.
int SyncClockWorker(const std::string& host, const TimeServerLimits& limits, ClockSetter* setter,
                    ClockSyncRecord& record);

// One attempt at a time, each on a worker thread of its own (the only one
// the program starts); the dialog reads the outcome on its display timer.
class ClockSync {
 public:
  ClockSync(std::shared_ptr<ClockSetter> setter, TimeServerLimits limits);
  ~ClockSync();
  ClockSync(const ClockSync&) = delete;
  ClockSync& operator=(const ClockSync&) = delete;

  // Starts an attempt; false (and nothing changes) while one is running.
  bool Start(const std::string& host);
  // The dialog closes: a running attempt goes on alone, reports to no one
  // and no longer sets the clock.
  void Abandon();

  bool running() const { return record_ && record_->running(); }
  int result() const { return record_ ? record_->result() : clock_sync::kNoResult; }
  std::optional<std::int64_t> offset_s() const {
    return record_ ? record_->offset_s() : std::nullopt;
  }
  std::shared_ptr<const ClockSyncRecord> record() const { return record_; }

 private:
  std::shared_ptr<ClockSetter> setter_;
  TimeServerLimits limits_;
  std::shared_ptr<ClockSyncRecord> record_;
};

}  // namespace kestrun
