#include "trading/OrderEntry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "config/Catalogue.h"
#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "trading/AccountBook.h"
#include "trading/ActionButtons.h"
#include "trading/HeldExits.h"
#include "trading/PriceGrid.h"

namespace kestrun {

namespace {

struct Step {
  OrderSide action = OrderSide::Buy;
  bool opening = true;
};

// The sequence of steps of each button, indexed by its number - 1.
struct Sequence {
  Step steps[2];
  int count = 1;
};
constexpr Sequence kSequences[6] = {
    {{{OrderSide::Buy, true}, {}}, 1},                         // Long Entry
    {{{OrderSide::Sell, false}, {}}, 1},                       // Long Exit
    {{{OrderSide::Sell, false}, {OrderSide::Sell, true}}, 2},  // Reverse Short
    {{{OrderSide::Sell, true}, {}}, 1},                        // Short Entry
    {{{OrderSide::Buy, false}, {}}, 1},                        // Short Exit
    {{{OrderSide::Buy, false}, {OrderSide::Buy, true}}, 2},    // Reverse Long
};

// Rows of the Order Type box: the Main tickets' order type and the flags.
struct TypeRow {
  OrderType order_type;
  bool market;
  bool bid_ask_limit;
  bool one_tick_limit;
  bool needs_limit_price;
  bool needs_stop_price;
};
constexpr TypeRow kTypeRows[6] = {
    {OrderType::Market, true, false, false, false, false},
    {OrderType::Limit, false, true, false, false, false},
    {OrderType::Limit, false, false, true, false, false},
    {OrderType::Limit, false, false, false, true, false},
    {OrderType::LimitIfTouched, false, false, false, true, true},
    {OrderType::MarketIfTouched, false, false, false, false, true},
};

std::string Prefix(TwsIndex tws) { return Format("TWS%i: ", Number(tws)); }

// A size times the trading mode; a product that an order quantity cannot
// hold reads as -1, so that it is refused rather than wrapped into some
// other size.
int ScaledSize(int size, int trading_mode) {
  const long long product = static_cast<long long>(size) * trading_mode;
  const bool fits =
      product >= std::numeric_limits<int>::min() && product <= std::numeric_limits<int>::max();
  return fits ? static_cast<int>(product) : -1;
}

// The order line of the status window and both logs; empty for a type
// that has none.
std::string OrderLine(TwsIndex tws, const OrderTicket& t, const std::string& symbol, double bid,
                      double ask) {
  const std::string p = Prefix(tws);
  const std::string side(ActionText(t.action));
  const char* action = side.c_str();
  const char* sym = symbol.c_str();
  switch (t.orderType) {
    case OrderType::Market:
      if (t.action == OrderSide::Buy)
        return p + Format("%s %i %s MKT Ask:%.3f ", action, t.quantity, sym, ask);
      if (t.action == OrderSide::Sell)
        return p + Format("%s %i %s MKT Bid:%.3f ", action, t.quantity, sym, bid);
      return {};
    case OrderType::Limit:
      return p + Format("%s %i %s %.3f LMT", action, t.quantity, sym, t.limitPrice);
    case OrderType::MarketIfTouched:
      return p + Format("%s %i %s %.3f MIT", action, t.quantity, sym, t.auxPrice);
    case OrderType::LimitIfTouched:
      return p +
             Format("%s %i %s %.3f LIT %.3f", action, t.quantity, sym, t.limitPrice, t.auxPrice);
    case OrderType::Stop:
    case OrderType::TrailingStop:
      return p + Format("%s %i %s %.3f STP", action, t.quantity, sym, t.auxPrice);
  }
  return {};
}

// A write under the open "\LastOrders" key. One that fails because the key
// went away meanwhile (another tool cleared it) creates the key again and
// tries once more.
bool WriteLastOrder(TradingContext& c, const std::string& name, int value) {
  return c.registry.WriteInt(name, value) ||
         (c.registry.OpenKey(c.last_orders_key, true) && c.registry.WriteInt(name, value));
}
bool WriteLastOrder(TradingContext& c, const std::string& name, std::string_view value) {
  return c.registry.WriteString(name, value) ||
         (c.registry.OpenKey(c.last_orders_key, true) && c.registry.WriteString(name, value));
}

}  // namespace

bool IsPastEndOfDay(const AppliedSettings& settings, const LocalTime& t) {
  if (!settings.endOfDayClose) return false;
  const int hour = t.hour - settings.timeOffset;
  if (hour != settings.endOfDayHour) return hour > settings.endOfDayHour;
  return t.minute >= settings.endOfDayMinute;
}

OrderEntry::OrderEntry(TradingContext& context, Seams seams)
    : c_(context),
      seams_(std::move(seams)),
      cancellation_(context),
      reverse_(context, [this](TwsIndex tws, const ReverseSteps::Opening& opening) {
        SendWaitingOpening(tws, opening);
      }) {}

// What one order writes under "\LastOrders": every value goes to the disk
// in one commit, made before the order leaves and before any message box
// opens, so a crash never leaves a sent order whose id was not stored, and
// a click costs one sync per account. A failure is remembered and told once
// per order, since an id missing from the store cannot be restored after a
// crash.
class OrderEntry::OrderRecord {
 public:
  explicit OrderRecord(TradingContext& context) : c_(context), batch_(context.registry) {}

  // Opens the key (creating it when missing: without it no id could be
  // restored). Status lines may move the registry to other keys, so it is
  // opened again before every group of writes.
  bool Open() {
    key_open_ = c_.OpenLastOrders(true);
    if (!key_open_) failed_ = true;
    return key_open_;
  }
  void Int(const std::string& name, int value) {
    if (key_open_ && !WriteLastOrder(c_, name, value)) failed_ = true;
  }
  void Text(const std::string& name, std::string_view value) {
    if (key_open_ && !WriteLastOrder(c_, name, value)) failed_ = true;
  }
  // True when everything written so far is on the disk.
  bool Commit() {
    const bool kept = batch_.Commit();
    if (!kept) failed_ = true;
    return kept;
  }
  bool open() const { return key_open_; }
  bool failed() const { return failed_; }

