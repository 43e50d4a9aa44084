#include "marketdata/QuoteFreshness.h"

#include <utility>

#include "kit/MainWindowIds.h"
#include "kit/Palette.h"

namespace kestrun {

namespace q = main_window::quote;

QuoteFreshness::QuoteFreshness(ReportList& quote_list, StatusReporter& status, Seams seams)
    : quote_list_(quote_list), status_(status), seams_(std::move(seams)) {}

std::string_view QuoteFreshness::mark() const {
  switch (cause_) {
    case Cause::None:
      return {};
    case Cause::LinkDown:
      return kMarkLinkDown;
    case Cause::NotAnswering:
      return kMarkNotAnswering;
    case Cause::BrokerLost:
      return kMarkBrokerLost;
    case Cause::FarmBroken:
      return kMarkFarmBroken;
    case Cause::Resubscribed:
      return kMarkWaiting;
  }
  return {};
}

void QuoteFreshness::MarkStale(Cause cause) {
  const bool was_stale = stale();
  cause_ = cause;
  if (!was_stale) {
    // Old prices stay readable, in grey, so the trader sees where the market
    // was and that it is not there any more.
    for (int column = q::kColTickDown; column <= q::kColTickUp; ++column) {
      const ReportCell* cell = quote_list_.Cell(q::kRowPrice, column);
      saved_[static_cast<std::size_t>(column)] =
          cell != nullptr ? SavedColors{cell->text_color, cell->background} : SavedColors{};
      quote_list_.SetCellColors(q::kRowPrice, column, palette::kGrey150, palette::kWhite);
    }
  }
  if (seams_.mark_changed) seams_.mark_changed(mark());
}

void QuoteFreshness::Resubscribe(std::string_view line, bool cancel_first) {
  bool any = false;
  if (seams_.resubscribe_ticker && seams_.resubscribe_ticker(cancel_first)) any = true;
  if (seams_.resubscribe_depth && seams_.resubscribe_depth(cancel_first)) any = true;
  if (!any) {
    MarkStale(Cause::Resubscribed);
    return;
  }
  status_.AddStatusLine(line, StatusKind::Notice);
  status_.WriteLog(line);
  MarkStale(Cause::Resubscribed);
}

void QuoteFreshness::OnTws1ConnectionLost() { MarkStale(Cause::LinkDown); }

void QuoteFreshness::OnTws1Answering(bool answering) {
  if (!answering) {
    // A silent console sends no ticks either; a more telling cause stays.
    if (!stale() || cause_ == Cause::Resubscribed) MarkStale(Cause::NotAnswering);
    return;
  }
  // Speaking again is not yet ticking again: the next tick clears the mark.
  if (cause_ == Cause::NotAnswering) MarkStale(Cause::Resubscribed);
}

void QuoteFreshness::OnTws1Notice(int code) {
  switch (code) {
    case kBrokerLost:
      MarkStale(Cause::BrokerLost);
      break;
    case kRestoredDataLost:
      // The console kept none of the subscriptions.
      MarkStale(Cause::BrokerLost);
      Resubscribe(kRequestedAgainDataLost, false);
      break;
    case kRestoredDataKept:
      // The subscriptions survived; the next tick takes the mark away.
      if (cause_ == Cause::BrokerLost) MarkStale(Cause::Resubscribed);
      break;
    case kFarmBroken:
      MarkStale(Cause::FarmBroken);
      break;
    case kFarmOk:
      // Every connect reports the farm OK; only a farm that was broken has
      // dropped what it served.
      if (cause_ == Cause::FarmBroken) Resubscribe(kRequestedAgainFarmBack, true);
      break;
    default:
      break;
  }
}

void QuoteFreshness::OnTick() {
  if (!stale()) return;
  // A link that is down cannot tick; a tick means the data flows again.
  cause_ = Cause::None;
  for (int column = q::kColTickDown; column <= q::kColTickUp; ++column) {
    const ReportCell* cell = quote_list_.Cell(q::kRowPrice, column);
    // Cells the tick did not write get their colours from before.
    if (cell != nullptr && cell->text_color == palette::kGrey150) {
      const SavedColors& before = saved_[static_cast<std::size_t>(column)];
      quote_list_.SetCellColors(q::kRowPrice, column, before.text, before.background);
    }
  }
  if (seams_.mark_changed) seams_.mark_changed(mark());
}

}  // namespace kestrun
