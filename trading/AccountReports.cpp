#include "trading/AccountReports.h"

#include <cstdlib>
#include <utility>

#include "config/Catalogue.h"
#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "kit/Palette.h"
#include "trading/AccountBook.h"

namespace kestrun {

namespace cat = catalogue;
namespace col = account_rows::orders;

AccountReports::AccountReports(TradingContext& context, std::string base_caption, Seams seams)
    : c_(context), base_caption_(std::move(base_caption)), seams_(std::move(seams)) {}

void AccountReports::OnOpenOrder(TwsIndex tws, const OpenOrderEvent& e) {
  const std::string line = ShowOrder(tws, e);
  // Each open-orders answer repeats every working order: the window shows
  // an order again only when its report changed; the log keeps every one.
  c_.status.AddReport(Format("TWS%i order %i", Number(tws), e.order_id), line, StatusKind::Info);
  c_.status.WriteLog(line);
}

void AccountReports::ShowBook(TwsIndex tws) {
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return;
  // Ascending ids: an entry before the exits attached to it.
  for (const BookOrder* o : book->WorkingOrders()) {
    OpenOrderEvent e;
    e.order_id = o->order_id;
    e.symbol = o->symbol;
    e.expiry = o->expiry;
    e.account = o->account;
    e.action = o->action;
    e.quantity = o->total_quantity;
    e.order_type = o->order_type;
    e.limit_price = o->limit_price;
    e.aux_price = o->aux_price;
    e.trail_stop_price = o->trail_stop_price;
    e.time_in_force = o->time_in_force;
    e.oca_group = o->oca_group;
    e.status = o->status;
    e.client_id = o->client_id;
    e.perm_id = o->perm_id;
    ShowOrder(tws, e);
  }
}

std::string AccountReports::ShowOrder(TwsIndex tws, const OpenOrderEvent& e) {
  const int row = Slot(tws);
  const AccountSlot& a = c_.account(tws);
  ReportList& orders = c_.orders_list;
  // The three links word their lines slightly differently.
  const bool tws1 = tws == TwsIndex::Tws1;
  const char* prefix = tws1 ? "TWS1:" : (tws == TwsIndex::Tws2 ? "TWS2: " : "TWS3:");
  const char* separator = tws1 ? " " : "";

  std::string line = prefix + e.account;
  account_codes_[static_cast<std::size_t>(row)] = e.account;
  orders.SetText(row, col::kColTws, e.account);
  c_.status_list.SetText(row, account_rows::status::kColTws, e.account);

  const std::string id_text = tws1 ? Format(" Id: %i", e.order_id) : Format(" %i", e.order_id);
  orders.SetText(row, col::kColId, id_text);
  orders.SetCellColors(row, col::kColId, palette::kBlue, palette::kWhite);
  orders.SetText(row, col::kColAction, e.action);
  line += id_text + separator + e.action;

  // In a position the row shows the position's size, not the order's.
  orders.SetText(row, col::kColQty,
                 Format(" %i", a.position != 0 ? std::abs(a.position) : e.quantity));
  orders.SetCellColors(row, col::kColQty, palette::kBlue, palette::kWhite);
  line += Format(" %i", e.quantity) + separator + e.order_type;

  // The exits share one row: their column says they are the exits.
  orders.SetText(row, col::kColType,
                 e.order_id == a.entryOrderId ? std::string_view(e.order_type) : kExitsType);

  // A trailing stop's aux price is its trailing amount; the column shows
  // where the stop stands when the console says so.
  if (e.order_type == "LMT") {
    const std::string price = Format(" %.3f", e.limit_price);
    if (e.order_id == a.limitOrderId[1] || e.order_id == a.entryOrderId) {
      orders.SetText(row, col::kColLimitPrice1, price);
    } else if (e.order_id == a.limitOrderId[2]) {
      orders.SetText(row, col::kColLimitPrice2, price);
    } else if (e.order_id == a.limitOrderId[3]) {
      orders.SetText(row, col::kColLimitPrice3, price);
    }
    line += price;
  } else if (e.order_type == "STP" || e.order_type == "TRAIL") {
    const double stop =
        e.order_type == "TRAIL" && e.trail_stop_price > 0.0 ? e.trail_stop_price : e.aux_price;
    const std::string price = Format(" %.3f", stop);
    orders.SetText(row, col::kColStopPrice, price);
    line += price;
  } else if (e.order_type == "STP LMT") {
    const std::string stop = Format(" %.3f", e.aux_price);
    orders.SetText(row, col::kColStopPrice, stop);
    line += stop;
    const std::string limit =
        tws == TwsIndex::Tws3 ? Format("%.3f", e.limit_price) : Format(" %.3f", e.limit_price);
    orders.SetText(row, col::kColLimitPrice1, limit);
    line += limit;
  }
  return line;
}

void AccountReports::OnExecutionDetails(TwsIndex tws, const ExecutionEvent& e) {
  const int n = Number(tws);
  std::string line = Format("(%i) %s OrdId=%d", n, e.account.c_str(), e.order_id);
  line += Format("TWS%i %s %i@%.2f", n, e.side.c_str(), e.shares, e.price);
  line += " Time=" + e.time;
  c_.status.AddStatusLine(line, StatusKind::Info);
}

void AccountReports::OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& e) {
  // A size that no order quantity holds is no position: it is not taken,
  // and the trader is told once until the console reports one again.
  bool& told = unreadable_told_[static_cast<std::size_t>(Slot(tws))];
  if (IsTradedContract(c_.settings.contract, e.symbol, e.security_type, e.expiry)) {
    if (!e.position_readable) {
      if (!told) {
        const std::string text = Format(
            "TWS%i: the console reported a position in %s that is no number of contracts; it is "
            "not used",
            Number(tws), e.symbol.c_str());
        c_.status.AddStatusLine(text, StatusKind::Alert);
        c_.status.WriteLog(text);
      }
      told = true;
      return;
    }
    told = false;
  }
  if (tws == TwsIndex::Tws1) {
    OnTws1Portfolio(e);
  } else {
    OnOtherPortfolio(tws, e);
  }
}

