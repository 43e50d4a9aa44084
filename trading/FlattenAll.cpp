#include "trading/FlattenAll.h"

#include <cstdlib>
#include <limits>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/AccountBook.h"
#include "trading/OrderEntry.h"

namespace kestrun {

namespace cat = catalogue;

namespace {

// A report's expiry names the day ("20270319"), the settings the month.
bool SameExpiry(std::string_view a, std::string_view b) {
  return a.empty() || b.empty() || a.starts_with(b) || b.starts_with(a);
}

std::string PositionText(int position) {
  if (position == 0) return "flat";
  return Format(position > 0 ? "long %i" : "short %i", std::abs(position));
}

std::string Ids(const std::vector<int>& ids) {
  std::string text;
  for (int id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

// Warnings and the plain "cancelled" notice carry no refusal.
bool Refuses(int code) { return code != 202 && code != 399 && code < 2000; }

}  // namespace

FlattenAll::FlattenAll(TradingContext& context, OrderEntry& order_entry)
    : c_(context), order_entry_(order_entry) {}

FlattenAll::~FlattenAll() {
  for (TwsIndex tws : kAllTws) {
    c_.timers.Stop(SettleTimer(tws));
    c_.timers.Stop(OverdueTimer(tws));
  }
}

void FlattenAll::Line(TwsIndex tws, const std::string& text, StatusKind kind) {
  const std::string line = Format("TWS%i: flatten: ", Number(tws)) + text;
  c_.status.AddStatusLine(line, kind);
  c_.status.WriteLog(line);
  c_.status.WriteTradeLog(line);
}

std::vector<const BookOrder*> FlattenAll::Working(TwsIndex tws) const {
  std::vector<const BookOrder*> out;
  const AccountBook* book = c_.books == nullptr ? nullptr : &(*c_.books)[Slot(tws)];
  if (book == nullptr) return out;
  const ContractDescription& contract = c_.settings.contract;
  for (const BookOrder* o : book->WorkingOrders()) {
    if (o->symbol == contract.symbol && SameExpiry(o->expiry, contract.expiry)) out.push_back(o);
  }
  return out;
}

std::vector<int> FlattenAll::Unreported(TwsIndex tws) const {
  std::vector<int> out;
  if (c_.books == nullptr) return out;
  const AccountBook& book = (*c_.books)[Slot(tws)];
  const AccountSlot& a = c_.accounts[static_cast<std::size_t>(Slot(tws))];
  std::vector<int> ids{a.entryOrderId, a.closingOrderId};
  for (int k = 1; k <= 3; ++k) {
    ids.push_back(a.stopOrderId[static_cast<std::size_t>(k)]);
    ids.push_back(a.limitOrderId[static_cast<std::size_t>(k)]);
  }
  for (int id : ids) {
    if (id > 0 && book.Find(id) == nullptr) out.push_back(id);
  }
  return out;
}

int FlattenAll::Position(TwsIndex tws) const {
  if (c_.books == nullptr) return 0;
  const ContractDescription& contract = c_.settings.contract;
  return (*c_.books)[Slot(tws)].PositionIn(contract.symbol, contract.expiry).quantity;
}

void FlattenAll::Run() {
  if (c_.settings.contract.symbol.empty()) {
    c_.status.AddStatusLine(kNoSymbol, StatusKind::Notice);
    return;
  }
  c_.status.AddStatusLine(kStarted, StatusKind::Notice);
  c_.status.WriteLog(kStarted);
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    c_.timers.Stop(SettleTimer(tws));
    c_.timers.Stop(OverdueTimer(tws));
    Account& f = state(tws);
    f = Account{};
    const CTws* link = c_.link(tws);
    if (link == nullptr || !link->IsConnected() || c_.book(tws) == nullptr) {
      Line(tws,
           Format("the link is down: nothing could be sent (last known: %s, %zu order(s) working)",
                  PositionText(Position(tws)).c_str(), Working(tws).size()),
           StatusKind::Alert);
      continue;
    }
    f.active = true;
    c_.timers.Start(OverdueTimer(tws), kOverdue_ms, [this, tws] {
      c_.timers.Stop(OverdueTimer(tws));
      if (!running(tws)) return;
      // It ends here, told: a flatten left running would go on cancelling
      // and closing whatever the trader sends next, long after F12.
      Line(tws,
           Format("not flat after %i s: %s, %zu order(s) working, %zu not confirmed by the "
                  "console; flatten stopped (press it again to try once more)",
                  kOverdue_ms / 1000, PositionText(Position(tws)).c_str(), Working(tws).size(),
                  Unreported(tws).size()),
           StatusKind::Alert);
      Stop(tws);
    });
    Drive(tws, true);
  }
}

bool FlattenAll::CloseWorking(TwsIndex tws) const {
  const Account& f = state(tws);
  if (f.close_id == 0) return false;
  const AccountBook* book = c_.books == nullptr ? nullptr : &(*c_.books)[Slot(tws)];
  const BookOrder* close = book == nullptr ? nullptr : book->Find(f.close_id);
  // Not reported yet: on its way.
  return close == nullptr || close->working();
}

void FlattenAll::Drive(TwsIndex tws, bool first) {
  Account& f = state(tws);
  if (!f.active) return;
  TellAnswers(tws);
  if (!f.active) return;
  CTws* link = c_.link(tws);
  if (link == nullptr || !link->IsConnected()) return;

  const int position = Position(tws);
  const std::vector<const BookOrder*> working = Working(tws);
  const std::string closing_side = position > 0 ? "SELL" : "BUY";
  std::vector<int> cancelling;
  std::vector<int> kept;
  for (const BookOrder* o : working) {
    if (f.closes.contains(o->order_id)) continue;
    // The position's own stops cover it until the book shows it flat.
    if (position != 0 && IsStopType(o->order_type) && o->action == closing_side) {
      kept.push_back(o->order_id);
      continue;
    }
    if (!f.cancels.insert(o->order_id).second) continue;
    link->cancelOrder(o->order_id);
    cancelling.push_back(o->order_id);
  }

  int close_id = 0;
  if (position != 0 && !f.close_refused && !f.settling && !CloseWorking(tws)) {
    if (static_cast<int>(f.closes.size()) >= kMaxCloses) {
      Line(tws,
           Format("still %s after %i closes: nothing more is sent", PositionText(position).c_str(),
                  kMaxCloses),
           StatusKind::Alert);
      Stop(tws);
      return;
    }
    if (!SendClose(tws, position)) return;
    close_id = f.close_id;
  }

  const bool unreported = !Unreported(tws).empty();
  if (first && working.empty() && position == 0 && !unreported) {
    Line(tws, "flat, nothing working", StatusKind::Notice);
    Stop(tws);
    return;
  }
  if (first || !cancelling.empty() || close_id != 0) {
    std::string text;
    if (!cancelling.empty()) text = "cancelling " + Ids(cancelling);
    if (close_id != 0) {
      if (!text.empty()) text += "; ";
      text += Format("closing %s: %s %i MKT id %i", PositionText(position).c_str(),
                     closing_side.c_str(), std::abs(position), close_id);
    }
    if (!kept.empty() && close_id != 0) text += "; stops " + Ids(kept) + " kept until it is flat";
    if (!text.empty()) Line(tws, text, StatusKind::Notice);
  }
  if (position == 0 && working.empty() && !unreported) Finish(tws);
}

bool FlattenAll::SendClose(TwsIndex tws, int position) {
  Account& f = state(tws);
  AccountSlot& a = c_.account(tws);
  CTws* link = c_.link(tws);
  const int id = a.nextOrderId;
  if (id <= 0 || id == std::numeric_limits<int>::max()) {
    Line(tws,
         Format("no order id is left for the close of %s; nothing was sent",
                PositionText(position).c_str()),
         StatusKind::Alert);
    Stop(tws);
    return false;
  }
  // Stored before it leaves, as every order: a restart finds the close.
  a.closingOrderId = id;
  const bool stored =
      c_.OpenLastOrders(true) &&
      cat::WriteSetting(c_.registry, cat::kLastCloseOrderId, cat::LastCloseOrderId(tws), id);
  if (!stored) {
    c_.status.AddStatusLine(
        Format("TWS%i: settings store error: order id %i will not survive a restart", Number(tws),
               id),
        StatusKind::Notice);
  }
  const Order order{position > 0 ? OrderSide::Sell : OrderSide::Buy,
                    std::abs(position),
                    OrderType::Market,
                    0.0,
                    0.0,
                    0.0};
  c_.status.WriteLog(Format("->id:%i flatten %s %i %s MKT", id, position > 0 ? "SELL" : "BUY",
                            std::abs(position), c_.settings.contract.symbol.c_str()));
  // The close stands alone: no group of the exits the link last sent.
  const std::string held_group = link->ocaGroup();
  link->set_ocaGroup("");
  link->placeOrder(id, c_.settings.contract, order);
  a.sentThisRun.insert(id);
  link->set_ocaGroup(held_group);
  a.nextOrderId = id + 1;
  f.closes.insert(id);
  f.close_id = id;
  f.position_at_close = position;
  SayIfWaiting(c_, tws, id);
  return true;
}

void FlattenAll::TellAnswers(TwsIndex tws) {
  Account& f = state(tws);
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return;
  for (const std::set<int>* ids : {&f.cancels, &f.closes}) {
    for (int id : *ids) {
      if (f.answered.contains(id)) continue;
      const BookOrder* o = book->Find(id);
      if (o == nullptr || o->working()) continue;
      f.answered.insert(id);
      const bool close = ids == &f.closes;
      if (close && o->filled > 0) {
        Line(tws, Format("close id %i filled %i at %.2f", id, o->filled, o->average_fill_price),
             StatusKind::Notice);
      } else if (close) {
        Line(tws,
             Format("the console ended the close id %i unfilled (%s); the stops stay", id,
                    o->status.c_str()),
             StatusKind::Alert);
        f.close_refused = true;
      } else if (o->filled > 0 && o->remaining == 0) {
        Line(tws, Format("order %i filled before its cancel arrived", id), StatusKind::Notice);
      } else {
        Line(tws, Format("order %i cancelled", id), StatusKind::Info);
      }
      // The close's executions follow its status: the position is judged
      // again once they had time to come.
      if (close && !f.close_refused && Position(tws) == f.position_at_close) {
        f.settling = true;
        c_.timers.Start(SettleTimer(tws), kSettle_ms, [this, tws] {
          c_.timers.Stop(SettleTimer(tws));
          state(tws).settling = false;
          Drive(tws, false);
        });
      }
    }
  }
  if (f.close_refused) Stop(tws);
}

void FlattenAll::OnReport(TwsIndex tws) { Drive(tws, false); }

void FlattenAll::Stop(TwsIndex tws) {
  state(tws).active = false;
  c_.timers.Stop(SettleTimer(tws));
  c_.timers.Stop(OverdueTimer(tws));
}

void FlattenAll::OnOrderError(TwsIndex tws, int id, int code) {
  Account& f = state(tws);
  if (!f.active || !Refuses(code) || f.answered.contains(id)) return;
  if (f.closes.contains(id)) {
    f.answered.insert(id);
    Line(tws, Format("the console refused the close id %i (code %i); the stops stay", id, code),
         StatusKind::Alert);
    f.close_refused = true;
    Stop(tws);
  } else if (f.cancels.contains(id)) {
    Line(tws, Format("the console refused to cancel order %i (code %i)", id, code),
         StatusKind::Alert);
  }
}

void FlattenAll::OnLinkClosed(TwsIndex tws) {
  Account& f = state(tws);
  if (!f.active) return;
  Stop(tws);
  Line(tws,
       Format("the link went down before the account was flat (last known: %s, %zu order(s) "
              "working); nothing more is sent",
              PositionText(Position(tws)).c_str(), Working(tws).size()),
       StatusKind::Alert);
}

void FlattenAll::Finish(TwsIndex tws) {
  Stop(tws);
  Line(tws, "done: flat, nothing working", StatusKind::Notice);
  // The trade is over: the slot forgets its entry, as a close does.
  AccountSlot& a = c_.account(tws);
  if (a.entryOrderId != 0) {
    a.entryOrderId = 0;
    if (c_.OpenLastOrders(true))
      cat::WriteSetting(c_.registry, cat::kLastOrderId, cat::LastOrderId(tws), 0);
  }
  for (TwsIndex other : kAllTws) {
    if (!c_.TakesPart(other)) continue;
    if (running(other) || Position(other) != 0) return;
  }
  // Every account is flat: no trade is open.
  for (AccountSlot& a : c_.accounts) a.openingMain = false;
  if (c_.OpenLastOrders(true)) {
    cat::WriteFlag(c_.registry, cat::kEntrySig, false);
    for (TwsIndex tws : kAllTws)
      cat::WriteSetting(c_.registry, cat::kAccountEntrySig, cat::AccountEntrySig(tws), 0);
  }
  order_entry_.SetActionButtons(2);
}

}  // namespace kestrun
