#include "qt/net/QtTimers.h"

namespace kestrun {

QtTimers::~QtTimers() {
  for (auto& [key, e] : timers_) delete e.timer;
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
      auto callback = it->second.on_timeout;  // the handler may stop or restart this timer
      if (callback) callback();
    });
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

}  // namespace kestrun