 private:
  TradingContext& c_;
  CRegistry::Batch batch_;
  bool key_open_ = false;
  bool failed_ = false;
};

void OrderEntry::PlaceOrder(TwsIndex n, OrderKind kind, bool opening) {
  OrderRecord record(c_);
  RecordLastAction(record, n, kind, opening, c_.account(n).ticket(kind).action);
  if (c_.settings.contract.symbol.empty()) {
    c_.status.AddStatusLine(kNoSymbol, StatusKind::Notice);
    EnableActionButtons();
    return;
  }
  const Pricing pricing = fixed_pricing_ && kind == OrderKind::Main
                              ? *fixed_pricing_
                              : PriceOrder(c_.account(n).ticket(kind), kind);
  if (!HasItsPrice(n, pricing)) return;

  if (n == TwsIndex::Tws1) c_.shared.lastAction = c_.account(n).ticket(OrderKind::Main).action;
  c_.account(n).openingMain = opening;
  if (!PassesTimeFilter(record, n, kind, opening)) return;
  // A box about TWS1 may open here: what this order stored so far is on
  // the disk before it does, and the accounts before it do not wait on it.
  // A reverse's waiting opening step goes on the accounts its click took.
  if (!fixed_pricing_) RefreshEnabledAccounts([this, &record] { SendDeferred(record.Commit()); });

  std::optional<int> order_id;
  if (kind == OrderKind::Main && !opening)
    order_id = RestingClosingId(n, c_.account(n).ticket(kind).action);
  if (!order_id) order_id = FreeOrderId(n, kind == OrderKind::Main && opening);
  if (!order_id) return;
  // The children take the ids after the entry's, which an entry's id leaves free.
  static_assert(kMostHeldExits < kIdsPerTrade);
  const bool attach = kind == OrderKind::Main && opening && HoldsExits(c_);
  record.Open();
  std::vector<DeferredSend> sends;
  if (kind == OrderKind::Main) {
    if (!RecordMainOrder(record, n, opening, pricing, *order_id)) return;
    // Until the console has answered the close, any button may be the
    // trader's next: a resting close is replaced by a second one.
    if (!opening) EnableActionButtons();
    if (!opening && closing_before_opening_ && !c_.settings.paperTrading)
      reverse_.WaitFor(n, {*order_id});
  } else {
    RecordExitOrder(record, n, kind, pricing, *order_id);
  }
  sends.push_back(DeferredSend{n, kind, opening, *order_id, true});
  if (attach) RecordHeldExits(record, n, *order_id, sends);
  if (defer_sends_) {
    for (DeferredSend& d : sends) {
      d.stored = !record.failed();
      deferred_.push_back(d);
    }
    return;
  }
  const bool kept = record.Commit();
  for (DeferredSend& d : sends) {
    d.stored = kept && !record.failed();
    SendStored(d);
  }
}

void OrderEntry::RecordHeldExits(OrderRecord& record, TwsIndex n, int entry_id,
                                 std::vector<DeferredSend>& sends) {
  const std::vector<HeldChild> children = PrepareHeldExits(c_, n, entry_id);
  if (children.empty()) {
    c_.status.AddStatusLine(
        Prefix(n) + "no exits to attach to this entry: they are placed when it fills",
        StatusKind::Notice);
    return;
  }
  AccountSlot& a = c_.account(n);
  // The whole family goes with transmit off but its last order: the console
  // has every exit before any of it can fill.
  sends.back().hold = true;
  for (const HeldChild& child : children) {
    const OrderTicket& t = a.ticket(child.kind);
    RecordExitOrder(record, n, child.kind, Pricing{t.orderType, t.limitPrice, t.auxPrice},
                    child.order_id);
    sends.push_back(DeferredSend{n, child.kind, true, child.order_id, true, true});
    if (seams_.held_exit_sent) seams_.held_exit_sent(n, child.kind);
  }
  sends.back().hold = false;
  if (c_.OpenLastOrders(true)) {
    catalogue::WriteSetting(c_.registry, catalogue::kOrigStopPrice1, catalogue::OrigStopPrice1(n),
                            a.origStopPrice);
  }
  a.nextOrderId = std::max(a.nextOrderId, children.back().order_id + 1);
}

void OrderEntry::SendStored(const DeferredSend& d) {
  // The order still goes out; the trader learns that a restart will not
  // find it.
  if (!d.stored) {
    c_.status.AddStatusLine(
        Format("TWS%i: settings store error: order id %i will not survive a restart", Number(d.tws),
               d.order_id),
        StatusKind::Notice);
  }
  SendOrder(d.tws, d.kind, d.opening, d.order_id, d.hold);
  TellOrder(d.tws, d.kind);
  if (d.kind == OrderKind::Main && !d.opening) SendPairCloses(d.tws);
}

void OrderEntry::SendDeferred(bool committed) {
  std::vector<DeferredSend> sends;
  sends.swap(deferred_);
  for (DeferredSend& d : sends) {
    d.stored = d.stored && committed;
    SendStored(d);
  }
}

void OrderEntry::RecordLastAction(OrderRecord& record, TwsIndex tws, OrderKind kind, bool opening,
                                  std::optional<OrderSide> action) {
  // Stored before anything can refuse: a restart reads what the trader
  // last asked for.
  record.Open();
  if (kind != OrderKind::Main) return;
  // Each account's own trade flag, beside the shared one: after a restart
  // an account takes its own.
  record.Int(catalogue::AccountEntrySig(tws), opening ? 1 : 0);
  // Within one click every account writes the same two values; they are
  // stored once per step.
  if (in_sequence_ && step_values_written_ && written_action_ == action &&
      written_opening_ == opening)
    return;
  record.Text(std::string(catalogue::kLastAction.name), ActionText(action));
  record.Int(std::string(catalogue::kEntrySig.name), opening ? 1 : 0);
  step_values_written_ = in_sequence_ && record.open() && !record.failed();
  written_action_ = action;
  written_opening_ = opening;
}

OrderEntry::Pricing OrderEntry::PriceOrder(const OrderTicket& t, OrderKind kind) const {
  Pricing p{t.orderType, t.limitPrice, t.auxPrice};
  if (IsStop(kind)) {
    p.order_type = c_.settings.trailingStop ? OrderType::TrailingStop : OrderType::Stop;
    p.limit_price = 0.0;
    return p;
  }
  if (kind != OrderKind::Main) {
    p.stop_price = 0.0;
    return p;
  }
  // A Main order takes the Order Type box's type; its prices come from the
  // quote or from the entry price window's texts.
  const OrderTypeMode& mode = c_.shared.orderTypeMode;
  const MarketState& m = c_.market;
  const bool buy = t.action == OrderSide::Buy;
  p.order_type = mode.orderType;
  if (mode.market) {
    p = {OrderType::Market, 0.0, 0.0};
  } else if (mode.bidAskLimit) {
    p = {OrderType::Limit, buy ? m.bid : m.ask, 0.0};
  } else if (mode.oneTickLimit) {
    p = {OrderType::Limit, buy ? m.bid - m.tickSize : m.ask + m.tickSize, 0.0};
  } else if (mode.needsLimitPrice && !mode.needsStopPrice) {
    p.limit_price = LeadingDouble(c_.shared.entryLimitPriceText);
    p.stop_price = 0.0;
  } else if (mode.needsStopPrice && !mode.needsLimitPrice) {
    p.limit_price = 0.0;
    p.stop_price = LeadingDouble(c_.shared.entryStopPriceText);
  } else {
    p.limit_price = LeadingDouble(c_.shared.entryLimitPriceText);
    p.stop_price = LeadingDouble(c_.shared.entryStopPriceText);
  }
  return p;
}

bool OrderEntry::HasItsPrice(TwsIndex n, const Pricing& p) {
  if (p.order_type == OrderType::Market || p.stop_price != 0.0 || p.limit_price != 0.0) return true;
  c_.status.AddStatusLine(n == TwsIndex::Tws3 ? kNoPriceTws3 : kNoPrice, StatusKind::Notice);
  // Within a click the box goes back to "MKT" once every account has had
  // its turn: the accounts after this one must not get a market order the
  // trader never asked for.
  if (c_.shared.returnToMarket) {
    if (in_sequence_) {
      return_to_market_after_sequence_ = true;
    } else {
      SelectOrderType(kTypeRowMarket);
    }
  }
  EnableActionButtons();
  return false;
}

bool OrderEntry::PassesTimeFilter(OrderRecord& record, TwsIndex n, OrderKind kind, bool opening) {
  // The time filter holds back new entries only; exits always pass.
  if (!opening) return true;
  if (kind != OrderKind::Main || !IsPastEndOfDay(c_.settings, c_.clock.Local())) return true;
  const std::string text = Prefix(n) + std::string(kFilteredSuffix);
  SendDeferred(record.Commit());
  c_.prompter.Tell(kTooLate);
  c_.status.WriteLog(text);
  c_.status.AddStatusLine(text, StatusKind::Notice);
  EnableActionButtons();
  return false;
}

std::optional<int> OrderEntry::FreeOrderId(TwsIndex n, bool entry) {
  const int order_id = c_.account(n).nextOrderId;
  // No id is 0 or below. The largest id leaves none after it, and an entry
  // needs its exits' ids after its own: the order is refused and the
  // trader told, instead of the next id overflowing or the fill getting no
  // stop.
  const int last = std::numeric_limits<int>::max() - (entry ? kIdsPerTrade : 1);
  if (order_id <= 0 || order_id > last) {
    c_.status.AddStatusLine(
        Prefix(n) + Format("no order id is left (the console's next valid id is %i); nothing was "
                           "sent. Reconnect to get new ids.",
                           order_id),
        StatusKind::Alert);
    EnableActionButtons();
    return std::nullopt;
  }
  return order_id;
}

int OrderEntry::ConsolePosition(TwsIndex n) const { return c_.TradedPosition(n); }

std::optional<int> OrderEntry::ClosingQuantity(TwsIndex n, std::optional<OrderSide> action) {
  const int position = ConsolePosition(n);
  if (position == 0) return 0;
  const bool closes = action == OrderSide::Sell ? position > 0 : position < 0;
  // A report beyond what an order quantity holds reads as the largest one.
  const bool carried = std::abs(position) < std::numeric_limits<int>::max();
  if (closes && carried) return std::abs(position);
  const std::string text =
      Format("TWS%i: the console reports %s %i %s: a %s would not close it; nothing was sent",
             Number(n), position > 0 ? "LONG" : "SHORT", std::abs(position),
             c_.settings.contract.symbol.c_str(), std::string(ActionText(action)).c_str());
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
  close_contradicted_[static_cast<std::size_t>(Slot(n))] = true;
  return std::nullopt;
}

std::vector<OrderEntry::PairClose> OrderEntry::ClosesByPair(TwsIndex n,
                                                            std::optional<OrderSide> action,
                                                            int quantity) const {
  const AccountSlot& a = c_.account(n);
  const AccountBook* book = c_.book(n);
  if (book == nullptr || c_.settings.paperTrading) return {};
  // Every exit pair working for the account in the traded contract, from
  // what its console holds: a pair of an earlier entry into the same
  // position (its ids no longer in the slots) covers contracts too.
  std::vector<PairClose> pairs;
  int covered = 0;
  for (const BookOrder* o : book->WorkingOrders()) {
    if (!o->oca_group.starts_with(kExitPairGroupPrefix) || o->action != ActionText(action))
      continue;
    if (book->HeldByParent(*o) || a.cancelSent.contains(o->order_id)) continue;
    if (!IsTradedContract(c_.settings.contract, o->symbol, {}, o->expiry)) continue;
    // A close of ours already resting in a pair's group is none of its exits.
    if (o->order_id == a.closingOrderId ||
        std::find(a.pairClosingIds.begin(), a.pairClosingIds.end(), o->order_id) !=
            a.pairClosingIds.end())
      continue;
    auto pair = std::find_if(pairs.begin(), pairs.end(),
                             [&](const PairClose& p) { return p.group == o->oca_group; });
    if (pair == pairs.end()) pair = pairs.insert(pairs.end(), PairClose{o->oca_group, 0});
    covered -= pair->quantity;
    pair->quantity = std::max(pair->quantity, o->remaining);
    covered += pair->quantity;
  }
  if (pairs.empty() || covered > quantity) return {};
  // Contracts no pair covers close with the first.
  pairs.front().quantity += quantity - covered;
  return pairs;
}

void OrderEntry::CancelPairCloses(TwsIndex n) {
  AccountSlot& a = c_.account(n);
  const AccountBook* book = c_.book(n);
  CTws* link = c_.link(n);
  if (book == nullptr || link == nullptr) return;
  for (int id : a.pairClosingIds) {
    // The first goes on under its id, replaced by the new close.
    if (id == a.closingOrderId || !book->IsWorking(id) || a.cancelSent.contains(id)) continue;
    link->cancelOrder(id);
    if (link->IsConnected()) a.cancelSent.insert(id);
    c_.status.AddStatusLine(Format("TWS%i: Canceling Order %i", Number(n), id), StatusKind::Info);
  }
}

void OrderEntry::SendPairCloses(TwsIndex n) {
  std::vector<PairClose> more;
  more.swap(pair_closes_[static_cast<std::size_t>(Slot(n))]);
  AccountSlot& a = c_.account(n);
  CTws* link = c_.link(n);
  const OrderTicket& first = a.ticket(OrderKind::Main);
  for (const PairClose& p : more) {
    const std::optional<int> id = FreeOrderId(n, false);
    if (!id || link == nullptr) return;
    OrderTicket t = first;
    t.quantity = p.quantity;
    t.ocaGroup = p.group;
    c_.status.WriteLog(Format("->id:%i %s %s %i %s %s %.2f %.2f", *id, t.ocaGroup.c_str(),
                              std::string(ActionText(t.action)).c_str(), t.quantity,
                              c_.settings.contract.symbol.c_str(),
                              std::string(Text(t.orderType)).c_str(), t.limitPrice, t.auxPrice));
    std::optional<Order> order = TicketOrder(t);
    if (!order) return;
    const double tick = c_.market.tickSize;
    order->limitPrice = OnTickGrid(t.limitPrice, tick);
    order->auxPrice = OnTickGrid(t.auxPrice, tick);
    const int held_type = link->ocaType();
    link->set_ocaGroup(p.group);
    link->set_ocaType(kExitPairOcaType);
    link->placeOrder(*id, c_.settings.contract, *order);
    a.sentThisRun.insert(*id);
    link->set_ocaType(held_type);
    link->set_ocaGroup("");
    a.nextOrderId = std::max(a.nextOrderId, *id + 1);
    a.pairClosingIds.push_back(*id);
    reverse_.AlsoWaitFor(n, *id);
    SayIfWaiting(c_, n, *id);
    const std::string line =
        OrderLine(n, t, c_.settings.contract.symbol, c_.market.bid, c_.market.ask);
    if (!line.empty()) {
      c_.status.WriteLog(line);
      c_.status.WriteTradeLog(line);
      c_.status.AddStatusLine(line, StatusKind::Info);
    }
  }
}

std::optional<int> OrderEntry::RestingClosingId(TwsIndex n, std::optional<OrderSide> action) const {
  const AccountSlot& a = c_.account(n);
  const AccountBook* book = c_.book(n);
  if (a.closingOrderId == 0 || book == nullptr || c_.settings.paperTrading) return std::nullopt;
  // One whose cancel is on its way may be gone any moment: a re-send under
  // its id would be refused as a duplicate (103).
  if (a.cancelSent.contains(a.closingOrderId)) return std::nullopt;
  const BookOrder* o = book->Find(a.closingOrderId);
  if (o == nullptr || !o->working() || o->action != ActionText(action)) return std::nullopt;
  return a.closingOrderId;
}

bool OrderEntry::RecordMainOrder(OrderRecord& record, TwsIndex n, bool opening,
                                 const Pricing& pricing, int order_id) {
  namespace cat = catalogue;
  AccountSlot& a = c_.account(n);
  OrderTicket& t = a.ticket(OrderKind::Main);
  const bool paper = c_.settings.paperTrading;
  if (!fixed_pricing_) ApplyOrderType();
  int quantity = 0;
  if (opening) {
    const int size =
        a.accountOrderSize > 0 ? a.accountOrderSize : LeadingInt(c_.inputs.OrderSizeText());
    quantity = ScaledSize(size, c_.shared.tradingMode);
  } else {
    const std::optional<int> closing = ClosingQuantity(n, t.action);
    if (!closing) return false;
    quantity = *closing;
  }
  // Checked before anything is recorded: a refused order leaves no id
  // behind that a restart would report as working.
  if (quantity < 1) {
    c_.status.AddStatusLine(Prefix(n) + std::string(kBadQuantitySuffix), StatusKind::Notice);
    return false;
  }
  ++main_orders_recorded_[static_cast<std::size_t>(Slot(n))];
  if (!paper) {
    // The slot is about to forget the working entry: the console cancels
    // it first, or it would fill later into a position with no exits.
    // A close takes the position as it stands, and a new entry opens its
    // own: what the entry fills after this (its cancel refused or late) is
    // closed apart. Exits the console holds for it cover its fills.
    if (ReplacedEntryFillsBare(n, a.entryOrderId)) a.replacedEntries.insert(a.entryOrderId);
    CancelReplaced(n, a.entryOrderId);
    // So is a resting close, which an entry replaces: left working, it
    // would close what the entry opens, or open a position on a flat
    // account once the exits have closed this one. (A reverse's own close
    // is what its entry follows: it has filled by then.)
    if (opening && !closing_before_opening_) CancelReplaced(n, a.closingOrderId);
    // A resting close on the other side can only be wrong once this close
    // goes (a click that sends nothing leaves it).
    const BookOrder* resting = c_.book(n) != nullptr ? c_.book(n)->Find(a.closingOrderId) : nullptr;
    if (!opening && resting != nullptr && resting->action != ActionText(t.action))
      CancelReplaced(n, a.closingOrderId);
    // A close that one exit pair covers whole joins that pair's group: the
    // console reduces the pair as the close fills, and a refused close
    // leaves the pair working. A reverse's new entry waits for the close
    // to fill, so the old pair never stands beside it.
    // Otherwise a closing order at market, or a reverse's, cancels the old
    // position's exits, every pair, first: they would stay working on the
    // wrong side of what follows. A priced exit alone keeps them until it
    // completes.
    std::string& group = close_group_[static_cast<std::size_t>(Slot(n))];
    std::vector<PairClose>& more = pair_closes_[static_cast<std::size_t>(Slot(n))];
    more.clear();
    if (!opening) CancelPairCloses(n);
    group.clear();
    // A close joins the exit pairs' groups: one close per pair, each of its
    // pair's size and in its group, so each pair's stop goes on covering its
    // contracts until its own close fills, a refused close leaves its pair
    // working, and a stop's fill reduces the close of its own pair only (one
    // close in one group closed too much once the other pairs' stops had
    // filled). The console reduces each pair as its close fills.
    if (!opening) {
      std::vector<PairClose> split = ClosesByPair(n, t.action, quantity);
      if (!split.empty()) {
        group = split.front().group;
        quantity = split.front().quantity;
        more.assign(split.begin() + 1, split.end());
      }
    }
    if (!opening && group.empty() &&
        (pricing.order_type == OrderType::Market || closing_before_opening_))
      cancellation_.CancelAccountExits(n);
  }
  if (opening) {
    for (int k = 1; k <= 3; ++k) {
      a.stopOrderId[static_cast<std::size_t>(k)] = 0;
      a.limitOrderId[static_cast<std::size_t>(k)] = 0;
    }
    // Exits of an earlier entry named it as their parent.
    for (OrderTicket& exit : a.tickets) exit.parentId = 0;
    t.ocaGroup = EntryGroupName(order_id);
    if (CTws* link = c_.link(n)) link->set_ocaGroup(t.ocaGroup);
    record.Text(cat::LastEntryOCATws(n), t.ocaGroup);
  }
  t.quantity = quantity;
  t.orderType = pricing.order_type;
  t.limitPrice = pricing.limit_price;
  t.auxPrice = pricing.stop_price;
  a.entryOrderId = opening ? order_id : 0;
  record.Int(cat::LastOrderId(n), a.entryOrderId);
  // A priced closing order may rest at the console over a restart: its id
  // is kept like an entry's.
  a.closingOrderId = opening ? 0 : order_id;
  record.Int(cat::LastCloseOrderId(n), a.closingOrderId);
  if (!opening) {
    a.pairClosingIds.clear();
    if (!pair_closes_[static_cast<std::size_t>(Slot(n))].empty())
      a.pairClosingIds.push_back(order_id);
  }
  const int row = Slot(n);
  c_.orders_list.SetText(row, account_rows::orders::kColId, Format("%i", a.entryOrderId));
  c_.orders_list.SetCellColors(row, account_rows::orders::kColId, palette::kBlue, palette::kWhite);

  if (n == TwsIndex::Tws1 && t.orderType == OrderType::Limit && !paper && seams_.ladder_book_size) {
    const bool bid_side = t.action == OrderSide::Buy;
    if (const std::optional<int> size = seams_.ladder_book_size(t.limitPrice, bid_side)) {
      if (seams_.ladder_store_book_at_entry) seams_.ladder_store_book_at_entry(*size, bid_side);
      const double level = seams_.entry_price_level ? seams_.entry_price_level() : 0.0;
      c_.status.AddStatusLine(Format("%i in book at bid:%.3f", *size, level), StatusKind::Info);
    }
  }
  return true;
}

void OrderEntry::RecordExitOrder(OrderRecord& record, TwsIndex n, OrderKind kind,
                                 const Pricing& pricing, int order_id) {
  namespace cat = catalogue;
  AccountSlot& a = c_.account(n);
  OrderTicket& t = a.ticket(kind);
  const int k = Pair(kind);
  if (IsStop(kind)) {
    t.orderType = pricing.order_type;
    t.limitPrice = 0.0;
    a.stopOrderId[static_cast<std::size_t>(k)] = order_id;
    c_.status.AddStatusLine(Format("Stop Order Id%i TWS%i: %i", k, Number(n), order_id),
                            StatusKind::Info);
    record.Open();
    record.Int(cat::LastStopOrderId(k, n), order_id);
  } else {
    t.auxPrice = 0.0;
    a.limitOrderId[static_cast<std::size_t>(k)] = order_id;
    c_.status.AddStatusLine(Format("Limit Order Id%i TWS%i: %i", k, Number(n), order_id),
                            StatusKind::Info);
    record.Open();
    record.Int(cat::LastLimitOrderId(k, n), order_id);
  }
}

void OrderEntry::SendOrder(TwsIndex n, OrderKind kind, bool opening, int order_id, bool hold) {
  AccountSlot& a = c_.account(n);
  const OrderTicket& t = a.ticket(kind);
  const ContractDescription& contract = c_.settings.contract;
  CTws* link = c_.link(n);
  c_.status.WriteLog(Format("->id:%i %s %s %i %s %s %.2f %.2f", order_id, t.ocaGroup.c_str(),
                            std::string(ActionText(t.action)).c_str(), t.quantity,
                            contract.symbol.c_str(), std::string(Text(t.orderType)).c_str(),
                            t.limitPrice, t.auxPrice));
  if (!c_.settings.paperTrading) {
    std::optional<Order> order = TicketOrder(t);
    const std::string& close_group = close_group_[static_cast<std::size_t>(Slot(n))];
    const bool joins_pair = kind == OrderKind::Main && !opening && !close_group.empty();
    const bool pair_member = kind != OrderKind::Main || joins_pair;
    const int held_type = link != nullptr ? link->ocaType() : 0;
    // A close in no pair goes in no group: the group the link last held is
    // an entry's or another pair's, which the close would join.
    if (link != nullptr && kind == OrderKind::Main && !opening) link->set_ocaGroup(close_group);
    if (link != nullptr && pair_member) link->set_ocaType(kExitPairOcaType);
    if (link != nullptr && order) {
      // An attached exit goes in its own pair's group, naming its entry.
      const std::string held_group = link->ocaGroup();
      if (t.parentId != 0) link->set_ocaGroup(t.ocaGroup);
      const AttachedSend attached(link, t.parentId, hold);
      // A trailing stop goes out with its trailing amount as the aux price
      // and its stop price as the initial trail stop, as the broker reads them.
      const bool trailing = t.orderType == OrderType::TrailingStop && t.trailingAmount > 0.0;
      const double tick = c_.market.tickSize;
      order->limitPrice = OnTickGrid(t.limitPrice, tick);
      order->auxPrice = OnTickGrid(trailing ? t.trailingAmount : t.auxPrice, tick);
      order->trailStopPrice = OnTickGrid(trailing ? t.trailStopPrice : 0.0, tick);
      link->placeOrder(order_id, contract, *order);
      a.sentThisRun.insert(order_id);
      if (t.parentId != 0) link->set_ocaGroup(held_group);
    }
    if (link != nullptr && pair_member) link->set_ocaType(held_type);
    // A replaced closing order keeps its older id.
    a.nextOrderId = std::max(a.nextOrderId, order_id + 1);
    // It is queued on the link all the same; the trader must know it waits.
    SayIfWaiting(c_, n, order_id);
  }
  // A closing order leaves no group on the link for the orders after it.
  if (!opening && link != nullptr) link->set_ocaGroup("");
}

void OrderEntry::TellOrder(TwsIndex n, OrderKind kind) {
  const OrderTicket& t = c_.account(n).ticket(kind);
  std::string line = OrderLine(n, t, c_.settings.contract.symbol, c_.market.bid, c_.market.ask);
  if (!line.empty()) {
    if (c_.settings.paperTrading) line += kPaperTradeSuffix;
    c_.status.WriteLog(line);
    c_.status.WriteTradeLog(line);
    c_.status.AddStatusLine(line, StatusKind::Info);
  }
  // A priced order rests: its state is asked for once the console has had
  // time to take it.
  if (t.orderType != OrderType::Market) RequestOpenOrdersSoon(n);
}

void OrderEntry::CancelReplaced(TwsIndex n, int order_id) {
  AccountSlot& a = c_.account(n);
  const AccountBook* book = c_.book(n);
  CTws* link = c_.link(n);
  if (order_id == 0 || book == nullptr || link == nullptr || !book->IsWorking(order_id)) return;
  // One cancellation is on its way already: a second one is refused (161).
  if (a.cancelSent.contains(order_id)) return;
  link->cancelOrder(order_id);
  if (link->IsConnected()) a.cancelSent.insert(order_id);
  c_.status.AddStatusLine(Format("TWS%i: Canceling Order %i", Number(n), order_id),
                          StatusKind::Info);
}

bool OrderEntry::ReplacedEntryFillsBare(TwsIndex n, int entry_id) const {
  const AccountBook* book = c_.book(n);
  if (entry_id <= 0 || book == nullptr || !book->IsWorking(entry_id)) return false;
  for (const BookOrder* o : book->WorkingOrders()) {
    if (o->parent_id == entry_id) return false;
  }
  return true;
}

void OrderEntry::CloseLateFill(TwsIndex n, const ExecutionEvent& e) {
  AccountSlot& a = c_.account(n);
  CTws* link = c_.link(n);
  if (!a.replacedEntries.contains(e.order_id) || e.shares <= 0 || link == nullptr) return;
  if (!IsTradedContract(c_.settings.contract, e.symbol, e.security_type, e.expiry)) return;
  const bool bought = e.side == "BOT";
  const std::optional<int> id = FreeOrderId(n, false);
  if (!id) return;
  const Order order{
      bought ? OrderSide::Sell : OrderSide::Buy, e.shares, OrderType::Market, 0.0, 0.0, 0.0};
  const std::string text = Format(
      "TWS%i: entry %i filled %i after the close that replaced it: closed at market "
      "(order %i)",
      Number(n), e.order_id, e.shares, *id);
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
  c_.status.WriteLog(Format("->id:%i %s %i %s MKT", *id, bought ? "SELL" : "BUY", e.shares,
                            c_.settings.contract.symbol.c_str()));
  // It stands alone: in an exit pair's group it would end that pair.
  const std::string held_group = link->ocaGroup();
  link->set_ocaGroup("");
  link->placeOrder(*id, c_.settings.contract, order);
  link->set_ocaGroup(held_group);
  a.sentThisRun.insert(*id);
  a.nextOrderId = std::max(a.nextOrderId, *id + 1);
}

void OrderEntry::SetActionButtons(int n) {
  std::array<bool, 6> on{};  // indexed by button number - 1
  switch (n) {
    case 1:
    case 6:  // long
      on[1] = on[2] = true;
      break;
    case 2:
    case 5:  // flat
      on[0] = on[3] = true;
      break;
    case 3:
    case 4:  // short
      on[4] = on[5] = true;
      break;
    default:
      EnableActionButtons();
      return;
  }
  c_.inputs.SetActionButtons(on);
}

void OrderEntry::EnableActionButtons() {
  // The buttons fit what the accounts hold: with every button enabled, an
  // entry against the position was a click away, and a stop left on an
  // account that entry netted flat would open a position when it fills.
  c_.inputs.SetActionButtons(
      ButtonsForHoldings(c_).value_or(ActionButtonStates{true, true, true, true, true, true}));
}

void OrderEntry::RefreshEnabledAccounts(const std::function<void()>& before_warning) {
  for (TwsIndex tws : kAllTws) {
    AccountSlot& a = c_.account(tws);
    a.enabled = c_.TakesPart(tws) && c_.inputs.AccountTicked(tws);
  }
  if (!c_.account(TwsIndex::Tws1).enabled) {
    if (before_warning) before_warning();
    c_.prompter.Ask(kTws1Unchecked, Prompter::kProgramCaption, PromptButtons::Ok,
                    PromptIcon::Warning);
  }
}

void OrderEntry::RefreshOpenOrders() {
  RefreshEnabledAccounts();
  BlankAccountRows(c_);
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws) || !c_.account(tws).enabled) continue;
    if (CTws* link = c_.link(tws)) link->requestOpenOrders();
  }
}

