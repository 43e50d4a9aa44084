#include "trading/OrderIdRestore.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "config/Catalogue.h"
#include "kit/AccountRowColumns.h"
#include "kit/Format.h"
#include "kit/Palette.h"

namespace kestrun {

namespace cat = catalogue;

namespace {

// A stored value reads as itself, as the default when absent, and as
// nothing when it is there in a form its kind cannot have (a cut-off number,
// a text where a number belongs): reading it with two different defaults
// tells a missing value from an unreadable one.
bool IsText(RegType type) { return type == RegType::String || type == RegType::ExpandString; }

std::optional<int> ReadIntStrict(const CRegistry& reg, const std::string& name, int default_value) {
  const RegType type = reg.ValueType(name);
  if (type == RegType::None) return default_value;
  if (IsText(type)) return std::nullopt;
  const int a = reg.ReadInt(name, 0);
  const int b = reg.ReadInt(name, 1);
  if (a != b) return std::nullopt;
  return a;
}

std::optional<double> ReadDoubleStrict(const CRegistry& reg, const std::string& name,
                                       double default_value) {
  const RegType type = reg.ValueType(name);
  if (type == RegType::None) return default_value;
  if (IsText(type)) return std::nullopt;
  const double a = reg.ReadDouble(name, 0.0);
  const double b = reg.ReadDouble(name, 1.0);
  if (a != b) return std::nullopt;
  return a;
}

std::optional<std::string> ReadTextStrict(const CRegistry& reg, const std::string& name,
                                          std::string_view default_value) {
  const RegType type = reg.ValueType(name);
  if (type == RegType::None) return std::string(default_value);
  if (!IsText(type)) return std::nullopt;
  std::string a = reg.ReadString(name, "\x01");
  const std::string b = reg.ReadString(name, "\x02");
  if (a != b) return std::nullopt;
  return a;
}

// The first fields of a ticket as the console holds the order. A trailing
// stop's ticket shows its current stop and keeps the amount it trails by.
void FillTicket(OrderTicket& t, const BookOrder& o) {
  t.action = SideFromText(o.action);
  t.quantity = o.total_quantity;
  // The ids restored are this program's own orders, of the types it places.
  t.orderType = TypeFromText(o.order_type).value_or(t.orderType);
  t.limitPrice = o.limit_price;
  t.auxPrice = o.aux_price;
  t.trailingAmount = 0.0;
  t.trailStopPrice = 0.0;
  if (o.order_type == "TRAIL") {
    t.trailingAmount = o.aux_price;
    t.trailStopPrice = o.trail_stop_price;
    t.auxPrice = o.trail_stop_price;
  }
  if (!o.time_in_force.empty()) t.timeInForce = o.time_in_force;
  t.ocaGroup = o.oca_group;
  // An attached exit goes on naming its entry.
  t.parentId = o.parent_id;
}

}  // namespace

OrderIdRestore::OrderIdRestore(TradingContext& context, Seams seams)
    : c_(context), seams_(std::move(seams)) {}

void OrderIdRestore::OnNextValidId(TwsIndex tws, int order_id) {
  AccountSlot& a = c_.account(tws);
  const int n = Number(tws);
  const int row = Slot(tws);

  // An id a console should never give. The program's own count (the ids it
  // used this run, or the last good one the console gave) and the ids it
  // stored are ids this console took, so the next order goes on after
  // them; only with none known does no entry go out (order entry refuses
  // it), and the trader learns why at once.
  const int given = order_id;
  if (!UsableNextId(order_id)) {
    const int own = std::max(UsableNextId(a.nextOrderId) ? a.nextOrderId : 0, StoredNextId(tws));
    if (own > 0) {
      order_id = own;
      const std::string text = Format(
          "TWS%i: the console's next valid order id %i is not one an order can use; Kestrun "
          "goes on from id %i, after the ids it has used",
          Number(tws), given, own);
      c_.status.AddStatusLine(text, StatusKind::Notice);
      c_.status.WriteLog(text);
    } else {
      const std::string text = Format(
          "TWS%i: the console's next valid order id %i leaves no ids for an entry and its exits; "
          "no entry is sent on this link until it gives a usable one",
          Number(tws), given);
      c_.status.AddStatusLine(text, StatusKind::Alert);
      c_.status.WriteLog(text);
    }
  }
  a.nextOrderId = order_id;
  c_.status_list.SetText(row, account_rows::status::kColIdPos, " Wait...");
  c_.orders_list.SetText(row, account_rows::orders::kColId, " OK");
  c_.orders_list.SetCellColors(row, account_rows::orders::kColId, palette::kWhite, palette::kBlue);

  const std::string connected = Format("Tws%i connected: Next Valid Order Id = %i", n, given);
  a.linked = true;
  c_.status.AddStatusLine(connected, StatusKind::Info);
  c_.status.WriteLog(connected);

  // TWS1 carries the market data. Every account is subscribed to its
  // own account updates: without them its position stays 0 and its exit
  // buttons could not close anything.
  if (tws == TwsIndex::Tws1) {
    if (CTws* link = c_.link(tws)) {
      c_.status.AddStatusLine(Format("Connected to TWS server version %d at %s.",
                                     link->serverVersion(), link->connectionTime().c_str()),
                              StatusKind::Info);
    }
    if (c_.settings.tickerId > 0 && seams_.ticker_on) seams_.ticker_on();
  }
  if (seams_.subscribe_account_updates) seams_.subscribe_account_updates(tws);

  // The stored ids are only worth what the console still works: it lists
  // its open orders first, and the restore runs on that list.
  CTws* link = c_.link(tws);
  if (link != nullptr && link->IsConnected() && c_.book(tws) != nullptr) {
    pending_[static_cast<std::size_t>(row)] = true;
    first_id_of_link_[static_cast<std::size_t>(row)] = order_id;
    link->requestOpenOrders();
    return;
  }
  RestoreAndAsk(tws);
}

bool OrderIdRestore::UsableNextId(int order_id) {
  return order_id > 0 && order_id <= std::numeric_limits<int>::max() - kIdsPerTrade;
}

int OrderIdRestore::StoredNextId(TwsIndex tws) const {
  if (!c_.OpenLastOrders(false)) return 0;
  const CRegistry& reg = c_.registry;
  int most = reg.ReadInt(cat::LastOrderId(tws), 0);
  most = std::max(most, reg.ReadInt(cat::LastCloseOrderId(tws), 0));
  for (int k = 1; k <= 3; ++k) {
    most = std::max(most, reg.ReadInt(cat::LastStopOrderId(k, tws), 0));
    most = std::max(most, reg.ReadInt(cat::LastLimitOrderId(k, tws), 0));
  }
  return most > 0 && UsableNextId(most) && UsableNextId(most + 1) ? most + 1 : 0;
}

void OrderIdRestore::OnOpenOrdersListed(TwsIndex tws) {
  bool& pending = pending_[static_cast<std::size_t>(Slot(tws))];
  if (!pending) return;
  pending = false;
  RestoreAndAsk(tws);
}

void OrderIdRestore::RestoreAndAsk(TwsIndex tws) {
  AccountSlot& a = c_.account(tws);
  const int n = Number(tws);

  Restored restored;
  if (!Restore(tws, restored)) {
    c_.prompter.Ask(kCorrupt, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Error);
    if (seams_.close_main_window) seams_.close_main_window();
    return;
  }
  ReportUnknownOrders(tws);
  if (restored.count == 0) return;
  const std::string found = Format("TWS%i Orders Ids found in Registry", n);
  c_.status.AddStatusLine(found, StatusKind::Notice);
  // Once a run: the ids a reconnect finds are this run's own, already
  // checked against the console. Asking at every reconnect stacked one
  // modal question per drop over the main window, and while they waited no
  // button (nor Flatten all) could act.
  bool& asked = asked_[static_cast<std::size_t>(Slot(tws))];
  if (asked) {
    c_.status.AddStatusLine(
        Format("TWS%i: the order ids the console works are kept after the reconnect", n),
        StatusKind::Notice);
  } else {
    asked = true;
    const PromptAnswer answer =
        c_.prompter.Ask(found, Format("TWS%i: Clear all order ids stored in Registry?", n),
                        PromptButtons::YesNo, PromptIcon::Question);
    if (answer == PromptAnswer::Yes) {
      ResetStoredOrderIds(tws);
      return;
    }
  }
  // Only an entry the console works is said to be restored.
  if (!restored.entry) return;
  const std::string action(ActionText(a.ticket(OrderKind::Main).action));
  if (tws == TwsIndex::Tws1) {
    c_.status.AddStatusLine(Format("%s Order (id:%i) restored", action.c_str(), a.entryOrderId),
                            StatusKind::Notice);
  } else {
    // TWS3 reports like TWS2, so every account says what it kept.
    c_.status.AddStatusLine(
        Format("TWS%i: %s Order (%i) restored", n, action.c_str(), a.entryOrderId),
        StatusKind::Notice);
  }
}

bool OrderIdRestore::Restore(TwsIndex tws, Restored& restored) {
  AccountSlot& a = c_.account(tws);
  const int n = Number(tws);
  std::optional<std::string> action;
  std::optional<int> entry_sig;
  std::optional<int> entry_id;
  std::optional<int> stop_ids[4];
  std::optional<int> limit_ids[4];
  std::optional<std::string> groups[4];
  std::optional<double> orig_stop;
  std::optional<int> close_id;
  if (c_.OpenLastOrders(false)) {
    const CRegistry& reg = c_.registry;
    action =
        ReadTextStrict(reg, std::string(cat::kLastAction.name), cat::kLastAction.default_value);
    entry_sig = ReadIntStrict(reg, std::string(cat::kEntrySig.name), cat::kEntrySig.default_value);
    // The account's own flag; a store of an earlier version has only the
    // shared one, which every account then takes.
    if (entry_sig) entry_sig = ReadIntStrict(reg, cat::AccountEntrySig(tws), *entry_sig);
    entry_id = ReadIntStrict(reg, cat::LastOrderId(tws), 0);
    for (int k = 1; k <= 3; ++k) {
      stop_ids[k] = ReadIntStrict(reg, cat::LastStopOrderId(k, tws), 0);
      limit_ids[k] = ReadIntStrict(reg, cat::LastLimitOrderId(k, tws), 0);
      groups[k] = ReadTextStrict(reg, cat::LastOCA(k, tws), "");
    }
    orig_stop = ReadDoubleStrict(reg, cat::OrigStopPrice1(tws), 0.0);
    close_id = ReadIntStrict(reg, cat::LastCloseOrderId(tws), 0);
  } else {
    // Nothing stored: the ids held in memory (a reconnect) are checked
    // against the console all the same.
    action = std::string(ActionText(a.ticket(OrderKind::Main).action));
    entry_sig = a.openingMain ? 1 : 0;
    entry_id = a.entryOrderId;
    for (int k = 1; k <= 3; ++k) {
      stop_ids[k] = a.stopOrderId[static_cast<std::size_t>(k)];
      limit_ids[k] = a.limitOrderId[static_cast<std::size_t>(k)];
      groups[k] = std::string();
    }
    orig_stop = a.origStopPrice;
    close_id = a.closingOrderId;
  }
  bool readable = action && entry_sig && entry_id && orig_stop && close_id;
  for (int k = 1; k <= 3; ++k) readable = readable && stop_ids[k] && limit_ids[k] && groups[k];
  if (!readable) return false;

  a.ticket(OrderKind::Main).action = SideFromText(*action);
  a.openingMain = *entry_sig != 0;
  a.origStopPrice = *orig_stop;

  // Each stored id comes back only when the console works that order; its
  // ticket then is the console's, so a later growth or re-price sends a
  // complete modification. An id it does not work is named and cleared.
  const AccountBook* book = c_.book(tws);
  // The entry's own id is told last: gone from the console with exits of
  // its own working, it filled before this run, which reads otherwise as a
  // lost order.
  bool entry_gone = false;
  const auto take = [&](int id, int& slot, OrderTicket* ticket, const std::string& line,
                        const std::string& stored_name) {
    slot = 0;
    if (id == 0) return;
    // Placed by this run since the link came up (the trader did not wait
    // for the list): the console's list may not show it yet, and it is no
    // stored id of an earlier run.
    const int first_id = first_id_of_link_[static_cast<std::size_t>(Slot(tws))];
    if (first_id > 0 && id >= first_id && id < a.nextOrderId) {
      slot = id;
      return;
    }
    const BookOrder* order = book == nullptr ? nullptr : book->Find(id);
    if (book != nullptr && (order == nullptr || !order->working())) {
      if (&slot == &a.entryOrderId) {
        entry_gone = true;
      } else {
        c_.status.AddStatusLine(line + std::string(kNotHeldSuffix), StatusKind::Notice);
        c_.status.WriteLog(line + std::string(kNotHeldSuffix));
      }
      if (c_.OpenLastOrders(true)) c_.registry.WriteInt(stored_name, 0);
      return;
    }
    slot = id;
    ++restored.count;
    restored.entry = restored.entry || &slot == &a.entryOrderId;
    c_.status.AddStatusLine(line, StatusKind::Notice);
    if (order != nullptr && ticket != nullptr) FillTicket(*ticket, *order);
    // The largest id has no next one; placing an order then says so.
    if (id >= a.nextOrderId) a.nextOrderId = id < std::numeric_limits<int>::max() ? id + 1 : id;
  };
  take(*entry_id, a.entryOrderId, &a.ticket(OrderKind::Main),
       Format("Registry TWS%i: %s order id:%i", n, action->c_str(), *entry_id),
       cat::LastOrderId(tws));
  // The stops of pairs 2 and 3 are stored for the same reason as pair 1's:
  // fractional exits still working after a restart must be found again.
  for (int k = 1; k <= 3; ++k) {
    const int id = *stop_ids[k];
    take(id, a.stopOrderId[static_cast<std::size_t>(k)], &a.ticket(StopKind(k)),
         k == 1 ? Format("Registry TWS%i stop order id:%i", n, id)
                : Format("Registry TWS%i stop order id%i: %i", n, k, id),
         cat::LastStopOrderId(k, tws));
  }
  for (int k = 1; k <= 3; ++k) {
    const int id = *limit_ids[k];
    take(id, a.limitOrderId[static_cast<std::size_t>(k)], &a.ticket(LimitKind(k)),
         Format("Registry TWS%i limit order id%i: %i", n, k, id), cat::LastLimitOrderId(k, tws));
  }
  if (entry_gone) {
    const std::string line =
        Format("Registry TWS%i: %s order id:%i", n, action->c_str(), *entry_id);
    const BookOrder* order = book->Find(*entry_id);
    const bool filled = order != nullptr && order->status == "Filled";
    std::string exits;
    bool stop_works = false;
    for (int k = 1; k <= 3; ++k) {
      const int id = a.stopOrderId[static_cast<std::size_t>(k)];
      if (id == 0) continue;
      stop_works = true;
      exits += (exits.empty() ? "" : ", ") +
               (k == 1 ? Format("stop order id:%i", id) : Format("stop order id%i: %i", k, id));
    }
    for (int k = 1; k <= 3; ++k) {
      const int id = a.limitOrderId[static_cast<std::size_t>(k)];
      if (id != 0) exits += (exits.empty() ? "" : ", ") + Format("limit order id%i: %i", k, id);
    }
    std::string told;
    if (filled || !exits.empty()) {
      told =
          line + std::string(kFilledBefore) +
          (stop_works ? "; the position is protected by " + exits
                      : std::string(kNoStopProtects) + (exits.empty() ? "" : " (" + exits + ")"));
    } else {
      told = line + std::string(kNotHeldSuffix);
    }
    c_.status.AddStatusLine(told, StatusKind::Notice);
    c_.status.WriteLog(told);
    // Its exits may cover only what it had filled when Kestrun last saw it.
    if (*entry_sig != 0 && seams_.entry_filled_unseen) seams_.entry_filled_unseen(tws, *entry_id);
  }
  // Still working, and the console's list shows part of it filled while no
  // one here saw it: those fills get their exits as an entry gone does (or
  // the exits restored for it grow to them); the rest fills live.
  if (restored.entry && *entry_sig != 0 && seams_.entry_filled_unseen) {
    const BookOrder* order = book != nullptr ? book->Find(a.entryOrderId) : nullptr;
    if (order != nullptr && order->filled > 0) seams_.entry_filled_unseen(tws, a.entryOrderId);
  }
  // A resting closing order keeps the Main ticket of the entry it closes:
  // its own details are the console's to show.
  take(*close_id, a.closingOrderId, nullptr,
       Format("Registry TWS%i closing order id:%i", n, *close_id), cat::LastCloseOrderId(tws));

  for (int k = 1; k <= 3; ++k) {
    if (!groups[k]->empty()) {
      c_.status.AddStatusLine(Format("TWS%i Recorded group OCA%i:%s", n, k, groups[k]->c_str()),
                              StatusKind::Info);
    }
  }
  return true;
}

void OrderIdRestore::ResetStoredOrderIds(TwsIndex tws) {
  const std::string text = Format("Order Ids reset in Registry for TWS%i", Number(tws));
  if (!c_.OpenLastOrders(true)) return;
  CRegistry& reg = c_.registry;
  cat::WriteSetting(reg, cat::kLastAction, "N/A");
  cat::WriteSetting(reg, cat::kNumFilled, 0);
  cat::WriteSetting(reg, cat::kLastEntryPrice, 0.0);
  c_.account(tws).entryOrderId = 0;
  if (tws == TwsIndex::Tws1) reg.WriteDouble(cat::OrigStopPrice(tws), 0.0);
  reg.WriteInt(cat::LastOrderId(tws), 0);
  for (int k = 1; k <= 3; ++k) reg.WriteInt(cat::LastStopOrderId(k, tws), 0);
  for (int k = 1; k <= 3; ++k) reg.WriteInt(cat::LastLimitOrderId(k, tws), 0);
  reg.WriteInt(cat::LastCloseOrderId(tws), 0);
  for (int k = 1; k <= 3; ++k) reg.WriteString(cat::LastOCA(k, tws), "");
  c_.status.WriteLog(text);
  c_.status.AddStatusLine(text, StatusKind::Info);
}

void OrderIdRestore::ReportUnknownOrders(TwsIndex tws) {
  const AccountBook* book = c_.book(tws);
  if (book == nullptr) return;
  const AccountSlot& a = c_.account(tws);
  for (const BookOrder* o : book->WorkingOrders()) {
    bool known = o->order_id == a.entryOrderId || o->order_id == a.closingOrderId;
    for (int k = 1; k <= 3; ++k) {
      known = known || o->order_id == a.stopOrderId[static_cast<std::size_t>(k)] ||
              o->order_id == a.limitOrderId[static_cast<std::size_t>(k)];
    }
    if (known || (seams_.own_order && seams_.own_order(tws, o->order_id))) continue;
    const std::string text =
        Format("TWS%i: the console works order id:%i %s %i %s, not in the settings store",
               Number(tws), o->order_id, o->action.c_str(), o->remaining, o->order_type.c_str());
    c_.status.AddStatusLine(text, StatusKind::Alert);
    c_.status.WriteLog(text);
  }
}

void OrderIdRestore::ResetAllStoredOrderIds() {
  for (TwsIndex tws : kAllTws) ResetStoredOrderIds(tws);
}

}  // namespace kestrun
