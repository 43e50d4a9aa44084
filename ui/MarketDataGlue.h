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

// The main window's market data in one piece: the market state, the ticker
// on TWS1 and the tick processor, with the event-map entries that feed them.
// The main window owns one for the run and forwards to it; every event of
// TWS2 and TWS3 is ignored here, since only TWS1 carries market data.
class MarketDataGlue {
 public:
  struct Seams {
    Ticker::Seams ticker;
    TickProcessor::Seams ticks;
    // The depth subscription's re-request and the stale mark's text.
    std::function<bool(bool cancel_first)> resubscribe_depth;
    std::function<void(std::string_view mark)> stale_mark_changed;
  };

  MarketDataGlue(CTws& tws1, const AppliedSettings& settings, ReportList& quote_list,
                 StatusReporter& status, Prompter& prompter, Timers& timers, const Clock& clock,
                 Seams seams);
  MarketDataGlue(const MarketDataGlue&) = delete;
  MarketDataGlue& operator=(const MarketDataGlue&) = delete;

  MarketState& market() { return market_; }
  const MarketState& market() const { return market_; }
  Ticker& ticker() { return ticker_; }
  TickProcessor& ticks() { return ticks_; }
  // TWS1's depth requests, for the depth windows.
  DepthLink& depth_link() { return link_; }

  // Event map.
  void tickPrice(TwsIndex tws, int ticker_id, int type, double price, int can_auto_execute);
  void tickSize(TwsIndex tws, int ticker_id, int type, int size);
  void contractDetails(TwsIndex tws, const ContractDetailsEvent& details);
  // After the main window's own next-valid-id work (the account is linked).
  void nextValidId(TwsIndex tws);
  // A lost link and the console's error and notice codes, for the stale mark.
  void connectionClosed(TwsIndex tws);
  void linkAnswering(TwsIndex tws, bool answering);
  void errorMessage(TwsIndex tws, int code);
  QuoteFreshness& freshness() { return freshness_; }

  // The "On"/"Off" radios and the quote list; false for anything else.
  bool OnControlEvent(const ControlEvent& event) { return ticker_.OnControlEvent(event); }

 private:
  MarketState market_;
  CTwsMarketDataLink link_;
  Ticker ticker_;
  TickProcessor ticks_;
  QuoteFreshness freshness_;
};

}  // namespace kestrun
