#include "broker/TickConflator.h"

#include <limits>
#include <utility>

namespace kestrun {

int TickConflator::Clamp(long long v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

bool TickConflator::IsNewestOf(std::size_t i) const {
  for (std::size_t j = i + 1; j < trades_.size(); ++j) {
    if (trades_[j].ticker_id == trades_[i].ticker_id) return false;
  }
  return true;
}

void TickConflator::Clear() {
  slots_.clear();
  trades_.clear();
}

TickConflator::Slot& TickConflator::SlotFor(int ticker_id, int type, bool is_price) {
  for (Slot& s : slots_) {
    if (s.ticker_id == ticker_id && s.type == type && s.is_price == is_price) return s;
  }
  Slot& s = slots_.emplace_back();
  s.ticker_id = ticker_id;
  s.type = type;
  s.is_price = is_price;
  return s;
}

TickConflator::Trade& TickConflator::CurrentTrade(int ticker_id) {
  for (auto it = trades_.rbegin(); it != trades_.rend(); ++it) {
    if (it->ticker_id == ticker_id) return *it;
  }
  Trade& t = trades_.emplace_back();
  t.ticker_id = ticker_id;
  return t;
}

void TickConflator::Price(int ticker_id, int type, double price, int can_auto_execute) {
  if (type != kLastPrice) {
    Slot& s = SlotFor(ticker_id, type, true);
    s.price = price;
    s.can_auto_execute = can_auto_execute;
    return;
  }
  // A trade at a price this read saw before joins it, and that entry becomes
  // the newest.
  for (std::size_t i = 0; i < trades_.size(); ++i) {
    Trade& t = trades_[i];
    if (t.ticker_id != ticker_id || !t.priced || t.price != price) continue;
    t.can_auto_execute = can_auto_execute;
    Trade moved = t;
    trades_.erase(trades_.begin() + static_cast<std::ptrdiff_t>(i));
    trades_.push_back(moved);
    return;
  }
  Trade& t = trades_.emplace_back();
  t.ticker_id = ticker_id;
  t.priced = true;
  t.price = price;
  t.can_auto_execute = can_auto_execute;
}

void TickConflator::Size(int ticker_id, int type, int size) {
  if (type != kLastSize) {
    SlotFor(ticker_id, type, false).size = size;
    return;
  }
  Trade& t = CurrentTrade(ticker_id);
  t.summed += size;
  t.last_size = size;
  ++t.sizes;
}

}  // namespace kestrun
