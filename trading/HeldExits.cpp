#include "trading/HeldExits.h"

#include <cmath>
#include <limits>
#include <optional>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/ExitOrders.h"
#include "trading/OrderStates.h"
#include "trading/PriceGrid.h"

namespace kestrun {

namespace cat = catalogue;

bool HoldsExits(const TradingContext& c) {
  return c.settings.heldExits && !c.settings.paperTrading;
}

namespace {

double ExpectedPrice(const TradingContext& c, const OrderTicket& main) {
  switch (main.orderType) {
    case OrderType::Market:
      return main.action == OrderSide::Buy ? c.market.ask : c.market.bid;
    case OrderType::Limit:
    case OrderType::LimitIfTouched:
      return main.limitPrice;
    case OrderType::MarketIfTouched:
    case OrderType::Stop:
    case OrderType::TrailingStop:
      return main.auxPrice;
  }
  return 0.0;
}

// A pair's stop and target at their distances from `price`, on the tick grid.
void PriceStop(const TradingContext& c, OrderTicket& t, bool long_position, double price) {
  const double distance = c.market.stopDistance;
  const double stop =
      OnTickGrid(long_position ? price - distance : price + distance, c.market.tickSize);
  const bool trailing = c.settings.trailingStop;
  t.orderType = trailing ? OrderType::TrailingStop : OrderType::Stop;
  t.limitPrice = 0.0;
  t.auxPrice = stop;
  t.trailingAmount = trailing ? distance : 0.0;
  t.trailStopPrice = trailing ? stop : 0.0;
}

void PriceLimit(const TradingContext& c, OrderTicket& t, int pair, bool long_position,
                double price) {
  const double distance = c.market.limitDistance[pair - 1];
  t.orderType = OrderType::Limit;
  t.limitPrice = OnTickGrid(long_position ? price + distance : price - distance, c.market.tickSize);
  t.auxPrice = 0.0;
  t.trailingAmount = 0.0;
  t.trailStopPrice = 0.0;
}

}  // namespace

std::vector<HeldChild> PrepareHeldExits(TradingContext& c, TwsIndex tws, int entry_id) {
  std::vector<HeldChild> children;
  AccountSlot& a = c.account(tws);
  const OrderTicket& main = a.ticket(OrderKind::Main);
  const double expected = ExpectedPrice(c, main);
  if (!main.action || !(expected > 0.0) || !std::isfinite(expected)) return children;
  const bool long_position = main.action == OrderSide::Buy;
  PairSizes sizes;
  sizes.filled = main.quantity;
  sizes.mode = c.shared.tradingMode;
  for (int i = 0; i < 3; ++i) sizes.size[i] = c.market.limitSize[i];
  sizes.fractional = c.settings.fractionalExits;
  const int pairs = sizes.fractional ? 3 : 1;
  int next_id = entry_id;
  for (int k = 1; k <= pairs; ++k) {
    const int quantity = sizes.FirstQuantity(k);
    if (quantity <= 0) continue;
    const std::string group = ExitPairGroupName(entry_id, k);
    const auto prepare = [&](OrderKind kind) {
      OrderTicket& t = a.ticket(kind);
      t.action = Opposite(*main.action);
      t.quantity = quantity;
      t.ocaGroup = group;
      t.parentId = entry_id;
      if (IsStop(kind)) {
        PriceStop(c, t, long_position, expected);
      } else {
        PriceLimit(c, t, k, long_position, expected);
      }
      children.push_back(HeldChild{kind, ++next_id});
    };
    if (c.settings.useStopExit && c.market.stopDistance > 0.0) prepare(StopKind(k));
    if (c.settings.useLimitExits && c.market.limitDistance[k - 1] > 0.0) prepare(LimitKind(k));
  }
  if (!children.empty()) a.origStopPrice = a.ticket(OrderKind::Stop1).auxPrice;
  a.heldExitsFrom = children.empty() ? 0.0 : expected;
  return children;
}

AttachedSend::AttachedSend(CTws* link, int parent_id, bool hold) : link_(link) {
  if (link_ == nullptr) return;
  parent_id_ = link_->parentId();
  transmit_ = link_->transmit();
  oca_type_ = link_->ocaType();
  link_->set_parentId(parent_id);
  if (hold) link_->set_transmit(false);
  if (parent_id != 0) link_->set_ocaType(kHeldExitsOcaType);
}

AttachedSend::~AttachedSend() {
  if (link_ == nullptr) return;
  link_->set_parentId(parent_id_);
  link_->set_transmit(transmit_);
  link_->set_ocaType(oca_type_);
}

HeldExits::HeldExits(TradingContext& context, ExitOrders& exits) : c_(context), exits_(exits) {}

bool HeldExits::HeldFor(TwsIndex tws, int entry_id) const {
  return HasHeldExits(c_.accounts[static_cast<std::size_t>(Slot(tws))], entry_id);
}

bool HasHeldExits(const AccountSlot& a, int entry_id) {
  if (entry_id == 0) return false;
  for (int k = 1; k <= 3; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (a.stopOrderId[i] != 0 && a.ticket(StopKind(k)).parentId == entry_id) return true;
    if (a.limitOrderId[i] != 0 && a.ticket(LimitKind(k)).parentId == entry_id) return true;
  }
  return false;
}

bool HeldExits::OnEntryFill(TwsIndex tws, const OrderStatusEvent& e, std::string& line) {
  if (!HeldFor(tws, e.order_id)) return false;
  if (e.remaining > 0) {
    if (!IsCancelledStatus(e.status)) CoverPartialFill(tws, e.filled);
    return true;
  }
  if (e.status != "Filled") return true;
  CancelCovers(tws);
  line += " (ENTRY)";
  if (e.average_fill_price > 0.0 && !c_.settings.paperTrading)
    MoveToFill(tws, e.average_fill_price);
  return true;
}

void HeldExits::MoveToFill(TwsIndex tws, double average_fill) {
  AccountSlot& a = c_.account(tws);
  const bool long_position = a.ticket(OrderKind::Main).action == OrderSide::Buy;
  for (int k = 1; k <= 3; ++k) {
    for (const OrderKind kind : {StopKind(k), LimitKind(k)}) {
      if (a.idSlot(kind) == 0) continue;
      OrderTicket& t = a.ticket(kind);
      const double before = IsStop(kind) ? t.auxPrice : t.limitPrice;
      // One the trader has moved meanwhile stays where it was put.
      OrderTicket as_prepared = t;
      if (IsStop(kind)) {
        PriceStop(c_, as_prepared, long_position, a.heldExitsFrom);
      } else {
        PriceLimit(c_, as_prepared, k, long_position, a.heldExitsFrom);
      }
      const double prepared = IsStop(kind) ? as_prepared.auxPrice : as_prepared.limitPrice;
      if (std::fabs(prepared - before) > 1e-9) continue;
      if (IsStop(kind)) {
        PriceStop(c_, t, long_position, average_fill);
      } else {
        PriceLimit(c_, t, k, long_position, average_fill);
      }
      const double after = IsStop(kind) ? t.auxPrice : t.limitPrice;
      if (kind == OrderKind::Stop1) {
        a.origStopPrice = after;
        if (c_.OpenLastOrders(true))
          cat::WriteSetting(c_.registry, cat::kOrigStopPrice1, cat::OrigStopPrice1(tws), after);
      }
      if (std::fabs(after - before) < 1e-9) continue;
      exits_.Resend(tws, kind, IsStop(kind) ? after : 0.0);
      exits_.ShowInWindow(tws, kind);
      c_.status.AddStatusLine(
          Format("TWS%i: %s %i moved to %.2f (%.2f from the average fill)", Number(tws),
                 IsStop(kind) ? "Stop" : "Limit", k, after, std::fabs(after - average_fill)),
          StatusKind::Info);
    }
  }
}

std::string HeldExits::CoverIdName(int pair, TwsIndex tws) {
  return Format("HeldCoverId%i_tws%i", pair, Number(tws));
}

int HeldExits::CoverId(TwsIndex tws, int pair) const {
  return covers_[static_cast<std::size_t>(Slot(tws))][static_cast<std::size_t>(pair)].id;
}

void HeldExits::CoverPartialFill(TwsIndex tws, int filled) {
  AccountSlot& a = c_.account(tws);
  if (c_.settings.paperTrading) return;
  PairSizes sizes;
  sizes.filled = filled;
  sizes.mode = c_.shared.tradingMode;
  for (int i = 0; i < 3; ++i) sizes.size[i] = c_.market.limitSize[i];
  sizes.fractional = c_.settings.fractionalExits;
  for (int k = 1; k <= 3; ++k) {
    if (a.stopOrderId[static_cast<std::size_t>(k)] == 0) continue;
    const int quantity = sizes.FirstQuantity(k);
    Cover& own = cover(tws, k);
    if (quantity <= 0 || quantity == own.quantity) continue;
    const bool first = own.id == 0;
    if (first) {
      const int id = a.nextOrderId;
      if (id <= 0 || id == std::numeric_limits<int>::max()) continue;
      // Stored before it leaves, as every id of the program.
      CRegistry::Batch batch(c_.registry);
      const bool kept = c_.OpenLastOrders(true) && c_.registry.WriteInt(CoverIdName(k, tws), id);
      if (!batch.Commit() || !kept) {
        c_.status.AddStatusLine(
            Format("TWS%i: settings store error: order id %i will not survive a restart",
                   Number(tws), id),
            StatusKind::Notice);
      }
      own.id = id;
      a.nextOrderId = id + 1;
    }
    own.quantity = quantity;
    SendCover(tws, k, own);
    c_.status.AddStatusLine(
        Format("TWS%i: Stop %i of its own (order %i) for the %i filled, until the console's "
               "exits work",
               Number(tws), k, own.id, quantity),
        StatusKind::Notice);
  }
}

void HeldExits::SendCover(TwsIndex tws, int pair, const Cover& own) {
  CTws* link = c_.link(tws);
  if (link == nullptr) return;
  OrderTicket t = c_.account(tws).ticket(StopKind(pair));
  t.quantity = own.quantity;
  t.parentId = 0;
  std::optional<Order> order = TicketOrder(t);
  if (!order) return;
  const bool trailing = t.orderType == OrderType::TrailingStop && t.trailingAmount > 0.0;
  const double tick = c_.market.tickSize;
  order->limitPrice = 0.0;
  order->auxPrice = OnTickGrid(trailing ? t.trailingAmount : t.auxPrice, tick);
  order->trailStopPrice = OnTickGrid(trailing ? t.trailStopPrice : 0.0, tick);
  // In the pair's own group, reducing the held child by what it fills.
  const std::string held_group = link->ocaGroup();
  const int held_type = link->ocaType();
  link->set_ocaGroup(t.ocaGroup);
  link->set_ocaType(kHeldExitsOcaType);
  {
    const AttachedSend alone(link, 0, false);
    link->placeOrder(own.id, c_.settings.contract, *order);
  }
  link->set_ocaGroup(held_group);
  link->set_ocaType(held_type);
  SayIfWaiting(c_, tws, own.id);
}

bool HeldExits::RestoreCover(TwsIndex tws, int order_id) {
  const AccountBook* book = c_.book(tws);
  if (order_id == 0 || book == nullptr || !c_.OpenLastOrders(false)) return false;
  for (int k = 1; k <= 3; ++k) {
    if (c_.registry.ReadInt(CoverIdName(k, tws), 0) != order_id) continue;
    const BookOrder* o = book->Find(order_id);
    if (o == nullptr || !o->working()) return false;
    cover(tws, k) = Cover{order_id, o->remaining};
    c_.status.AddStatusLine(
        Format("TWS%i: Stop %i of its own (order %i) restored", Number(tws), k, order_id),
        StatusKind::Notice);
    return true;
  }
  return false;
}

void HeldExits::OnOrdersListed(TwsIndex tws) {
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return;
  // An own stop restored beside a held stop whose entry completed while the
  // program was away: the console's child covers the whole position now, so
  // the own stop would cover the same contracts twice.
  for (int k = 1; k <= 3; ++k) {
    const int own = cover(tws, k).id;
    const BookOrder* child = book->Find(a.stopOrderId[static_cast<std::size_t>(k)]);
    if (own == 0 || child == nullptr || !child->working() || child->parent_id == 0) continue;
    const BookOrder* parent = book->Find(child->parent_id);
    if (parent != nullptr && parent->working()) continue;  // still held
    CTws* link = c_.link(tws);
    if (link == nullptr || !link->IsConnected()) continue;
    link->cancelOrder(own);
    c_.account(tws).cancelSent.insert(own);
    c_.status.AddStatusLine(Format("TWS%i: Stop %i of its own (order %i) cancelled: the entry "
                                   "filled while Kestrun was away and its held stop works",
                                   Number(tws), k, own),
                            StatusKind::Notice);
    Forget(tws, k);
  }
  if (!(c_.market.tickSize > 0.0)) {
    waiting_for_contract_[static_cast<std::size_t>(Slot(tws))] = true;
    return;
  }
  CoverListedPart(tws);
}

void HeldExits::OnContractDescribed() {
  for (TwsIndex tws : kAllTws) {
    bool& waiting = waiting_for_contract_[static_cast<std::size_t>(Slot(tws))];
    if (!waiting) continue;
    waiting = false;
    CoverListedPart(tws);
  }
}

void HeldExits::CoverListedPart(TwsIndex tws) {
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  if (book == nullptr || !HeldFor(tws, a.entryOrderId)) return;
  const BookOrder* entry = book->Find(a.entryOrderId);
  if (entry == nullptr || !entry->working() || entry->filled <= 0) return;
  CoverPartialFill(tws, entry->filled);
}

void HeldExits::FollowStop(TwsIndex tws, OrderKind kind) {
  if (!IsStop(kind)) return;
  const Cover& own = cover(tws, Pair(kind));
  if (own.id != 0 && !c_.settings.paperTrading) SendCover(tws, Pair(kind), own);
}

void HeldExits::Forget(TwsIndex tws, int pair) {
  cover(tws, pair) = Cover{};
  if (c_.OpenLastOrders(true)) c_.registry.WriteInt(CoverIdName(pair, tws), 0);
}

void HeldExits::CancelCovers(TwsIndex tws) {
  for (int k = 1; k <= 3; ++k) {
    const int id = cover(tws, k).id;
    if (id == 0) continue;
    if (CTws* link = c_.link(tws)) {
      link->cancelOrder(id);
      if (link->IsConnected()) c_.account(tws).cancelSent.insert(id);
    }
    c_.status.AddStatusLine(
        Format("TWS%i: Stop %i of its own (order %i) being cancelled", Number(tws), k, id),
        StatusKind::Info);
    Forget(tws, k);
  }
}

void HeldExits::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& e) {
  if (e.order_id == 0) return;
  AccountSlot& a = c_.account(tws);
  for (int k = 1; k <= 3; ++k) {
    Cover& own = cover(tws, k);
    if (own.id == 0) continue;
    if (e.order_id == own.id) {
      if (EndsOrder(e.status, e.remaining)) Forget(tws, k);
      continue;
    }
    int& stop = a.stopOrderId[static_cast<std::size_t>(k)];
    OrderTicket& t = a.ticket(StopKind(k));
    if (stop != e.order_id || t.parentId == 0 || !IsCancelledStatus(e.status) || e.filled > 0)
      continue;
    // The console took the held stop with its entry: the own stop, which
    // covers what filled, is the pair's stop from now on.
    stop = own.id;
    t.quantity = own.quantity;
    t.parentId = 0;
    if (c_.OpenLastOrders(true)) {
      cat::WriteSetting(c_.registry, cat::kLastStopOrderId, cat::LastStopOrderId(k, tws), stop);
    }
    c_.status.AddStatusLine(Format("TWS%i: the console cancelled the held Stop %i with its entry; "
                                   "order %i covers the %i filled as Stop %i",
                                   Number(tws), k, own.id, own.quantity, k),
                            StatusKind::Notice);
    Forget(tws, k);
  }
}

}  // namespace kestrun
