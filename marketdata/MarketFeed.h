#pragma once

#include <functional>
#include <string_view>

#include "broker/CTws.h"
#include "broker/TwsEvents.h"
#include "config/AppliedSettings.h"
#include "kit/Controls.h"
#include "kit/ReportList.h"
#include "kit/TwsIndex.h"
#include "marketdata/CTwsMarketDataLink.h"
#include "marketdata/MarketState.h"
#include "marketdata/QuoteFreshness.h"
#include "marketdata/TickProcessor.h"
#include "marketdata/Ticker.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Timers.h"
#include "status/StatusReporter.h"

namespace kestrun {

class DepthWindows;

// TWS1's market data in one piece: the market state, the ticker and the tick
// processor, fed by the link itself. Every price, size and depth event of
// TWS1 comes here straight from the link and goes on from here to the quote
// list, the stale mark and the depth windows (plain depth and ladder): none
// of it passes through the main window. The main window builds one for the
// run, attaches the depth windows once they exist, and forwards the few
// connection events whose order it keeps (contract details, linked, closed,
// answering, notices). Only TWS1 carries market data: those events of TWS2
// and TWS3 are ignored here.
class MarketFeed final : public MarketDataEvents {
 public:
  struct Seams {
    // All but open_depth_window, which the feed answers itself with the
    // attached depth windows.
    Ticker::Seams ticker;
    // A new minute of ticks (TickProcessor::Seams::check_end_of_day).
    std::function<void(const LocalTime&)> check_end_of_day;
    // The stale mark's text, for the main window (the ladder's caption
    // shows it as well).
    std::function<void(std::string_view mark)> stale_mark_changed;
  };

  MarketFeed(CTws& tws1, const AppliedSettings& settings, ReportList& quote_list,
             StatusReporter& status, Prompter& prompter, Timers& timers, const Clock& clock,
             Seams seams);
  ~MarketFeed() override;
  MarketFeed(const MarketFeed&) = delete;
  MarketFeed& operator=(const MarketFeed&) = delete;

  // Where TWS1's depth events and the ladder's prices go from now on;
  // nullptr before the windows are built and once they are gone.
  void AttachDepthWindows(DepthWindows* windows) { depth_ = windows; }

  MarketState& market() { return market_; }
  const MarketState& market() const { return market_; }
  Ticker& ticker() { return ticker_; }
  TickProcessor& ticks() { return ticks_; }
  // TWS1's depth requests, for the depth windows.
  DepthLink& depth_link() { return link_; }
  QuoteFreshness& freshness() { return freshness_; }

  // TWS1's market data, from the link.
  void tickPrice(int ticker_id, int tick_type, double price, int can_auto_execute) override;
  void tickSize(int ticker_id, int tick_type, int size) override;
  void marketDepth(int ticker_id, int position, int operation, int side, double price,
                   int size) override;

  // Forwarded by the main window, in its order of handlers.
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& details);
  // After the main window's own next-valid-id work (the account is linked).
  void nextValidId(TwsIndex tws);
  // A lost link and the console's error and notice codes, for the stale mark.
  void connectionClosed(TwsIndex tws);
  void linkAnswering(TwsIndex tws, bool answering);
  void errorMessage(TwsIndex tws, int code);

  // The "On"/"Off" radios and the quote list; false for anything else.
  bool OnControlEvent(const ControlEvent& event) { return ticker_.OnControlEvent(event); }

 private:
  Ticker::Seams TickerSeams(Ticker::Seams seams);
  QuoteFreshness::Seams FreshnessSeams(
      std::function<void(std::string_view mark)> stale_mark_changed);
  TickProcessor::Seams TickSeams(std::function<void(const LocalTime&)> check_end_of_day);
  bool ResubscribeDepth();

  CTws& tws1_;
  MarketState market_;
  CTwsMarketDataLink link_;
  Ticker ticker_;
  TickProcessor ticks_;
  QuoteFreshness freshness_;
  DepthWindows* depth_ = nullptr;
};

}  // namespace kestrun
