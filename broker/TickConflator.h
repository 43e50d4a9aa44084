#pragma once

// Market data read in one go, kept for one delivery after the read: the
// newest price and size per ticker and tick type, and the trades (last price
// and last size) summed per price, so that whatever adds sizes up (the
// minute's volume, the ladder's activity at a price) still sees every one.
// Under a fast feed the windows then take a few events per read instead of
// every tick, and nothing waits behind them: order, fill, account and error
// messages are not kept here at all.
//
// Delivered in the order the slots first came, the trades last: each price
// traded at with its summed size, the newest trade's price at the end and,
// when it summed more than one size, its own size as the very last event,
// so the last price and the last size are the feed's newest.

#include <cstddef>
#include <vector>

namespace kestrun {

class TickConflator {
 public:
  // Tick types of a trade; the sizes of the last trade are summed per price.
  static constexpr int kLastPrice = 4;
  static constexpr int kLastSize = 5;

  void Price(int ticker_id, int type, double price, int can_auto_execute);
  void Size(int ticker_id, int type, int size);
  bool empty() const { return slots_.empty() && trades_.empty(); }
  void Clear();

  // Hands the kept events on and forgets them. `price` and `size` return
  // false to stop (a handler closed the link); the rest is then dropped.
  template <typename OnPrice, typename OnSize>
  void Deliver(OnPrice&& price, OnSize&& size) {
    bool go_on = true;
    for (const Slot& s : slots_) {
      go_on = s.is_price ? price(s.ticker_id, s.type, s.price, s.can_auto_execute)
                         : size(s.ticker_id, s.type, s.size);
      if (!go_on) break;
    }
    for (std::size_t i = 0; go_on && i < trades_.size(); ++i) {
      const Trade& t = trades_[i];
      if (t.priced) go_on = price(t.ticker_id, kLastPrice, t.price, t.can_auto_execute);
      if (!go_on || t.sizes == 0) continue;
      const bool newest = IsNewestOf(i);
      if (newest && t.sizes > 1) {
        go_on = size(t.ticker_id, kLastSize, Clamp(t.summed - t.last_size)) &&
                size(t.ticker_id, kLastSize, t.last_size);
      } else {
        go_on = size(t.ticker_id, kLastSize, Clamp(t.summed));
      }
    }
    Clear();
  }

 private:
  struct Slot {
    int ticker_id = 0;
    int type = 0;
    bool is_price = false;
    double price = 0.0;
    int can_auto_execute = 0;
    int size = 0;
  };
  // The trades at one price of one ticker; unpriced: sizes that came before
  // any last price in this read (they belong to the price shown already).
  struct Trade {
    int ticker_id = 0;
    bool priced = false;
    double price = 0.0;
    int can_auto_execute = 0;
    long long summed = 0;
    int last_size = 0;
    int sizes = 0;
  };
  static int Clamp(long long v);
  // No later trade entry of the same ticker.
  bool IsNewestOf(std::size_t i) const;
  Slot& SlotFor(int ticker_id, int type, bool is_price);
  // The trade entry a size of this ticker adds to: its newest price's.
  Trade& CurrentTrade(int ticker_id);

  std::vector<Slot> slots_;
  std::vector<Trade> trades_;  // the newest last
};

}  // namespace kestrun
