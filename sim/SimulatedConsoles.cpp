#include "sim/SimulatedConsoles.h"

#include <algorithm>

namespace kestrun::sim {
namespace {
const TimerKey kMarketTimer{"sim", 1};
}

std::string AccountCode(int n) { return "DU" + std::to_string(1000001 + n); }

SimulatedConsoles::SimulatedConsoles(SimConfig config, const Clock& clock, Timers& timers)
    : config_(std::move(config)), clock_(clock), timers_(timers) {
  const LocalTime today = clock_.Local();
  catalogue_ = std::make_unique<InstrumentCatalogue>(today.year, today.month, today.day);
  market_ = std::make_unique<MarketModel>(*catalogue_, config_.seed);
  for (std::size_t n = 0; n < config_.ports.size(); ++n) {
    ConsoleConfig c;
    c.port = config_.ports[n];
    c.account = AccountCode(static_cast<int>(n));
    c.financial_advisor = !config_.fa_account.empty() && config_.fa_account == c.account;
    c.partial_fills = config_.partial_fills;
    c.child_release = config_.child_release;
    c.first_perm_id = 1'000'000 * static_cast<int>(n + 1);
    c.time_zone_name = config_.time_zone_name;
    c.bulletin_period_ms = config_.bulletin_period_ms;
    consoles_.push_back(std::make_unique<Console>(*market_, clock_, timers_, std::move(c)));
  }
  rate_ = std::max(1, config_.ticks_per_second);
  if (config_.fast_mode) rate_ = std::max(rate_, SimConfig::kFastTicksPerSecond);
  // Slow rates get one event per tick; fast ones a batch every 10 ms.
  period_ms_ = std::clamp(1000 / rate_, 10, 1000);
}

SimulatedConsoles::~SimulatedConsoles() { Stop(); }

Console* SimulatedConsoles::ConsoleOnPort(int port) {
  for (auto& c : consoles_) {
    if (c->config().port == port) return c.get();
  }
  return nullptr;
}

void SimulatedConsoles::Start() {
  started_ms_ = clock_.MonotonicMs();
  steps_done_ = 0;
  timers_.Start(kMarketTimer, period_ms_, [this] { OnTimer(); });
}

void SimulatedConsoles::Stop() { timers_.Stop(kMarketTimer); }

bool SimulatedConsoles::running() const { return timers_.IsRunning(kMarketTimer); }

void SimulatedConsoles::OnTimer() {
  const std::int64_t elapsed_ms = clock_.MonotonicMs() - started_ms_;
  std::int64_t due = elapsed_ms * rate_ / 1000 - steps_done_;
  // A late timer catches up at most a fifth of a second; older backlog is dropped.
  const std::int64_t cap = std::max<std::int64_t>(1, rate_ / 5);
  if (due > cap) {
    steps_done_ += due - cap;
    due = cap;
  }
  if (due <= 0) return;
  StepMarket(static_cast<int>(due));
  steps_done_ += due;
}

// In batches of a bounded size: a late timer's catch-up (up to a fifth of
// a second of a fast market) leaves as it is made, not as one block that
// would exceed what a client may have waiting and be cut short.
void SimulatedConsoles::StepMarket(int steps) {
  constexpr int kStepsPerBatch = 1000;
  for (int done = 0; done < steps;) {
    const int batch = std::min(kStepsPerBatch, steps - done);
    for (auto& c : consoles_) c->BeginBatch();
    for (int k = 0; k < batch; ++k) market_->Step();
    for (auto& c : consoles_) c->EndBatch();
    done += batch;
  }
}

}  // namespace kestrun::sim
