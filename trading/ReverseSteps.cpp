#include "trading/ReverseSteps.h"

#include <utility>

#include "kit/Format.h"
#include "trading/AccountBook.h"
#include "trading/OrderStates.h"

namespace kestrun {

ReverseSteps::ReverseSteps(TradingContext& context, SendOpening send_opening)
    : c_(context), send_opening_(std::move(send_opening)) {}

void ReverseSteps::WaitFor(TwsIndex tws, std::set<int> closing_ids) {
  Waiting& w = state(tws);
  w.active = !closing_ids.empty();
  w.closes = std::move(closing_ids);
  w.opening.reset();
}

void ReverseSteps::SetOpening(TwsIndex tws, const Opening& opening) {
  Waiting& w = state(tws);
  if (w.active) w.opening = opening;
}

void ReverseSteps::Drop(TwsIndex tws, const std::string& why) {
  Waiting& w = state(tws);
  if (!w.active) return;
  const bool had_opening = w.opening.has_value();
  w = Waiting{};
  if (!had_opening) return;
  const std::string text =
      Format("TWS%i: %s: the reverse's new entry is not sent", Number(tws), why.c_str());
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
}

void ReverseSteps::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& e) {
  Waiting& w = state(tws);
  if (!w.active || !w.closes.contains(e.order_id)) return;
  if (IsCancelledStatus(e.status)) {
    // The console's own cancel, or the exit pair's stop filling first (the
    // group then reduces the close): the account holds what it holds, with
    // the exits that are left.
    Drop(tws, Format("closing order %i ended with %i filled", e.order_id, e.filled));
    return;
  }
  if (!EndsOrder(e.status, e.remaining)) return;
  w.closes.erase(e.order_id);
  if (!w.closes.empty()) return;
  const std::optional<Opening> opening = w.opening;
  w = Waiting{};
  if (opening && send_opening_) send_opening_(tws, *opening);
}

void ReverseSteps::OnOrderError(TwsIndex tws, int order_id, int code) {
  Waiting& w = state(tws);
  if (!w.active || !w.closes.contains(order_id)) return;
  // Notices and warnings leave the order working.
  if (code >= 2100 || code == 399 || code == 404) return;
  // An error for a close the console holds is about something else (a
  // cancel it refused); its end comes as a status.
  const AccountBook* book = c_.book(tws);
  if (book != nullptr && book->Find(order_id) != nullptr) return;
  Drop(tws, Format("the console refused closing order %i (code %i)", order_id, code));
}

void ReverseSteps::OnLinkClosed(TwsIndex tws) {
  // The close may fill while the link is down; the new entry is the
  // trader's to send again once it is back.
  Drop(tws, "the link went down before the close was filled");
}

}  // namespace kestrun
