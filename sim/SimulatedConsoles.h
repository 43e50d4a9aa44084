#pragma once

// The simulated consoles: one shared seeded market and one console per port,
// each serving one paper account (DU1000001 on the first port, DU1000002 on
// the second, ...). Used by `kestrun --simulator`, by kestrun-sim and by the
// tests; the same code in all three.
//
//   sim::SimConfig config;                       // ports 7496, 7497, 7498
//   sim::SimulatedConsoles consoles(config, clock, timers);
//   for (int i = 0; i < consoles.count(); ++i)   // any StreamServer adapter
//     listener.Listen(consoles.console(i).config().port, consoles.console(i));
//   consoles.Start();                            // the market starts moving
//
// Time comes only from the Clock and the Timers given (a fake pair in tests:
// with one seed and the same steps every run is identical). Faults and the
// matching engine of each account are reached through console(i).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "sim/Console.h"
#include "sim/Instruments.h"
#include "sim/MarketModel.h"

namespace kestrun::sim {

struct SimConfig {
  std::vector<int> ports = {7496, 7497, 7498};
  std::uint64_t seed = 1;
  // Market events per instrument per second.
  int ticks_per_second = 4;
  // Load-test pace: at least kFastTicksPerSecond, many events per timer tick.
  bool fast_mode = false;
  bool partial_fills = false;
  ChildRelease child_release = ChildRelease::WhenParentFilled;
  // The account (e.g. "DU1000001") that is a Financial Advisor login; empty for none.
  std::string fa_account;
  // Where the network adapter binds; the consoles themselves do not listen.
  std::string listen_address = "127.0.0.1";
  // Shown after the connection time; empty for none.
  std::string time_zone_name;
  // 0 turns the bulletins off; news otherwise arrives this often while asked for.
  int bulletin_period_ms = 90'000;

  static constexpr int kFastTicksPerSecond = 20'000;
};

// The paper-style account code of the n-th console (0-based): DU1000001, ...
std::string AccountCode(int n);

class SimulatedConsoles {
 public:
  SimulatedConsoles(SimConfig config, const Clock& clock, Timers& timers);
  ~SimulatedConsoles();
  SimulatedConsoles(const SimulatedConsoles&) = delete;
  SimulatedConsoles& operator=(const SimulatedConsoles&) = delete;

  // The market moves while started; Stop freezes it (connections stay).
  void Start();
  void Stop();
  bool running() const;

  int count() const { return static_cast<int>(consoles_.size()); }
  Console& console(int n) { return *consoles_[static_cast<std::size_t>(n)]; }
  Console* ConsoleOnPort(int port);
  MarketModel& market() { return *market_; }
  const InstrumentCatalogue& catalogue() const { return *catalogue_; }
  const SimConfig& config() const { return config_; }

  // Events per second per instrument actually used, and the timer period.
  int effective_rate() const { return rate_; }
  int period_ms() const { return period_ms_; }

  // Runs n market steps at once, batched per console (tests and benchmarks).
  void StepMarket(int steps);

 private:
  void OnTimer();

  SimConfig config_;
  const Clock& clock_;
  Timers& timers_;
  std::unique_ptr<InstrumentCatalogue> catalogue_;
  std::unique_ptr<MarketModel> market_;
  std::vector<std::unique_ptr<Console>> consoles_;
  int rate_ = 4;
  int period_ms_ = 250;
  std::int64_t started_ms_ = 0;
  std::int64_t steps_done_ = 0;
};

}  // namespace kestrun::sim
