#include "trading/ProtectionCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/Format.h"
#include "kit/Palette.h"
#include "trading/PriceGrid.h"

namespace kestrun {

namespace {

std::string IdList(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
  return out;
}

}  // namespace

ProtectionCheck::ProtectionCheck(TradingContext& context, TradeActions& trade, ExitOrders& exits)
    : c_(context), trade_(trade), exits_(exits) {
  for (TwsIndex tws : kAllTws) {
    if (AccountBook* book = c_.book(tws)) {
      tokens_[static_cast<std::size_t>(Slot(tws))] = book->AddObserver([this] { Schedule(); });
    }
  }
}

ProtectionCheck::~ProtectionCheck() {
  c_.timers.Stop(Timer());
  for (TwsIndex tws : kAllTws) c_.timers.Stop(RetryTimer(tws));
  for (TwsIndex tws : kAllTws) {
    if (AccountBook* book = c_.book(tws))
      book->RemoveObserver(tokens_[static_cast<std::size_t>(Slot(tws))]);
  }
}

void ProtectionCheck::Schedule() {
  const TimerKey key = Timer();
  if (c_.timers.IsRunning(key)) return;
  c_.timers.Start(key, kSettle_ms, [this, key] {
    c_.timers.Stop(key);
    RunCheck();
  });
}

bool ProtectionCheck::Tracked(const AccountSlot& a, int order_id) const {
  // A resting close is the program's own as much as the entry is.
  if (order_id == a.entryOrderId || order_id == a.closingOrderId) return true;
  for (int id : a.pairClosingIds) {
    if (order_id == id) return true;
  }
  for (int k = 1; k <= 3; ++k) {
    if (order_id == a.stopOrderId[static_cast<std::size_t>(k)] ||
        order_id == a.limitOrderId[static_cast<std::size_t>(k)])
      return true;
  }
  return false;
}

ProtectionFinding ProtectionCheck::Assess(TwsIndex tws) const {
  ProtectionFinding f;
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  const ContractDescription& contract = c_.settings.contract;
  if (!c_.TakesPart(tws) || !a.linked || book == nullptr || !book->linkUp() ||
      contract.symbol.empty()) {
    return f;
  }
  const BookPosition position = book->PositionIn(contract);
  if (!position.known) return f;
  f.position = position.quantity;
  const OrderSide closing_side = position.quantity > 0 ? OrderSide::Sell : OrderSide::Buy;
  // The book holds the console's words.
  const std::string_view closing_action = Text(closing_side);

  int covered = 0;
  for (const BookOrder* o : book->WorkingOrders()) {
    // An order known only from its status has no side yet; its open order follows.
    if (o->action.empty() || o->symbol != contract.symbol) continue;
    if (book->HeldByParent(*o)) continue;
    const bool working_entry = o->order_id == a.entryOrderId;
    if (position.quantity == 0) {
      if (!working_entry) f.while_flat.push_back(o->order_id);
    } else if (o->action != closing_action) {
      if (!working_entry) f.wrong_side.push_back(o->order_id);
    } else if (IsStopType(o->order_type)) {
      int open = o->remaining;
      // A stop the program has just grown covers its new quantity before
      // the console confirms it.
      const auto& refused = refused_[static_cast<std::size_t>(Slot(tws))];
      for (int k = 1; k <= 3; ++k) {
        if (a.stopOrderId[static_cast<std::size_t>(k)] != o->order_id) continue;
        const OrderTicket& t = a.ticket(StopKind(k));
        const auto r = refused.find(o->order_id);
        if (r != refused.end() && r->second == t.quantity) continue;  // the console said no
        if (ActionText(t.action) == o->action && t.quantity - o->filled > open)
          open = t.quantity - o->filled;
      }
      covered += open;
    }
  }
  // Stops the program has sent that the console has not reported yet.
  for (int k = 1; k <= 3; ++k) {
    const int id = a.stopOrderId[static_cast<std::size_t>(k)];
    if (id == 0 || c_.settings.paperTrading) continue;
    const OrderTicket& t = a.ticket(StopKind(k));
    if (Unconfirmed(tws, id) && t.action == closing_side) covered += t.quantity;
  }
  if (c_.settings.useStopExit && position.quantity != 0) {
    f.uncovered = std::max(0, std::abs(position.quantity) - covered);
  }
  if (position.quantity != 0) {
    // What the closing side's working orders could fill at most: the
    // members of one group reduce or cancel each other, so a group counts
    // its largest member; an order outside any group counts whole.
    std::map<std::string, int> largest;
    std::vector<int> ids;
    for (const BookOrder* o : book->WorkingOrders()) {
      // A working entry on the closing side is a reverse's: meant to go on.
      if (o->action != closing_action || o->remaining <= 0 || book->HeldByParent(*o) ||
          o->order_id == a.entryOrderId)
        continue;
      if (!IsTradedContract(contract, o->symbol, {}, o->expiry)) continue;
      const std::string key =
          o->oca_group.empty() ? "#" + std::to_string(o->order_id) : o->oca_group;
      int& most = largest[key];
      most = std::max(most, o->remaining);
      ids.push_back(o->order_id);
    }
    int could_close = 0;
    for (const auto& [key, quantity] : largest) could_close += quantity;
    if (could_close > std::abs(position.quantity)) {
      f.over_close = could_close - std::abs(position.quantity);
      f.over_closing = ids;
    }
  }
  return f;
}

bool ProtectionCheck::Unconfirmed(TwsIndex tws, int order_id) const {
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(order_id) : nullptr;
  if (o != nullptr && !(o->action.empty() && o->working())) return false;
  return !refused_[static_cast<std::size_t>(Slot(tws))].contains(order_id);
}

void ProtectionCheck::OnOrderError(TwsIndex tws, int order_id, int code) {
  // Notices (2100 and up) and the order warning 399 leave the order working.
  if (order_id <= 0 || code >= 2100 || code == 399) return;
  const AccountSlot& a = c_.account(tws);
  int asked = 0;
  for (int k = 1; k <= 3; ++k) {
    if (a.stopOrderId[static_cast<std::size_t>(k)] == order_id)
      asked = a.ticket(StopKind(k)).quantity;
  }
  refused_[static_cast<std::size_t>(Slot(tws))][order_id] = asked;
  OnStopRefused(tws, order_id, code);
  Schedule();
}

void ProtectionCheck::OnStopRefused(TwsIndex tws, int order_id, int code) {
  // 202 tells of a cancellation, 161 and 404 answer a cancel or a hold:
  // none is a refusal of the stop's terms. The order is refused before id
  // following frees its slot, so the slot still names it here.
  const AccountSlot& a = c_.account(tws);
  if (code == 202 || code == 161 || code == 404 || a.cancelSent.contains(order_id)) return;
  StopRetry& r = retry_[static_cast<std::size_t>(Slot(tws))];
  // A growth that reached a stop the console had just cancelled (its slot
  // is free by now) is a refused growth of that stop too.
  const int growth = exits_.StopGrowthAsked(tws, order_id);
  bool stop = r.sent.contains(order_id) || growth > 0;
  for (int k = 1; k <= 3; ++k)
    stop = stop || a.stopOrderId[static_cast<std::size_t>(k)] == order_id;
  if (!stop || c_.settings.paperTrading) return;
  const ProtectionFinding f = Assess(tws);
  if (f.position == 0) return;
  if (r.position != f.position) r = StopRetry{};
  const bool again = r.sent.contains(order_id) || r.given_up;
  if (again) {
    r.given_up = true;
    r.sent.clear();
    c_.timers.Stop(RetryTimer(tws));
    const int asked = refused_[static_cast<std::size_t>(Slot(tws))][order_id];
    const std::string text =
        Format("TWS%i: %s %i %s: the console refused the stop for %i (code %i): %i %s not covered",
               Number(tws), f.position > 0 ? "LONG" : "SHORT", std::abs(f.position),
               c_.settings.contract.symbol.c_str(), std::max(asked, f.uncovered), code, f.uncovered,
               f.uncovered == 1 ? "is" : "are");
    c_.status.AddStatusLine(text, StatusKind::Alert);
    c_.status.WriteTradeLog(text);
    return;
  }
  if (r.refused_id != 0) return;  // one retry covers every stop refused meanwhile
  r.refused_id = order_id;
  r.code = code;
  r.position = f.position;
  r.entry_id = a.entryOrderId;
  // The console cancelled the stop itself: what it held then is its act,
  // which the retry leaves; only what the growth added is placed.
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(order_id) : nullptr;
  r.most = growth > 0 && o != nullptr && o->done() ? std::max(0, growth - o->total_quantity) : 0;
  c_.status.AddStatusLine(
      Format("TWS%i: the console refused stop order %i (code %i): it is tried once more",
             Number(tws), order_id, code),
      StatusKind::Notice);
  const TimerKey key = RetryTimer(tws);
  c_.timers.Start(key, kStopRetry_ms, [this, tws, key] {
    c_.timers.Stop(key);
    RetryStop(tws);
  });
}

void ProtectionCheck::RetryStop(TwsIndex tws) {
  StopRetry& r = retry_[static_cast<std::size_t>(Slot(tws))];
  const AccountBook* book = c_.book(tws);
  CTws* link = c_.link(tws);
  if (book == nullptr || link == nullptr) return;
  // The link is down, or back and not yet synced: the retry waits for it.
  if (!link->IsConnected() || !book->linkUp() || !book->synced()) {
    const TimerKey key = RetryTimer(tws);
    c_.timers.Start(key, kStopRetry_ms, [this, tws, key] {
      c_.timers.Stop(key);
      RetryStop(tws);
    });
    return;
  }
  const int refused_id = r.refused_id;
  r.refused_id = 0;
  AccountSlot& a = c_.account(tws);
  // Another trade or a close at market has begun meanwhile: the stop it
  // would place could stand beside a position about to change side or end.
  // A resting priced close leaves the position to be covered meanwhile.
  const bool new_entry = a.entryOrderId != 0 && a.entryOrderId != r.entry_id;
  const BookOrder* close = a.closingOrderId != 0 ? book->Find(a.closingOrderId) : nullptr;
  const bool closing =
      a.closingOrderId != 0 && (close == nullptr || close->order_type == Text(OrderType::Market));
  if (new_entry || closing) return;
  // What the book shows now, with what is on its way: fills and growths
  // since the refusal count, a remembered quantity does not.
  const ProtectionFinding f = Assess(tws);
  if (f.uncovered == 0 || !(c_.market.stopDistance > 0.0)) return;
  // A refused modification leaves the stop working as it was: it grows by
  // what is not covered, under its own id.
  const BookOrder* o = book->Find(refused_id);
  for (int k = 1; k <= 3 && o != nullptr && o->working(); ++k) {
    if (a.stopOrderId[static_cast<std::size_t>(k)] != refused_id) continue;
    OrderTicket& t = a.ticket(StopKind(k));
    t.quantity = o->total_quantity + f.uncovered;
    r.sent.insert(refused_id);
    c_.status.AddStatusLine(
        Format("TWS%i: Stop Order%i sent again for %i", Number(tws), k, t.quantity - o->filled),
        StatusKind::Notice);
    exits_.Resend(tws, StopKind(k), 0.0);
    Schedule();
    return;
  }
  for (MissingStop stop : MissingStops()) {
    if (stop.tws != tws) continue;
    if (r.most > 0 && !stop.grow) stop.quantity = std::min(stop.quantity, r.most);
    Place(stop);
    const int id = a.stopOrderId[static_cast<std::size_t>(stop.pair)];
    if (id != 0) r.sent.insert(id);
    c_.status.AddStatusLine(Format("TWS%i: Stop Order%i sent again for %i (order %i)", Number(tws),
                                   stop.pair, stop.quantity, id),
                            StatusKind::Notice);
  }
  Schedule();
}

std::string ProtectionCheck::Describe(TwsIndex tws, const ProtectionFinding& f) const {
  std::string text = Format("TWS%i: ", Number(tws));
  if (f.position == 0) return text + "flat with working orders " + IdList(f.while_flat);
  text += Format("%s %i %s: ", f.position > 0 ? "LONG" : "SHORT", std::abs(f.position),
                 c_.settings.contract.symbol.c_str());
  std::string parts;
  if (f.uncovered > 0) parts = Format("%i not covered by a working stop", f.uncovered);
  if (f.over_close > 0) {
    parts += (parts.empty() ? "" : "; ") + std::string("orders ") + IdList(f.over_closing) +
             Format(" could close %i more than the position", f.over_close);
  }
  if (!f.wrong_side.empty()) {
    parts += (parts.empty() ? "" : "; ") + std::string("orders ") + IdList(f.wrong_side) +
             " would add to the position";
  }
  return text + parts;
}

void ProtectionCheck::RunCheck() {
  bool confirm_again = false;
  for (TwsIndex tws : kAllTws) {
    Reported& r = reported_[static_cast<std::size_t>(Slot(tws))];
    const ProtectionFinding f = Assess(tws);
    if (f.SameAs(r.shown)) {
      r.pending = false;
    } else if (r.pending && f.SameAs(r.candidate)) {
      Report(tws, f);
      r.shown = f;
      r.pending = false;
    } else {
      r.pending = true;
      confirm_again = true;
    }
    r.candidate = f;
    if (!r.pending) CancelLeftOnFlat(tws, f);
  }
  if (confirm_again) Schedule();
}

void ProtectionCheck::CancelLeftOnFlat(TwsIndex tws, const ProtectionFinding& f) {
  if (f.position != 0 || f.while_flat.empty() || c_.settings.paperTrading) return;
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  CTws* link = c_.link(tws);
  if (book == nullptr || link == nullptr || !link->IsConnected()) return;
  // An exit left on a flat account has nothing to close: it could only open
  // a position. Two kinds nothing else ends: one of an earlier pair that no
  // slot names any more (a start after a kill forgets the pair whose stop
  // had filled; its target stays with the console), and one whose partner
  // is gone while the program was away (the start takes the target back,
  // its stop having filled). A pair whose both orders work is left to the
  // trade's own steps.
  const auto widowed = [&](int id) {
    for (int k = 1; k <= 3; ++k) {
      const int stop = a.stopOrderId[static_cast<std::size_t>(k)];
      const int limit = a.limitOrderId[static_cast<std::size_t>(k)];
      if (id != stop && id != limit) continue;
      const int partner = id == stop ? limit : stop;
      return partner == 0 || !book->IsWorking(partner);
    }
    return false;
  };
  for (int id : f.while_flat) {
    const BookOrder* o = book->Find(id);
    if (o == nullptr || !o->working() || a.cancelSent.contains(id) ||
        !o->oca_group.starts_with(kExitPairGroupPrefix))
      continue;
    const bool tracked = Tracked(a, id);
    if (tracked && !widowed(id)) continue;
    const std::string text =
        Format("TWS%i: %s order %i of %s works on the flat account: being cancelled", Number(tws),
               o->order_type.c_str(), id,
               tracked ? "an exit pair whose partner is gone" : "an earlier exit pair");
    c_.status.AddStatusLine(text, StatusKind::Notice);
    c_.status.WriteTradeLog(text);
    link->cancelOrder(id);
    a.cancelSent.insert(id);
  }
}

void ProtectionCheck::Report(TwsIndex tws, const ProtectionFinding& f) {
  const int row = Slot(tws);
  const bool has_row = row < c_.orders_list.RowCount();
  if (f.empty()) {
    const std::string text = Format("TWS%i", Number(tws)) + std::string(kBackInOrderSuffix);
    c_.status.AddStatusLine(text, StatusKind::Info);
    c_.status.WriteTradeLog(text);
    if (has_row)
      c_.orders_list.SetCellColors(row, account_rows::orders::kColTws, std::nullopt, std::nullopt);
    return;
  }
  const std::string text = Describe(tws, f);
  c_.status.AddStatusLine(text, StatusKind::Alert);
  c_.status.WriteTradeLog(text);
  if (has_row)
    c_.orders_list.SetCellColors(row, account_rows::orders::kColTws, palette::kWhite,
                                 palette::kDarkRed);
}

double ProtectionCheck::AveragePrice(TwsIndex tws) const {
  const AccountSlot& a = c_.account(tws);
  if (const AccountBook* book = c_.book(tws)) {
    const BookOrder* entry = a.entryOrderId != 0 ? book->Find(a.entryOrderId) : nullptr;
    if (entry != nullptr && entry->average_fill_price > 0.0) return entry->average_fill_price;
  }
  if (a.avgFillPrice > 0.0) return a.avgFillPrice;
  // After a restart no fill of this run is known: the console's average
  // cost of the position is.
  if (const AccountBook* book = c_.book(tws)) {
    const ContractDescription& contract = c_.settings.contract;
    const BookPosition p = book->PositionIn(contract);
    if (p.known && p.quantity != 0 && p.average_cost > 0.0) return p.average_cost;
  }
  return c_.market.last;
}

std::string ProtectionCheck::LoneTargetGroup(TwsIndex tws, OrderSide closing) const {
  const AccountSlot& a = c_.account(tws);
  const AccountBook& book = *c_.book(tws);
  const std::vector<const BookOrder*> working = book.WorkingOrders();
  for (const BookOrder* o : working) {
    if (o->action != Text(closing) || IsStopType(o->order_type) || Tracked(a, o->order_id) ||
        !o->oca_group.starts_with(kExitPairGroupPrefix) || o->remaining <= 0)
      continue;
    const bool has_stop = std::any_of(working.begin(), working.end(), [&](const BookOrder* p) {
      return p->oca_group == o->oca_group && IsStopType(p->order_type);
    });
    if (!has_stop) return o->oca_group;
  }
  return {};
}

std::vector<ProtectionCheck::MissingStop> ProtectionCheck::MissingStops() const {
  std::vector<MissingStop> out;
  const double distance = c_.market.stopDistance;
  for (TwsIndex tws : kAllTws) {
    const ProtectionFinding f = Assess(tws);
    if (f.uncovered == 0) continue;
    const AccountSlot& a = c_.account(tws);
    const AccountBook& book = *c_.book(tws);
    MissingStop stop;
    stop.tws = tws;
    stop.quantity = f.uncovered;
    const bool long_position = f.position > 0;
    stop.action = long_position ? OrderSide::Sell : OrderSide::Buy;
    const double average = AveragePrice(tws);
    stop.stop_price =
        OnTickGrid(long_position ? average - distance : average + distance, c_.market.tickSize);
    // The first pair whose stop no longer works, one whose target still
    // works first (the new stop joins its group); with every stop working,
    // the first one grows.
    const auto stop_free = [&](int k) {
      const int id = a.stopOrderId[static_cast<std::size_t>(k)];
      const BookOrder* o = id != 0 ? book.Find(id) : nullptr;
      const bool refused = o == nullptr && !Unconfirmed(tws, id);
      return id == 0 || (o != nullptr && o->done()) || refused;
    };
    int pair = 0;
    // A pair whose stop holds less than its target (the stop's growth was
    // refused) grows its stop: a stop in another pair's group would leave
    // the two groups able to close more than the position.
    for (int k = 1; k <= 3 && pair == 0; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const BookOrder* s = a.stopOrderId[i] != 0 ? book.Find(a.stopOrderId[i]) : nullptr;
      const BookOrder* t = a.limitOrderId[i] != 0 ? book.Find(a.limitOrderId[i]) : nullptr;
      if (s == nullptr || t == nullptr || !s->working() || !t->working() ||
          t->remaining <= s->remaining)
        continue;
      pair = k;
      stop.grow = true;
      stop.quantity = s->total_quantity + std::min(f.uncovered, t->remaining - s->remaining);
      stop.stop_price = a.ticket(StopKind(k)).auxPrice;
    }
    for (int k = 1; k <= 3 && pair == 0; ++k) {
      if (stop_free(k) && book.IsWorking(a.limitOrderId[static_cast<std::size_t>(k)])) pair = k;
    }
    // An entry added to the position has a pair of its own, and the slot
    // names the new pair only: a target of an earlier pair that works with
    // no stop in its group is where the missing part's stop belongs, or
    // the two groups together could close more than the position.
    if (pair == 0) stop.oca_group = LoneTargetGroup(tws, stop.action);
    for (int k = 1; k <= 3 && pair == 0; ++k) {
      if (stop_free(k)) pair = k;
    }
    if (pair == 0) {
      pair = 1;
      stop.grow = true;
      const BookOrder* first = book.Find(a.stopOrderId[1]);
      stop.quantity = f.uncovered + (first != nullptr ? first->remaining : 0);
      stop.stop_price = a.ticket(OrderKind::Stop1).auxPrice;
    }
    stop.pair = pair;
    out.push_back(stop);
  }
  return out;
}

void ProtectionCheck::Place(const MissingStop& stop) {
  AccountSlot& a = c_.account(stop.tws);
  const OrderKind kind = StopKind(stop.pair);
  OrderTicket& t = a.ticket(kind);
  if (stop.grow) {
    t.quantity = stop.quantity;
    exits_.Resend(stop.tws, kind, 0.0);
    return;
  }
  const bool trailing = c_.settings.trailingStop;
  t.action = stop.action;
  t.quantity = stop.quantity;
  t.orderType = trailing ? OrderType::TrailingStop : OrderType::Stop;
  t.limitPrice = 0.0;
  t.auxPrice = stop.stop_price;
  t.trailingAmount = trailing ? c_.market.stopDistance : 0.0;
  t.trailStopPrice = trailing ? stop.stop_price : 0.0;
  // The stop joins the group its pair's target works in at the console;
  // after a restart the entry's id, which names the group, is gone.
  const AccountBook* book = c_.book(stop.tws);
  const int target_id = a.limitOrderId[static_cast<std::size_t>(stop.pair)];
  const BookOrder* target = book != nullptr && target_id != 0 ? book->Find(target_id) : nullptr;
  if (!stop.oca_group.empty()) {
    t.ocaGroup = stop.oca_group;
  } else if (target != nullptr && target->working() && !target->oca_group.empty()) {
    t.ocaGroup = target->oca_group;
  } else {
    t.ocaGroup = a.entryOrderId != 0 ? ExitPairGroupName(a.entryOrderId, stop.pair) : std::string();
  }
  a.origStopPrice = stop.stop_price;
  if (CTws* link = c_.link(stop.tws)) link->set_ocaGroup(t.ocaGroup);
  trade_.PlaceOrder(stop.tws, kind, true);
}

std::string ProtectionCheck::Unseen() const {
  std::string out;
  const ContractDescription& contract = c_.settings.contract;
  if (contract.symbol.empty()) return out;
  for (TwsIndex tws : kAllTws) {
    const AccountBook* book = c_.book(tws);
    if (!c_.TakesPart(tws) || !c_.account(tws).linked || book == nullptr) continue;
    if (!book->linkUp() || !book->PositionIn(contract).known) {
      out +=
          Format("%sTWS%i", out.empty() ? "" : "\n", Number(tws)) + std::string(kCannotSeeSuffix);
    }
  }
  return out;
}

void ProtectionCheck::PlaceMissingStops() {
  const std::vector<MissingStop> stops = MissingStops();
  // An account whose book cannot be read may be bare: saying every
  // position is covered would be a guess.
  const std::string unseen = Unseen();
  if (stops.empty()) {
    c_.prompter.Tell(unseen.empty() ? kNothingMissing : std::string_view(unseen));
    return;
  }
  if (!(c_.market.stopDistance > 0.0)) {
    c_.prompter.Tell(kNoStopDistance);
    return;
  }
  std::string text(kAskPlaceStops);
  const char* symbol = c_.settings.contract.symbol.c_str();
  const char* type = c_.settings.trailingStop ? "TRAIL" : "STP";
  for (const MissingStop& s : stops) {
    text += Format("\nTWS%i: %s %i %s %s %.2f", Number(s.tws), std::string(Text(s.action)).c_str(),
                   s.quantity, symbol, type, s.stop_price);
    if (s.grow) text += Format(" (Stop Order%i grows to this size)", s.pair);
  }
  if (!unseen.empty()) text += "\n" + unseen;
  if (c_.prompter.Ask(text, Prompter::kProgramCaption, PromptButtons::YesNo,
                      PromptIcon::Question) != PromptAnswer::Yes) {
    return;
  }
  for (const MissingStop& s : stops) Place(s);
  Schedule();
}

std::vector<int> ProtectionCheck::UntrackedWorking(TwsIndex tws) const {
  std::vector<int> out;
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  if (!c_.TakesPart(tws) || !a.linked || book == nullptr || !book->linkUp()) return out;
  // While the account holds a position, an exit pair of an earlier entry
  // (an entry added to the position gets a pair of its own) covers part of
  // it: it is the program's own, though no slot names it.
  const BookPosition position = book->PositionIn(c_.settings.contract);
  const std::string_view closing = Text(position.quantity > 0 ? OrderSide::Sell : OrderSide::Buy);
  for (const BookOrder* o : book->WorkingOrders()) {
    const bool earlier_pair = position.known && position.quantity != 0 && o->action == closing &&
                              o->oca_group.starts_with(kExitPairGroupPrefix);
    if (!Tracked(a, o->order_id) && !earlier_pair) out.push_back(o->order_id);
  }
  return out;
}

void ProtectionCheck::CancelUntrackedOrders() {
  std::string text(kAskCancelUntracked);
  bool any = false;
  for (TwsIndex tws : kAllTws) {
    for (int id : UntrackedWorking(tws)) {
      const BookOrder& o = *c_.book(tws)->Find(id);
      const double price = IsStopType(o.order_type) ? o.aux_price : o.limit_price;
      text += Format("\nTWS%i: order %i %s %i %s %s %.2f", Number(tws), id, o.action.c_str(),
                     o.remaining, o.symbol.c_str(), o.order_type.c_str(), price);
      any = true;
    }
  }
  if (!any) {
    c_.prompter.Tell(kNothingUntracked);
    return;
  }
  if (c_.prompter.Ask(text, Prompter::kProgramCaption, PromptButtons::YesNo,
                      PromptIcon::Question) != PromptAnswer::Yes) {
    return;
  }
  for (TwsIndex tws : kAllTws) {
    CTws* link = c_.link(tws);
    if (link == nullptr) continue;
    for (int id : UntrackedWorking(tws)) {
      link->cancelOrder(id);
      // Its id is never sent again: the console would take it for a duplicate.
      if (link->IsConnected()) c_.account(tws).cancelSent.insert(id);
      c_.status.AddStatusLine(Format("TWS%i: Canceling Order %i", Number(tws), id),
                              StatusKind::Info);
    }
  }
  Schedule();
}

}  // namespace kestrun