void OrderEntry::RequestOpenOrdersSoon(TwsIndex tws) {
  const TimerKey key = OpenOrdersTimer(tws);
  c_.timers.Start(key, kOpenOrdersDelay_ms, [this, key] {
    c_.timers.Stop(key);
    RefreshOpenOrders();
  });
}

void OrderEntry::ApplyOrderType() {
  int index = c_.inputs.OrderTypeRow();
  if (index < 0 || index >= kOrderTypeRows) index = kTypeRowMarket;
  const TypeRow& row = kTypeRows[index];
  OrderTypeMode& mode = c_.shared.orderTypeMode;
  mode.orderType = row.order_type;
  mode.market = row.market;
  mode.bidAskLimit = row.bid_ask_limit;
  mode.oneTickLimit = row.one_tick_limit;
  mode.needsLimitPrice = row.needs_limit_price;
  mode.needsStopPrice = row.needs_stop_price;
  for (AccountSlot& a : c_.accounts) {
    OrderTicket& t = a.ticket(OrderKind::Main);
    t.orderType = row.order_type;
    if (row.market) {
      t.limitPrice = 0.0;
      t.auxPrice = 0.0;
    }
  }
  if (index >= kTypeRowLimit && seams_.open_entry_price_window) seams_.open_entry_price_window();
}

