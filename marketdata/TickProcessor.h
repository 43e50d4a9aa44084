#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "config/AppliedSettings.h"
#include "kit/Palette.h"
#include "kit/ReportList.h"
#include "marketdata/MarketState.h"
#include "platform/Clock.h"
#include "status/StatusReporter.h"

namespace kestrun {

// The broker's tick types that the program handles.
namespace tick_type {
inline constexpr int kBidSize = 0;
inline constexpr int kBid = 1;
inline constexpr int kAsk = 2;
inline constexpr int kAskSize = 3;
inline constexpr int kLast = 4;
inline constexpr int kLastSize = 5;
inline constexpr int kHigh = 6;
inline constexpr int kLow = 7;
inline constexpr int kVolume = 8;
inline constexpr int kClose = 9;
}  // namespace tick_type

// Turns TWS1's price and size ticks into the market state, the cells of the
// main window's quote list and a per-minute trade volume with its alerts.
// The size ticks are also the program's minute clock: the first one of each
// new minute raises the volume alerts and runs the end-of-day check.
//
// Every tick is handled at once; the quote list tells its observers once
// per tick at most, however many cells the tick wrote. Once the cells hold
// their first texts, a tick allocates nothing.
class TickProcessor {
 public:
  // What later work fills in. An empty seam does nothing.
  struct Seams {
    // The end-of-day rules, with the local time of the first size tick of
    // the new minute; called after the volume alerts and before the minute
    // volume is reset.
    std::function<void(const LocalTime&)> check_end_of_day;
    // The price ladder, where it is open (the ladder decides that itself):
    // a new bid or ask price (only when it differs from the previous one)
    // re-prices its rows; every last price moves its current price, shown
    // in the trend colour; a trade with the ladder open and a last price
    // records its activity and book-at-entry counts.
    std::function<void(double bid)> ladder_bid_changed;
    std::function<void(double ask)> ladder_ask_changed;
    std::function<void(double last, Color trend)> ladder_last;
    std::function<void(double last, int size, std::string_view size_text)> ladder_trade;
  };

  TickProcessor(MarketState& market, const AppliedSettings& settings, ReportList& quote_list,
                StatusReporter& status, const Clock& clock, Seams seams);
  TickProcessor(const TickProcessor&) = delete;
  TickProcessor& operator=(const TickProcessor&) = delete;

  // TWS1's events. Only one subscription exists, so the ticker id is not
  // compared with anything; the auto-execute flag is not used.
  void OnTickPrice(int ticker_id, int type, double price, int can_auto_execute);
  void OnTickSize(int ticker_id, int type, int size);

  void ProcessPriceTick(int type, double price);
  void ProcessSizeTick(int type, int size);

  int minuteVolume() const { return minute_volume_; }
  int currentMinute() const { return current_minute_; }

  // Texts shown to the trader.
  static constexpr std::string_view kUnknownTickText = "Unknown ticker message";
  // No contract trades at or above this: a quote there is the console's
  // fault, never a price to send an order at.
  static constexpr double kHighestPrice = 1e9;
  static constexpr std::string_view kLowVolumeText = ": Low Volume in the last minute...";
  static constexpr std::string_view kHighVolumeText = ": High Volume in the last minute...";

 private:
  // "%H:%M:%S" of now, formatted again only when the second changes.
  std::string_view TimeText(const LocalTime& t);
  void WritePrice(int column, double price, Color text);
  void WriteTime(std::string_view time_text, Color background);
  void WriteMinuteVolume();
  void CloseTick(double close);
  // False for a price no contract trades at (not a number, infinite,
  // absurdly high): told once until that quote is sound again.
  bool SoundPrice(int type, double price);
  void MinuteCheck(const LocalTime& t, std::string_view time_text);

  MarketState& market_;
  const AppliedSettings& settings_;
  ReportList& quote_list_;
  StatusReporter& status_;
  const Clock& clock_;
  Seams seams_;

  // Kept for the whole run: neither stopping the ticker nor opening the
  // ladder resets them.
  double previous_bid_ = 0.0;
  double previous_ask_ = 0.0;
  double previous_last_ = 0.0;
  std::uint32_t unsound_told_ = 0;  // one bit per tick type told
  int minute_volume_ = 0;
  int current_minute_ = 0;

  // Formatted time of the last tick, reused within the same second.
  char time_text_[16] = {};
  std::size_t time_text_size_ = 0;
  std::int64_t time_text_second_ = -1;
};

}  // namespace kestrun
