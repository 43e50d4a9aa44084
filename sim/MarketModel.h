#pragma once

// The shared simulated market: one seeded random walk per instrument on its
// tick grid. Each step is a trade at the bid or the ask (which may use up the
// best level and move that side one tick away), a new best level inside a
// wide spread, or a size change somewhere in the ten-level book. The quote
// is always the top of the book, so depth and ticks agree.
//
// Pure state and arithmetic: no timers, no I/O. The owner calls Step().

#include <cstdint>
#include <vector>

#include "sim/Instruments.h"

namespace kestrun::sim {

inline constexpr int kBookRows = 10;

struct BookLevel {
  std::int64_t price_ticks = 0;
  double size = 0.0;
  friend bool operator==(const BookLevel&, const BookLevel&) = default;
};

struct InstrumentState {
  std::vector<BookLevel> bids;  // best (highest) first
  std::vector<BookLevel> asks;  // best (lowest) first
  std::int64_t last_ticks = 0;
  double last_size = 0.0;
  double volume = 0.0;
  std::int64_t high_ticks = 0;
  std::int64_t low_ticks = 0;
  std::int64_t close_ticks = 0;  // previous session's close
  std::int64_t open_ticks = 0;
  bool has_trade = false;  // last/high/low are known once anything traded
  std::uint64_t trade_count = 0;

  bool HasBid() const { return !bids.empty(); }
  bool HasAsk() const { return !asks.empty(); }
  std::int64_t BidTicks() const { return bids.empty() ? 0 : bids.front().price_ticks; }
  std::int64_t AskTicks() const { return asks.empty() ? 0 : asks.front().price_ticks; }
  double BidSize() const { return bids.empty() ? 0.0 : bids.front().size; }
  double AskSize() const { return asks.empty() ? 0.0 : asks.front().size; }
};

// What one market event changed, for the listeners to turn into ticks.
struct MarketChange {
  InstrumentIndex instrument = 0;
  bool bid = false;
  bool ask = false;
  bool bid_size = false;
  bool ask_size = false;
  bool last = false;  // a trade printed (last price and size)
  bool volume = false;
  bool high = false;
  bool low = false;
  bool book = false;  // any book level changed
};

class MarketListener {
 public:
  virtual ~MarketListener() = default;
  virtual void OnMarketChanged(const MarketChange& change) = 0;
};

class MarketModel {
 public:
  MarketModel(const InstrumentCatalogue& catalogue, std::uint64_t seed);
  MarketModel(const MarketModel&) = delete;
  MarketModel& operator=(const MarketModel&) = delete;

  const InstrumentCatalogue& catalogue() const { return catalogue_; }
  const InstrumentState& state(InstrumentIndex i) const {
    return states_[static_cast<std::size_t>(i)];
  }

  // One random event on every instrument.
  void Step();
  void StepInstrument(InstrumentIndex i);

  // Deterministic moves for tests and scripted scenes: the book is rebuilt
  // around the new quote (one tick apart per level), and a trade prints.
  void SetQuote(InstrumentIndex i, double bid, double ask, double bid_size = 10.0,
                double ask_size = 10.0);
  void Trade(InstrumentIndex i, double price, double size);
  // One depth row as a console reports it (a recorded day's book): insert,
  // update or delete (operation 0, 1, 2) at `position` of the asks (side 0)
  // or bids (side 1), at most kBookRows a side. The quote is the top row.
  void ApplyDepth(InstrumentIndex i, int side, int position, int operation, double price,
                  double size);
  // Empties both sides before a reported book is built up row by row;
  // nothing is published until the first row.
  void ClearBook(InstrumentIndex i);

  void AddListener(MarketListener* listener);
  void RemoveListener(MarketListener* listener);

 private:
  std::uint64_t Random(std::uint64_t bound) { return bound == 0 ? 0 : rng_.Next() % bound; }
  double RandomLevelSize(const Instrument& in) {
    return static_cast<double>(1 + Random(static_cast<std::uint64_t>(in.max_level_size)));
  }
  void BuildBook(InstrumentIndex i, std::int64_t bid_ticks, std::int64_t ask_ticks, double bid_size,
                 double ask_size);
  void PrintTrade(InstrumentState& s, std::int64_t price_ticks, double size, MarketChange& change);
  void Publish(const MarketChange& change);

  const InstrumentCatalogue& catalogue_;
  std::vector<InstrumentState> states_;
  // xoshiro256**: a few instructions a number; the fast pace draws several
  // million a second. Seeded through splitmix64, so every seed gives its
  // own market.
  class Generator {
   public:
    explicit Generator(std::uint64_t seed) {
      for (std::uint64_t& word : s_) {
        seed += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        word = z ^ (z >> 31);
      }
    }
    std::uint64_t Next() {
      const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
      const std::uint64_t t = s_[1] << 17;
      s_[2] ^= s_[0];
      s_[3] ^= s_[1];
      s_[1] ^= s_[2];
      s_[0] ^= s_[3];
      s_[2] ^= t;
      s_[3] = Rotl(s_[3], 45);
      return result;
    }

   private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
  };
  Generator rng_;
  std::vector<MarketListener*> listeners_;
};

}  // namespace kestrun::sim
