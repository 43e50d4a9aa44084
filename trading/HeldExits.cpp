#include "trading/HeldExits.h"

#include <cmath>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/ExitOrders.h"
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
  if (entry_id == 0) return false;
  const AccountSlot& a = c_.accounts[static_cast<std::size_t>(Slot(tws))];
  for (int k = 1; k <= 3; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (a.stopOrderId[i] != 0 && a.ticket(StopKind(k)).parentId == entry_id) return true;
    if (a.limitOrderId[i] != 0 && a.ticket(LimitKind(k)).parentId == entry_id) return true;
  }
  return false;
}

bool HeldExits::OnEntryFill(TwsIndex tws, const OrderStatusEvent& e, std::string& line) {
  if (!HeldFor(tws, e.order_id)) return false;
  if (e.remaining > 0 || e.status != "Filled") return true;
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
      c_.status.AddStatusLine(
          Format("TWS%i: %s %i moved to %.2f (%.2f from the average fill)", Number(tws),
                 IsStop(kind) ? "Stop" : "Limit", k, after, std::fabs(after - average_fill)),
          StatusKind::Info);
    }
  }
}

}  // namespace kestrun