bool OrderEntry::AtMarket() const { return c_.shared.orderTypeMode.market; }

void OrderEntry::SelectOrderType(int index) {
  c_.inputs.SelectOrderTypeRow(index);
  ApplyOrderType();
}

// Every account's order is prepared and its values written first, all in
// one commit; then the orders leave, one after the other. The click waits
// for one sync of the disk, not one per account, and a program killed at
// any moment still finds every id that left.
void OrderEntry::PlaceOnAccounts(bool opening, const AccountSet& only) {
  CRegistry::Batch batch(c_.registry);
  defer_sends_ = true;
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws) || !only[static_cast<std::size_t>(Slot(tws))]) continue;
    const AccountSlot& a = c_.account(tws);
    if (!a.linked || !a.enabled) continue;
    if (opening && reverse_.Waits(tws)) {
      // This click's close left: the new entry follows once it has filled.
      const Pricing p = PriceOrder(a.ticket(OrderKind::Main), OrderKind::Main);
      reverse_.SetOpening(tws, ReverseSteps::Opening{a.ticket(OrderKind::Main).action, p.order_type,
                                                     p.limit_price, p.stop_price});
      continue;
    }
    if (opening && close_contradicted_[static_cast<std::size_t>(Slot(tws))]) {
      // A reverse that could not close would only add: Reverse Long while
      // long 2 bought 4.
      c_.status.AddStatusLine(
          Format("TWS%i: the reverse closed nothing, so its new entry was not sent either",
                 Number(tws)),
          StatusKind::Alert);
      continue;
    }
    PlaceOrder(tws, OrderKind::Main, opening);
  }
  defer_sends_ = false;
  SendDeferred(batch.Commit());
}

