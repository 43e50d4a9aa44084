#pragma once

// The simulated console's instrument catalogue: a few futures (ES and NQ on
// CME, CL on NYMEX, YM on CBOT, GC on COMEX, each in its next contract months
// counted from a trading date) and a few SMART-routed stocks. Contract lookups by the fields a
// client sends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::sim {

using InstrumentIndex = int;

struct Instrument {
  int con_id = 0;
  std::string symbol;
  std::string sec_type;          // "FUT" or "STK"
  std::string contract_month;    // futures: yyyymm; empty for stocks
  std::string last_trade_date;   // futures: yyyymmdd; empty for stocks
  std::string exchange;          // "CME", "CBOT", "NYMEX", "COMEX" or "SMART"
  std::string primary_exchange;  // stocks: the listing exchange
  std::string currency = "USD";
  std::string local_symbol;  // "ESH7", "AAPL"
  std::string trading_class;
  std::string market_name;
  std::string long_name;
  std::string multiplier;  // text as contract details carry it; empty for stocks
  std::string valid_exchanges;
  std::string order_types;
  std::string time_zone_id;
  double min_tick = 0.01;
  // Prices live on an integer grid: price = ticks / ticks_per_unit * tick_numerator.
  // min_tick = tick_numerator / ticks_per_unit (0.25 = 1/4, 0.01 = 1/100).
  std::int64_t ticks_per_unit = 100;
  std::int64_t tick_numerator = 1;
  double start_price = 100.0;
  double point_value = 1.0;  // multiplier as a number (1 for stocks)
  int max_level_size = 50;   // book sizes are 1..max_level_size
  int max_trade_size = 5;    // trade sizes are 1..max_trade_size

  double PriceOf(std::int64_t ticks) const {
    return static_cast<double>(ticks * tick_numerator) / static_cast<double>(ticks_per_unit);
  }
  // Nearest grid point of a price.
  std::int64_t TicksOf(double price) const;
  bool IsFuture() const { return sec_type == "FUT"; }
};

// What a client names: any empty field (or 0 con_id) matches everything.
struct ContractQuery {
  int con_id = 0;
  std::string symbol;
  std::string sec_type;
  std::string expiry;  // yyyymm or yyyymmdd
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string multiplier;
};

class InstrumentCatalogue {
 public:
  // Futures months are the next ones whose last trading day is not before
  // the given date.
  InstrumentCatalogue(int year, int month, int day);

  const std::vector<Instrument>& all() const { return instruments_; }
  const Instrument& at(InstrumentIndex i) const {
    return instruments_[static_cast<std::size_t>(i)];
  }
  int size() const { return static_cast<int>(instruments_.size()); }

  // Every instrument the query matches, in catalogue order.
  std::vector<InstrumentIndex> Match(const ContractQuery& query) const;
  // The one instrument the query names; -1 when none or ambiguous.
  InstrumentIndex FindUnique(const ContractQuery& query) const;

 private:
  // Which months are listed, and how the last trading day is found.
  enum class Schedule {
    Quarterly,   // March, June, September, December; the third Friday
    Crude,       // every month; before the 25th of the month before
    EvenMonths,  // February, April, ...; the third last business day
  };
  void AddFuture(std::string_view symbol, std::string_view exchange, std::string_view long_name,
                 double min_tick, std::int64_t ticks_per_unit, std::int64_t tick_numerator,
                 std::string_view multiplier, double start_price, Schedule schedule, int months,
                 int year, int month, int day);
  void AddStock(std::string_view symbol, std::string_view primary, std::string_view long_name,
                double start_price);

  std::vector<Instrument> instruments_;
  int next_con_id_ = 495512551;
};

// The third Friday of a month, as yyyymmdd day of month.
int ThirdFriday(int year, int month);

}  // namespace kestrun::sim
