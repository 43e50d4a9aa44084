#include "trading/Cancellation.h"

#include "config/Catalogue.h"
#include "kit/Format.h"

namespace kestrun {

namespace cat = catalogue;

Cancellation::Cancellation(TradingContext& context) : c_(context) {}

void Cancellation::CancelAccountExits(TwsIndex tws) {
  AccountSlot& a = c_.account(tws);
  for (int k = 1; k <= 3; ++k) {
    for (const OrderKind kind : {LimitKind(k), StopKind(k)}) {
      int& id = a.idSlot(kind);
      if (id == 0) continue;
      const bool limit = IsLimit(kind);
      c_.status.AddStatusLine(
          Format("TWS%i: %s Order %i being cancelled", Number(tws), limit ? "Limit" : "Stop", k),
          StatusKind::Info);
      if (CTws* link = c_.link(tws)) {
        link->cancelOrder(id);
        if (link->IsConnected()) c_.account(tws).cancelSent.insert(id);
      }
      id = 0;
      const std::string name = limit ? cat::LastLimitOrderId(k, tws) : cat::LastStopOrderId(k, tws);
      const bool written =
          c_.OpenLastOrders(true) &&
          cat::WriteSetting(c_.registry, limit ? cat::kLastLimitOrderId : cat::kLastStopOrderId,
                            name, 0);
      if (!written) c_.status.AddStatusLine(kRegistryError, StatusKind::Notice);
    }
  }
  if (with_exits_) with_exits_(tws);
}

}  // namespace kestrun