bool OrderEntry::AgainstThePosition(TwsIndex n, OrderSide action) {
  const int position = ConsolePosition(n);
  if (position == 0 || (position > 0) == (action == OrderSide::Buy)) return false;
  const bool long_position = position > 0;
  const std::string text =
      Format("TWS%i: %s %i %s: a %s entry is not sent against the position (%s closes it)",
             Number(n), long_position ? "LONG" : "SHORT", std::abs(position),
             c_.settings.contract.symbol.c_str(), std::string(ActionText(action)).c_str(),
             long_position ? "Long Exit or Reverse Short" : "Short Exit or Reverse Long");
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
  return true;
}

int OrderEntry::UnansweredOrder(TwsIndex tws) const {
  const AccountSlot& a = c_.account(tws);
  for (int id : {a.entryOrderId, a.closingOrderId}) {
    if (c_.Unanswered(tws, id)) return id;
  }
  return 0;
}

bool OrderEntry::HoldsBack(TwsIndex tws, ActionButton button) {
  const bool exit = button == ActionButton::LongExit || button == ActionButton::ShortExit;
  if (reverse_.Waits(tws)) {
    // Closing is what the waiting close does already: only the new entry
    // is given up. Anything else would size from a position about to change.
    if (exit) {
      reverse_.Drop(tws, "the trader closes instead");
      return false;
    }
    const std::string text = Format(
        "TWS%i: a reverse waits for its close to fill: nothing else is sent on this "
        "account until it has",
        Number(tws));
    c_.status.AddStatusLine(text, StatusKind::Notice);
    c_.status.WriteTradeLog(text);
    return true;
  }
  const int unanswered = UnansweredOrder(tws);
  if (unanswered == 0) return false;
  // The order may fill any moment: a size taken from the book now would
  // close too little or open twice.
  const std::string text = Format(
      "TWS%i: the console has not answered order %i yet: nothing was sent (press again once it "
      "has)",
      Number(tws), unanswered);
  c_.status.AddStatusLine(text, StatusKind::Notice);
  c_.status.WriteTradeLog(text);
  return true;
}

