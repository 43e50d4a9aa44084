#include "ui/MarketDataGlue.h"

namespace kestrun {

MarketDataGlue::MarketDataGlue(CTws& tws1, const AppliedSettings& settings,
                               ReportList& quote_list, StatusReporter& status, Prompter& prompter,
                               Timers& timers, const Clock& clock, Seams seams)
    : link_(tws1),
      ticker_(market_, link_, settings, quote_list, status, prompter, timers,
              std::move(seams.ticker)),
      ticks_(market_, settings, quote_list, status, clock, std::move(seams.ticks)) {}

void MarketDataGlue::tickPrice(TwsIndex tws, int ticker_id, int type, double price,
                               int can_auto_execute) {
  if (tws == TwsIndex::Tws1) ticks_.OnTickPrice(ticker_id, type, price, can_auto_execute);
}

void MarketDataGlue::tickSize(TwsIndex tws, int ticker_id, int type, int size) {
  if (tws == TwsIndex::Tws1) ticks_.OnTickSize(ticker_id, type, size);
}

void MarketDataGlue::contractDetails(TwsIndex tws, const ContractDetailsEvent& details) {
  if (tws == TwsIndex::Tws1) ticker_.OnContractDetails(details);
}

void MarketDataGlue::nextValidId(TwsIndex tws) {
  if (tws == TwsIndex::Tws1) ticker_.OnTws1NextValidId();
}

}  // namespace kestrun
