#pragma once

#include <array>
#include <optional>
#include <string>

#include "broker/CTws.h"
#include "broker/Order.h"
#include "config/AppliedSettings.h"
#include "config/CRegistry.h"
#include "config/OrderTicket.h"
#include "kit/ReportList.h"
#include "kit/TwsIndex.h"
#include "marketdata/MarketState.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Timers.h"
#include "status/StatusReporter.h"
#include "trading/AccountBook.h"
#include "trading/TradingInputs.h"
#include "trading/TradingState.h"

namespace kestrun {

// Everything the trading components read and write. The trade loop owns
// the state and hands the references down; the inputs and lists are the
// window's.
struct TradingContext {
  std::array<AccountSlot, 3>& accounts;  // index = Slot(tws)
  SharedTradingValues& shared;
  const AppliedSettings& settings;
  const MarketState& market;
  // Connection management may lower the number when a console gets no port.
  const int& linked_accounts;
  std::array<CTws*, 3> tws;
  CRegistry& registry;
  // "Software\Kestrun1\LastOrders" for session 1.
  std::string last_orders_key;
  StatusReporter& status;
  Prompter& prompter;
  Timers& timers;
  const Clock& clock;
  // The trader's inputs, and the rows of the orders and status lists
  // (columns as kit/AccountRowColumns.h lays them out).
  TradingInputs& inputs;
  ReportList& orders_list;
  ReportList& status_list;
  // What each console reports (index = Slot(tws)); null where a test builds
  // the trade loop without them.
  std::array<AccountBook, 3>* books = nullptr;

  AccountSlot& account(TwsIndex t) { return accounts[static_cast<std::size_t>(Slot(t))]; }
  AccountBook* book(TwsIndex t) {
    return books == nullptr ? nullptr : &(*books)[static_cast<std::size_t>(Slot(t))];
  }
  CTws* link(TwsIndex t) { return tws[static_cast<std::size_t>(Slot(t))]; }
  // TWS2 takes part only with at least 2 linked accounts, TWS3 only with 3.
  bool TakesPart(TwsIndex t) const { return Number(t) <= linked_accounts; }
  // Opens (creating when asked) the session's "\LastOrders" key on the
  // registry, which other code moves between keys: callers open it right
  // before every group of reads or writes. With `create` (writers) a key
  // that is already the current one is taken as it is; writers retry a
  // failed write after creating the key.
  bool OpenLastOrders(bool create);
  // The account's position in the traded contract as its console's book
  // holds it (the slot's where there is no book or report, or in paper
  // trading, where nothing reaches the console).
  int TradedPosition(TwsIndex t);
  // An order sent on account t's link that its console has not reported
  // yet: it may still be refused, and anything sent under its id meanwhile
  // would reach the console as a new order under an id it has seen (103).
  // Never in paper trading (nothing reaches the console), nor without a
  // book or an id.
  bool Unanswered(TwsIndex t, int order_id);
};

// After an order or a modification went onto account `tws`'s link: while
// its console is not answering, the trader is told that the order waits.
void SayIfWaiting(TradingContext& context, TwsIndex tws, int order_id);

// A ticket as the link sends it, at the ticket's prices; nothing for a
// ticket without a side (one never prepared), for which nothing may leave.
std::optional<Order> TicketOrder(const OrderTicket& ticket);

// Blanks every cell but the first column in the rows of the linked accounts
// of the orders list and the status list.
void BlankAccountRows(TradingContext& context);

// The leading integer of a text as the trader typed it (" 12abc" -> 12,
// "abc" -> 0); out-of-range values give 0.
int LeadingInt(std::string_view text);
// The leading decimal number of a text, always with '.' as the decimal point.
double LeadingDouble(std::string_view text);

}  // namespace kestrun
