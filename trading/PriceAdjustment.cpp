#include "trading/PriceAdjustment.h"

#include <cmath>
#include <string>

#include "config/Catalogue.h"
#include "kit/Format.h"
#include "trading/CancelOrders.h"
#include "trading/HeldExits.h"
#include "trading/OrderEntry.h"

namespace kestrun {

namespace cat = catalogue;

namespace {

// Whether an entry of `type` has the prices it works with. A working entry
// moved to a price of 0 would rest at no price, or at any price.
bool HasItsPrices(const OrderTicket& t) {
  if (t.orderType == OrderType::Limit) return t.limitPrice > 0.0;
  if (t.orderType == OrderType::LimitIfTouched) return t.limitPrice > 0.0 && t.auxPrice > 0.0;
  if (t.orderType == OrderType::MarketIfTouched) return t.auxPrice > 0.0;
  return false;
}

}  // namespace

PriceAdjustment::PriceAdjustment(TradingContext& context, WindowHost& windows, Speaker& speaker,
                                 OrderEntry& order_entry, ExitActions& exits,
                                 CancelOrders& cancel_orders, Seams seams)
    : c_(context),
      windows_(windows),
      speaker_(speaker),
      order_entry_(order_entry),
      exits_(exits),
      cancel_orders_(cancel_orders),
      seams_(std::move(seams)) {}

PriceAdjustment::~PriceAdjustment() {
  for (TwsIndex tws : kAllTws) c_.timers.Stop(WaitingPricesTimer(tws));
  DestroyWindows();
}

void PriceAdjustment::FreeClosedWindows() {
  closed_entry_window_.reset();
  closed_exit_window_.reset();
}

void PriceAdjustment::DestroyWindows() {
  FreeClosedWindows();
  CloseEntryPriceWindow();
  CloseExitPriceWindow();
  FreeClosedWindows();
}

// ---- Entry price window ------------------------------------------------------

void PriceAdjustment::OpenEntryPriceWindow() {
  FreeClosedWindows();
  if (!c_.market.tickerActive) {
    c_.status.AddStatusLine(kNoActiveTicker, StatusKind::Info);
    return;
  }
  if (entry_window_) {
    windows_.Show(*entry_window_);
    windows_.Raise(*entry_window_);
    return;
  }
  CDlgSLEntry::Start start;
  start.reference = c_.market.last;
  start.tick = c_.market.tickSize;
  start.span = c_.market.adjustmentSpan;
  const double limit = c_.account(TwsIndex::Tws1).ticket(OrderKind::Main).limitPrice;
  start.limit = limit > 0.0 ? limit : start.reference;
  entry_window_ = std::make_unique<CDlgSLEntry>(speaker_, start);
  CDlgSLEntry& w = *entry_window_;
  w.on_apply = [this](std::string_view limit_text, std::string_view stop_text) {
    OnEntryApply(limit_text, stop_text);
  };
  w.on_cancel_orders = [this] { cancel_orders_.CancelEntryOrders(); };
  w.on_close = [this] { CloseEntryPriceWindow(); };
  w.OnInitDialog();
  windows_.Create(w);
  windows_.Show(w);
}

void PriceAdjustment::CloseEntryPriceWindow() {
  if (!entry_window_) return;
  if (seams_.focus_main_window) seams_.focus_main_window();
  windows_.Destroy(*entry_window_);
  // This may run inside the window's own button handler.
  closed_entry_window_ = std::move(entry_window_);
}

void PriceAdjustment::OnEntryApply(std::string_view limit_text, std::string_view stop_text) {
  c_.shared.entryLimitPriceText = std::string(limit_text);
  c_.shared.entryStopPriceText = std::string(stop_text);
  ApplyEntryPrices();
}

void PriceAdjustment::ApplyEntryPrices() {
  // The prices go with the type the box stands on now.
  order_entry_.ApplyOrderType();
  if (order_entry_.AtMarket()) {
    c_.status.AddStatusLine(kNotForMarket, StatusKind::Notice);
    return;
  }
  for (const AccountSlot& a : c_.accounts) {
    if (a.position != 0) {
      c_.status.AddStatusLine(kInPosition, StatusKind::Notice);
      return;
    }
  }
  TakeStoredEntries();
  order_entry_.RefreshEnabledAccounts();
  for (TwsIndex tws : kAllTws) {
    if (!c_.TakesPart(tws)) continue;
    const AccountSlot& a = c_.account(tws);
    if (!a.linked || !a.enabled) continue;
    // Without its own working entry only account 1 takes the presets.
    if (tws != TwsIndex::Tws1 && a.entryOrderId <= 0) continue;
    ApplyToAccount(tws);
  }
  ShowAppliedPrices();
  order_entry_.RefreshOpenOrders();
}

void PriceAdjustment::MoveWorkingEntries(const AccountSet& accounts) {
  order_entry_.ApplyOrderType();
  if (order_entry_.AtMarket()) {
    c_.status.AddStatusLine(kNotForMarket, StatusKind::Notice);
    return;
  }
  for (TwsIndex tws : kAllTws) {
    if (!accounts[static_cast<std::size_t>(Slot(tws))]) continue;
    // The entry moves on the side its console works it (after a restart no
    // Main order of this run tells it).
    AccountSlot& a = c_.account(tws);
    const AccountBook* book = c_.book(tws);
    const BookOrder* working = book != nullptr ? book->Find(a.entryOrderId) : nullptr;
    if (working != nullptr) {
      if (const std::optional<OrderSide> side = SideFromText(working->action))
        a.ticket(OrderKind::Main).action = side;
    }
    ApplyToAccount(tws);
  }
  ShowAppliedPrices();
  order_entry_.RefreshOpenOrders();
}

void PriceAdjustment::TakeStoredEntries() {
  if (c_.account(TwsIndex::Tws1).ticket(OrderKind::Main).action || !c_.OpenLastOrders(false))
    return;
  for (TwsIndex tws : kAllTws) {
    c_.account(tws).entryOrderId = c_.registry.ReadInt(cat::LastOrderId(tws), 0);
  }
  const std::optional<OrderSide> action =
      SideFromText(c_.registry.ReadString(cat::kLastAction.name, ""));
  // Every account's entry went out with the one action of its click; an
  // account re-sent without it would be refused by its console.
  for (AccountSlot& a : c_.accounts) {
    if (!a.ticket(OrderKind::Main).action) a.ticket(OrderKind::Main).action = action;
  }
}

void PriceAdjustment::ShowAppliedPrices() {
  // Prices applied from elsewhere (the price ladder) show in an open entry
  // window too: its next "Adjust" must not move the entry back.
  if (!entry_window_) return;
  const std::pair<PriceField*, const std::string*> fields[] = {
      {&entry_window_->limit_field(), &c_.shared.entryLimitPriceText},
      {&entry_window_->stop_field(), &c_.shared.entryStopPriceText}};
  for (const auto& [field, text] : fields) {
    const double price = LeadingDouble(*text);
    if (field->Text() != *text && price > 0.0) field->SetPrice(price);
  }
}

void PriceAdjustment::ApplyToAccount(TwsIndex tws) {
  AccountSlot& a = c_.account(tws);
  OrderTicket& t = a.ticket(OrderKind::Main);
  const std::string& limit_text = c_.shared.entryLimitPriceText;
  const std::string& stop_text = c_.shared.entryStopPriceText;
  const bool working = a.entryOrderId > 0;
  const std::string p = Format("Tws%i: ", Number(tws));
  if (t.orderType == OrderType::Limit) {
    t.limitPrice = LeadingDouble(limit_text);
    t.auxPrice = 0.0;
    c_.status.WriteLog(p + (working ? "New limit price: " : "Limit price set: ") + limit_text);
  } else if (t.orderType == OrderType::LimitIfTouched) {
    t.limitPrice = LeadingDouble(limit_text);
    t.auxPrice = LeadingDouble(stop_text);
    c_.status.WriteLog(
        working ? p + "New LIT price: " + stop_text + ". New limit price: " + limit_text
                : p + "LIT price set: " + stop_text + ". Limit price set: " + limit_text);
  } else if (t.orderType == OrderType::MarketIfTouched) {
    t.limitPrice = 0.0;
    t.auxPrice = LeadingDouble(stop_text);
    c_.status.WriteLog(p + (working ? "New MIT price: " : "MIT price set: ") + stop_text);
  }
  if (working && !c_.settings.paperTrading) ResendEntry(tws);
}

void PriceAdjustment::ResendEntry(TwsIndex tws) {
  CTws* link = c_.link(tws);
  if (link == nullptr) return;
  const AccountSlot& a = c_.account(tws);
  const OrderTicket& t = a.ticket(OrderKind::Main);
  if (!HasItsPrices(t)) {
    c_.status.AddStatusLine(kNoPrice, StatusKind::Notice);
    return;
  }
  // Its cancellation is on its way: sent again, the console would answer a
  // duplicate id, or take back an order the trader meant to end.
  if (a.cancelSent.contains(a.entryOrderId)) {
    c_.status.AddStatusLine(
        Format("TWS%i: entry %i is being cancelled: its new prices are not sent (enter again "
               "once its console has cancelled it)",
               Number(tws), a.entryOrderId),
        StatusKind::Notice);
    return;
  }
  // Not answered yet: the ticket keeps the new prices, and they go out once
  // the console reports the entry working.
  if (c_.Unanswered(tws, a.entryOrderId)) {
    waiting_[static_cast<std::size_t>(Slot(tws))] = a.entryOrderId;
    c_.status.AddStatusLine(
        Format("TWS%i: the console has not answered entry %i yet: its new prices go out once it "
               "reports it working",
               Number(tws), a.entryOrderId),
        StatusKind::Notice);
    return;
  }
  const ContractDescription& contract = c_.settings.contract;
  // The entry stays in its own group: the link may hold the group of the
  // exits announced last, and a re-send under it would move the entry there.
  const std::string held_group = link->ocaGroup();
  if (!t.ocaGroup.empty()) link->set_ocaGroup(t.ocaGroup);
  if (const std::optional<Order> order = TicketOrder(t))
    link->placeOrder(a.entryOrderId, contract, *order);
  link->set_ocaGroup(held_group);
}

void PriceAdjustment::OnReport(TwsIndex tws, int order_id) {
  const int waiting = waiting_[static_cast<std::size_t>(Slot(tws))];
  if (waiting == 0 || waiting != order_id) return;
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(order_id) : nullptr;
  if (o == nullptr || !o->working()) {
    SendWaitingPrices(tws);
    return;
  }
  // The first report of an order that fills on arrival still shows it
  // working, its fill right behind: sent at once, the new prices would
  // reach a filled order. They go once the console's answer has settled.
  const TimerKey key = WaitingPricesTimer(tws);
  if (!c_.timers.IsRunning(key)) {
    c_.timers.Start(key, kSettle_ms, [this, tws, key] {
      c_.timers.Stop(key);
      SendWaitingPrices(tws);
    });
  }
}

void PriceAdjustment::SendWaitingPrices(TwsIndex tws) {
  int& waiting = waiting_[static_cast<std::size_t>(Slot(tws))];
  const int id = waiting;
  waiting = 0;
  c_.timers.Stop(WaitingPricesTimer(tws));
  if (id == 0) return;
  const AccountSlot& a = c_.account(tws);
  const AccountBook* book = c_.book(tws);
  const BookOrder* o = book != nullptr ? book->Find(id) : nullptr;
  // Cancelled meanwhile, filled, or no longer the account's entry: the
  // prices were for an order that no longer rests.
  if (a.entryOrderId != id || o == nullptr || !o->working() || a.cancelSent.contains(id)) {
    c_.status.AddStatusLine(
        Format("TWS%i: entry %i is not working: its new prices are not sent", Number(tws), id),
        StatusKind::Notice);
    return;
  }
  c_.status.AddStatusLine(
      Format("TWS%i: the console reports entry %i working: its new prices are sent", Number(tws),
             id),
      StatusKind::Info);
  ResendEntry(tws);
}

void PriceAdjustment::OnOrderError(TwsIndex tws, int order_id, int code) {
  // Notices, the order warning 399 and the hold 404 leave the order as it
  // was; an order the console holds answers through its reports.
  if (code >= 2100 || code == 399 || code == 404) return;
  int& waiting = waiting_[static_cast<std::size_t>(Slot(tws))];
  if (waiting == 0 || waiting != order_id || !c_.Unanswered(tws, order_id)) return;
  waiting = 0;
  c_.timers.Stop(WaitingPricesTimer(tws));
  c_.status.AddStatusLine(Format("TWS%i: the console refused entry %i (code %i): its new prices "
                                 "are dropped, the entry was never working",
                                 Number(tws), order_id, code),
                          StatusKind::Notice);
}

// ---- Exit price window -------------------------------------------------------

void PriceAdjustment::OpenExitPriceWindow() {
  FreeClosedWindows();
  bool in_position = false;
  int direction = 0;
  for (const AccountSlot& a : c_.accounts) {
    if (a.position != 0) in_position = true;
  }
  for (const AccountSlot& a : c_.accounts) {
    if (a.position > 0) {
      direction = 1;
      break;
    }
  }
  if (direction == 0) {
    for (const AccountSlot& a : c_.accounts) {
      if (a.position < 0) direction = -1;
    }
  }
  // Exits attached to a resting entry work from the click on: the trader
  // may move them before it fills, on the side its fill will open.
  for (const AccountSlot& a : c_.accounts) {
    if (direction != 0 || !HasHeldExits(a, a.entryOrderId)) continue;
    if (const std::optional<OrderSide> side = a.ticket(OrderKind::Main).action) {
      in_position = true;
      direction = *side == OrderSide::Buy ? 1 : -1;
    }
  }
  const bool paper_exits =
      c_.settings.paperTrading && (c_.settings.useStopExit || c_.settings.useLimitExits);
  if (!in_position && !paper_exits) {
    c_.status.AddStatusLine(kNoPosition, StatusKind::Info);
    return;
  }
  if (exit_window_) {
    exit_window_->SetReference(c_.market.last);
    windows_.Show(*exit_window_);
    windows_.Raise(*exit_window_);
    return;
  }
  CDlgSLExits::Start start;
  start.direction = direction;
  const double level = seams_.entry_price_level ? seams_.entry_price_level() : 0.0;
  const double p = c_.market.last > 0.0 ? c_.market.last : level;
  start.reference = p;
  start.tick = c_.market.tickSize;
  start.span = c_.market.adjustmentSpan;
  const AccountSlot& tws1 = c_.account(TwsIndex::Tws1);
  const double stop = tws1.ticket(OrderKind::Stop1).auxPrice;
  start.distance[0] = stop > 0.0 ? std::fabs(p - stop) : c_.market.stopDistance;
  for (int k = 1; k <= 3; ++k) {
    const double limit = tws1.ticket(LimitKind(k)).limitPrice;
    double distance = 0.0;
    if (limit > 0.0) {
      distance = std::fabs(p - limit);
    } else if (k == 1 || c_.market.limitSize[k - 1] > 0) {
      distance = c_.market.limitDistance[k - 1];
    }
    start.distance[static_cast<std::size_t>(k)] = distance;
  }
  exit_window_ = std::make_unique<CDlgSLExits>(speaker_, start);
  CDlgSLExits& w = *exit_window_;
  // Each button acts on the accounts ticked now: after a restart no click
  // may have read the check boxes yet, and the exits would stay unmoved
  // without a word.
  w.on_apply_stop = [this](double price) {
    c_.shared.newStopPrice = price;
    order_entry_.RefreshEnabledAccounts();
    exits_.RepriceStops();
  };
  w.on_apply_limit = [this](int pair, double price) {
    c_.shared.newLimitPrice[static_cast<std::size_t>(pair)] = price;
    order_entry_.RefreshEnabledAccounts();
    exits_.RepriceLimit(pair);
  };
  w.on_cancel_limit = [this](int pair) {
    order_entry_.RefreshEnabledAccounts();
    cancel_orders_.CancelLimitTarget(pair);
  };
  w.on_hide = [this] {
    if (exit_window_) windows_.Hide(*exit_window_);
  };
  w.on_close = [this] { CloseExitPriceWindow(); };
  w.OnInitDialog();
  windows_.Create(w);
  windows_.Show(w);
}

void PriceAdjustment::CloseExitPriceWindow() {
  if (!exit_window_) return;
  windows_.Destroy(*exit_window_);
  closed_exit_window_ = std::move(exit_window_);
}

void PriceAdjustment::ShowExitStopPrice(std::string_view text) {
  if (exit_window_) exit_window_->field(0).ShowText(text);
}

void PriceAdjustment::ShowExitLimitPrice(int pair, std::string_view text) {
  if (exit_window_ && pair >= 1 && pair <= 3) exit_window_->field(pair).ShowText(text);
}

void PriceAdjustment::UncheckExitLimit(int pair) {
  if (exit_window_) exit_window_->UncheckLimit(pair);
}

}  // namespace kestrun
