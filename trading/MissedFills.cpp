#include "trading/MissedFills.h"

#include <algorithm>
#include <cstdlib>

#include "kit/Format.h"
#include "trading/AccountBook.h"

namespace kestrun {

MissedFills::MissedFills(TradingContext& context, ExitOrders& exits) : c_(context), exits_(exits) {
  for (TwsIndex tws : kAllTws) {
    if (AccountBook* book = c_.book(tws))
      tokens_[Index(tws)] = book->AddObserver([this, tws] { TryAttach(tws); });
  }
}

MissedFills::~MissedFills() {
  for (TwsIndex tws : kAllTws) {
    if (AccountBook* book = c_.book(tws)) book->RemoveObserver(tokens_[Index(tws)]);
  }
}

void MissedFills::Expect(TwsIndex tws, int entry_id) {
  CTws* link = c_.link(tws);
  if (entry_id <= 0 || link == nullptr || !link->IsConnected()) return;
  pending_[Index(tws)] = Pending{entry_id, 0, 0.0, {}, false};
  // This client's executions of the traded symbol; the answer ends with
  // an end of executions.
  link->set_executionFilterClientId(link->clientId());
  link->set_executionFilterSymbol(c_.settings.contract.symbol);
  link->requestExecutions();
}

void MissedFills::OnExecution(TwsIndex tws, const ExecutionEvent& e) {
  Pending& p = pending_[Index(tws)];
  if (p.entry_id == 0 || p.listed || e.order_id != p.entry_id || e.shares <= 0) return;
  // The filter's client id 0 means every client: another's order may have
  // the entry's id.
  const CTws* link = c_.link(tws);
  if (link != nullptr && e.client_id != link->clientId()) return;
  if (!e.execution_id.empty() && !p.executions.insert(e.execution_id).second) return;
  p.shares += e.shares;
  p.cost += e.price * e.shares;
}

void MissedFills::OnExecutionsEnd(TwsIndex tws) {
  Pending& p = pending_[Index(tws)];
  if (p.entry_id == 0 || p.listed) return;
  p.listed = true;
  TryAttach(tws);
}

void MissedFills::OnContractDescribed() {
  for (TwsIndex tws : kAllTws) TryAttach(tws);
}

void MissedFills::TryAttach(TwsIndex tws) {
  if (!pending_[Index(tws)].listed) return;
  if (!(c_.market.stopDistance > 0.0) || !(c_.market.tickSize > 0.0)) return;
  const Pending p = pending_[Index(tws)];
  pending_[Index(tws)] = Pending{};
  if (p.shares <= 0) return;
  AccountSlot& a = c_.account(tws);
  // Only what the account still holds of the entry's side needs exits: an
  // entry closed again meanwhile gets none.
  const AccountBook* book = c_.book(tws);
  const BookPosition position =
      book != nullptr ? book->PositionIn(c_.settings.contract) : BookPosition{};
  const OrderSide side = a.ticket(OrderKind::Main).action.value_or(OrderSide::Buy);
  const int held = side == OrderSide::Buy ? position.quantity : -position.quantity;
  const int filled = std::min(p.shares, held);
  if (!position.known || filled <= 0) return;
  // Exits restored for it cover what it had filled when Kestrun last saw
  // it; only what they leave is new.
  int covered = 0;
  bool restored = false;
  for (int k = 1; k <= 3; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (a.stopOrderId[i] != 0) {
      covered += a.ticket(StopKind(k)).quantity;
    } else if (a.limitOrderId[i] != 0) {
      covered += a.ticket(LimitKind(k)).quantity;
    }
    restored = restored || a.stopOrderId[i] != 0 || a.limitOrderId[i] != 0;
  }
  if (covered >= filled) return;
  const double average = p.cost / p.shares;
  a.entryOrderId = p.entry_id;
  a.avgFillPrice = average;
  a.openingMain = true;
  std::string line =
      restored ? Format(
                     "TWS%i: entry %i filled %i at %.2f, %i more than Kestrun saw: its exits "
                     "grow to cover it",
                     Number(tws), p.entry_id, filled, average, filled - covered)
               : Format(
                     "TWS%i: entry %i filled %i at %.2f while Kestrun did not see it: "
                     "its exits are placed now",
                     Number(tws), p.entry_id, filled, average);
  c_.status.AddStatusLine(line, StatusKind::Notice);
  c_.status.WriteTradeLog(line);
  exits_.AttachExits(tws, filled, average, 0, line);
}

}  // namespace kestrun
