#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "config/AppliedSettings.h"
#include "kit/Controls.h"
#include "kit/MainWindowIds.h"
#include "kit/ReportList.h"
#include "marketdata/MarketDataLink.h"
#include "marketdata/MarketState.h"
#include "platform/Prompter.h"
#include "platform/Timers.h"
#include "status/StatusReporter.h"

namespace kestrun {

// The ticker's market-data subscription on TWS1 and the contract details
// that give the tick size, the point value and the tick-aligned exit
// distances. The main window owns one for the whole run and calls it from
// its event map, its radio buttons and quote list, TWS1's next valid id and
// its settings command (whose stop-ticker seam is StopTicker; the command
// compares the symbol and expiry and asks for the contract details itself).
//
// The ticker id and contract are read from the applied settings at the
// moment of use. At the first start of a session the symbol there is empty
// (the main window starts its applied settings with an empty contract), so
// the first start runs the settings command before subscribing.
class Ticker {
 public:
  // Controls of the main window that this class answers.
  static constexpr int kOnRadioId = main_window::kTickerOnRadio;
  static constexpr int kOffRadioId = main_window::kTickerOffRadio;
  static constexpr int kQuoteListId = main_window::kQuoteList;
  // The start-up timer: while it runs, it waits for a full quote and a tick
  // size, then opens the depth window once.
  static inline const TimerKey kStartupTimer{"main", main_window::kTimerTicker};
  static constexpr int kStartupTimerPeriod_ms = 1000;

  // What later work and the main window fill in. An empty seam does nothing.
  struct Seams {
    // The main window's settings command: runs the settings dialog modally
    // and, on OK, applies it. Used when no symbol or ticker id is set and by
    // a double click on the quote list while no ticker runs.
    std::function<void()> run_settings_command;
    // Opens or raises the depth window or the price ladder, as the advanced
    // depth flag says. Called by the start-up timer once the quote and the
    // tick size are known, and at the end of good contract details.
    std::function<void()> open_depth_window;
    // The caption suffix changed (" (Symbol GLOBEX-ES)"); the main window
    // shows its base caption followed by it.
    std::function<void(std::string_view suffix)> caption_suffix_changed;
    // Selects this entry of the Order Type box and applies it, as picking it
    // there would.
    std::function<void(std::string_view order_type)> select_order_type;
    // A double click on the quote list's "Bid" cell while quotes come: a
    // Long Entry at the bid ("Bid/Ask LMT"). Its first click only chose the
    // order type, so the double click sends one order.
    std::function<void()> buy_at_bid;
  };

  Ticker(MarketState& market, MarketDataLink& tws1, const AppliedSettings& settings,
         ReportList& quote_list, StatusReporter& status, Prompter& prompter, Timers& timers,
         Seams seams);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Subscribes on TWS1 (asking for the settings first when no symbol is
  // set), sets the caption suffix and starts the start-up timer.
  void StartTicker();
  // "On": starts the ticker when TWS1 is connected and a ticker id is set.
  void TickerOn();
  // "Off": cancels the subscription and blanks the quote list; the prices
  // keep their values so a depth window opened later still finds them.
  void StopTicker();
  // Asks for the running ticker's market data again under the same id,
  // keeping the quote list; false when no ticker runs or TWS1 is down.
  // `cancel_first` for a subscription the console may still hold.
  enum class Resend { RequestOnly, CancelFirst };
  bool Resubscribe(Resend how);

  // TWS1's contract details for the ticker.
  void OnContractDetails(const ContractDetailsEvent& details);

  // TWS1 reported its next valid id: the ticker starts by itself.
  void OnTws1NextValidId();
  // TWS1's connection was lost: the subscription is gone with it, so the
  // ticker counts as stopped (nothing is sent, the list keeps its last
  // prices) and the next valid id subscribes again.
  void OnTws1ConnectionLost();
  // The radios and the quote list's clicks; returns false for any other
  // control or action, which the main window handles itself.
  bool OnControlEvent(const ControlEvent& event);

  // Window destruction.
  void StopStartupTimer();

  const std::string& CaptionSuffix() const { return caption_suffix_; }

  // Texts shown to the trader.
  static constexpr std::string_view kNotConnectedText = "Not connected to TWS1";
  static constexpr std::string_view kStoppedText = "Ticker stopped";
  static constexpr std::string_view kTickSizeMissingText =
      "Tick size information is missing!.  Closing Kestrun is strongly recommended.";

 private:
  void OnStartupTimer();
  void RunSettingsCommand();

  MarketState& market_;
  MarketDataLink& tws1_;
  const AppliedSettings& settings_;
  ReportList& quote_list_;
  StatusReporter& status_;
  Prompter& prompter_;
  Timers& timers_;
  Seams seams_;
  std::string caption_suffix_;
};

// The leading number of a multiplier text ("50", " 100", "1000x"); an empty
// or non-numeric text gives 0.
double ParseMultiplier(std::string_view text);

// A distance in price units truncated toward zero to whole ticks. A value
// that is a whole number of ticks up to rounding noise keeps that number.
double AlignToTicks(double distance, double tick_size);

}  // namespace kestrun
