#include "trading/ExitOrders.h"

#include <algorithm>
#include <cmath>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/AccountBook.h"
#include "trading/Cancellation.h"
#include "trading/HeldExits.h"
#include "trading/PriceGrid.h"

namespace kestrun {

namespace cat = catalogue;

int PairSizes::FirstQuantity(int pair) const {
  const int m1 = mode * size[0];
  const int m12 = mode * (size[0] + size[1]);
  switch (pair) {
    case 1:
      return fractional ? std::min(filled, m1) : filled;
    case 2:
      return filled > m1 ? std::min(filled - m1, mode * size[1]) : 0;
    case 3:
      return filled > m12 ? filled - m12 : 0;
    default:
      return 0;
  }
}

int PairSizes::GrownQuantity(int pair, int current) const {
  const int m1 = mode * size[0];
  const int m12 = mode * (size[0] + size[1]);
  switch (pair) {
    case 1:
      // Compared with the quantity the exit holds: with a trading mode above
      // 1, comparing with mode times that quantity would leave part of a
      // completed entry without its exit.
      if (filled <= current) return -1;
      return fractional ? std::min(filled, m1) : filled;
    case 2:
      return filled > current + m1 ? std::min(filled - m1, mode * size[1]) : -1;
    case 3:
      return filled > current + m12 ? filled - m12 : -1;
    default:
      return -1;
  }
}

namespace {

std::string Caution(TwsIndex tws, int filled, int remaining) {
  return Format("TWS%i: Caution! Filled: %i, Remaining:%i", Number(tws), filled, remaining);
}

}  // namespace

ExitOrders::ExitOrders(TradingContext& context, TradeActions& trade, Cancellation& cancellation,
                       Seams seams)
    : c_(context), trade_(trade), cancellation_(cancellation), seams_(std::move(seams)) {}

void ExitOrders::AttachExits(TwsIndex tws, int filled, double avg_fill_price, int remaining,
                             std::string& status_line) {
  const AccountSlot& a = c_.account(tws);
  // A restored entry can fill, or an order sent at once after a start can,
  // before the console has answered the contract's description: without the
  // tick size no distance is known. Placing nothing then, silently, left
  // the position bare for good.
  if ((c_.settings.useStopExit || c_.settings.useLimitExits) && !(c_.market.tickSize > 0.0)) {
    Waiting& w = waiting_[static_cast<std::size_t>(Slot(tws))];
    const bool told = w.entry_id == a.entryOrderId && w.filled > 0;
    w = Waiting{a.entryOrderId, filled, avg_fill_price, remaining};
    if (!told) {
      const std::string text = Format(
          "TWS%i: entry %i filled before the console described the contract: its exits are "
          "placed once the tick size is known",
          Number(tws), a.entryOrderId);
      c_.status.AddStatusLine(text, StatusKind::Notice);
      c_.status.WriteTradeLog(text);
    }
    return;
  }
  PairSizes sizes;
  sizes.filled = filled;
  sizes.mode = c_.shared.tradingMode;
  for (int i = 0; i < 3; ++i) sizes.size[i] = c_.market.limitSize[i];
  sizes.fractional = c_.settings.fractionalExits;

  const bool stops = c_.settings.useStopExit;
  const bool limits = c_.settings.useLimitExits;
  const int pairs = sizes.fractional ? 3 : 1;
  for (int k = 1; k <= pairs; ++k) {
    if (stops) {
      if (a.stopOrderId[static_cast<std::size_t>(k)] == 0) {
        PlaceStop(tws, k, sizes, avg_fill_price, remaining, status_line);
      } else {
        Grow(tws, StopKind(k), sizes);
      }
    }
    if (limits) {
      if (a.limitOrderId[static_cast<std::size_t>(k)] == 0) {
        PlaceLimit(tws, k, sizes, avg_fill_price);
      } else {
        Grow(tws, LimitKind(k), sizes);
      }
    }
  }
}

void ExitOrders::OnContractDescribed() {
  if (!(c_.market.tickSize > 0.0)) return;
  for (TwsIndex tws : kAllTws) {
    const Waiting w = waiting_[static_cast<std::size_t>(Slot(tws))];
    waiting_[static_cast<std::size_t>(Slot(tws))] = Waiting{};
    const AccountSlot& a = c_.account(tws);
    if (w.filled <= 0 || a.entryOrderId != w.entry_id || !a.openingMain) continue;
    // Only what the account still holds on the entry's side: a position
    // closed meanwhile needs no exits.
    int filled = w.filled;
    if (const AccountBook* book = c_.book(tws)) {
      const BookPosition position = book->PositionIn(c_.settings.contract);
      const bool buy = a.ticket(OrderKind::Main).action == OrderSide::Buy;
      if (position.known) filled = std::min(filled, buy ? position.quantity : -position.quantity);
    }
    if (filled <= 0) continue;
    std::string line =
        Format("TWS%i: the contract is described: entry %i's exits for %i are placed now",
               Number(tws), w.entry_id, filled);
    c_.status.AddStatusLine(line, StatusKind::Notice);
    AttachExits(tws, filled, w.average, w.remaining, line);
    c_.status.WriteTradeLog(line);
  }
}

void ExitOrders::AnnounceGroup(TwsIndex tws, OrderKind kind) {
  AccountSlot& a = c_.account(tws);
  OrderTicket& t = a.ticket(kind);
  const int k = Pair(kind);
  t.ocaGroup = ExitPairGroupName(a.entryOrderId, k);
  // A pair placed again after an exit of the entry filled gets a group of
  // its own: the old group has had its fill.
  if (a.fillsOf == a.entryOrderId && a.closedByExits > 0)
    t.ocaGroup += Format("_%i", a.closedByExits);
  if (CTws* link = c_.link(tws)) link->set_ocaGroup(t.ocaGroup);
  std::string text;
  if (IsStop(kind)) {
    text = k == 3 ? Format("TWS%i OCA Group3: ", Number(tws))
                  : Format("TWS%i Stop OCA Group%i: ", Number(tws), k);
  } else {
    text = Format("TWS%i Limit OCA Group%i: ", Number(tws), k);
  }
  c_.status.AddStatusLine(text + t.ocaGroup, StatusKind::Info);
}

void ExitOrders::PlaceStop(TwsIndex tws, int pair, const PairSizes& sizes, double avg_fill_price,
                           int remaining, std::string& status_line) {
  AccountSlot& a = c_.account(tws);
  const OrderKind kind = StopKind(pair);
  OrderTicket& t = a.ticket(kind);
  const OrderTicket& main = a.ticket(OrderKind::Main);
  const double distance = c_.market.stopDistance;

  AnnounceGroup(tws, kind);
  status_line += " (ENTRY)";

  const bool trailing = c_.settings.trailingStop;
  const bool long_position = main.action == OrderSide::Buy;
  const double stop_price = OnTickGrid(
      long_position ? avg_fill_price - distance : avg_fill_price + distance, c_.market.tickSize);
  t.orderType = trailing ? OrderType::TrailingStop : OrderType::Stop;
  t.limitPrice = 0.0;
  t.action = long_position ? OrderSide::Sell : OrderSide::Buy;
  t.auxPrice = stop_price;
  // A trailing stop trails by the stop distance, starting at the stop price.
  t.trailingAmount = trailing ? distance : 0.0;
  t.trailStopPrice = trailing ? stop_price : 0.0;
  a.origStopPrice = stop_price;

  if (pair == 2 && sizes.filled != main.quantity) {
    c_.status.AddStatusLine(Caution(tws, sizes.filled, remaining), StatusKind::Notice);
  }
  t.quantity = sizes.FirstQuantity(pair);
  if (pair == 1 && c_.OpenLastOrders(true)) {
    cat::WriteSetting(c_.registry, cat::kOrigStopPrice1, cat::OrigStopPrice1(tws), a.origStopPrice);
  }
  if (t.quantity > 0 && distance > 0.0) trade_.PlaceOrder(tws, kind, true);
  // Every account shows its first stop in the exit window, account 2
  // included: the window shows the exits of the trade, whichever account
  // placed them last.
  if (seams_.show_exit_stop_price) seams_.show_exit_stop_price(Format("%.2f", stop_price));
}

void ExitOrders::PlaceLimit(TwsIndex tws, int pair, const PairSizes& sizes, double avg_fill_price) {
  AccountSlot& a = c_.account(tws);
  const OrderKind kind = LimitKind(pair);
  OrderTicket& t = a.ticket(kind);
  const OrderTicket& main = a.ticket(OrderKind::Main);
  const double distance = c_.market.limitDistance[pair - 1];

  AnnounceGroup(tws, kind);

  const bool long_position = main.action == OrderSide::Buy;
  t.action = long_position ? OrderSide::Sell : OrderSide::Buy;
  t.limitPrice = OnTickGrid(long_position ? avg_fill_price + distance : avg_fill_price - distance,
                            c_.market.tickSize);
  t.orderType = OrderType::Limit;
  t.auxPrice = 0.0;
  t.trailingAmount = 0.0;
  t.trailStopPrice = 0.0;
  t.quantity = sizes.FirstQuantity(pair);
  if (t.quantity > 0 && distance > 0.0) trade_.PlaceOrder(tws, kind, true);
  if (seams_.show_exit_limit_price)
    seams_.show_exit_limit_price(pair, Format("%.2f", t.limitPrice));
}

void ExitOrders::Grow(TwsIndex tws, OrderKind kind, const PairSizes& sizes) {
  AccountSlot& a = c_.account(tws);
  OrderTicket& t = a.ticket(kind);
  const int k = Pair(kind);
  // What the partner has filled the pair's group took off this order at the
  // console: a growth sent without it would undo that, and the order would
  // cover more than the position.
  const int partner_id = a.idSlot(IsStop(kind) ? LimitKind(k) : StopKind(k));
  const AccountBook* book = c_.book(tws);
  const BookOrder* partner = partner_id != 0 && book != nullptr ? book->Find(partner_id) : nullptr;
  const int partner_filled = partner != nullptr ? std::max(0, partner->filled) : 0;
  int quantity = sizes.GrownQuantity(k, t.quantity + partner_filled);
  if (quantity >= 0) quantity -= partner_filled;
  // A re-send that changes nothing asks the console for nothing, and its
  // answer could not be told from an earlier report of the order.
  if (quantity <= t.quantity) return;
  t.quantity = quantity;
  const bool told = kind != OrderKind::Limit1;
  if (c_.settings.paperTrading) {
    if (told) {
      c_.status.AddStatusLine(
          Format("TWS%i: %s Order%i updated", Number(tws), IsStop(kind) ? "Stop" : "Limit", k),
          StatusKind::Info);
    }
    return;
  }
  if (told) growths_[{Slot(tws), c_.account(tws).idSlot(kind)}] = Growth{kind, quantity};
  Resend(tws, kind, 0.0);
}

void ExitOrders::OnOpenOrder(TwsIndex tws, const OpenOrderEvent& e) {
  const int order_id = e.order_id;
  const std::pair<int, int> key{Slot(tws), order_id};
  const bool reported_before = !unreported_.contains(key);
  const auto it = growths_.find(key);
  if (it != growths_.end() && e.quantity >= it->second.quantity && reported_before) {
    const OrderKind kind = it->second.kind;
    growths_.erase(it);
    c_.status.AddStatusLine(Format("TWS%i: %s Order%i updated", Number(tws),
                                   IsStop(kind) ? "Stop" : "Limit", Pair(kind)),
                            StatusKind::Info);
  }
  const auto move = moves_.find(key);
  if (move != moves_.end() && reported_before && MovedTo(e, move->second)) {
    const std::string line = move->second.line;
    moves_.erase(move);
    TellMove(line);
  }
  // The console has the order now: what was asked of it meanwhile goes out.
  const auto waiting = unreported_.find(key);
  if (waiting == unreported_.end()) return;
  const Unreported w = waiting->second;
  unreported_.erase(waiting);
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(order_id) : nullptr;
  if (o != nullptr && o->working() && c_.account(tws).idSlot(w.kind) == order_id)
    Resend(tws, w.kind, w.trail_stop_price);
}

bool ExitOrders::MovedTo(const OpenOrderEvent& e, const Move& move) {
  if (!IsStop(move.kind)) return e.limit_price == move.price;
  // A trailing stop reports where it trails to, which the market may have
  // taken past the price it was moved to at once.
  if (e.order_type == Text(OrderType::TrailingStop)) {
    return e.action == Text(OrderSide::Sell)
               ? e.trail_stop_price >= move.price
               : e.trail_stop_price > 0.0 && e.trail_stop_price <= move.price;
  }
  return e.aux_price == move.price;
}

void ExitOrders::TellMove(const std::string& line) {
  c_.status.AddStatusLine(line, StatusKind::Info);
  c_.status.WriteLog(line);
}

void ExitOrders::MoveExit(TwsIndex tws, OrderKind kind, double price, double trail_stop_price,
                          std::string line) {
  // The line tells of a move the console has made: it waits for its word.
  if (c_.settings.paperTrading || WorksAt(tws, kind, price)) {
    TellMove(line);
    return;
  }
  const int id = c_.account(tws).idSlot(kind);
  const AccountBook* book = c_.book(tws);
  // A close the console has not answered yet may reduce this exit's pair
  // before the move arrives, and the move would size it back up: the exit
  // stays where it is until the console has answered the close.
  const AccountSlot& a = c_.account(tws);
  std::vector<int> closes = a.pairClosingIds;
  closes.push_back(a.closingOrderId);
  for (int close : closes) {
    if (close <= 0 || book == nullptr || book->Find(close) != nullptr) continue;
    c_.status.AddStatusLine(Format("TWS%i: %s Order%i is not moved: the console has not answered "
                                   "closing order %i yet",
                                   Number(tws), IsStop(kind) ? "Stop" : "Limit", Pair(kind), close),
                            StatusKind::Notice);
    return;
  }
  // A move keeps the size the console holds: a close in the pair's group
  // (or the partner's fill) may have reduced the exit, and a re-send at the
  // ticket's older size would grow it again beside what it no longer covers.
  // A growth still on its way keeps the size it asked for.
  const BookOrder* held = book != nullptr ? book->Find(id) : nullptr;
  OrderTicket& t = c_.account(tws).ticket(kind);
  if (held != nullptr && held->working() && !growths_.contains({Slot(tws), id}) &&
      held->total_quantity > 0 && held->total_quantity < t.quantity)
    t.quantity = held->total_quantity;
  moves_[{Slot(tws), id}] = Move{kind, OnTickGrid(price, c_.market.tickSize), std::move(line)};
  Resend(tws, kind, trail_stop_price);
}

void ExitOrders::OnOrderError(TwsIndex tws, int order_id, int code) {
  // Notices (2100 and up) and the order warning 399 leave the order as it
  // was; 202 tells of its cancellation (its group's, or the console's), and
  // the change on its way is answered apart.
  if (code >= 2100 || code == 399 || code == 202) return;
  const std::pair<int, int> key{Slot(tws), order_id};
  // Refused before the console ever reported it: the order itself was
  // refused, which the id's follower tells; what waited for it goes with it.
  const bool held = unreported_.erase(key) > 0;
  const auto move = moves_.find(key);
  if (move != moves_.end()) {
    const Move m = move->second;
    moves_.erase(move);
    if (!held) {
      const std::string text =
          Format("TWS%i: %s Order%i was not moved to %.2f: the console refused it (%i)",
                 Number(tws), IsStop(m.kind) ? "Stop" : "Limit", Pair(m.kind), m.price, code);
      c_.status.AddStatusLine(text, StatusKind::Alert);
      c_.status.WriteTradeLog(text);
    }
  }
  const auto it = growths_.find(key);
  if (it == growths_.end()) return;
  const Growth g = it->second;
  growths_.erase(it);
  if (held) return;
  const std::string text =
      Format("TWS%i: %s Order%i was not grown to %i: the console refused it (%i)", Number(tws),
             IsStop(g.kind) ? "Stop" : "Limit", Pair(g.kind), g.quantity, code);
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
}

int ExitOrders::StopGrowthAsked(TwsIndex tws, int order_id) const {
  const auto it = growths_.find({Slot(tws), order_id});
  return it != growths_.end() && IsStop(it->second.kind) ? it->second.quantity : 0;
}

double ExitOrders::TrailingAmount(const OrderTicket& ticket) const {
  return ticket.trailingAmount > 0.0 ? ticket.trailingAmount : c_.market.stopDistance;
}

void ExitOrders::Resend(TwsIndex tws, OrderKind kind, double trail_stop_price) {
  CTws* link = c_.link(tws);
  if (link == nullptr) return;
  AccountSlot& a = c_.account(tws);
  const OrderTicket& t = a.ticket(kind);
  const int id = a.idSlot(kind);
  // An order the console has not reported yet is not modified: were it
  // refused, the console would take the modification for a new order under
  // an id it has seen (103). The ticket keeps what is asked, and it goes out
  // once the console reports the order.
  const AccountBook* book = c_.book(tws);
  if (id != 0 && book != nullptr && book->Find(id) == nullptr) {
    Unreported& w = unreported_[{Slot(tws), id}];
    w.kind = kind;
    if (trail_stop_price > 0.0) w.trail_stop_price = trail_stop_price;
    return;
  }
  // A trailing stop never goes out with its stop price as the aux price:
  // the console would trail by that many points. Without a known amount
  // the aux price is 0, which the console refuses, and the refusal reaches
  // the trader as an error while the working stop stays as it was.
  const bool trailing = t.orderType == OrderType::TrailingStop;
  const double aux_price = trailing ? TrailingAmount(t) : t.auxPrice;
  // A ticket that lost its group name keeps the one the console holds.
  const BookOrder* held = book != nullptr && id != 0 ? book->Find(id) : nullptr;
  const std::string& group = !t.ocaGroup.empty() || held == nullptr ? t.ocaGroup : held->oca_group;
  SendUnderId(tws, id, t, group, aux_price, trailing ? trail_stop_price : 0.0);
  SayIfWaiting(c_, tws, id);
  if (seams_.resent) seams_.resent(tws, kind);
}

void ExitOrders::SendUnderId(TwsIndex tws, int id, const OrderTicket& t, const std::string& group,
                             double aux_price, double trail_stop_price) {
  CTws* link = c_.link(tws);
  if (link == nullptr) return;
  // The link's group is whatever was announced last, with fractional exits
  // often another pair's: a re-send under it would move this exit into
  // that pair's group at the console. It goes out under its own group, and
  // the link keeps what it held for the orders that follow.
  const std::string held_group = link->ocaGroup();
  const int held_type = link->ocaType();
  if (!group.empty()) link->set_ocaGroup(group);
  link->set_ocaType(kExitPairOcaType);
  const double tick = c_.market.tickSize;
  if (std::optional<Order> order = TicketOrder(t)) {
    // An attached exit is re-sent naming its entry, or the console would
    // take it for an order of its own.
    const AttachedSend attached(link, t.parentId, false);
    order->limitPrice = OnTickGrid(t.limitPrice, tick);
    order->auxPrice = OnTickGrid(aux_price, tick);
    order->trailStopPrice = OnTickGrid(trail_stop_price, tick);
    link->placeOrder(id, c_.settings.contract, *order);
  }
  link->set_ocaGroup(held_group);
  link->set_ocaType(held_type);
}

void ExitOrders::MoveEarlierPairs(TwsIndex tws, int pair, double price) {
  if (c_.settings.paperTrading) return;
  for (const BookOrder* o : cancellation_.EarlierPairOrders(tws)) {
    const bool stop = o->order_type == "STP" || o->order_type == "TRAIL";
    const bool target = o->order_type == "LMT" && ExitPairOfGroup(o->oca_group) == pair;
    if (pair == 0 ? !stop : !target) continue;
    // The order as the console holds it, at the new price.
    OrderTicket t;
    t.action = SideFromText(o->action);
    t.quantity = o->total_quantity;
    t.orderType = TypeFromText(o->order_type).value_or(OrderType::Limit);
    if (!o->time_in_force.empty()) t.timeInForce = o->time_in_force;
    t.ocaGroup = o->oca_group;
    t.parentId = o->parent_id;
    t.limitPrice = stop ? 0.0 : price;
    const bool trailing = o->order_type == "TRAIL";
    // A trailing stop keeps the amount it trails by and restarts from the price.
    t.auxPrice = !stop ? 0.0 : trailing ? o->aux_price : price;
    SendUnderId(tws, o->order_id, t, o->oca_group, t.auxPrice, trailing ? price : 0.0);
    const std::string line = Format("TWS%i: %s order %i of an earlier entry moved to %.2f",
                                    Number(tws), o->order_type.c_str(), o->order_id, price);
    c_.status.AddStatusLine(line, StatusKind::Info);
    c_.status.WriteLog(line);
  }
}

void ExitOrders::ShowInWindow(TwsIndex tws, OrderKind kind) {
  const OrderTicket& t = c_.account(tws).ticket(kind);
  if (IsStop(kind)) {
    if (seams_.show_exit_stop_price) seams_.show_exit_stop_price(Format("%.2f", t.auxPrice));
  } else if (seams_.show_exit_limit_price) {
    seams_.show_exit_limit_price(Pair(kind), Format("%.2f", t.limitPrice));
  }
}

bool ExitOrders::WorksAt(TwsIndex tws, OrderKind kind, double price) const {
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(a.idSlot(kind)) : nullptr;
  const OrderTicket& t = a.ticket(kind);
  if (o == nullptr || !o->working() || o->order_type != Text(t.orderType) ||
      o->total_quantity != t.quantity)
    return false;
  const double at = OnTickGrid(price, c_.market.tickSize);
  if (!IsStop(kind)) return o->limit_price == at;
  return t.orderType == OrderType::TrailingStop ? o->trail_stop_price == at : o->aux_price == at;
}

double ExitOrders::AverageFill(TwsIndex tws) const {
  const double fill = c_.account(tws).avgFillPrice;
  if (fill > 0.0) return fill;
  // After a restart no fill of this run is known: the console's average
  // cost of the position is.
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return fill;
  const BookPosition p = book->PositionIn(c_.settings.contract);
  return p.known && p.quantity != 0 ? p.average_cost : fill;
}

void ExitOrders::RepriceStops() {
  const double price = c_.shared.newStopPrice;
  if (!(price > 0.0)) return;
  const bool trailing = c_.settings.trailingStop;
  for (TwsIndex tws : kAllTws) {
    AccountSlot& a = c_.account(tws);
    const std::optional<OrderSide> main_action = a.ticket(OrderKind::Main).action;
    for (int k = 1; k <= 3; ++k) {
      OrderTicket& t = a.ticket(StopKind(k));
      // A stop keeps the side it was placed on: the Main ticket may be a
      // close's by now, and a stop turned to its side would add to the
      // position (the console refuses the change, 105).
      if (!t.action && main_action) t.action = Opposite(*main_action);
      t.orderType = trailing ? OrderType::TrailingStop : OrderType::Stop;
      t.limitPrice = 0.0;
      t.auxPrice = price;
      // A trailing stop moves its stop and keeps the distance it trails by.
      t.trailingAmount = trailing ? TrailingAmount(t) : 0.0;
      t.trailStopPrice = trailing ? price : 0.0;
    }
  }
  for (TwsIndex tws : kAllTws) {
    const AccountSlot& a = c_.account(tws);
    if (!c_.TakesPart(tws) || !a.linked || !a.enabled) continue;
    for (int k = 1; k <= 3; ++k) {
      if (a.stopOrderId[static_cast<std::size_t>(k)] == 0) continue;
      const double average = AverageFill(tws);
      MoveExit(tws, StopKind(k), price, price,
               Format("(Tws%i) New stop%i: %.2f points from AvgFill (%.2f)", Number(tws), k,
                      std::fabs(price - average), average));
    }
    // The pairs of earlier entries into the position move with the latest.
    MoveEarlierPairs(tws, 0, price);
  }
  trade_.RefreshOpenOrders();
}

void ExitOrders::RepriceLimit(int pair) {
  if (pair < 1 || pair > 3) return;
  const double price = c_.shared.newLimitPrice[static_cast<std::size_t>(pair)];
  // A limit target at no price would sell (or buy) at any price: every
  // target, not only the first, needs a price above 0.
  if (!(price > 0.0)) return;
  const OrderKind kind = LimitKind(pair);
  for (TwsIndex tws : kAllTws) {
    AccountSlot& a = c_.account(tws);
    OrderTicket& t = a.ticket(kind);
    const std::optional<OrderSide> main_action = a.ticket(OrderKind::Main).action;
    // A target keeps its side, as a stop does.
    if (!t.action && main_action) t.action = Opposite(*main_action);
    t.orderType = OrderType::Limit;
    t.limitPrice = price;
    t.auxPrice = 0.0;
    t.trailingAmount = 0.0;
    t.trailStopPrice = 0.0;
  }
  for (TwsIndex tws : kAllTws) {
    const AccountSlot& a = c_.account(tws);
    if (!c_.TakesPart(tws) || !a.linked || !a.enabled) continue;
    MoveEarlierPairs(tws, pair, price);
    if (a.limitOrderId[static_cast<std::size_t>(pair)] == 0) continue;
    const double average = AverageFill(tws);
    MoveExit(tws, kind, price, 0.0,
             Format("(Tws%i) New limit%i: %.2f points from AvgFill (%.2f)", Number(tws), pair,
                    std::fabs(price - average), average));
  }
  trade_.RefreshOpenOrders();
}

void ExitOrders::CancelAccountExits(TwsIndex tws) { cancellation_.CancelAccountExits(tws); }

}  // namespace kestrun