void OrderEntry::RunSequence(ActionButton button, AccountSet only, bool read_ticks) {
  const int n = static_cast<int>(button);
  if (read_ticks) RefreshEnabledAccounts();
  bool any_acts = false;
  bool any_held = false;
  for (TwsIndex tws : kAllTws) {
    auto& takes = only[static_cast<std::size_t>(Slot(tws))];
    const AccountSlot& a = c_.account(tws);
    if (!takes || !c_.TakesPart(tws) || !a.linked || !a.enabled) continue;
    // An account the click leaves alone keeps its side too: its entry's
    // exits are sided from it.
    if (HoldsBack(tws, button)) takes = false;
    (takes ? any_acts : any_held) = true;
  }
  // A click that every account left alone changes nothing, the buttons
  // included.
  if (any_acts || !any_held) SetActionButtons(n);
  const Sequence& sequence = kSequences[n - 1];
  // An entry against an account's own position would net it, not open a
  // trade: the exits of the position stay working on what is then flat,
  // and the entry's own exits join them. That account sends nothing; the
  // others go on.
  bool refused = false;
  if (sequence.count == 1 && sequence.steps[0].opening) {
    for (TwsIndex tws : kAllTws) {
      auto& takes = only[static_cast<std::size_t>(Slot(tws))];
      const AccountSlot& a = c_.account(tws);
      if (!takes || !c_.TakesPart(tws) || !a.linked || !a.enabled) continue;
      if (!AgainstThePosition(tws, sequence.steps[0].action)) continue;
      takes = false;
      refused = true;
    }
  }
  in_sequence_ = true;
  closing_before_opening_ = sequence.count == 2;
  close_contradicted_ = {};
  step_values_written_ = false;
  return_to_market_after_sequence_ = false;
  for (int i = 0; i < sequence.count; ++i) {
    const Step& step = sequence.steps[i];
    std::array<std::optional<OrderSide>, 3> action_before{};
    for (TwsIndex tws : kAllTws) {
      const auto i = static_cast<std::size_t>(Slot(tws));
      std::optional<OrderSide>& action = c_.account(tws).ticket(OrderKind::Main).action;
      action_before[i] = action;
      if (only[i]) action = step.action;
    }
    std::array<bool, 3> opening_before{};
    for (TwsIndex tws : kAllTws)
      opening_before[static_cast<std::size_t>(Slot(tws))] = c_.account(tws).openingMain;
    const std::array<int, 3> recorded_before = main_orders_recorded_;
    PlaceOnAccounts(step.opening, only);
    // A closing step that closed nothing on an account (flat, e.g. Long Exit
    // while a priced entry still rests) leaves its entry's flag as it was:
    // otherwise that entry's fill would get no exits.
    bool kept = false;
    bool sent_any = false;
    std::optional<OrderSide> side_kept;
    for (TwsIndex tws : kAllTws) {
      const auto i = static_cast<std::size_t>(Slot(tws));
      // A step that sent nothing on the account leaves its side as it was:
      // a resting entry's exits are sided from it when it fills (Short
      // Exit while a sell entry rests had given a short buy-side exits).
      if (main_orders_recorded_[i] == recorded_before[i]) {
        c_.account(tws).ticket(OrderKind::Main).action = action_before[i];
        if (only[i] && action_before[i]) side_kept = action_before[i];
      } else {
        sent_any = true;
      }
      if (step.opening || main_orders_recorded_[i] != recorded_before[i] || !opening_before[i])
        continue;
      c_.account(tws).openingMain = true;
      kept = true;
      if (c_.OpenLastOrders(true) && !WriteLastOrder(c_, catalogue::AccountEntrySig(tws), 1))
        c_.status.AddStatusLine(kRegistryError, StatusKind::Notice);
    }
    if (kept) {
      if (c_.OpenLastOrders(true) && !WriteLastOrder(c_, std::string(catalogue::kEntrySig.name), 1))
        c_.status.AddStatusLine(kRegistryError, StatusKind::Notice);
      step_values_written_ = false;
    }
    // The stored side too, when the step sent nothing at all: a restart
    // sides the resting entry's fill from it.
    if (!sent_any && side_kept && !step.opening) {
      if (c_.OpenLastOrders(true) &&
          !WriteLastOrder(c_, std::string(catalogue::kLastAction.name), ActionText(*side_kept)))
        c_.status.AddStatusLine(kRegistryError, StatusKind::Notice);
      step_values_written_ = false;
    }
  }
  in_sequence_ = false;
  closing_before_opening_ = false;
  if (return_to_market_after_sequence_) {
    return_to_market_after_sequence_ = false;
    SelectOrderType(kTypeRowMarket);
  }
  // The click set the buttons for what it asked; an account it left alone
  // holds what it held.
  if (refused) EnableActionButtons();
}

