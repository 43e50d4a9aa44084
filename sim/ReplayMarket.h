#pragma once

// A recorded day as the simulated market: the recording's quotes and trades
// move the traded instrument at their recorded times (scaled by the speed),
// (and, where depth was recorded, its book rows), so the matching engine
// fills the trader's orders against the recorded bid,
// ask and trades: a limit fills when the recorded market trades through it,
// a stop triggers on a recorded trade. The random walk stays off while it
// plays. Pause, resume and speed change it while it runs.
//
//   sim::ReplayMarket replay(consoles.market(), instrument, timers, recording);
//   replay.Start(from_ms);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Timers.h"
#include "record/MarketRecording.h"
#include "sim/MarketModel.h"

namespace kestrun::sim {

class ReplayMarket {
 public:
  ReplayMarket(MarketModel& market, InstrumentIndex instrument, Timers& timers,
               record::Recording recording, double speed = 1.0);
  ~ReplayMarket();
  ReplayMarket(const ReplayMarket&) = delete;
  ReplayMarket& operator=(const ReplayMarket&) = delete;

  // Plays from this time of the day (ms since midnight); the events before
  // it set the market as it stood then, at once.
  void Start(std::int64_t from_ms = 0);
  void Pause();
  void Resume();
  // 0.1 to 1000 times the recorded pace; false (and unchanged) outside.
  bool SetSpeed(double speed);

  bool paused() const { return paused_; }
  bool finished() const { return next_ >= recording_.events.size(); }
  double speed() const { return speed_; }
  // Where the replay stands in the recorded day.
  std::int64_t position_ms() const { return position_ms_; }
  const record::RecordingHeader& header() const { return recording_.header; }

  static constexpr int kTick_ms = 10;
  static constexpr double kMinSpeed = 0.1;
  static constexpr double kMaxSpeed = 1000.0;

 private:
  void OnTimer();
  // Applies every event up to `until_ms`.
  void PlayUntil(std::int64_t until_ms);
  void Apply(const record::RecordedEvent& event);
  void FlushTrade();
  void PublishQuote(std::int64_t at_ms);

  MarketModel& market_;
  InstrumentIndex instrument_;
  Timers& timers_;
  record::Recording recording_;
  double speed_ = 1.0;
  bool paused_ = false;
  std::size_t next_ = 0;
  double position_ms_ = 0.0;
  double bid_ = 0.0;
  double ask_ = 0.0;
  int bid_size_ = 0;
  int ask_size_ = 0;
  double last_ = 0.0;
  int last_size_ = 1;
  bool trade_pending_ = false;
  // From the first recorded depth row on, the book is the recorded one and
  // the quote ticks no longer rebuild it.
  bool recorded_book_ = false;
  std::int64_t last_depth_ms_ = 0;
  // Quotes this long after the last depth row (the depth window was closed
  // while recording) rebuild the book around them again.
  static constexpr std::int64_t kDepthSilence_ms = 2000;
};

}  // namespace kestrun::sim

namespace kestrun::sim {

class SimulatedConsoles;

// Reads a recorded day and starts playing it on the consoles' market in
// place of the random walk (the consoles' own market timer is not started).
// `from_ms`: a time of the day, or negative for the recording's start.
// Null, with `error` saying why, when the file cannot be read or names a
// contract the consoles do not serve.
std::unique_ptr<ReplayMarket> StartReplay(SimulatedConsoles& consoles, Timers& timers,
                                          const std::string& path, double speed,
                                          std::int64_t from_ms, std::string* error);

// The replay's commands, typed one a line on kestrun-sim's input:
//   replay pause | replay resume | replay speed X | replay status
// The answer is what to print; nullopt for a line that is not one of them.
std::optional<std::string> RunReplayCommand(ReplayMarket& replay, std::string_view line);

}  // namespace kestrun::sim
