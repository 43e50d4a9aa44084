#include "marketdata/TickProcessor.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "marketdata/CellText.h"

namespace kestrun {

namespace {

namespace q = main_window::quote;

Color TrendColor(double price, double previous) {
  if (price > previous) return palette::kBlue;
  if (price < previous) return palette::kRed;
  return palette::kBlack;
}

}  // namespace

TickProcessor::TickProcessor(MarketState& market, const AppliedSettings& settings,
                             ReportList& quote_list, StatusReporter& status, const Clock& clock,
                             Seams seams)
    : market_(market),
      settings_(settings),
      quote_list_(quote_list),
      status_(status),
      clock_(clock),
      seams_(std::move(seams)) {}

void TickProcessor::OnTickPrice(int /*ticker_id*/, int type, double price,
                                int /*can_auto_execute*/) {
  ProcessPriceTick(type, price);
}

void TickProcessor::OnTickSize(int /*ticker_id*/, int type, int size) {
  ProcessSizeTick(type, size);
}

std::string_view TickProcessor::TimeText(const LocalTime& t) {
  const std::int64_t second_of_run =
      DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  if (second_of_run != time_text_second_) {
    const auto two = [this](std::size_t at, int v) {
      v = v < 0 ? 0 : v % 100;
      time_text_[at] = static_cast<char>('0' + v / 10);
      time_text_[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, t.hour);
    time_text_[2] = ':';
    two(3, t.minute);
    time_text_[5] = ':';
    two(6, t.second);
    time_text_size_ = 8;
    time_text_second_ = second_of_run;
  }
  return {time_text_, time_text_size_};
}

void TickProcessor::WritePrice(int column, double price, Color text) {
  quote_list_.SetText(q::kRowPrice, column, PriceText(price).view());
  quote_list_.SetCellColors(q::kRowPrice, column, text, palette::kWhite);
}

void TickProcessor::WriteTime(std::string_view time_text, Color background) {
  quote_list_.SetText(q::kRowSize, q::kColTickDown, time_text);
  quote_list_.SetCellColors(q::kRowSize, q::kColTickDown, palette::kWhite, background);
}

void TickProcessor::WriteMinuteVolume() {
  quote_list_.SetText(q::kRowSize, q::kColTickUp, IntText(minute_volume_).view());
  quote_list_.SetCellColors(q::kRowSize, q::kColTickUp, palette::kWhite, palette::kDarkRed);
}

bool TickProcessor::SoundPrice(int type, double price) {
  const std::uint32_t bit = type >= 0 && type < 32 ? 1u << type : 0u;
  if (std::isfinite(price) && price < kHighestPrice) {
    unsound_told_ &= ~bit;
    return true;
  }
  if ((unsound_told_ & bit) == 0) {
    const char* name = type == tick_type::kBid    ? "bid"
                       : type == tick_type::kAsk  ? "ask"
                       : type == tick_type::kLast ? "last price"
                                                  : "price";
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, price);
    status_.AddStatusLine(Format("TWS1: the console sent a %s of %.*s; it is not used", name,
                                 static_cast<int>(written.ptr - number), number),
                          StatusKind::Alert);
  }
  unsound_told_ |= bit;
  return false;
}

void TickProcessor::ProcessPriceTick(int type, double price) {
  // 0 and below mean no price; NaN is told as a price no contract trades at.
  if (!(price > 0) && !std::isnan(price)) return;
  if (!SoundPrice(type, price)) return;
  FrozenFor frozen(quote_list_);
  const LocalTime now = clock_.Local();
  WriteTime(TimeText(now), palette::kDarkRed);

  switch (type) {
    case tick_type::kBid: {
      market_.bid = price;
      if (price != previous_bid_ && seams_.ladder_bid_changed) seams_.ladder_bid_changed(price);
      WritePrice(q::kColTickDown, price - market_.tickSize, palette::kNavy);
      WritePrice(q::kColBid, price, TrendColor(price, previous_bid_));
      previous_bid_ = price;
      break;
    }
    case tick_type::kAsk: {
      market_.ask = price;
      if (price != previous_ask_ && seams_.ladder_ask_changed) seams_.ladder_ask_changed(price);
      WritePrice(q::kColTickUp, price + market_.tickSize, palette::kNavy);
      WritePrice(q::kColAsk, price, TrendColor(price, previous_ask_));
      previous_ask_ = price;
      break;
    }
    case tick_type::kLast: {
      market_.last = price;
      const Color trend = TrendColor(price, previous_last_);
      if (seams_.ladder_last) seams_.ladder_last(price, trend);
      WritePrice(q::kColLast, price, trend);
      previous_last_ = price;
      break;
    }
    case tick_type::kHigh:
      market_.high = price;
      break;
    case tick_type::kLow:
      market_.low = price;
      break;
    case tick_type::kClose:
      CloseTick(price);
      break;
    default:
      status_.AddStatusLine(kUnknownTickText, StatusKind::Info);
      break;
  }
}

void TickProcessor::CloseTick(double close) {
  const double last = market_.last;
  const double range = std::fabs(close - last);
  status_.AddStatusLine(
      Format("Last EOD Close: %.3f, Current range from Last EOD Close: %.3f", close, range),
      StatusKind::Info);
  // A quiet day (within 1% of the close) gets the narrow span. Before the
  // first trade last is 0, so the wide span is taken.
  const bool quiet = last * 0.01 > range;
  if (settings_.contract.securityType == "FUT") {
    market_.adjustmentSpan = quiet ? 10.0 : 20.0;
  } else {
    market_.adjustmentSpan = quiet ? 30.0 : 60.0;
  }
}

void TickProcessor::MinuteCheck(const LocalTime& t, std::string_view time_text) {
  if (t.minute == current_minute_) return;
  const bool alerts_on = settings_.volumeAlerts;
  if (alerts_on && minute_volume_ < settings_.lowVolume) {
    std::string line(time_text);
    line += kLowVolumeText;
    status_.AddStatusLine(line, StatusKind::Info);
  }
  if (alerts_on && minute_volume_ > settings_.peakVolume) {
    std::string line(time_text);
    line += kHighVolumeText;
    status_.AddStatusLine(line, StatusKind::Info);
  }
  if (seams_.check_end_of_day) seams_.check_end_of_day(t);
  current_minute_ = t.minute;
  minute_volume_ = 0;
  WriteMinuteVolume();
}

void TickProcessor::ProcessSizeTick(int type, int size) {
  FrozenFor frozen(quote_list_);
  const LocalTime now = clock_.Local();
  const std::string_view time_text = TimeText(now);
  MinuteCheck(now, time_text);

  const NumberText size_text = IntText(size);
  switch (type) {
    case tick_type::kBidSize:
      quote_list_.SetText(q::kRowSize, q::kColBid, size_text.view());
      WriteTime(time_text, palette::kDarkRed);
      break;
    case tick_type::kAskSize:
      WriteTime(time_text, palette::kDarkRed);
      quote_list_.SetText(q::kRowSize, q::kColAsk, size_text.view());
      break;
    case tick_type::kLastSize: {
      WriteTime(time_text, palette::kRed);
      if (market_.last > 0 && seams_.ladder_trade) {
        seams_.ladder_trade(market_.last, size, size_text.view());
      }
      quote_list_.SetText(q::kRowSize, q::kColLast, size_text.view());
      // Saturates rather than wrapping on an absurd feed.
      const std::int64_t sum = static_cast<std::int64_t>(minute_volume_) + size;
      minute_volume_ = sum > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                       : sum < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                               : static_cast<int>(sum);
      WriteMinuteVolume();
      break;
    }
    default:
      break;
  }
}

}  // namespace kestrun