void AccountReports::ClearQuantitiesAndGroups(TwsIndex tws, bool clear_quantities) {
  if (clear_quantities) {
    for (OrderTicket& t : c_.account(tws).tickets) t.quantity = 0;
  }
  if (!c_.OpenLastOrders(true)) return;
  for (int k = 1; k <= 3; ++k) c_.registry.WriteString(cat::LastOCA(k, tws), "");
}

void AccountReports::OnTws1Portfolio(const PortfolioEvent& e) {
  const std::string& symbol = c_.settings.contract.symbol;
  // The account's position is the traded contract's only.
  if (!IsTradedContract(c_.settings.contract, e.symbol, e.security_type, e.expiry)) return;
  AccountSlot& a = c_.account(TwsIndex::Tws1);

  const bool was_flat = a.position == 0;
  a.position = e.position;
  c_.status_list.SetText(0, account_rows::status::kColIdPos, Format("%i", a.position));

  const LocalTime now = c_.clock.Local();
  const std::string time_text = Format("%02d:%02d:%02d", now.hour, now.minute, now.second);
  const int size = std::abs(a.position);

  if (a.position != 0) {
    // In a position: the window opens up and says since when, and the
    // exits are checked against its size.
    const std::string position_text =
        a.position > 0 ? Format(" LONG %i ", size) : Format(" SHORT %i ", size);
    // The position's average price: this run's fill, else (after a restart)
    // the console's average cost, never the last trade.
    double fill = entry_price_level_ != 0.0 ? a.avgFillPrice : 0.0;
    if (!(fill > 0.0)) {
      const AccountBook* book = c_.book(TwsIndex::Tws1);
      const BookPosition held =
          book != nullptr ? book->PositionIn(c_.settings.contract) : BookPosition{};
      fill = held.known && held.average_cost > 0.0 ? held.average_cost : a.avgFillPrice;
    }
    if (!(fill > 0.0)) fill = c_.market.last;
    // A position found flat before (a restart, a fill while away): the
    // buttons that fit its side, as after the entry's own click.
    if (was_flat && seams_.set_action_buttons) seams_.set_action_buttons(a.position > 0 ? 1 : 4);
    const std::string text = Format(" %s %s since %s Fill: %.2f", position_text.c_str(),
                                    symbol.c_str(), time_text.c_str(), fill);
    if (seams_.ladder_status) seams_.ladder_status(text);
    if (seams_.enlarge_window) seams_.enlarge_window();
    entry_price_level_ = a.lastFillPrice;
    if (c_.OpenLastOrders(true))
      cat::WriteSetting(c_.registry, cat::kLastEntryPrice, entry_price_level_);
    if (seams_.set_caption) seams_.set_caption(base_caption_ + text);

    int stops = 0;
    int limits = 0;
    for (int k = 1; k <= 3; ++k) {
      if (a.stopOrderId[static_cast<std::size_t>(k)] > 0) stops += a.ticket(StopKind(k)).quantity;
      if (a.limitOrderId[static_cast<std::size_t>(k)] > 0)
        limits += a.ticket(LimitKind(k)).quantity;
    }
    // An entry added to the position has a pair of its own: the earlier
    // pairs go on covering their contracts, and count with it.
    if (seams_.earlier_pair_orders) {
      const std::string_view closing = a.position > 0 ? "SELL" : "BUY";
      for (const BookOrder* o : seams_.earlier_pair_orders(TwsIndex::Tws1)) {
        if (o->action != closing) continue;
        if (IsStopType(o->order_type)) {
          stops += o->remaining;
        } else if (o->order_type == "LMT") {
          limits += o->remaining;
        }
      }
    }
    if (stops != size || limits != size)
      c_.status.AddStatusLine(kQuantityCaution, StatusKind::Notice);
  } else {
    // Flat: nothing of the trade is left to show; a working entry keeps
    // its quantities for the trade it may still open.
    ClearQuantitiesAndGroups(TwsIndex::Tws1, a.entryOrderId == 0);
    if (seams_.close_exit_price_window) seams_.close_exit_price_window();
    if (seams_.set_caption) seams_.set_caption(base_caption_ + "Symbol:" + symbol);
    if (seams_.collapse_window) seams_.collapse_window();
    entry_price_level_ = 0.0;
    if (seams_.ladder_status) seams_.ladder_status("FLAT");
  }

  // The lists are asked for again to show the orders as they now stand.
  if (seams_.refresh) seams_.refresh();
}

