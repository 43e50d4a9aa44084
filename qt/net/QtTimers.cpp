#include "qt/net/QtTimers.h"

#include <cstdio>
#include <cstdlib>

namespace kestrun {

namespace {
constexpr auto kCountsEvery = std::chrono::seconds(5);
}

QtTimers::QtTimers() {
  if (const char* path = std::getenv("KESTRUN_TIMER_COUNTS"); path != nullptr && *path != '\0') {
    counts_path_ = path;
    counts_since_ = counts_written_ = std::chrono::steady_clock::now();
  }
}

QtTimers::~QtTimers() {
  for (auto& [key, e] : timers_) delete e.timer;
  if (!counts_path_.empty()) WriteCounts();
}

void QtTimers::Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) {
  Entry& e = timers_[key];
  e.on_timeout = std::move(on_timeout);
  if (e.timer == nullptr) {
    e.timer = new QTimer();
    // Short periods (the simulator's market) need better than the coarse 5 %.
    e.timer->setTimerType(period_ms < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(e.timer, &QTimer::timeout, e.timer, [this, key] {
      auto it = timers_.find(key);
      if (it == timers_.end()) return;
      if (!counts_path_.empty()) Counted(key);
      auto callback = it->second.on_timeout;  // the handler may stop or restart this timer
      if (callback) callback();
    });
  }
  if (!counts_path_.empty()) {
    Count& c = counts_[key];
    c.period_ms = period_ms;
    ++c.starts;
  }
  e.timer->start(period_ms < 1 ? 1 : period_ms);
}

void QtTimers::Stop(const TimerKey& key) {
  auto it = timers_.find(key);
  if (it == timers_.end()) return;
  it->second.timer->stop();
  it->second.timer->deleteLater();
  timers_.erase(it);
}

bool QtTimers::IsRunning(const TimerKey& key) const {
  auto it = timers_.find(key);
  return it != timers_.end() && it->second.timer->isActive();
}

void QtTimers::Counted(const TimerKey& key) {
  ++counts_[key].firings;
  const auto now = std::chrono::steady_clock::now();
  if (now - counts_written_ < kCountsEvery) return;
  counts_written_ = now;
  WriteCounts();
}

void QtTimers::WriteCounts() const {
  std::FILE* f = std::fopen(counts_path_.c_str(), "w");
  if (f == nullptr) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - counts_since_).count();
  std::fprintf(f, "# %.1f s: window id period_ms starts firings firings_per_s running\n", seconds);
  for (const auto& [key, c] : counts_) {
    std::fprintf(f, "%s %d %d %ld %ld %.2f %s\n", key.window.c_str(), key.id, c.period_ms, c.starts,
                 c.firings, seconds > 0 ? static_cast<double>(c.firings) / seconds : 0.0,
                 IsRunning(key) ? "yes" : "no");
  }
  std::fclose(f);
}

}  // namespace kestrun
