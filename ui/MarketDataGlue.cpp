/*
 * Feeds the first link's events to the ticker, the tick processor and the freshness watch. The
 * ticker and the tick processor work on the same MarketState, and its active flag and subscribed
 * id decide which ticks count as fresh quotes.
 */
#include "ui/MarketDataGlue.h"

namespace kestrun {

// The header declares market_ and link_ ahead of the members that are handed them, and members are
// built in that order, so keep it. The lambda holds `this`, which is why the object must not be
// copied.
MarketDataGlue::MarketDataGlue(CTws& tws1, const AppliedSettings& settings, ReportList& quote_list,
                               StatusReporter& status, Prompter& prompter, Timers& timers,
                               const Clock& clock, Seams seams)
    : link_(tws1),
      ticker_(market_, link_, settings, quote_list, status, prompter, timers,
              std::move(seams.ticker)),
      ticks_(market_, settings, quote_list, status, clock, std::move(seams.ticks)),
      freshness_(quote_list, status,
                 QuoteFreshness::Seams{
                     [this](bool cancel_first) {
                       return ticker_.Resubscribe(cancel_first ? Ticker::Resend::CancelFirst
                                                               : Ticker::Resend::RequestOnly);
                     },
                     std::move(seams.resubscribe_depth), std::move(seams.stale_mark_changed)}) {}

void MarketDataGlue::tickPrice(TwsIndex tws, int ticker_id, int type, double price,
                               int can_auto_execute) {
  if (tws != TwsIndex::Tws1) return;
  ticks_.OnTickPrice(ticker_id, type, price, can_auto_execute);
  // Tested after ticks_ has handled the tick. A tick that arrives under another id is still
  // processed but does not count towards freshness.
  if (market_.tickerActive && ticker_id == market_.subscribedTickerId) freshness_.OnTick();
}

void MarketDataGlue::tickSize(TwsIndex tws, int ticker_id, int type, int size) {
  if (tws != TwsIndex::Tws1) return;
  ticks_.OnTickSize(ticker_id, type, size);
  // Sizes count as prices do, so a market whose price stands still while its sizes change keeps
  // reporting fresh ticks.
  if (market_.tickerActive && ticker_id == market_.subscribedTickerId) freshness_.OnTick();
}

void MarketDataGlue::contractDetails(TwsIndex tws, const ContractDetailsEvent& details) {
  if (tws == TwsIndex::Tws1) ticker_.OnContractDetails(details);
}

void MarketDataGlue::connectionClosed(TwsIndex tws) {
  // Only quotes that were shown can go stale; a link that never carried the
  // ticker leaves the list as it is.
  if (tws == TwsIndex::Tws1 && market_.tickerActive) freshness_.OnTws1ConnectionLost();
}

void MarketDataGlue::linkAnswering(TwsIndex tws, bool answering) {
  // Passed on even without an active ticker, unlike a lost connection.
  if (tws == TwsIndex::Tws1) freshness_.OnTws1Answering(answering);
}

void MarketDataGlue::errorMessage(TwsIndex tws, int code) {
  if (tws == TwsIndex::Tws1) freshness_.OnTws1Notice(code);
}

void MarketDataGlue::nextValidId(TwsIndex tws) {
  if (tws == TwsIndex::Tws1) ticker_.OnTws1NextValidId();
}

}  // namespace kestrun
