#include "trading/OrderIdFollow.h"

#include <algorithm>
#include <optional>
#include <string>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/AccountBook.h"
#include "trading/ActionButtons.h"
#include "trading/OrderStates.h"

namespace kestrun {

namespace cat = catalogue;

namespace {

// Forgets an id: the slot goes to 0, and so does its stored value. A value
// that cannot be written is caught by the next restore, which checks every
// stored id against the console.
void Release(TradingContext& c, int& slot, const std::string& stored_name) {
  if (slot == 0) return;
  slot = 0;
  if (c.OpenLastOrders(true)) c.registry.WriteInt(stored_name, 0);
}

}  // namespace

OrderIdFollow::~OrderIdFollow() {
  for (TwsIndex tws : kAllTws) {
    c_.timers.Stop(RetryTimer(tws));
    c_.timers.Stop(PartnerTimer(tws));
  }
}

void OrderIdFollow::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& e) {
  if (!EndsOrder(e.status, e.remaining) || e.order_id == 0) return;
  const bool cancelled = IsCancelledStatus(e.status);
  AccountSlot& a = c_.account(tws);
  const auto release = [&](int& slot, const std::string& stored_name) {
    Release(c_, slot, stored_name);
  };

  const bool trade_order = e.order_id == a.entryOrderId || e.order_id == a.closingOrderId;
  // A filled entry keeps its id in memory: the trade's exit groups are
  // named after it. So does one cancelled after part of it filled.
  if (cancelled && e.filled == 0 && a.entryOrderId == e.order_id)
    release(a.entryOrderId, cat::LastOrderId(tws));
  if (a.closingOrderId == e.order_id) release(a.closingOrderId, cat::LastCloseOrderId(tws));

  // An exit the console ended frees its slot. While its partner has begun
  // to fill (the group cancelled this one for that fill), the pair stays:
  // order status clears both when the partner completes, and sets the
  // buttons as it does so.
  const AccountBook* book = c_.book(tws);
  const auto filling = [&](int id) {
    const BookOrder* o = (id == 0 || book == nullptr) ? nullptr : book->Find(id);
    return o != nullptr && o->working() && o->filled > 0;
  };
  for (int k = 1; k <= 3; ++k) {
    int& stop = a.stopOrderId[static_cast<std::size_t>(k)];
    int& limit = a.limitOrderId[static_cast<std::size_t>(k)];
    if (stop != e.order_id && limit != e.order_id) continue;
    const int partner = stop == e.order_id ? limit : stop;
    // The pair's group reduces its members by what fills and cancels one
    // only when nothing is left of it: a cancel with some of it left is the
    // console's own, and the order is gone whatever its partner does.
    const bool group_cancel = !cancelled || e.remaining == 0;
    if (filling(partner) && group_cancel) continue;
    // A partner the group cancelled earlier goes with it.
    const bool partner_done = partner != 0 && book != nullptr && !book->IsWorking(partner);
    if (stop == e.order_id || partner_done) release(stop, cat::LastStopOrderId(k, tws));
    if (limit == e.order_id || partner_done) release(limit, cat::LastLimitOrderId(k, tws));
  }
  // The click set the buttons for what it asked; once its entry or close
  // is done, they show what the accounts hold.
  if (trade_order) ButtonsFollowTheConsole();
}

void OrderIdFollow::CancelUnreportedPartner(TwsIndex tws, const OrderStatusEvent& e) {
  if (e.status != "Filled" || e.remaining != 0 || e.order_id == 0 || c_.settings.paperTrading)
    return;
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  CTws* link = c_.link(tws);
  if (book == nullptr || link == nullptr) return;
  for (int k = 1; k <= 3; ++k) {
    const int stop = a.stopOrderId[static_cast<std::size_t>(k)];
    const int limit = a.limitOrderId[static_cast<std::size_t>(k)];
    if (stop != e.order_id && limit != e.order_id) continue;
    const int partner = stop == e.order_id ? limit : stop;
    if (partner == 0) return;
    if (book->Find(partner) != nullptr) {
      partners_[static_cast<std::size_t>(Slot(tws))].insert(partner);
      const TimerKey key = PartnerTimer(tws);
      if (!c_.timers.IsRunning(key)) {
        c_.timers.Start(key, kPartner_ms, [this, tws, key] {
          c_.timers.Stop(key);
          CancelLeftPartners(tws);
        });
      }
      return;
    }
    c_.status.AddStatusLine(Format("TWS%i: %s Order %i being cancelled", Number(tws),
                                   partner == limit ? "Limit" : "Stop", k),
                            StatusKind::Info);
    link->cancelOrder(partner);
    if (link->IsConnected()) a.cancelSent.insert(partner);
    return;
  }
}

void OrderIdFollow::OnExecution(TwsIndex, const ExecutionEvent& e) {
  // A fill changes what an account holds; the order's own report may have
  // come before it.
  if (e.request_id != -1) return;
  if (!IsTradedContract(c_.settings.contract, e.symbol, e.security_type, e.expiry)) return;
  ButtonsFollowTheConsole();
}

