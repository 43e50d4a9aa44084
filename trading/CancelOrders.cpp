#include "trading/CancelOrders.h"

#include <cctype>

#include "config/Catalogue.h"
#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "trading/OrderEntry.h"

namespace kestrun {

namespace cat = catalogue;

CancelOrders::CancelOrders(TradingContext& context, OrderEntry& order_entry)
    : c_(context), order_entry_(order_entry) {}

bool CancelOrders::SendCancel(TwsIndex tws, int order_id) {
  CTws* link = c_.link(tws);
  if (link == nullptr) return false;
  // A link that is down sends nothing and reports "Not connected" at once;
  // the order still works at the console, so its id must stay known.
  const bool sent = link->IsConnected();
  link->cancelOrder(order_id);
  if (sent) c_.account(tws).cancelSent.insert(order_id);
  return sent;
}

void CancelOrders::ClearStoredId(TwsIndex tws, OrderKind kind) {
  std::string name;
  const cat::IntSpec* stored_id = &cat::kLastOrderId;
  if (kind == OrderKind::Main) {
    name = cat::LastOrderId(tws);
  } else if (IsStop(kind)) {
    name = cat::LastStopOrderId(Pair(kind), tws);
    stored_id = &cat::kLastStopOrderId;
  } else {
    name = cat::LastLimitOrderId(Pair(kind), tws);
    stored_id = &cat::kLastLimitOrderId;
  }
  const bool written =
      c_.OpenLastOrders(true) && cat::WriteSetting(c_.registry, *stored_id, name, 0);
  if (!written) c_.status.AddStatusLine(kRegistryError, StatusKind::Notice);
}

void CancelOrders::CancelEntryOrders() {
  order_entry_.RefreshEnabledAccounts();
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    AccountSlot& a = c_.account(tws);
    const int n = Number(tws);
    // An entry its console reports filled (or gone) is no longer working:
    // its id stays the trade's, and nothing is sent.
    const AccountBook* book = c_.book(tws);
    const BookOrder* reported = book == nullptr ? nullptr : book->Find(a.entryOrderId);
    const bool done_at_console = reported != nullptr && reported->done();
    if (!a.enabled || a.entryOrderId <= 0 || done_at_console) {
      c_.status.AddStatusLine(Format("TWS%i: No order to cancel", n), StatusKind::Notice);
      continue;
    }
    const int id = a.entryOrderId;
    if (!SendCancel(tws, id)) continue;
    c_.status.AddStatusLine(Format("TWS%i: Canceling Order %i", n, id), StatusKind::Info);
    // The id stays the account's, in memory and stored, until the console
    // reports the order cancelled (the order-id follower then clears it): a
    // fill that crosses the cancellation is the entry's and gets its exits.
    OrderTicket& main = a.ticket(OrderKind::Main);
    main.limitPrice = 0.0;
    main.auxPrice = 0.0;
  }
  order_entry_.EnableActionButtons();
}

void CancelOrders::CancelLimitTarget(int pair) {
  if (pair < 1 || pair > 3) return;
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    AccountSlot& a = c_.account(tws);
    int& id = a.limitOrderId[static_cast<std::size_t>(pair)];
    if (!a.enabled || id <= 0) continue;
    if (!SendCancel(tws, id)) continue;
    id = 0;
    // The stored id goes too: a restart checks every stored id against the
    // console, and a cancelled target must not come back as working.
    ClearStoredId(tws, LimitKind(pair));
  }
}

int CancelOrders::OrderIdInCell(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.starts_with("Id:")) text.remove_prefix(3);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return 0;
  for (char ch : text) {
    if (std::isdigit(static_cast<unsigned char>(ch)) == 0) return 0;
  }
  const int id = LeadingInt(text);
  return id > 0 ? id : 0;
}

void CancelOrders::OnOrdersListRightClick(int row) {
  if (row < 0 || row >= c_.orders_list.RowCount() || row >= c_.linked_accounts) return;
  const TwsIndex tws = kAllTws[static_cast<std::size_t>(row)];
  if (!c_.orders_list.Checked(row, account_rows::orders::kColTws)) return;
  const std::string cell(c_.orders_list.Text(row, account_rows::orders::kColId));
  const int id = OrderIdInCell(cell);
  if (id <= 0) return;

  AccountSlot& a = c_.account(tws);
  const char* kind_name = "?";
  for (int k = 0; k < 7; ++k) {
    const auto kind = static_cast<OrderKind>(k);
    if (a.idSlot(kind) == id) {
      kind_name = Name(kind);
      break;
    }
  }
  // The number alone: the cell's own wording (" Id: 57") would read twice.
  const std::string question = Format("TWS%i: Cancel %s Order No: %i", Number(tws), kind_name, id);
  const PromptAnswer answer =
      c_.prompter.Ask(question, kCancellationCaption, PromptButtons::YesNo, PromptIcon::Question);
  if (answer == PromptAnswer::Yes) {
    if (SendCancel(tws, id)) {
      c_.status.AddStatusLine(Format("TWS%i: Canceling Order %i", Number(tws), id),
                              StatusKind::Info);
      for (int k = 0; k < 7; ++k) {
        const auto kind = static_cast<OrderKind>(k);
        if (a.idSlot(kind) != id) continue;
        // An entry stays the account's until its console reports it
        // cancelled, as with the Cancel button: a fill may cross this.
        if (kind == OrderKind::Main) continue;
        a.idSlot(kind) = 0;
        ClearStoredId(tws, kind);
      }
    }
  }
  order_entry_.RefreshOpenOrders();
}

}  // namespace kestrun