void AccountReports::OnOtherPortfolio(TwsIndex tws, const PortfolioEvent& e) {
  AccountSlot& a = c_.account(tws);
  const int row = Slot(tws);
  account_codes_[static_cast<std::size_t>(row)] = e.account_name;
  // Another contract of the account (a stock, another month) is not the
  // position the buttons and the end-of-day close act on.
  if (!IsTradedContract(c_.settings.contract, e.symbol, e.security_type, e.expiry)) return;
  a.position = e.position;
  c_.status_list.SetText(row, account_rows::status::kColIdPos, Format("%i", a.position));
  if (a.entryOrderId == 0) ClearQuantitiesAndGroups(tws, a.position == 0);
}

void AccountReports::SubscribeAccountUpdates(TwsIndex tws) {
  if (!c_.account(tws).linked) return;
  if (CTws* link = c_.link(tws)) link->requestAccountUpdates(true, "");
}

void AccountReports::RequestExecutions() {
  if (seams_.refresh_enabled_accounts) seams_.refresh_enabled_accounts();
  BlankAccountRows(c_);
  const std::string& symbol = c_.settings.contract.symbol;
  for (CTws* link : c_.tws) {
    if (link != nullptr) link->set_executionFilterSymbol(symbol);
  }
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    if (CTws* link = c_.link(tws)) link->requestExecutions();
  }
}

void AccountReports::RequestFilteredExecutions() {
  if (seams_.refresh_enabled_accounts) seams_.refresh_enabled_accounts();
  const std::string& symbol = c_.settings.contract.symbol;
  for (TwsIndex tws : {TwsIndex::Tws2, TwsIndex::Tws3}) {
    if (CTws* link = c_.link(tws)) link->set_executionFilterSymbol(symbol);
  }
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    CTws* link = c_.link(tws);
    if (link == nullptr) continue;
    // The link keeps the other filter fields empty.
    link->set_executionFilterClientId(link->clientId());
    link->set_executionFilterSymbol(symbol);
    link->requestExecutions();
  }
}

}  // namespace kestrun