void OrderIdFollow::CancelLeftPartners(TwsIndex tws) {
  std::set<int> ids;
  ids.swap(partners_[static_cast<std::size_t>(Slot(tws))]);
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  CTws* link = c_.link(tws);
  if (book == nullptr || link == nullptr || !link->IsConnected()) return;
  for (int id : ids) {
    const BookOrder* o = book->Find(id);
    if (o == nullptr || !o->working() || a.cancelSent.contains(id)) continue;
    const std::string text =
        Format("TWS%i: %s order %i still works after its pair's fill: being cancelled", Number(tws),
               o->order_type.c_str(), id);
    c_.status.AddStatusLine(text, StatusKind::Notice);
    c_.status.WriteTradeLog(text);
    link->cancelOrder(id);
    a.cancelSent.insert(id);
  }
}

void OrderIdFollow::OnOrderError(TwsIndex tws, int order_id, int code) {
  // Notices (2100 and up), the order warning 399 and the hold 404 (shares
  // being located) leave the order working.
  if (order_id <= 0 || code >= 2100 || code == 399 || code == 404) return;
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return;
  if (const BookOrder* o = book->Find(order_id)) {
    RetryRefusedCancel(tws, *o, code);
    return;
  }
  AccountSlot& a = c_.account(tws);
  std::string what;
  if (a.entryOrderId == order_id) {
    Release(c_, a.entryOrderId, cat::LastOrderId(tws));
    what = "entry";
  } else if (a.closingOrderId == order_id) {
    Release(c_, a.closingOrderId, cat::LastCloseOrderId(tws));
    what = "closing order";
  } else if (const auto it = std::find(a.pairClosingIds.begin(), a.pairClosingIds.end(), order_id);
             it != a.pairClosingIds.end()) {
    // Kept as its negative: it will not fill, and its pair goes on
    // covering its contracts.
    *it = -order_id;
    what = "closing order";
  }
  for (int k = 1; k <= 3 && what.empty(); ++k) {
    int& stop = a.stopOrderId[static_cast<std::size_t>(k)];
    int& limit = a.limitOrderId[static_cast<std::size_t>(k)];
    if (stop == order_id) {
      Release(c_, stop, cat::LastStopOrderId(k, tws));
      what = Format("Stop Order%i", k);
    } else if (limit == order_id) {
      Release(c_, limit, cat::LastLimitOrderId(k, tws));
      what = Format("Limit Order%i", k);
    }
  }
  if (what.empty()) return;
  const std::string text = Format("TWS%i: the console refused %s %i (code %i): it is not working",
                                  Number(tws), what.c_str(), order_id, code);
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
  if (what == "entry" || what == "closing order") ButtonsFollowTheConsole();
}

void OrderIdFollow::ButtonsFollowTheConsole() {
  // The click set the buttons for what it asked; once every console has
  // answered, they show what the accounts hold: a refused entry leaves the
  // trader flat, a refused close leaves the position to be closed again.
  if (const std::optional<ActionButtonStates> on = ButtonsForHoldings(c_))
    c_.inputs.SetActionButtons(*on);
}

void OrderIdFollow::RetryRefusedCancel(TwsIndex tws, const BookOrder& o, int code) {
  // 202 is the console's word that the order is cancelled.
  if (code == 202 || !o.working() || !c_.account(tws).cancelSent.contains(o.order_id)) return;
  const auto i = static_cast<std::size_t>(Slot(tws));
  if (!retried_[i].insert(o.order_id).second) {
    const std::string text =
        Format("TWS%i: the console refused again to cancel order %i (code %i): it is still working",
               Number(tws), o.order_id, code);
    c_.status.AddStatusLine(text, StatusKind::Alert);
    c_.status.WriteTradeLog(text);
    return;
  }
  c_.status.AddStatusLine(Format("TWS%i: the console refused to cancel order %i (code %i): asked "
                                 "again",
                                 Number(tws), o.order_id, code),
                          StatusKind::Notice);
  to_retry_[i].insert(o.order_id);
  const TimerKey key = RetryTimer(tws);
  if (!c_.timers.IsRunning(key)) {
    c_.timers.Start(key, kRetry_ms, [this, tws, key] {
      c_.timers.Stop(key);
      SendRetries(tws);
    });
  }
}

void OrderIdFollow::SendRetries(TwsIndex tws) {
  std::set<int> ids;
  ids.swap(to_retry_[static_cast<std::size_t>(Slot(tws))]);
  const AccountBook* book = c_.book(tws);
  CTws* link = c_.link(tws);
  if (book == nullptr || link == nullptr || !link->IsConnected()) return;
  for (int id : ids) {
    // Gone meanwhile (the console's own cancel, or a fill): nothing to ask.
    if (book->IsWorking(id)) link->cancelOrder(id);
  }
}

}  // namespace kestrun
