#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace kestrun {

// Change notification for core models. Observers are told "something
// changed" and re-read the model; they never learn which cell, so a burst of
// changes can be drawn once. A Freeze/Thaw pair holds notifications back
// and sends one at the end if anything changed in between.
class Observable {
 public:
  using Token = std::size_t;

  Token AddObserver(std::function<void()> on_changed) {
    observers_.emplace_back(++last_token_, std::move(on_changed));
    return last_token_;
  }
  void RemoveObserver(Token token) {
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
  }

  void Freeze() { ++frozen_; }
  void Thaw() {
    if (frozen_ > 0 && --frozen_ == 0 && pending_) NotifyChanged();
  }
  bool IsFrozen() const { return frozen_ > 0; }

 protected:
  ~Observable() = default;

  void NotifyChanged() {
    if (frozen_ > 0) {
      pending_ = true;
      return;
    }
    pending_ = false;
    // A copy, so an observer may unsubscribe itself while being told.
    auto observers = observers_;
    for (auto& [token, callback] : observers) {
      if (callback) callback();
    }
  }

 private:
  std::vector<std::pair<Token, std::function<void()>>> observers_;
  Token last_token_ = 0;
  int frozen_ = 0;
  bool pending_ = false;
};

}  // namespace kestrun
