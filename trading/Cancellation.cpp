#include "trading/Cancellation.h"

#include <algorithm>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/AccountBook.h"

namespace kestrun {

namespace cat = catalogue;

Cancellation::Cancellation(TradingContext& context) : c_(context) {}

namespace {

bool InGroup(const AccountBook* book, int id, const std::set<std::string>& groups) {
  if (groups.empty() || book == nullptr) return false;
  const BookOrder* o = book->Find(id);
  return o != nullptr && groups.contains(o->oca_group);
}

}  // namespace

void Cancellation::CancelAccountExits(TwsIndex tws, const std::set<std::string>& ended_groups) {
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  for (int k = 1; k <= 3; ++k) {
    for (const OrderKind kind : {LimitKind(k), StopKind(k)}) {
      int& id = a.idSlot(kind);
      if (id == 0) continue;
      const bool limit = IsLimit(kind);
      const bool ended = InGroup(book, id, ended_groups);
      if (!ended) {
        c_.status.AddStatusLine(
            Format("TWS%i: %s Order %i being cancelled", Number(tws), limit ? "Limit" : "Stop", k),
            StatusKind::Info);
      }
      if (CTws* link = ended ? nullptr : c_.link(tws)) {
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
  CancelEarlierPairs(tws, ended_groups);
}

void Cancellation::ForgetPair(TwsIndex tws, std::string_view group) {
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  const std::set<std::string> groups{std::string(group)};
  for (int k = 1; k <= 3; ++k) {
    for (const OrderKind kind : {LimitKind(k), StopKind(k)}) {
      int& id = a.idSlot(kind);
      if (id == 0 || !InGroup(book, id, groups)) continue;
      id = 0;
      const bool limit = IsLimit(kind);
      if (c_.OpenLastOrders(true)) {
        cat::WriteSetting(c_.registry, limit ? cat::kLastLimitOrderId : cat::kLastStopOrderId,
                          limit ? cat::LastLimitOrderId(k, tws) : cat::LastStopOrderId(k, tws), 0);
      }
    }
  }
}

std::vector<const BookOrder*> Cancellation::EarlierPairOrders(
    TwsIndex tws, const std::set<std::string>& ended_groups) const {
  std::vector<const BookOrder*> out;
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return out;
  const ContractDescription& traded = c_.settings.contract;
  const auto in_slot = [&](int id) {
    for (int k = 1; k <= 3; ++k) {
      if (a.stopOrderId[static_cast<std::size_t>(k)] == id ||
          a.limitOrderId[static_cast<std::size_t>(k)] == id)
        return true;
    }
    return false;
  };
  for (const BookOrder* o : book->WorkingOrders()) {
    if (o->order_id == a.closingOrderId || o->order_id == a.entryOrderId || in_slot(o->order_id))
      continue;
    if (std::find(a.pairClosingIds.begin(), a.pairClosingIds.end(), o->order_id) !=
        a.pairClosingIds.end())
      continue;
    if (a.cancelSent.contains(o->order_id) || book->HeldByParent(*o)) continue;
    if (!o->oca_group.starts_with(kExitPairGroupPrefix) || ended_groups.contains(o->oca_group))
      continue;
    if (!IsTradedContract(traded, o->symbol, {}, o->expiry)) continue;
    out.push_back(o);
  }
  return out;
}

void Cancellation::CancelEarlierPairs(TwsIndex tws, const std::set<std::string>& ended_groups) {
  // An entry that adds to a position gets a pair of its own for what it
  // fills, and the slot then holds that pair's ids only: the earlier pairs
  // go on covering the contracts they were placed for, so the position is
  // never bare nor covered twice. Whatever ends the account's exits ends
  // those too, from what the console holds of ours in the traded contract.
  AccountSlot& a = c_.account(tws);
  CTws* link = c_.link(tws);
  if (link == nullptr || c_.settings.paperTrading) return;
  for (const BookOrder* o : EarlierPairOrders(tws, ended_groups)) {
    c_.status.AddStatusLine(Format("TWS%i: %s order %i of an earlier entry being cancelled",
                                   Number(tws), o->order_type.c_str(), o->order_id),
                            StatusKind::Info);
    link->cancelOrder(o->order_id);
    if (link->IsConnected()) a.cancelSent.insert(o->order_id);
  }
}

}  // namespace kestrun