void OrderEntry::OnActionButton(ActionButton button) { RunSequence(button, kEveryAccount); }

void OrderEntry::OnAccounts(ActionButton button, const AccountSet& accounts) {
  RunSequence(button, accounts, false);
}

void OrderEntry::SendWaitingOpening(TwsIndex tws, const ReverseSteps::Opening& opening) {
  AccountSlot& a = c_.account(tws);
  a.ticket(OrderKind::Main).action = opening.action;
  fixed_pricing_ = Pricing{opening.order_type, opening.limit_price, opening.stop_price};
  PlaceOrder(tws, OrderKind::Main, true);
  fixed_pricing_.reset();
}

void OrderEntry::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event) {
  reverse_.OnOrderStatus(tws, event);
}

void OrderEntry::OnOrderError(TwsIndex tws, int order_id, int code) {
  reverse_.OnOrderError(tws, order_id, code);
}

void OrderEntry::OnLinkClosed(TwsIndex tws) { reverse_.OnLinkClosed(tws); }

void OrderEntry::CancelClosesWhenFlat(TwsIndex n, int order_id, int filled) {
  AccountSlot& a = c_.account(n);
  const AccountBook* book = c_.book(n);
  CTws* link = c_.link(n);
  if (book == nullptr || link == nullptr || c_.settings.paperTrading) return;
  if (a.closingOrderId == 0 && a.pairClosingIds.empty()) return;
  std::vector<int> closes = a.pairClosingIds;
  closes.push_back(a.closingOrderId);
  if (filled != 0 && std::find(closes.begin(), closes.end(), order_id) != closes.end()) return;
  const BookPosition p = book->PositionIn(c_.settings.contract);
  if (!p.known || p.quantity != 0) return;
  for (int id : closes) {
    if (id == 0 || !book->IsWorking(id) || a.cancelSent.contains(id)) continue;
    link->cancelOrder(id);
    if (link->IsConnected()) a.cancelSent.insert(id);
    c_.status.AddStatusLine(
        Format("TWS%i: the account is flat: closing order %i is cancelled", Number(n), id),
        StatusKind::Notice);
  }
}

