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
//
// Notifying allocates nothing, so a model may notify on every tick. An
// observer may add or remove observers (itself included) while being told:
// additions wait until the round is over, removals only mark the entry.
class Observable {
 public:
  using Token = std::size_t;

  Token AddObserver(std::function<void()> on_changed) {
    Entry e{++last_token_, std::move(on_changed), false};
    if (notifying_ > 0) {
      added_.push_back(std::move(e));
    } else {
      observers_.push_back(std::move(e));
    }
    return last_token_;
  }
  void RemoveObserver(Token token) {
    for (auto* list : {&observers_, &added_}) {
      for (auto& e : *list) {
        if (e.token == token) e.removed = true;
      }
    }
    if (notifying_ == 0) Compact();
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
    ++notifying_;
    // Index-based: the vector does not change size during the round.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      if (!observers_[i].removed && observers_[i].callback) observers_[i].callback();
    }
    if (--notifying_ == 0) Compact();
  }

 private:
  struct Entry {
    Token token = 0;
    std::function<void()> callback;
    bool removed = false;
  };

  void Compact() {
    std::erase_if(observers_, [](const Entry& e) { return e.removed; });
    for (auto& e : added_) {
      if (!e.removed) observers_.push_back(std::move(e));
    }
    added_.clear();
  }

  std::vector<Entry> observers_;
  std::vector<Entry> added_;
  Token last_token_ = 0;
  int notifying_ = 0;
  int frozen_ = 0;
  bool pending_ = false;
};

}  // namespace kestrun
