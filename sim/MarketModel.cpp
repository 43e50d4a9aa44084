#include "sim/MarketModel.h"

#include <algorithm>

namespace kestrun::sim {

MarketModel::MarketModel(const InstrumentCatalogue& catalogue, std::uint64_t seed)
    : catalogue_(catalogue), rng_(seed) {
  states_.resize(static_cast<std::size_t>(catalogue.size()));
  for (int i = 0; i < catalogue.size(); ++i) {
    const Instrument& in = catalogue.at(i);
    const std::int64_t mid = in.TicksOf(in.start_price);
    InstrumentState& s = states_[static_cast<std::size_t>(i)];
    // Yesterday's close a few ticks off today's opening quote.
    s.close_ticks = mid + static_cast<std::int64_t>(Random(21)) - 10;
    s.open_ticks = mid;
    BuildBook(i, mid, mid + 1, RandomLevelSize(in), RandomLevelSize(in));
    s.last_ticks = mid;
    s.high_ticks = mid;
    s.low_ticks = mid;
  }
}

void MarketModel::BuildBook(InstrumentIndex i, std::int64_t bid_ticks, std::int64_t ask_ticks,
                            double bid_size, double ask_size) {
  const Instrument& in = catalogue_.at(i);
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  s.bids.clear();
  s.asks.clear();
  for (int k = 0; k < kBookRows; ++k) {
    if (bid_ticks - k > 0)
      s.bids.push_back({bid_ticks - k, k == 0 ? bid_size : RandomLevelSize(in)});
    s.asks.push_back({ask_ticks + k, k == 0 ? ask_size : RandomLevelSize(in)});
  }
}

void MarketModel::Step() {
  for (int i = 0; i < catalogue_.size(); ++i) StepInstrument(i);
}

void MarketModel::PrintTrade(InstrumentState& s, std::int64_t price_ticks, double size,
                             MarketChange& change) {
  s.last_ticks = price_ticks;
  s.last_size = size;
  s.volume += size;
  ++s.trade_count;
  change.last = true;
  change.volume = true;
  if (!s.has_trade || price_ticks > s.high_ticks) {
    s.high_ticks = price_ticks;
    change.high = true;
  }
  if (!s.has_trade || price_ticks < s.low_ticks) {
    s.low_ticks = price_ticks;
    change.low = true;
  }
  s.has_trade = true;
}

void MarketModel::StepInstrument(InstrumentIndex i) {
  const Instrument& in = catalogue_.at(i);
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  MarketChange change;
  change.instrument = i;
  if (s.bids.empty() || s.asks.empty()) return;

  const std::uint64_t roll = Random(100);
  const bool wide = s.AskTicks() - s.BidTicks() > 1;
  if (roll < 45) {
    // A trade at the bid (a seller) or at the ask (a buyer).
    const bool at_ask = Random(2) == 1;
    std::vector<BookLevel>& side = at_ask ? s.asks : s.bids;
    BookLevel& best = side.front();
    const double size = std::min(
        best.size, static_cast<double>(1 + Random(static_cast<std::uint64_t>(in.max_trade_size))));
    PrintTrade(s, best.price_ticks, size, change);
    best.size -= size;
    change.book = true;
    if (best.size <= 0.0) {
      // The level is used up: that side moves one tick away, a new level
      // appears at the far end of the book.
      side.erase(side.begin());
      const std::int64_t far = side.empty() ? (at_ask ? s.last_ticks + 1 : s.last_ticks - 1)
                                            : side.back().price_ticks + (at_ask ? 1 : -1);
      if (far > 0) side.push_back({far, RandomLevelSize(in)});
      if (side.empty()) return Publish(change);
      if (at_ask) {
        change.ask = true;
      } else {
        change.bid = true;
      }
    }
    if (at_ask) {
      change.ask_size = true;
    } else {
      change.bid_size = true;
    }
  } else if (wide && roll < 80) {
    // Someone improves the quote inside the spread.
    const bool on_ask = Random(2) == 1;
    std::vector<BookLevel>& side = on_ask ? s.asks : s.bids;
    const std::int64_t price = on_ask ? s.AskTicks() - 1 : s.BidTicks() + 1;
    side.insert(side.begin(), BookLevel{price, RandomLevelSize(in)});
    if (side.size() > static_cast<std::size_t>(kBookRows)) side.pop_back();
    change.book = true;
    if (on_ask) {
      change.ask = change.ask_size = true;
    } else {
      change.bid = change.bid_size = true;
    }
  } else {
    // Resting size comes and goes somewhere in the book.
    const bool on_ask = Random(2) == 1;
    std::vector<BookLevel>& side = on_ask ? s.asks : s.bids;
    const std::size_t row = static_cast<std::size_t>(Random(side.size()));
    const double size = RandomLevelSize(in);
    if (side[row].size == size) return;
    side[row].size = size;
    change.book = true;
    if (row == 0) {
      if (on_ask) {
        change.ask_size = true;
      } else {
        change.bid_size = true;
      }
    }
  }
  Publish(change);
}

void MarketModel::SetQuote(InstrumentIndex i, double bid, double ask, double bid_size,
                           double ask_size) {
  const Instrument& in = catalogue_.at(i);
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  const auto old_bid = s.BidTicks();
  const auto old_ask = s.AskTicks();
  const auto old_bid_size = s.BidSize();
  const auto old_ask_size = s.AskSize();
  BuildBook(i, in.TicksOf(bid), in.TicksOf(ask), bid_size, ask_size);
  MarketChange change;
  change.instrument = i;
  change.book = true;
  change.bid = s.BidTicks() != old_bid;
  change.ask = s.AskTicks() != old_ask;
  change.bid_size = change.bid || s.BidSize() != old_bid_size;
  change.ask_size = change.ask || s.AskSize() != old_ask_size;
  Publish(change);
}

void MarketModel::ApplyDepth(InstrumentIndex i, int side, int position, int operation, double price,
                             double size) {
  const Instrument& in = catalogue_.at(i);
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  std::vector<BookLevel>& rows = side == 1 ? s.bids : s.asks;
  if (position < 0 || position >= kBookRows) return;
  const auto at = static_cast<std::size_t>(position);
  const BookLevel level{in.TicksOf(price), size};
  const auto old_bid = s.BidTicks();
  const auto old_ask = s.AskTicks();
  const auto old_bid_size = s.BidSize();
  const auto old_ask_size = s.AskSize();
  if (operation == 0) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(at, rows.size())), level);
    if (rows.size() > static_cast<std::size_t>(kBookRows)) rows.pop_back();
  } else if (operation == 1) {
    if (at < rows.size()) {
      rows[at] = level;
    } else {
      rows.push_back(level);
    }
  } else if (operation == 2) {
    if (at < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    return;
  }
  MarketChange change;
  change.instrument = i;
  change.book = true;
  change.bid = s.BidTicks() != old_bid;
  change.ask = s.AskTicks() != old_ask;
  change.bid_size = change.bid || s.BidSize() != old_bid_size;
  change.ask_size = change.ask || s.AskSize() != old_ask_size;
  Publish(change);
}

void MarketModel::ClearBook(InstrumentIndex i) {
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  s.bids.clear();
  s.asks.clear();
}

void MarketModel::Trade(InstrumentIndex i, double price, double size) {
  const Instrument& in = catalogue_.at(i);
  InstrumentState& s = states_[static_cast<std::size_t>(i)];
  MarketChange change;
  change.instrument = i;
  PrintTrade(s, in.TicksOf(price), size, change);
  Publish(change);
}

void MarketModel::AddListener(MarketListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void MarketModel::RemoveListener(MarketListener* listener) { std::erase(listeners_, listener); }

void MarketModel::Publish(const MarketChange& change) {
  // Indexed so that a listener added while others are told is told too.
  for (std::size_t k = 0; k < listeners_.size(); ++k) listeners_[k]->OnMarketChanged(change);
}

}  // namespace kestrun::sim