void OrderEntry::CloseAccountsOnSide(ActionButton exit_button) {
  const bool longs = exit_button == ActionButton::LongExit;
  AccountSet on{};
  for (TwsIndex tws : kAllTws) {
    const int position = ConsolePosition(tws);
    on[static_cast<std::size_t>(Slot(tws))] = longs ? position > 0 : position < 0;
  }
  RunSequence(exit_button, on);
}

void OrderEntry::OnLongEntryDoubleClick() {
  SelectOrderType(kTypeRowBidAskLimit);
  OnActionButton(ActionButton::LongEntry);
}

bool OrderEntry::AnyPosition() const {
  for (const AccountSlot& a : c_.accounts) {
    if (a.position != 0) return true;
  }
  return false;
}

void OrderEntry::OnOrderSizeEdited() {
  if (AnyPosition()) {
    c_.status.AddStatusLine(kSizeInPosition, StatusKind::Notice);
    return;
  }
  const int size = LeadingInt(c_.inputs.OrderSizeText());
  bool invalid = false;
  for (AccountSlot& a : c_.accounts) {
    int quantity = ScaledSize(size, c_.shared.tradingMode);
    if (quantity < 0) {
      quantity = 0;
      invalid = true;
    }
    a.ticket(OrderKind::Main).quantity = quantity;
  }
  // One line for one typing, however many accounts it concerns.
  if (invalid) {
    c_.inputs.ShowOrderSize("0");
    c_.status.AddStatusLine(kInvalidSize, StatusKind::Notice);
  }
}

void OrderEntry::OnOrderSizeFocusLost() {
  for (TwsIndex tws : kAllTws) {
    const AccountSlot& a = c_.account(tws);
    if (!a.linked || !a.enabled || a.ticket(OrderKind::Main).quantity != 0) continue;
    c_.status.AddStatusLine(Format("TWS%i: Num shares/contracts is incorrect!", Number(tws)),
                            StatusKind::Alert);
  }
}

}  // namespace kestrun
