#pragma once

// A reverse's opening step waits for its closing step. The close goes out
// in its exit pair's group (or after the exits' cancellation where no one
// pair covers the position); the new entry goes only once the console has
// filled the close completely. So a close the console refuses or cancels
// leaves the position with its exits and sends nothing more, and the old
// position's exits never stand beside the new one.
//
// Construction (order entry): ReverseSteps steps(context, send_opening);
// `send_opening` places the waiting opening step for the account.
// Feed: OnOrderStatus and OnOrderError after the order-id bookkeeping has
// had its look, OnLinkClosed.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "broker/TwsEvents.h"
#include "config/OrderTicket.h"
#include "kit/TwsIndex.h"
#include "trading/TradingContext.h"

namespace kestrun {

class ReverseSteps {
 public:
  // The opening step as the click priced it.
  struct Opening {
    std::optional<OrderSide> action;
    OrderType order_type = OrderType::Market;
    double limit_price = 0.0;
    double stop_price = 0.0;
  };
  using SendOpening = std::function<void(TwsIndex tws, const Opening& opening)>;

  ReverseSteps(TradingContext& context, SendOpening send_opening);

  // The reverse's closing step left under these ids.
  void WaitFor(TwsIndex tws, std::set<int> closing_ids);
  // One more close of the same step (one per exit pair).
  void AlsoWaitFor(TwsIndex tws, int closing_id) {
    if (state(tws).active) state(tws).closes.insert(closing_id);
  }
  // The click's opening step, sent once the closes have filled.
  void SetOpening(TwsIndex tws, const Opening& opening);
  bool Waits(TwsIndex tws) const { return state(tws).active; }
  // The trader closes instead: the opening step is not sent.
  void Drop(TwsIndex tws, const std::string& why);

  void OnOrderStatus(TwsIndex tws, const OrderStatusEvent& event);
  void OnOrderError(TwsIndex tws, int order_id, int code);
  void OnLinkClosed(TwsIndex tws);

 private:
  struct Waiting {
    bool active = false;
    std::set<int> closes;  // not filled completely yet
    std::optional<Opening> opening;
  };
  Waiting& state(TwsIndex tws) { return waiting_[static_cast<std::size_t>(Slot(tws))]; }
  const Waiting& state(TwsIndex tws) const { return waiting_[static_cast<std::size_t>(Slot(tws))]; }

  TradingContext& c_;
  SendOpening send_opening_;
  std::array<Waiting, 3> waiting_{};
};

}  // namespace kestrun
