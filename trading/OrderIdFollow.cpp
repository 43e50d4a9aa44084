#include "trading/OrderIdFollow.h"

#include <string>

#include "config/Catalogue.h"
#include "trading/OrderStates.h"

namespace kestrun {

namespace cat = catalogue;

void OrderIdFollow::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& e) {
  if (!EndsOrder(e.status, e.remaining) || e.order_id == 0) return;
  const bool cancelled = IsCancelledStatus(e.status);
  AccountSlot& a = c_.account(tws);
  // A value that cannot be written is caught by the next restore, which
  // checks every stored id against the console.
  const auto release = [&](int& slot, const std::string& stored_name) {
    if (slot == 0) return;
    slot = 0;
    if (c_.OpenLastOrders(true)) c_.registry.WriteInt(stored_name, 0);
  };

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
    if (filling(partner)) continue;
    // A partner the group cancelled earlier goes with it.
    const bool partner_done = partner != 0 && book != nullptr && !book->IsWorking(partner);
    if (stop == e.order_id || partner_done) release(stop, cat::LastStopOrderId(k, tws));
    if (limit == e.order_id || partner_done) release(limit, cat::LastLimitOrderId(k, tws));
  }
}

}  // namespace kestrun
