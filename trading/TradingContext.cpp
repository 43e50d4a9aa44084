#include "trading/TradingContext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "config/RegistryStore.h"
#include "kit/Format.h"

namespace kestrun {

int TradingContext::TradedPosition(TwsIndex t) {
  const AccountBook* b = book(t);
  if (b != nullptr && !settings.paperTrading) {
    const BookPosition p = b->PositionIn(settings.contract);
    if (p.known) return p.quantity;
  }
  return account(t).position;
}

bool TradingContext::Unanswered(TwsIndex t, int order_id) {
  const AccountBook* b = book(t);
  return order_id != 0 && b != nullptr && !settings.paperTrading &&
         account(t).sentThisRun.contains(order_id) && b->Find(order_id) == nullptr;
}

bool TradingContext::OpenLastOrders(bool create) {
  // For writes, a key already open needs no second look: a write into a key
  // that went away fails, and the writer creates it again.
  if (create && registry.Root() == RegRoot::LocalMachine &&
      registry.CurrentKeyPath() == NormaliseKeyPath(last_orders_key)) {
    return true;
  }
  registry.SetRoot(RegRoot::LocalMachine);
  if (registry.OpenKey(last_orders_key, false)) return true;
  return create && registry.OpenKey(last_orders_key, true);
}

void SayIfWaiting(TradingContext& c, TwsIndex tws, int order_id) {
  const CTws* link = c.link(tws);
  if (link == nullptr || !link->IsConnected() || link->answering()) return;
  c.status.AddStatusLine(
      Format("TWS%i: order id %i waits: the console is not answering", Number(tws), order_id),
      StatusKind::Notice);
}

std::optional<Order> TicketOrder(const OrderTicket& t) {
  if (!t.action) return std::nullopt;
  return Order{*t.action, t.quantity, t.orderType, t.limitPrice, t.auxPrice, 0.0};
}

void BlankAccountRows(TradingContext& context) {
  for (ReportList* list : {&context.orders_list, &context.status_list}) {
    list->Freeze();
    const int rows = std::min(context.linked_accounts, list->RowCount());
    for (int row = 0; row < rows; ++row) {
      for (int col = 1; col < list->ColumnCount(); ++col) list->SetText(row, col, "");
    }
    list->Thaw();
  }
}

namespace {

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  return text.substr(i);
}

}  // namespace

int LeadingInt(std::string_view text) {
  text = SkipBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc{} ? value : 0;
}

double LeadingDouble(std::string_view text) {
  text = SkipBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  (void)end;
  return error == std::errc{} ? value : 0.0;
}

}  // namespace kestrun
