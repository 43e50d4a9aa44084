#include "trading/OrderStatus.h"

#include <algorithm>
#include <set>

#include "config/Catalogue.h"
#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "trading/AccountBook.h"
#include "trading/HeldExits.h"

namespace kestrun {

namespace cat = catalogue;
namespace col = account_rows::status;

std::string StatusLine(TwsIndex tws, const OrderStatusEvent& e) {
  if (tws == TwsIndex::Tws1) {
    return " Status: " + Format(" %i ", e.order_id) + e.status +
           " Filled:" + Format(" %i", e.filled) + " Remaining:" + Format(" %i", e.remaining) +
           " LastFill:" + Format(" %.3f", e.last_fill_price) +
           " AvgFill:" + Format(" %.3f", e.average_fill_price);
  }
  return "Status - " + Format("Tws%i:", Number(tws)) + Format("%i", e.order_id) + " " + e.status +
         " Filled:" + Format("%i", e.filled) + " Remaining:" + Format("%i", e.remaining) +
         " LastFill:" + Format("%.2f", e.last_fill_price) +
         " AvgFill:" + Format("%.2f", e.average_fill_price);
}

OrderStatusHandler::OrderStatusHandler(TradingContext& context, TradeActions& trade,
                                       ExitOrders& exits, Cancellation& cancellation, Seams seams)
    : c_(context),
      trade_(trade),
      exits_(exits),
      cancellation_(cancellation),
      seams_(std::move(seams)) {}

void OrderStatusHandler::WriteStatusRow(TwsIndex tws, const OrderStatusEvent& e) {
  ReportList& list = c_.status_list;
  const int row = Slot(tws);
  const bool first = tws == TwsIndex::Tws1;
  list.Freeze();
  list.SetText(row, col::kColIdPos, first ? Format(" %i ", e.order_id) : Format("%i", e.order_id));
  list.SetText(row, col::kColStatus, e.status);
  list.SetText(row, col::kColFilled, first ? Format(" %i", e.filled) : Format("%i", e.filled));
  list.SetText(row, col::kColRemaining,
               first ? Format(" %i", e.remaining) : Format("%i", e.remaining));
  list.SetText(row, col::kColLastFill,
               first ? Format(" %.3f", e.last_fill_price) : Format("%.2f", e.last_fill_price));
  list.SetText(
      row, col::kColAvgFill,
      first ? Format(" %.3f", e.average_fill_price) : Format("%.2f", e.average_fill_price));
  list.Thaw();
}

void OrderStatusHandler::OnOrderStatus(TwsIndex tws, const OrderStatusEvent& e) {
  AccountSlot& a = c_.account(tws);

  std::string line = StatusLine(tws, e);
  WriteStatusRow(tws, e);
  if (e.last_fill_price > 0.0 && tws == TwsIndex::Tws1) a.lastFillPrice = e.last_fill_price;
  if (e.average_fill_price > 0.0) a.avgFillPrice = e.average_fill_price;
  c_.status.WriteLog(line);

  // A fill changes the book the ladder counted at entry.
  if (e.status == "Filled") {
    c_.status.WriteTradeLog(Format("TWS%i OrdId:%i Filled:%i Price:%.3f Remaining:%i", Number(tws),
                                   e.order_id, e.filled, e.last_fill_price, e.remaining));
    if (tws == TwsIndex::Tws1 && seams_.clear_ladder_book_sizes) seams_.clear_ladder_book_sizes();
  }

  // While an entry opens the trade its fills bring the exits and the exits'
  // fills end their pairs; after a closing order, only what it closed counts.
  if (a.openingMain) {
    if (a.entryOrderId != 0 && e.order_id == a.entryOrderId && e.last_fill_price > 0.0) {
      OnEntryFill(tws, e, line);
    }
    if (e.last_fill_price > 0.0) OnExitFills(tws, e, line);
  } else {
    OnAfterClosingOrder(tws, e, line);
  }

  // Logged again with what the handling added to the line (" (ENTRY)", ...).
  c_.status.WriteLog(line);
}

void OrderStatusHandler::OnEntryFill(TwsIndex tws, const OrderStatusEvent& e, std::string& line) {
  AccountSlot& a = c_.account(tws);
  const OrderTicket& main = a.ticket(OrderKind::Main);

  // Back to market orders once the last linked account's entry fills.
  if (c_.shared.returnToMarket && Number(tws) == c_.linked_accounts &&
      (tws == TwsIndex::Tws1 || a.enabled)) {
    if (main.orderType != OrderType::Market) {
      c_.status.AddStatusLine(
          tws == TwsIndex::Tws2 ? "TWS2: Order Type reset to MKT" : "Order Type reset to MKT",
          StatusKind::Info);
    }
    trade_.SelectOrderType(kTypeRowMarket);
  }
  if (main.orderType != OrderType::Market && seams_.close_entry_price_window)
    seams_.close_entry_price_window();
  if (e.filled != main.quantity) {
    c_.status.AddStatusLine(
        Format("TWS%i: Caution! Filled: %i, Remaining:%i", Number(tws), e.filled, e.remaining),
        StatusKind::Notice);
  }
  // Exits the console holds follow the entry's fills at the console.
  if (held_ != nullptr && held_->OnEntryFill(tws, e, line)) return;
  if (a.fillsOf != e.order_id) {
    a.fillsOf = e.order_id;
    a.closedByExits = 0;
  }
  a.entryFilled = e.filled;
  a.entryAverage = e.average_fill_price;
  // What ended pairs closed needs no exits again.
  const int uncovered = e.filled - a.closedByExits;
  if (uncovered > 0) exits_.AttachExits(tws, uncovered, e.average_fill_price, e.remaining, line);
}

int OrderStatusHandler::FilledOf(TwsIndex tws, int order_id) const {
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = order_id != 0 && book != nullptr ? book->Find(order_id) : nullptr;
  return o != nullptr ? std::max(0, o->filled) : 0;
}

bool OrderStatusHandler::EntryGoesOn(TwsIndex tws, int pair, int closed) {
  AccountSlot& a = c_.account(tws);
  if (a.entryOrderId == 0 || a.fillsOf != a.entryOrderId) return false;
  a.closedByExits += closed;
  const AccountBook* book = c_.book(tws);
  const BookOrder* entry = book != nullptr ? book->Find(a.entryOrderId) : nullptr;
  const bool works = entry != nullptr && entry->working();
  int covered = 0;
  for (int k = 1; k <= 3; ++k) {
    if (k == pair) continue;
    const auto i = static_cast<std::size_t>(k);
    if (a.stopOrderId[i] != 0) {
      covered += a.ticket(StopKind(k)).quantity;
    } else if (a.limitOrderId[i] != 0) {
      covered += a.ticket(LimitKind(k)).quantity;
    }
  }
  int open = a.entryFilled - a.closedByExits;
  // Never more than the account holds on the entry's side: a partner's
  // part fill may not have been reported yet.
  if (book != nullptr) {
    const BookPosition position = book->PositionIn(c_.settings.contract);
    const bool buy = a.ticket(OrderKind::Main).action == OrderSide::Buy;
    if (position.known) open = std::min(open, buy ? position.quantity : -position.quantity);
  }
  // The trade ends once its fills are all closed; while other pairs still
  // cover the rest, their fills say what they closed.
  if (!works && open <= 0) return false;
  if (open - covered > 0) {
    // The entry filled on while this exit was filling (its growth came too
    // late): the fills beyond what it closed get a pair of their own.
    std::string line = Format(
        "TWS%i: entry %i filled %i that the filled exit did not close: its exits are "
        "placed now",
        Number(tws), a.entryOrderId, open - covered);
    c_.status.AddStatusLine(line, StatusKind::Notice);
    exits_.AttachExits(tws, open, a.entryAverage, entry != nullptr ? entry->remaining : 0, line);
    c_.status.WriteTradeLog(line);
  }
  return true;
}

void OrderStatusHandler::SetFlatButtons(TwsIndex tws) {
  // The buttons serve every account: while another still has exits
  // working, its trade is open and the buttons stay as they are.
  for (TwsIndex other : kAllTws) {
    if (other == tws || !c_.TakesPart(other)) continue;
    const AccountSlot& o = c_.account(other);
    for (int k = 1; k <= 3; ++k) {
      if (o.stopOrderId[static_cast<std::size_t>(k)] != 0 ||
          o.limitOrderId[static_cast<std::size_t>(k)] != 0)
        return;
    }
  }
  trade_.SetActionButtons(c_.account(tws).ticket(OrderKind::Main).action == OrderSide::Buy ? 2 : 5);
}

bool OrderStatusHandler::ReducePair(TwsIndex tws, const OrderStatusEvent& e) {
  if (e.remaining <= 0) return false;
  AccountSlot& a = c_.account(tws);
  for (int k = 1; k <= 3; ++k) {
    const OrderKind stop = StopKind(k);
    const OrderKind limit = LimitKind(k);
    OrderKind partner = OrderKind::Main;
    if (a.idSlot(stop) != 0 && e.order_id == a.idSlot(stop)) partner = limit;
    if (a.idSlot(limit) != 0 && e.order_id == a.idSlot(limit)) partner = stop;
    if (partner == OrderKind::Main) continue;
    // The one-cancels-all group reduces the partner at the console by what
    // filled; the pair goes on for what remains.
    OrderTicket& t = a.ticket(partner);
    if (t.quantity > e.remaining) t.quantity = e.remaining;
    return true;
  }
  return false;
}

void OrderStatusHandler::OnExitFills(TwsIndex tws, const OrderStatusEvent& e, std::string& line) {
  AccountSlot& a = c_.account(tws);
  // Only an exit's complete fill ends its pair: after a part of it, the rest
  // of the position still needs both orders.
  if (ReducePair(tws, e)) return;
  // Failed writes are not reported here: the ids in memory are what counts
  // for the rest of the run.
  for (int k = 1; k <= 3; ++k) {
    int& stop = a.stopOrderId[static_cast<std::size_t>(k)];
    if (stop == 0 || e.order_id != stop) continue;
    stop = 0;
    int& partner = a.limitOrderId[static_cast<std::size_t>(k)];
    const bool had_partner = partner != 0;
    // The pair closed what both its orders filled: the partner may have
    // filled a part before this one filled whole.
    const int closed = e.filled + FilledOf(tws, partner);
    if (had_partner && c_.OpenLastOrders(true)) {
      cat::WriteSetting(c_.registry, cat::kLastLimitOrderId, cat::LastLimitOrderId(k, tws), 0);
    }
    partner = 0;
    line += Format(" (STOP LOSS EXIT %i)", k);
    if (c_.OpenLastOrders(true)) {
      cat::WriteSetting(c_.registry, cat::kLastStopOrderId, cat::LastStopOrderId(k, tws), 0);
    }
    if (EntryGoesOn(tws, k, closed)) continue;
    a.entryOrderId = 0;
    a.openingMain = false;
    if (c_.OpenLastOrders(true)) {
      cat::WriteFlag(c_.registry, cat::kEntrySig, false);
      cat::WriteSetting(c_.registry, cat::kAccountEntrySig, cat::AccountEntrySig(tws), 0);
      cat::WriteSetting(c_.registry, cat::kLastOrderId, cat::LastOrderId(tws), 0);
      cat::WriteSetting(c_.registry, cat::kOrigStopPrice, cat::OrigStopPrice(tws), 0.0);
    }
    if (had_partner) SetFlatButtons(tws);
  }
  for (int k = 1; k <= 3; ++k) {
    int& limit = a.limitOrderId[static_cast<std::size_t>(k)];
    if (limit == 0 || e.order_id != limit) continue;
    limit = 0;
    int& partner = a.stopOrderId[static_cast<std::size_t>(k)];
    const bool had_partner = partner != 0;
    // The pair closed what both its orders filled: the partner may have
    // filled a part before this one filled whole.
    const int closed = e.filled + FilledOf(tws, partner);
    if (had_partner && c_.OpenLastOrders(true)) {
      cat::WriteSetting(c_.registry, cat::kLastStopOrderId, cat::LastStopOrderId(k, tws), 0);
    }
    partner = 0;
    line += Format(" (LIMIT TARGET EXIT %i)", k);
    if (c_.OpenLastOrders(true)) {
      cat::WriteSetting(c_.registry, cat::kLastLimitOrderId, cat::LastLimitOrderId(k, tws), 0);
    }
    if (seams_.uncheck_exit_limit) seams_.uncheck_exit_limit(k);
    if (EntryGoesOn(tws, k, closed)) continue;
    a.entryOrderId = 0;
    // The flag in memory stays set: the other pairs' targets still work.
    if (c_.OpenLastOrders(true)) {
      cat::WriteFlag(c_.registry, cat::kEntrySig, false);
      cat::WriteSetting(c_.registry, cat::kAccountEntrySig, cat::AccountEntrySig(tws), 0);
      cat::WriteSetting(c_.registry, cat::kLastOrderId, cat::LastOrderId(tws), 0);
    }
    if (had_partner) SetFlatButtons(tws);
  }
}

void OrderStatusHandler::EndClose(TwsIndex tws, const OrderStatusEvent& e) {
  AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  const auto group_of = [&](int id) {
    const BookOrder* o = book != nullptr ? book->Find(id) : nullptr;
    return o != nullptr ? o->oca_group : std::string();
  };
  // A close that joined an exit pair's group has ended that pair with its
  // fill: the console reduced it to nothing.
  if (a.pairClosingIds.empty()) {
    cancellation_.CancelAccountExits(tws, {group_of(e.order_id)});
    return;
  }
  // One close per pair: each fill ends its own pair. What is left goes
  // only once every one of them has filled; a close refused or cancelled
  // unfilled leaves its pair covering the contracts it was for.
  if (e.status == "Filled") cancellation_.ForgetPair(tws, group_of(e.order_id));
  std::set<std::string> ended;
  for (int id : a.pairClosingIds) {
    const BookOrder* o = id > 0 && book != nullptr ? book->Find(id) : nullptr;
    const bool filled =
        id == e.order_id ? e.status == "Filled" : o != nullptr && o->status == "Filled";
    if (!filled) return;
    ended.insert(group_of(id));
  }
  a.pairClosingIds.clear();
  cancellation_.CancelAccountExits(tws, ended);
}

void OrderStatusHandler::OnAfterClosingOrder(TwsIndex tws, const OrderStatusEvent& e,
                                             std::string& line) {
  AccountSlot& a = c_.account(tws);
  line += kExitSignalSuffix;
  if (a.entryOrderId != 0) return;
  // Only the close's own completion ends the exits: after a stop's fill the
  // other pairs' reports come here too, and they still cover the rest.
  const bool own = e.order_id != 0 && (e.order_id == a.closingOrderId ||
                                       std::find(a.pairClosingIds.begin(), a.pairClosingIds.end(),
                                                 e.order_id) != a.pairClosingIds.end());
  if (e.remaining == 0 && own) EndClose(tws, e);
  if (c_.OpenLastOrders(true)) {
    cat::WriteSetting(c_.registry, cat::kOrigStopPrice, cat::OrigStopPrice(tws), 0.0);
  }
  // An exit still working keeps its group: a move re-sends it under it,
  // and one sent under none leaves the pair (its stop then fills beside
  // the target and a resting close on a flat account).
  for (int i = 0; i < static_cast<int>(a.tickets.size()); ++i) {
    const auto kind = static_cast<OrderKind>(i);
    if (kind == OrderKind::Main || a.idSlot(kind) == 0) a.ticket(kind).ocaGroup.clear();
  }
}

}  // namespace kestrun
