#include "ui/LadderTradingGlue.h"

#include "kit/MainWindowIds.h"
#include "trading/AccountBook.h"
#include "trading/AccountReports.h"
#include "trading/OrderEntry.h"
#include "trading/PriceAdjustment.h"
#include "ui/CKestrunDlg.h"

namespace kestrun {

namespace {

// Where the console works an order, or 0 when it works it no more. An order
// it has not reported yet stands at the price it was sent with.
double WorkingPrice(const AccountBook& book, int order_id, double sent_price, bool stop) {
  if (order_id == 0) return 0.0;
  const BookOrder* order = book.Find(order_id);
  if (order == nullptr) return sent_price;
  if (order->done()) return 0.0;
  double reported = order->limit_price;
  if (stop) reported = order->order_type == "TRAIL" ? order->trail_stop_price : order->aux_price;
  return reported > 0 ? reported : sent_price;
}

}  // namespace

LadderOrderState LadderTradingGlue::OrderState() const {
  LadderOrderState s;
  const AccountSlot& a = main_.account(TwsIndex::Tws1);
  const AccountBook& book = main_.book(TwsIndex::Tws1);
  // Only orders that are working count, at the price the console works them
  // (a trailing stop moves): a ticket keeps its last prices after its order
  // is gone.
  const OrderTicket& entry = a.ticket(OrderKind::Main);
  if (entry.quantity > 0) {
    s.entryLimitPrice =
        entry.limitPrice > 0 ? WorkingPrice(book, a.entryOrderId, entry.limitPrice, false) : 0.0;
    s.entryStopPrice =
        entry.auxPrice > 0 ? WorkingPrice(book, a.entryOrderId, entry.auxPrice, true) : 0.0;
  }
  const OrderTicket& stop = a.ticket(OrderKind::Stop1);
  if (stop.quantity > 0) s.stopPrice = WorkingPrice(book, a.stopOrderId[1], stop.auxPrice, true);
  for (int pair = 1; pair <= 3; ++pair) {
    const OrderTicket& limit = a.ticket(LimitKind(pair));
    if (limit.quantity > 0) {
      s.limitPrice[pair - 1] = WorkingPrice(book, a.limitOrderId[static_cast<std::size_t>(pair)],
                                            limit.limitPrice, false);
    }
  }
  s.position = a.position;
  s.entryOrderId = a.entryOrderId;
  // In a position its side is the console's: after a restart no Main
  // order of this run tells it, and guessing wrong would close a long by
  // buying.
  s.lastActionIsBuy = a.position != 0 ? a.position > 0 : main_.shared_trading().lastAction == "BUY";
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
  // An entry window the click opened shows the clicked price, not its own.
  if (PriceAdjustment* prices = main_.price_adjustment()) prices->ShowAppliedPrices();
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
    case LadderButton::LongEntry:
      entry->OnActionButton(ActionButton::LongEntry);
      return;
    case LadderButton::ShortEntry:
      entry->OnActionButton(ActionButton::ShortEntry);
      return;
    case LadderButton::LongExit:
      entry->OnActionButton(ActionButton::LongExit);
      return;
    case LadderButton::ShortExit:
      entry->OnActionButton(ActionButton::ShortExit);
      return;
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
