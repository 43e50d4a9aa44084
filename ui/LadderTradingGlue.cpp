#include "ui/LadderTradingGlue.h"

#include "kit/MainWindowIds.h"
#include "trading/AccountReports.h"
#include "trading/OrderEntry.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {

LadderOrderState LadderTradingGlue::OrderState() const {
  LadderOrderState s;
  const AccountSlot& a = main_.account(TwsIndex::Tws1);
  // Only orders that are working count: a ticket keeps its last prices after
  // its order is gone.
  const OrderTicket& entry = a.ticket(OrderKind::Main);
  if (entry.quantity > 0 && a.entryOrderId != 0) {
    s.entryLimitPrice = entry.limitPrice;
    s.entryStopPrice = entry.auxPrice;
  }
  const OrderTicket& stop = a.ticket(OrderKind::Stop1);
  if (stop.quantity > 0 && a.stopOrderId[1] != 0) s.stopPrice = stop.auxPrice;
  for (int pair = 1; pair <= 3; ++pair) {
    const OrderTicket& limit = a.ticket(LimitKind(pair));
    if (limit.quantity > 0 && a.limitOrderId[static_cast<std::size_t>(pair)] != 0) {
      s.limitPrice[pair - 1] = limit.limitPrice;
    }
  }
  s.position = a.position;
  s.entryOrderId = a.entryOrderId;
  s.lastActionIsBuy = main_.shared_trading().lastAction == "BUY";
  if (AccountReports* reports = main_.account_reports()) {
    s.entryPriceLevel = reports->entryPriceLevel();
  }
  return s;
}

void LadderTradingGlue::ApplyOrderType() {
  if (OrderEntry* entry = main_.order_entry()) entry->ApplyOrderType();
}

void LadderTradingGlue::ApplyLimitOrderType() {
  OrderEntry* entry = main_.order_entry();
  if (entry == nullptr) return;
  // A price clicked on the ladder is a limit price: an order type that
  // prices itself from the quote, or takes no limit price, would send the
  // order somewhere else.
  if (main_.shared_trading().orderTypeMode.needsLimitPrice) {
    entry->ApplyOrderType();
  } else {
    entry->SelectOrderType(main_window::kTypeLimit);
  }
}

void LadderTradingGlue::SetEntryPriceTexts(std::string_view limit, std::string_view stop) {
  main_.shared_trading().entryLimitPriceText = std::string(limit);
  main_.shared_trading().entryStopPriceText = std::string(stop);
}

void LadderTradingGlue::SetMainPrices(double limit_price) {
  for (AccountSlot& a : main_.accounts()) {
    a.ticket(OrderKind::Main).limitPrice = limit_price;
    a.ticket(OrderKind::Main).auxPrice = 0.0;
  }
}

void LadderTradingGlue::PressButton(LadderButton button) {
  OrderEntry* entry = main_.order_entry();
  if (entry == nullptr) return;
  switch (button) {
    case LadderButton::LongEntry: entry->OnActionButton(ActionButton::LongEntry); return;
    case LadderButton::ShortEntry: entry->OnActionButton(ActionButton::ShortEntry); return;
    case LadderButton::LongExit: entry->OnActionButton(ActionButton::LongExit); return;
    case LadderButton::ShortExit: entry->OnActionButton(ActionButton::ShortExit); return;
  }
}

void LadderTradingGlue::ApplyEntryPrices() { main_.ApplyEntryPrices(); }

void LadderTradingGlue::OpenExitPriceWindow() { main_.OpenExitPriceWindow(); }

void LadderTradingGlue::RepriceStops(double price) {
  main_.shared_trading().newStopPrice = price;
  main_.RepriceStops();
}

void LadderTradingGlue::RepriceLimit(int pair, double price) {
  if (pair < 1 || pair > 3) return;
  main_.shared_trading().newLimitPrice[static_cast<std::size_t>(pair)] = price;
  main_.RepriceLimit(pair);
}

void LadderTradingGlue::FocusMainWindow() {
  if (focus_main_window) focus_main_window();
}

}  // namespace kestrun
