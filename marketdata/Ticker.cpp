/*
 * Keeps one market-data subscription and turns contract details into the tick size, point value
 * and whole-tick exit distances held in the shared market state. A start, from the On radio or the
 * next valid id, requests data under the configured ticker id and records that id; cancelling and
 * resubscribing use the recorded one. The start-up timer then polls the market state until a quote
 * and a tick size are present and calls the depth-window seam. Contract details call the same seam
 * themselves once the tick size proves usable.
 */
#include "marketdata/Ticker.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "kit/Format.h"
#include "marketdata/QuoteList.h"

namespace kestrun {

Ticker::Ticker(MarketState& market, MarketDataLink& tws1, const AppliedSettings& settings,
               ReportList& quote_list, StatusReporter& status, Prompter& prompter, Timers& timers,
               Seams seams)
    : market_(market),
      tws1_(tws1),
      settings_(settings),
      quote_list_(quote_list),
      status_(status),
      prompter_(prompter),
      timers_(timers),
      seams_(std::move(seams)) {}

// The timer's callback captures this object, so it must not outlive it.
Ticker::~Ticker() { StopStartupTimer(); }

void Ticker::RunSettingsCommand() {
  if (seams_.run_settings_command) seams_.run_settings_command();
}

void Ticker::StartTicker() {
  if (!tws1_.IsConnected()) {
    status_.AddStatusLine(kNotConnectedText, StatusKind::Notice);
    StopTicker();
    return;
  }
  if (settings_.contract.symbol.empty()) RunSettingsCommand();
  // Tested after the settings command, so a ticker that became active while the command ran is not
  // subscribed a second time.
  if (market_.tickerActive) return;

  const ContractDescription& c = settings_.contract;
  const int ticker_id = settings_.tickerId;
  tws1_.requestMarketData(ticker_id, c.symbol, c.securityType, c.expiry, c.strike, c.right,
                          c.multiplier, c.exchange, c.primaryExchange, c.currency);
  market_.tickerActive = true;
  market_.subscribedTickerId = ticker_id;

  caption_suffix_ = Format(" (Symbol %s-%s)", c.exchange.c_str(), c.symbol.c_str());
  if (seams_.caption_suffix_changed) seams_.caption_suffix_changed(caption_suffix_);

  timers_.Start(kStartupTimer, kStartupTimerPeriod_ms, [this] { OnStartupTimer(); });
}

void Ticker::TickerOn() {
  if (!tws1_.IsConnected()) return;
  // Only an id of exactly 0 asks for the settings. If the id is still not positive afterwards, the
  // ticker stays off.
  if (settings_.tickerId == 0) RunSettingsCommand();
  // StartTicker marks the ticker active itself, and only once it has
  // actually subscribed.
  if (!market_.tickerActive && settings_.tickerId > 0) StartTicker();
}

void Ticker::StopTicker() {
  // The subscription is cancelled under the id it was made with: the
  // configured id may have been changed by the settings since.
  if (!market_.tickerActive || market_.subscribedTickerId <= 0) return;
  tws1_.cancelMarketData(market_.subscribedTickerId);

  quote_list_.Freeze();
  for (int column = 0; column < quote_list_.ColumnCount(); ++column) {
    quote_list_.SetText(main_window::quote::kRowPrice, column, {});
    quote_list_.SetText(main_window::quote::kRowSize, column, {});
  }
  quote_list_.Thaw();

  // Cleared only after the cancel, which needs the recorded id. From here on a second StopTicker
  // or a Resubscribe returns early.
  market_.tickerActive = false;
  market_.subscribedTickerId = 0;
  status_.AddStatusLine(kStoppedText, StatusKind::Info);
}

bool Ticker::Resubscribe(Resend how) {
  if (!market_.tickerActive || market_.subscribedTickerId <= 0 || !tws1_.IsConnected())
    return false;
  const ContractDescription& c = settings_.contract;
  if (how == Resend::CancelFirst) tws1_.cancelMarketData(market_.subscribedTickerId);
  // The contract is read afresh from the settings, while the id stays the one recorded at the
  // start.
  tws1_.requestMarketData(market_.subscribedTickerId, c.symbol, c.securityType, c.expiry, c.strike,
                          c.right, c.multiplier, c.exchange, c.primaryExchange, c.currency);
  return true;
}

void Ticker::OnStartupTimer() {
  // An instrument that never trades keeps the timer waiting, silently; so
  // does a stopped ticker (after OFF its link is closed: a depth window
  // opened now would subscribe on it).
  if (!market_.tickerActive || !market_.HasQuoteAndTickSize()) return;
  // Stopped before the seam is called, so the timer cannot ask for the window again.
  timers_.Stop(kStartupTimer);
  if (seams_.open_depth_window) seams_.open_depth_window();
}

void Ticker::StopStartupTimer() {
  if (timers_.IsRunning(kStartupTimer)) timers_.Stop(kStartupTimer);
}

// Skips leading blanks and one plus sign, then lets from_chars read as far as the number goes: "
// 100" gives 100 and "1000x" gives 1000, the rest being ignored.
double ParseMultiplier(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over here.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0.0;
  const char* first = text.data() + i;
  const char* end = text.data() + text.size();
  // Only plain decimal numbers: "inf" or "nan" is no multiplier.
  if (first == end || !((*first >= '0' && *first <= '9') || *first == '.' || *first == '-')) {
    return 0.0;
  }
  const auto result = std::from_chars(first, end, value, std::chars_format::general);
  // A lone "-" or "." passes the first-character test and fails here, as does a number too large
  // for a double.
  if (result.ec != std::errc{} || !std::isfinite(value)) return 0.0;
  return value;
}

// Counts the ticks in the distance, drops the fraction and multiplies back. With a tick of 0.25,
// 1.30 is 5.2 ticks, cut to 5, giving 1.25; -1.30 gives -1.25. The nudge of 1e-9 follows the sign
// of the distance, so it works away from zero on both sides.
double AlignToTicks(double distance, double tick_size) {
  // Written as a negated comparison so that a NaN tick size is refused along with zero and
  // negative ones.
  if (!(tick_size > 0) || !std::isfinite(distance)) return 0.0;
  const double q = 1.0 / tick_size;
  // A whole number of ticks must not lose one to binary rounding
  // (0.29 x 100 = 28.999999999999996).
  const double ticks = q * distance + std::copysign(1e-9, distance);
  constexpr double kMaxTicks = std::numeric_limits<int>::max();
  // Converting a double outside the range of int is undefined, so such a count gives 0 before the
  // cast below.
  if (!(std::fabs(ticks) < kMaxTicks)) return 0.0;
  return static_cast<int>(ticks) * tick_size;
}

void Ticker::OnContractDetails(const ContractDetailsEvent& details) {
  const double point_value = ParseMultiplier(details.multiplier);
  // Stored before the tick size is judged, so the point value is updated even when the method
  // returns early.
  market_.pointValue = point_value;
  const double tick_value = point_value * details.min_tick;
  status_.AddStatusLine(Format("$Mult or point value:%s, US$ Tick Value:%.2f",
                               details.multiplier.c_str(), tick_value),
                        StatusKind::Info);
  status_.AddStatusLine(
      Format("Tick Size for %s is: %.3f", details.symbol.c_str(), details.min_tick),
      StatusKind::Info);

  // A negative or non-numeric minimum tick is as unusable as a missing one.
  const bool tick_known = details.min_tick > 0 && std::isfinite(details.min_tick);
  market_.tickSize = tick_known ? details.min_tick : 0.0;

  status_.AddStatusLine(
      Format("%s %s Exp:%s Mkt:%s", details.symbol.c_str(), details.security_type.c_str(),
             details.expiry.c_str(), details.exchange.c_str()),
      StatusKind::Info);
  status_.AddStatusLine(Format("Accepted orders for %s/%s: %s", details.exchange.c_str(),
                               details.symbol.c_str(), details.order_types.c_str()),
                        StatusKind::Info);

  // On this path the stop and limit distances and the limit sizes keep their former values, and
  // the depth window is not requested.
  if (!tick_known) {
    prompter_.Tell(kTickSizeMissingText);
    status_.WriteLog(kTickSizeMissingText);
    return;
  }

  const double tick = market_.tickSize;
  market_.stopDistance = AlignToTicks(settings_.stopPoints, tick);
  for (int i = 0; i < 3; ++i) {
    market_.limitDistance[i] = AlignToTicks(settings_.limitPoints[i], tick);
    market_.limitSize[i] = settings_.limitContracts[i];
  }
  if (seams_.open_depth_window) seams_.open_depth_window();
}

// An id of 0 ends here, so TickerOn's own request for the settings is not reached this way.
void Ticker::OnTws1NextValidId() {
  if (settings_.tickerId > 0) TickerOn();
}

void Ticker::OnTws1ConnectionLost() {
  // If the flag stayed set, StartTicker would return early at the next valid id and request
  // nothing.
  market_.tickerActive = false;
  market_.subscribedTickerId = 0;
  StopStartupTimer();
}

bool Ticker::OnControlEvent(const ControlEvent& event) {
  if (event.id == kOnRadioId && event.action == ControlAction::Click) {
    TickerOn();
    return true;
  }
  if (event.id == kOffRadioId && event.action == ControlAction::Click) {
    StopTicker();
    return true;
  }
  if (event.id == kQuoteListId) {
    if (event.action == ControlAction::CellClick) {
      if (seams_.select_order_type) seams_.select_order_type(OrderTypeForQuoteColumn(event.column));
      return true;
    }
    // A double click beside the cells arrives without a cell.
    if (event.action == ControlAction::CellDoubleClick ||
        event.action == ControlAction::DoubleClick) {
      // Without a running ticker either kind of double click opens the settings, wherever it
      // lands. With one running, only a real cell in the bid column buys; other double clicks are
      // consumed without effect.
      if (!market_.tickerActive) {
        RunSettingsCommand();
      } else if (event.action == ControlAction::CellDoubleClick && event.row >= 0 &&
                 event.column == main_window::quote::kColBid && seams_.buy_at_bid) {
        seams_.buy_at_bid();
      }
      return true;
    }
  }
  return false;
}

}  // namespace kestrun
