#include "marketdata/MarketFeed.h"

#include "marketdata/DepthWindows.h"

namespace kestrun {

MarketFeed::MarketFeed(CTws& tws1, const AppliedSettings& settings, ReportList& quote_list,
                       StatusReporter& status, Prompter& prompter, Timers& timers,
                       const Clock& clock, Seams seams)
    : tws1_(tws1),
      link_(tws1),
      ticker_(market_, link_, settings, quote_list, status, prompter, timers,
              TickerSeams(std::move(seams.ticker))),
      ticks_(market_, settings, quote_list, status, clock,
             TickSeams(std::move(seams.check_end_of_day))),
      freshness_(quote_list, status, FreshnessSeams(std::move(seams.stale_mark_changed))) {
  tws1_.SetMarketDataEvents(this);
}

MarketFeed::~MarketFeed() { tws1_.SetMarketDataEvents(nullptr); }

// The ticker's own start opens the depth display in the background.
Ticker::Seams MarketFeed::TickerSeams(Ticker::Seams seams) {
  seams.open_depth_window = [this] {
    if (depth_ != nullptr) depth_->OpenDepthWindow(DepthOpening::Automatic);
  };
  return seams;
}

// A stale feed is asked for again; its mark shows on the main window and in
// the ladder's caption.
QuoteFreshness::Seams MarketFeed::FreshnessSeams(
    std::function<void(std::string_view mark)> stale_mark_changed) {
  QuoteFreshness::Seams s;
  s.resubscribe_ticker = [this](bool cancel_first) {
    return ticker_.Resubscribe(cancel_first ? Ticker::Resend::CancelFirst
                                            : Ticker::Resend::RequestOnly);
  };
  s.resubscribe_depth = [this](bool /*cancel_first*/) { return ResubscribeDepth(); };
  s.mark_changed = [this, shown = std::move(stale_mark_changed)](std::string_view mark) {
    if (shown) shown(mark);
    if (depth_ != nullptr) depth_->SetStaleMark(mark);
  };
  return s;
}

// The ladder follows the quotes and trades the tick processor takes in.
TickProcessor::Seams MarketFeed::TickSeams(std::function<void(const LocalTime&)> check_end_of_day) {
  TickProcessor::Seams s;
  s.check_end_of_day = std::move(check_end_of_day);
  s.ladder_bid_changed = [this](double bid) {
    if (depth_ != nullptr) depth_->OnBidChanged(bid);
  };
  s.ladder_ask_changed = [this](double ask) {
    if (depth_ != nullptr) depth_->OnAskChanged(ask);
  };
  s.ladder_last = [this](double last, Color trend) {
    if (depth_ != nullptr) depth_->OnLast(last, trend);
  };
  s.ladder_trade = [this](double last, int size, std::string_view size_text) {
    if (depth_ != nullptr) depth_->OnTrade(last, size, size_text);
  };
  return s;
}

// The books shown are dropped and asked for again; false when none is shown.
bool MarketFeed::ResubscribeDepth() {
  if (depth_ == nullptr || (depth_->depthWindow() == nullptr && depth_->ladder() == nullptr)) {
    return false;
  }
  depth_->OnTws1ConnectionLost();
  depth_->OnTws1Connected();
  return true;
}

void MarketFeed::tickPrice(int ticker_id, int type, double price, int can_auto_execute) {
  ticks_.OnTickPrice(ticker_id, type, price, can_auto_execute);
  if (market_.tickerActive && ticker_id == market_.subscribedTickerId) freshness_.OnTick();
}

void MarketFeed::tickSize(int ticker_id, int type, int size) {
  ticks_.OnTickSize(ticker_id, type, size);
  if (market_.tickerActive && ticker_id == market_.subscribedTickerId) freshness_.OnTick();
}

void MarketFeed::marketDepth(int ticker_id, int position, int operation, int side, double price,
                             int size) {
  if (depth_ != nullptr) depth_->OnMarketDepth(ticker_id, position, operation, side, price, size);
}

void MarketFeed::contractDetails(TwsIndex tws, const ContractDetailsEvent& details) {
  if (tws == TwsIndex::Tws1) ticker_.OnContractDetails(details);
}

void MarketFeed::connectionClosed(TwsIndex tws) {
  // Only quotes that were shown can go stale; a link that never carried the
  // ticker leaves the list as it is.
  if (tws == TwsIndex::Tws1 && market_.tickerActive) freshness_.OnTws1ConnectionLost();
}

void MarketFeed::linkAnswering(TwsIndex tws, bool answering) {
  if (tws == TwsIndex::Tws1) freshness_.OnTws1Answering(answering);
}

void MarketFeed::errorMessage(TwsIndex tws, int code) {
  if (tws == TwsIndex::Tws1) freshness_.OnTws1Notice(code);
}

void MarketFeed::nextValidId(TwsIndex tws) {
  if (tws == TwsIndex::Tws1) ticker_.OnTws1NextValidId();
}

}  // namespace kestrun
