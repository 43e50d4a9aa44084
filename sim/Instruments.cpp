/*
 * Builds the list of futures and stocks the simulated consoles offer, dated from the day given to
 * the constructor, and finds the entries that fit a contract query. Last trading days come from
 * weekday arithmetic that knows weekends but no holidays. The constructor fills the list through
 * AddFuture and AddStock; Match then scans it in that order, and FindUnique accepts its result
 * only when exactly one entry fits.
 */
#include "sim/Instruments.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/Clock.h"

namespace kestrun::sim {
namespace {

constexpr char kMonthCodes[] = "FGHJKMNQUVXZ";

const char kFutureOrderTypes[] =
    "ACTIVETIM,AD,ADJUST,ALERT,ALLOC,AVGCOST,BASKET,COND,CONDORDER,DAY,DEACT,DEACTDIS,DEACTEOD,"
    "GAT,GTC,GTD,GTT,HID,ICE,IOC,LIT,LMT,MIT,MKT,MTL,NGCOMB,NONALGO,OCA,SCALE,SCALERST,SNAPMID,"
    "SNAPMKT,SNAPREL,STP,STPLMT,TRAIL,TRAILLIT,TRAILLMT,TRAILMIT,WHATIF";
const char kStockOrderTypes[] =
    "ACTIVETIM,AD,ADJUST,ALERT,ALGO,ALLOC,AVGCOST,BASKET,COND,CONDORDER,DARKONLY,DARKPOLL,DAY,"
    "DEACT,DEACTDIS,DEACTEOD,DIS,GAT,GTC,GTD,GTT,HID,IOC,LIT,LMT,LOC,MIT,MKT,MOC,MTL,NONALGO,OCA,"
    "OPG,PEGMID,POSTONLY,REL,SCALE,SCALERST,SNAPMID,SNAPMKT,SNAPREL,STP,STPLMT,TRAIL,TRAILLIT,"
    "TRAILLMT,TRAILMIT,WHATIF";

// 0 is Sunday, 6 Saturday. The 11 is 4 for that Thursday plus 7 to keep the sum positive for days
// before 1970: day 0 gives 4, day -1 gives 3.
int Weekday(int year, int month, int day) {
  const std::int64_t days = DaysFromCivil(year, month, day);
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

std::string TwoDigits(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + v / 10 % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

std::string Yyyymm(int year, int month) { return std::to_string(year) + TwoDigits(month); }
std::string Yyyymmdd(int year, int month, int day) { return Yyyymm(year, month) + TwoDigits(day); }

// Crude oil stops trading three business days before the 25th of the month
// before its contract month (one more back when the 25th is not a business day).
int CrudeLastTradeDay(int year, int month, int& out_month, int& out_year) {
  // January's contract ends in December of the year before, so the year is handed back along with
  // the month.
  out_month = month == 1 ? 12 : month - 1;
  out_year = month == 1 ? year - 1 : year;
  // For June 2025 the 25th of May is a Sunday, so the count starts from Friday the 23rd and passes
  // the 22nd and 21st to end on the 20th. It cannot run out of the month.
  int day = 25;
  while (Weekday(out_year, out_month, day) == 0 || Weekday(out_year, out_month, day) == 6) --day;
  int business = 0;
  while (business < 3) {
    --day;
    const int wd = Weekday(out_year, out_month, day);
    if (wd != 0 && wd != 6) ++business;
  }
  return day;
}

int DaysInMonth(int year, int month) {
  const int next_year = month == 12 ? year + 1 : year;
  const int next_month = month == 12 ? 1 : month + 1;
  return static_cast<int>(DaysFromCivil(next_year, next_month, 1) - DaysFromCivil(year, month, 1));
}

// Gold stops trading on the third last business day of its contract month.
int ThirdLastBusinessDay(int year, int month) {
  // The last day itself counts if it is a weekday, and the short circuit keeps weekends out of the
  // count. June 2025 ends on a Monday: the 30th, 27th and 26th count, so the 26th is returned.
  int day = DaysInMonth(year, month);
  int business = 0;
  for (;; --day) {
    const int wd = Weekday(year, month, day);
    if (wd != 0 && wd != 6 && ++business == 3) return day;
  }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: toupper is undefined for a negative char.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// No text counts as 1. Text that is not wholly a number gives -1, which equals no instrument's
// point value, so such a query finds nothing.
double MultiplierValue(std::string_view text) {
  if (text.empty()) return 1.0;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return -1.0;
  return v;
}

}  // namespace

std::int64_t Instrument::TicksOf(double price) const {
  // Rounds to the nearest tick because decimal prices are inexact in a double: 0.29 at 100 ticks
  // per unit comes out just under 29, and cutting it off would lose a tick.
  return static_cast<std::int64_t>(std::llround(price * static_cast<double>(ticks_per_unit) /
                                                static_cast<double>(tick_numerator)));
}

int ThirdFriday(int year, int month) {
  const int first = Weekday(year, month, 1);
  // 5 is Friday, and the 7 keeps the difference positive when the month starts on a Saturday. June
  // 2025 starts on a Sunday, so the first Friday is the 6th and the third the 20th.
  const int first_friday = 1 + (5 - first + 7) % 7;
  return first_friday + 14;
}

// The order of these calls fixes each instrument's index and contract id. Every future adds a set
// number of months whatever the day, so ES always takes the first two places, NQ the next two and
// CL three more. Inserting a call in the middle shifts all that follow.
InstrumentCatalogue::InstrumentCatalogue(int year, int month, int day) {
  // Each future on the exchange a console lists it under today (the old
  // GLOBEX is CME, and a console finds nothing under GLOBEX).
  AddFuture("ES", "CME", "E-mini S&P 500", 0.25, 4, 1, "50", 6000.0, Schedule::Quarterly, 2, year,
            month, day);
  AddFuture("NQ", "CME", "E-mini NASDAQ 100", 0.25, 4, 1, "20", 21000.0, Schedule::Quarterly, 2,
            year, month, day);
  AddFuture("CL", "NYMEX", "Light Sweet Crude Oil", 0.01, 100, 1, "1000", 70.0, Schedule::Crude, 3,
            year, month, day);
  AddStock("AAPL", "NASDAQ", "APPLE INC", 190.0);
  AddStock("MSFT", "NASDAQ", "MICROSOFT CORP", 420.0);
  AddStock("SPY", "ARCA", "SPDR S&P 500 ETF TRUST", 560.0);
  AddFuture("YM", "CBOT", "E-mini Dow Jones", 1.0, 1, 1, "5", 44000.0, Schedule::Quarterly, 2, year,
            month, day);
  AddFuture("GC", "COMEX", "Gold", 0.1, 10, 1, "100", 2600.0, Schedule::EvenMonths, 2, year, month,
            day);
}

void InstrumentCatalogue::AddFuture(std::string_view symbol, std::string_view exchange,
                                    std::string_view long_name, double min_tick,
                                    std::int64_t ticks_per_unit, std::int64_t tick_numerator,
                                    std::string_view multiplier, double start_price,
                                    Schedule schedule, int months, int year, int month, int day) {
  // As yyyymmdd numbers, dates compare in calendar order.
  const int today = year * 10000 + month * 100 + day;
  const bool quarterly = schedule == Schedule::Quarterly;
  int y = year;
  int m = month;
  int added = 0;
  while (added < months) {
    const bool listed = schedule == Schedule::Crude || (quarterly && m % 3 == 0) ||
                        (schedule == Schedule::EvenMonths && m % 2 == 0);
    if (listed) {
      // These differ from y and m only for crude, which stops trading in the month before its
      // contract month.
      int ly = y;
      int lm = m;
      int ld = 0;
      switch (schedule) {
        case Schedule::Quarterly:
          ld = ThirdFriday(y, m);
          break;
        case Schedule::Crude:
          ld = CrudeLastTradeDay(y, m, lm, ly);
          break;
        case Schedule::EvenMonths:
          ld = ThirdLastBusinessDay(y, m);
          break;
      }
      // A contract is still listed on its last trading day. On 21 May 2025 June crude, which ended
      // on the 20th, is passed over and the list starts with July; a month passed over uses up
      // neither an id nor a place in `added`.
      if (ly * 10000 + lm * 100 + ld >= today) {
        Instrument in;
        in.con_id = next_con_id_++;
        in.symbol = symbol;
        in.sec_type = "FUT";
        in.contract_month = Yyyymm(y, m);
        in.last_trade_date = Yyyymmdd(ly, lm, ld);
        in.exchange = exchange;
        in.currency = "USD";
        // June 2025 gives "ESM5". The year is one digit, so the name repeats after ten years.
        in.local_symbol =
            std::string(symbol) + kMonthCodes[m - 1] + static_cast<char>('0' + y % 10);
        in.trading_class = symbol;
        in.market_name = symbol;
        in.long_name = long_name;
        in.multiplier = multiplier;
        in.valid_exchanges = exchange;
        in.order_types = kFutureOrderTypes;
        in.time_zone_id = schedule == Schedule::Crude ? "US/Eastern" : "US/Central";
        in.min_tick = min_tick;
        in.ticks_per_unit = ticks_per_unit;
        in.tick_numerator = tick_numerator;
        // Later months trade a little higher (carry), on the grid.
        in.start_price = in.PriceOf(in.TicksOf(start_price * (1.0 + 0.01 * added)));
        in.point_value = MultiplierValue(multiplier);
        in.max_level_size = quarterly ? 60 : 40;
        in.max_trade_size = quarterly ? 8 : 5;
        instruments_.push_back(std::move(in));
        ++added;
      }
    }
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
}

void InstrumentCatalogue::AddStock(std::string_view symbol, std::string_view primary,
                                   std::string_view long_name, double start_price) {
  Instrument in;
  in.con_id = next_con_id_++;
  in.symbol = symbol;
  in.sec_type = "STK";
  in.exchange = "SMART";
  in.primary_exchange = primary;
  in.currency = "USD";
  in.local_symbol = symbol;
  in.trading_class = primary == "ARCA" ? std::string(symbol) : "NMS";
  in.market_name = in.trading_class;
  in.long_name = long_name;
  in.valid_exchanges =
      "SMART,AMEX,NYSE,CBOE,PHLX,ISE,CHX,ARCA,ISLAND,DRCTEDGE,BEX,BATS,EDGEA,IEX," +
      std::string(primary == "ARCA" ? "" : "NASDAQ,") + "LTSE,PEARL";
  in.order_types = kStockOrderTypes;
  in.time_zone_id = "US/Eastern";
  in.min_tick = 0.01;
  in.ticks_per_unit = 100;
  in.tick_numerator = 1;
  in.start_price = start_price;
  // Agrees with MultiplierValue, so a query that gives a multiplier of "1" still finds a stock.
  in.point_value = 1.0;
  in.max_level_size = 2000;
  in.max_trade_size = 300;
  instruments_.push_back(std::move(in));
}

std::vector<InstrumentIndex> InstrumentCatalogue::Match(const ContractQuery& q) const {
  std::vector<InstrumentIndex> out;
  for (int i = 0; i < size(); ++i) {
    const Instrument& in = at(i);
    // A contract id decides alone; the other fields of the query are not looked at.
    if (q.con_id != 0) {
      if (q.con_id == in.con_id) out.push_back(i);
      continue;
    }
    if (q.symbol.empty() && q.local_symbol.empty()) continue;  // a query must name something
    if (!q.symbol.empty() && !EqualNoCase(q.symbol, in.symbol)) continue;
    if (!q.local_symbol.empty() && !EqualNoCase(q.local_symbol, in.local_symbol)) continue;
    if (!q.sec_type.empty() && !EqualNoCase(q.sec_type, in.sec_type)) continue;
    if (!q.currency.empty() && !EqualNoCase(q.currency, in.currency)) continue;
    // A stock is found under SMART or its primary exchange, but not under the others in
    // valid_exchanges.
    if (!q.exchange.empty() && !EqualNoCase(q.exchange, in.exchange) &&
        !EqualNoCase(q.exchange, in.primary_exchange))
      continue;
    // Futures have no primary exchange, so naming one does not rule them out.
    if (!q.primary_exchange.empty() && !in.primary_exchange.empty() &&
        !EqualNoCase(q.primary_exchange, in.primary_exchange))
      continue;
    if (!q.expiry.empty()) {
      if (!in.IsFuture()) continue;
      // Six characters are read as the contract month, anything else as the exact last trading
      // date. June 2025 crude answers to "202506" and "20250520".
      if (q.expiry.size() == 6 ? q.expiry != in.contract_month : q.expiry != in.last_trade_date)
        continue;
    }
    // Compared as numbers, so "50.0" finds a "50".
    if (!q.multiplier.empty() && MultiplierValue(q.multiplier) != in.point_value) continue;
    out.push_back(i);
  }
  return out;
}

InstrumentIndex InstrumentCatalogue::FindUnique(const ContractQuery& query) const {
  const auto found = Match(query);
  // Both no match and several give -1, so callers must check before using it as an index. "ES"
  // alone fits two months and gives -1; adding the expiry settles it.
  return found.size() == 1 ? found.front() : -1;
}

}  // namespace kestrun::sim
