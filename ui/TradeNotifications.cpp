#include "ui/TradeNotifications.h"

#include "config/OrderTicket.h"
#include "kit/Format.h"
#include "platform/Notifier.h"
#include "platform/Speaker.h"
#include "trading/AccountBook.h"

namespace kestrun {
namespace {

std::string OrderText(int id, std::string_view action, int quantity, std::string_view type,
                      double limit_price, double aux_price) {
  std::string text =
      Format("order %i ", id) + std::string(action) + Format(" %i ", quantity) + std::string(type);
  const double price = type == "LMT" ? limit_price : aux_price;
  if (type != "MKT" && type != "TRAIL" && price > 0.0) text += Format(" %.2f", price);
  return text;
}

// "order 7 SELL 2 LMT 5990.00" as the console holds it, else as it was
// sent; "order 7" when neither is known.
std::string OrderText(int id, const BookOrder* order, const OrderTicket* sent = nullptr) {
  if (order != nullptr) {
    return OrderText(id, order->action, order->total_quantity, order->order_type,
                     order->limit_price, order->aux_price);
  }
  if (sent != nullptr && sent->action) {
    return OrderText(id, Text(*sent->action), sent->quantity, Text(sent->orderType),
                     sent->limitPrice, sent->auxPrice);
  }
  return Format("order %i", id);
}

}  // namespace

TradeNotifications::TradeNotifications(Speaker& speaker, Notifier* notifier)
    : speaker_(speaker), notifier_(notifier) {}

void TradeNotifications::OnManagedAccounts(TwsIndex tws, std::string_view accounts) {
  std::string first(accounts.substr(0, accounts.find(',')));
  accounts_[static_cast<std::size_t>(Slot(tws))] = first;
}

std::string TradeNotifications::Account(TwsIndex tws, std::string_view reported) const {
  std::string name = Format("TWS%i", Number(tws));
  const std::string& code =
      reported.empty() ? accounts_[static_cast<std::size_t>(Slot(tws))] : std::string(reported);
  if (!code.empty()) name += " " + code;
  return name;
}

void TradeNotifications::Tell(TradeEvent event, const std::string& title, const std::string& body) {
  if (!enabled(event)) return;
  const Tone tone = ToneOf(event);
  speaker_.Beep(tone.hz, tone.ms);
  if (notifier_ == nullptr) return;
  const bool urgent = event != TradeEvent::Fill;
  notifier_->Notify(title, body,
                    urgent ? NotificationUrgency::Critical : NotificationUrgency::Normal);
}

void TradeNotifications::OnExecution(TwsIndex tws, const ExecutionEvent& e,
                                     const BookOrder* order) {
  // The day's executions asked for again are not new fills.
  if (e.request_id != -1) return;
  const bool stop_out = order != nullptr && IsStopType(order->order_type);
  const char* verb = e.side == "BOT" ? "bought" : "sold";
  const std::string account = Account(tws, e.account);
  const std::string body =
      Format("%s: %s %i %s at %.2f (", account.c_str(), verb, e.shares, e.symbol.c_str(), e.price) +
      OrderText(e.order_id, order) + ")";
  if (stop_out) {
    Tell(TradeEvent::StopOut, "Kestrun: stopped out on " + account, body);
  } else {
    Tell(TradeEvent::Fill, "Kestrun: fill on " + account, body);
  }
}

bool TradeNotifications::IsRefusal(int code, std::string_view text) {
  // A normal cancel carries the empty reason; 161 is a cancel that came
  // after the fill, 399 a warning the order goes on with.
  if (code == 202) return text != "Order Canceled - reason:";
  if (code == 161 || code == 399) return false;
  return code >= 100 && code < 450;
}

void TradeNotifications::OnOrderError(TwsIndex tws, int id, int code, std::string_view text,
                                      const BookOrder* order, const OrderTicket* sent) {
  if (id <= 0 || !IsRefusal(code, text)) return;
  const std::string account = Account(tws);
  Tell(TradeEvent::Refusal, "Kestrun: order refused on " + account,
       account + ": " + OrderText(id, order, sent) + Format(" refused (%i): ", code) +
           std::string(text));
}

void TradeNotifications::OnLinkLost(TwsIndex tws) {
  const std::string account = Account(tws);
  Tell(TradeEvent::LinkLost, "Kestrun: link lost on " + account,
       account + ": the console link is lost; Kestrun tries it again by itself");
}

}  // namespace kestrun
